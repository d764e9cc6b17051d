#pragma once

#include "AccessToken.h"

#include <QObject>

#include <memory>
#include <optional>

namespace facebook {

// Where the access token survives a restart: the system keychain through QtKeychain, and
// nothing else. When no keychain backend answers, the token is kept in memory for this run
// only, with one warning in the log; it is never written to a file in the clear.
// VANTORY_TOKEN_STORE=memory chooses the memory store on purpose (tests).
// Main thread only.
class TokenCache : public QObject
{
    Q_OBJECT
public:
    enum class Backend { Memory, Keychain };

    static std::unique_ptr<TokenCache> create(const QString &service);
    ~TokenCache() override;

    // The cached token, valid or not; reading the keychain waits a bounded time for it.
    std::optional<AccessToken> load();
    void save(const AccessToken &token);
    void clear();

    Backend backend() const { return m_backend; }
    // True when no keychain write or delete is in flight.
    bool isIdle() const { return m_jobsInFlight == 0; }

    // Forgets the memory store (a fresh process, for tests of the memory store).
    static void resetMemoryStore();

Q_SIGNALS:
    void becameIdle();

private:
    TokenCache(const QString &service, Backend backend);
    void fallBackToMemory(const QString &reason);
    void jobFinished();

    QString m_service;
    Backend m_backend;
    int m_jobsInFlight = 0;
};

} // namespace facebook
