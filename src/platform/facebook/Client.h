// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Configuration.h"
#include "Session.h"
#include "TokenCache.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;

namespace facebook {

// What the sessions share: the configuration, the network, the token cache, the active
// session and the one login or permission request waiting for its reply in the browser.
// Created on first use on the main thread; gone when the application object goes.
class Client : public QObject
{
    Q_OBJECT
public:
    static Client &instance();

    // Forgets every session and reads the configuration and the cache again, as a new
    // process would; the memory store keeps its token (a restart, for tests).
    static void reset();

    const Configuration &configuration() const { return m_config; }
    QNetworkAccessManager *network() const { return m_network; }
    TokenCache &tokenCache() { return *m_cache; }

private:
    friend class Session;
    Client();
    ~Client() override;

    struct PendingLogin
    {
        enum class Kind { Login, Permissions };
        Kind kind = Kind::Login;
        std::weak_ptr<Session> session;
        QString state;
        QStringList permissions;
        PermissionCompletion completion;
    };

    // Opens the OAuth dialog in the system browser; false with an error when it cannot.
    std::optional<Error> startBrowserLogin(const SessionPtr &session,
                                           PendingLogin::Kind kind,
                                           const QStringList &permissions,
                                           DefaultAudience audience,
                                           PermissionCompletion completion);
    // Asks the Graph API which permissions a fresh token carries.
    void confirmToken(const QString &token,
                      qint64 expiresInS,
                      std::function<void(std::optional<AccessToken>, std::optional<Error>)> done);
    std::optional<PendingLogin> takePending(const Session *session);

    Configuration m_config;
    QNetworkAccessManager *m_network;
    std::unique_ptr<TokenCache> m_cache;
    SessionPtr m_active;
    std::optional<PendingLogin> m_pending;
};

} // namespace facebook
