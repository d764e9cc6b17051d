// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/facebook/Error.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QUrl>

// What the composer needs from whoever shows it, and what it tells them.
class FacebookShareViewControllerDelegate
{
public:
    virtual ~FacebookShareViewControllerDelegate() = default;
    virtual void facebookShareViewControllerDidFinish() = 0; // the video was posted
    virtual void facebookShareViewControllerDidCancel() = 0; // cancelled, or the post failed
    virtual QUrl videoURL() const = 0; // the movie's file URL
    virtual QString textString() const = 0; // the message that goes with it
};

// "Post to Facebook": a title field, Cancel and Post. Post makes sure the session may
// publish (logging in or asking for "publish_actions" first) and uploads the movie to
// "me/videos" while the heads-up display says "Posting..."; a failed upload raises a
// "Post Failed" alert that outlives the composer. Main thread only.
class FacebookShareViewController : public ui::ViewController
{
    Q_OBJECT
public:
    static inline const QString kPublishPermission = QStringLiteral("publish_actions");

    explicit FacebookShareViewController(QObject *parent = nullptr);
    ~FacebookShareViewController() override;

    // Held weakly: a delegate that is also a QObject is forgotten when it goes.
    void setDelegate(FacebookShareViewControllerDelegate *delegate);
    FacebookShareViewControllerDelegate *delegate() const;

    ui::TextField *titleField() const { return m_titleField; }
    ui::BarButtonItem *postButton() const { return m_postButton; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void cancel(ui::BarButtonItem *sender);
    bool goBack() override; // Escape: as Cancel
    void dismiss(ui::BarButtonItem *sender); // the Post button's action
    void shareVideo();

    // The upload's "title" and "description" for a typed title and the delegate's message.
    static std::pair<QString, QString> titleAndDescription(const QString &typedTitle,
                                                           const QString &message);

private:
    void postNotStarted(const facebook::Error &error);
    static void showPostFailed(FacebookShareViewController *composer);
    FacebookShareViewControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QPointer<ui::TextField> m_titleField;
    QPointer<ui::BarButtonItem> m_postButton;
    bool m_uploadStarted = false;
};
