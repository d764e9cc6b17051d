// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Image.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace ui {

class ActivityItemProvider;
class ActivityViewController;
class ViewController;

// What a share sheet shares: a text, a URL (a file URL for a movie), or a provider that
// makes its item only once an activity has been chosen.
using ActivityItem = std::variant<QString, QUrl, std::shared_ptr<ActivityItemProvider>>;
using ActivityItems = QList<ActivityItem>;

inline bool isUrlItem(const ActivityItem &item)
{
    return std::holds_alternative<QUrl>(item);
}
inline bool isStringItem(const ActivityItem &item)
{
    return std::holds_alternative<QString>(item);
}

// Activity types of this platform. The system's own posting services do not exist here;
// their types do, so that an exclusion list naming them stays meaningful.
namespace ActivityType {
inline const QString PostToFacebook = QStringLiteral("app.vantory.ui.activity.PostToFacebook");
inline const QString PostToTwitter = QStringLiteral("app.vantory.ui.activity.PostToTwitter");
inline const QString PostToWeibo = QStringLiteral("app.vantory.ui.activity.PostToWeibo");
inline const QString AssignToContact = QStringLiteral("app.vantory.ui.activity.AssignToContact");
inline const QString Print = QStringLiteral("app.vantory.ui.activity.Print");
inline const QString CopyToPasteboard = QStringLiteral("app.vantory.ui.activity.CopyToPasteboard");
inline const QString SaveToFiles = QStringLiteral("app.vantory.ui.activity.SaveToFiles");
inline const QString OpenWith = QStringLiteral("app.vantory.ui.activity.OpenWith");
inline const QString Mail = QStringLiteral("app.vantory.ui.activity.Mail");
} // namespace ActivityType

// Stands in for an item until an activity is chosen. The base answers its placeholder
// item for every activity; a provider made without one contributes nothing.
class ActivityItemProvider
{
public:
    ActivityItemProvider() = default;
    explicit ActivityItemProvider(ActivityItem placeholderItem);
    virtual ~ActivityItemProvider();

    // What activities see while the sheet decides what to offer.
    const std::optional<ActivityItem> &placeholderItem() const { return m_placeholder; }

    // The item handed to the chosen activity; nothing leaves the item out.
    virtual std::optional<ActivityItem> itemForActivityType(ActivityViewController *sheet,
                                                            const QString &activityType);
    virtual std::optional<ActivityItem> item();

private:
    std::optional<ActivityItem> m_placeholder;
};

// One choice of a share sheet. The sheet asks canPerformWithActivityItems() whether to offer
// it; when the user picks it, the sheet calls prepareWithActivityItems(), then shows
// activityViewController() when the activity has a screen of its own, else calls
// performActivity(). Either way the activity ends with activityDidFinish(), once.
// Main thread only.
class Activity : public QObject
{
    Q_OBJECT
public:
    explicit Activity(QObject *parent = nullptr);
    ~Activity() override;

    virtual QString activityType() const = 0;
    virtual QString activityTitle() const = 0;
    virtual Image activityImage() const;

    virtual bool canPerformWithActivityItems(const ActivityItems &items) const = 0;
    virtual void prepareWithActivityItems(const ActivityItems &items);

    // A new screen that the sheet presents and then owns, or null (the base) when the
    // activity works without one.
    virtual ViewController *activityViewController();
    // Called when there is no screen; the base finishes at once as not completed.
    virtual void performActivity();

    // Ends the activity; later calls are ignored.
    void activityDidFinish(bool completed);
    bool isFinished() const { return m_finished; }

    // What the shared thing is called (the sheet's subject), for activities that name what
    // they make; set by the sheet before it prepares the activity.
    QString subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject; }

Q_SIGNALS:
    void finished(bool completed);

private:
    bool m_finished = false;
    QString m_subject;
};

using ActivityPtr = std::shared_ptr<Activity>;

} // namespace ui
