// SPDX-License-Identifier: GPL-3.0-or-later
// The application delegate's Facebook operations: the login with its state handling, the
// reply URL hand-off, the cached-login reopen at launch and the activation notice.

#include "app/AppDelegate.h"

#include "platform/facebook/Session.h"
#include "platform/ui/AlertView.h"

#include <QPointer>

void AppDelegate::openFacebookSessionWithCompletionHandler(std::function<void()> completion)
{
    QPointer<AppDelegate> self(this);
    facebook::Session::openActiveSessionWithReadPermissions(
        {},
        true,
        [self, completion](const facebook::SessionPtr &session,
                           facebook::SessionState state,
                           const std::optional<facebook::Error> &error) {
            if (state == facebook::Open && completion)
                completion();
            if (self)
                self->sessionStateChanged(session, state, error);
        });
}

void AppDelegate::sessionStateChanged(const facebook::SessionPtr &,
                                      facebook::SessionState state,
                                      const std::optional<facebook::Error> &error)
{
    // No token survives a failed login or a closing.
    if (state == facebook::ClosedLoginFailed || state == facebook::Closed)
        facebook::Session::activeSession()->closeAndClearTokenInformation();
    if (error) {
        // A build without Facebook is not an error the user made or can mend.
        const QString title = error->isNotAvailable() ? QStringLiteral("Facebook") : tr("Error");
        auto *alert = new ui::AlertView(title, error->localizedDescription, tr("OK"), {}, this);
        alert->show();
    }
}

bool AppDelegate::openURL(ui::Application *, const QUrl &url, const QString &, const QVariant &)
{
    return facebook::Session::activeSession()->handleOpenURL(url);
}

void AppDelegate::reopenCachedFacebookLogin()
{
    // Once the keychain has answered; straight on the client, so that this session's
    // changes raise no alert and clear nothing.
    facebook::Session::whenActiveSessionKnown(this, [] {
        const facebook::SessionState state = facebook::Session::activeSession()->state();
        if (state != facebook::Open && state == facebook::CreatedTokenLoaded) {
            facebook::Session::openActiveSessionWithReadPermissions(
                {},
                true,
                [](const facebook::SessionPtr &, int, const std::optional<facebook::Error> &) {});
        }
    });
}

void AppDelegate::facebookDidBecomeActive()
{
    facebook::Session::activeSession()->handleDidBecomeActive();
}
