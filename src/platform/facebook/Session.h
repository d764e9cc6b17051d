// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AccessToken.h"
#include "Error.h"

#include <QStringList>
#include <QUrl>

class QObject;

#include <functional>
#include <memory>
#include <optional>

namespace facebook {

// The states a session reports. Bit 256 marks the closed states, bit 512 the open ones.
//
//   CreatedNoToken (0) --open--> Opening (2) --reply--> Open (513) --permissions--> 514
//   CreatedTokenLoaded (1) --open--> Open (513)
//   Opening --cancel, refusal, abandoned--> ClosedLoginFailed (257)
//   any open or created --close--> Closed (258)
enum SessionState : int {
    CreatedNoToken = 0,
    CreatedTokenLoaded = 1,
    Opening = 2,
    Open = 513,
    OpenTokenExtended = 514,
    ClosedLoginFailed = 257,
    Closed = 258,
};

// The audience of posts made with publishing permissions.
enum class DefaultAudience : int { None = 0, OnlyMe = 10, Friends = 20, Everyone = 30 };

class Session;
using SessionPtr = std::shared_ptr<Session>;
using StateHandler = std::function<void(
    const SessionPtr &session, SessionState state, const std::optional<Error> &error)>;
using PermissionCompletion
    = std::function<void(const SessionPtr &session, const std::optional<Error> &error)>;

// The user's Facebook login. One session is the active one; every opening makes a new one
// active and closes the previous. Logging in goes through the system browser: the OAuth
// dialog with a fresh unguessable state, the reply coming back as a URL on the
// application's scheme (handleOpenURL). Main thread only; handlers are called there.
class Session : public std::enable_shared_from_this<Session>
{
public:
    // Always a session: when none exists, a new one in state 1 when a valid token is
    // cached, else in state 0. Until the token cache has answered, a session in state 0
    // that is not kept: ask again in whenActiveSessionKnown.
    static SessionPtr activeSession();
    // Runs block on the main thread once the token cache has answered, so that
    // activeSession() tells the cached login: at once when it has, else when it does,
    // provided context is still alive then.
    static void whenActiveSessionKnown(QObject *context, std::function<void()> block);

    // An open before the token cache has answered goes on once it has; the session returned
    // becomes the active one then.
    static SessionPtr openActiveSessionWithReadPermissions(const QStringList &permissions,
                                                           bool allowLoginUI,
                                                           StateHandler handler);
    static SessionPtr openActiveSessionWithPublishPermissions(const QStringList &permissions,
                                                              DefaultAudience audience,
                                                              bool allowLoginUI,
                                                              StateHandler handler);

    SessionState state() const { return m_state; }
    bool isOpen() const { return m_state & 512; }
    // Granted permission names; empty, never absent.
    QStringList permissions() const { return m_token.permissions; }
    QDateTime expirationDate() const { return m_token.expirationDate; }

    // Only an open session may be asked; the completion is called once.
    void requestNewPublishPermissions(const QStringList &permissions,
                                      DefaultAudience audience,
                                      PermissionCompletion completion);

    // State 258 (to the handler, unless closed already), and the cached token forgotten.
    void closeAndClearTokenInformation();

    // True only for the reply of the login or permission request this session started.
    bool handleOpenURL(const QUrl &url);

    // The application became active: a login left pending in the browser has been abandoned.
    void handleDidBecomeActive();

    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    friend class Client;
    friend class GraphRequest;
    explicit Session(QStringList requestedPermissions);

    static SessionPtr open(const QStringList &permissions,
                           DefaultAudience audience,
                           bool publish,
                           bool allowLoginUI,
                           StateHandler handler);
    static void proceedToOpen(const SessionPtr &session,
                              DefaultAudience audience,
                              bool publish,
                              bool allowLoginUI,
                              StateHandler handler);
    void transition(SessionState state, const std::optional<Error> &error);
    void finishLogin(const AccessToken &token);
    void failLogin(const std::optional<Error> &error);
    const QString &accessToken() const { return m_token.token; }

    SessionState m_state = CreatedNoToken;
    AccessToken m_token;
    QStringList m_requestedPermissions;
    StateHandler m_handler;
};

} // namespace facebook
