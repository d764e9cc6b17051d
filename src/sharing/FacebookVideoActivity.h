// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Activity.h"
#include "sharing/FacebookShareViewController.h"

#include <QCoreApplication>

#include <QString>
#include <QUrl>

// "Facebook" in the share sheet: takes the movie URL and the message from the items and
// shows the composer in a navigation controller, finishing when the composer reports.
class FacebookVideoActivity : public ui::Activity, public FacebookShareViewControllerDelegate
{
    Q_OBJECT
public:
    static inline const QString kActivityType = QStringLiteral("app.vantory.Vantory.FacebookVideo");

    explicit FacebookVideoActivity(QObject *parent = nullptr);
    ~FacebookVideoActivity() override;

    QString activityType() const override { return kActivityType; }
    QString activityTitle() const override
    {
        return QCoreApplication::translate("FacebookVideoActivity", "Facebook");
    }
    ui::Image activityImage() const override;
    bool canPerformWithActivityItems(const ui::ActivityItems &items) const override;
    void prepareWithActivityItems(const ui::ActivityItems &items) override;
    ui::ViewController *activityViewController() override;

    void facebookShareViewControllerDidFinish() override { activityDidFinish(true); }
    void facebookShareViewControllerDidCancel() override { activityDidFinish(false); }
    QUrl videoURL() const override { return m_videoURL; }
    QString textString() const override { return m_textString; }

private:
    QString m_textString;
    QUrl m_videoURL;
};
