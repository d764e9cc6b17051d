// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Activity.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>

class QVBoxLayout;

namespace ui {

// The share sheet: offers the system activities of this platform and the application's
// own for the items given, minus the excluded types. It is presented modally over the
// screen that shares; when it ends, it dismisses itself (and an activity's screen) and
// calls the completion handler with the chosen type (empty when dismissed without a
// choice) and whether the activity completed. Main thread only.
class ActivityViewController : public ViewController
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(const QString &activityType, bool completed)>;
    static constexpr QSize kActivityIconSizePt {48, 48};
    static constexpr QSize kActivityButtonSizePt {80, 84};

    ActivityViewController(ActivityItems activityItems,
                           QList<ActivityPtr> applicationActivities,
                           QObject *parent = nullptr);
    ~ActivityViewController() override;

    void setExcludedActivityTypes(const QStringList &types);
    QStringList excludedActivityTypes() const { return m_excludedTypes; }

    void setCompletionHandler(CompletionHandler handler);
    // What is shared is called (a file an activity saves is named after it).
    void setSubject(const QString &subject) { m_subject = subject; }
    QString subject() const { return m_subject; }

    const ActivityItems &activityItems() const { return m_items; }

    // The activities the sheet offers, in the order shown: the application's first, then the
    // system's, each only when it accepts the items and its type is not excluded.
    QList<ActivityPtr> availableActivities() const;
    QStringList availableActivityTypes() const;

    // What a tap on an activity's button does; false when that type is not offered.
    bool selectActivityOfType(const QString &activityType);
    // What the Cancel button does.
    void cancel();
    bool goBack() override; // as Cancel; a finished sheet on its way out declines

    // The platform's own activities, whatever the exclusions (tests, diagnostics).
    static QList<ActivityPtr> systemActivities();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildButtons();
    void finish(const QString &activityType, bool completed);
    ActivityItems itemsForActivityType(const QString &activityType);
    ActivityItems placeholderItems() const;

    ActivityItems m_items;
    QList<ActivityPtr> m_applicationActivities;
    QList<ActivityPtr> m_systemActivities;
    QStringList m_excludedTypes;
    QString m_subject;
    CompletionHandler m_completion;
    ActivityPtr m_running;
    QPointer<ViewController> m_activityScreen;
    QVBoxLayout *m_buttons = nullptr;
    QWidget *m_panel = nullptr;
    bool m_done = false;
};

} // namespace ui
