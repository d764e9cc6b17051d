// SPDX-License-Identifier: GPL-3.0-or-later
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
// The keychain is read once, without waiting for it: loaded() tells when it has answered
// (at once for the memory store). Main thread only.
class TokenCache : public QObject
{
    Q_OBJECT
public:
    enum class Backend { Memory, Keychain };

    static std::unique_ptr<TokenCache> create(const QString &service);
    ~TokenCache() override;

    // Starts reading the keychain, once; returns at once. A keychain that does not answer
    // within a bound counts as none, and this run keeps to memory.
    void startLoading();
    bool hasLoaded() const { return m_loaded; }
    // The cached token, valid or not, as far as it is known (none before loaded()).
    std::optional<AccessToken> cachedToken() const;
    void save(const AccessToken &token);
    void clear();

    Backend backend() const { return m_backend; }
    // True when no keychain write or delete is in flight.
    bool isIdle() const { return m_jobsInFlight == 0; }

    // Forgets the memory store (a fresh process, for tests of the memory store).
    static void resetMemoryStore();

Q_SIGNALS:
    void becameIdle();
    void loaded();

private:
    TokenCache(const QString &service, Backend backend);
    void fallBackToMemory(const QString &reason);
    void jobFinished();
    void finishLoading(std::optional<AccessToken> token);

    QString m_service;
    Backend m_backend;
    int m_jobsInFlight = 0;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<AccessToken> m_token; // the keychain's, as read and written since
};

} // namespace facebook
