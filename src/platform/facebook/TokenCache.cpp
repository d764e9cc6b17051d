// SPDX-License-Identifier: GPL-3.0-or-later
#include "TokenCache.h"

#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QTimer>

namespace facebook {

namespace {

// Reads, writes and deletes one access token through asynchronous QtKeychain jobs, with a
// process-wide memory store as the other backend. create() picks the backend, startLoading()
// fetches the token once and finishLoading() publishes it; save() and clear() change what is held
// in memory at once and leave the keychain to a job. A failed or timed-out read, or a write that
// finds no usable backend, moves the object to memory through fallBackToMemory(), and objects
// created later start there. cachedToken() answers nothing until loading has finished, even for
// the memory backend.
Q_LOGGING_CATEGORY(lcTokenCache, "vantory.facebook.token")

const QString kKey = QStringLiteral("facebook-access-token");
constexpr int kReadTimeoutMs = 5000;

// The memory store outlives any one client, like a process does.
std::optional<AccessToken> &memoryStore()
{
    static std::optional<AccessToken> token;
    return token;
}

// Once the keychain has failed, this run keeps to memory (and warns only once).
bool g_keychainUnavailable = false;

// Only save() asks this; a read falls back on any error but EntryNotFound. Denied access counts as
// missing too, so the token then lives in memory.
bool isBackendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

} // namespace

std::unique_ptr<TokenCache> TokenCache::create(const QString &service)
{
    const bool memory = qEnvironmentVariable("VANTORY_TOKEN_STORE") == QLatin1String("memory");
    // The condition groups as (memory || g_keychainUnavailable), so one earlier failure is enough
    // to skip the keychain. The private constructor rules out std::make_unique.
    return std::unique_ptr<TokenCache>(new TokenCache(
        service, memory || g_keychainUnavailable ? Backend::Memory : Backend::Keychain));
}

TokenCache::TokenCache(const QString &service, Backend backend)
    : m_service(service)
    , m_backend(backend)
{ }

TokenCache::~TokenCache() = default;

void TokenCache::resetMemoryStore()
{
    memoryStore().reset();
}

void TokenCache::fallBackToMemory(const QString &reason)
{
    if (m_backend == Backend::Memory)
        return;
    m_backend = Backend::Memory;
    g_keychainUnavailable = true;
    qCWarning(lcTokenCache).noquote()
        << QStringLiteral("no keychain is available (%1); the Facebook login is kept in memory "
                          "for this run only")
               .arg(reason);
}

void TokenCache::startLoading()
{
    if (m_loading || m_loaded)
        return;
    m_loading = true;
    if (m_backend == Backend::Memory) {
        // Passes no token because cachedToken() reads the shared store for this backend. loaded()
        // is emitted inside this call, so a listener must be connected before startLoading().
        finishLoading(std::nullopt);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);

    // Launch asks for the cached login before the first screen is drawn; a keychain that
    // does not answer in time counts as none, so that the login row never waits on it.
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, timeout] {
        timeout->deleteLater();
        if (m_loaded)
            return;
        fallBackToMemory(QStringLiteral("the keychain did not answer"));
        finishLoading(std::nullopt);
    });
    connect(job, &QKeychain::Job::finished, this, [this, job, timeout](QKeychain::Job *finished) {
        timeout->stop();
        timeout->deleteLater();
        if (m_loaded)
            return; // too late: this run keeps to memory
        const QKeychain::Error error = finished->error();
        // No entry is the ordinary logged-out case: the keychain did answer, so the backend stays.
        if (error == QKeychain::EntryNotFound) {
            finishLoading(std::nullopt);
            return;
        }
        if (error != QKeychain::NoError) {
            fallBackToMemory(finished->errorString());
            finishLoading(std::nullopt);
            return;
        }
        auto token = AccessToken::fromJson(job->binaryData());
        if (!token)
            qCWarning(lcTokenCache) << "ignoring an unreadable cached Facebook login";
        finishLoading(std::move(token));
    });
    timeout->start(kReadTimeoutMs);
    job->start();
}

void TokenCache::finishLoading(std::optional<AccessToken> token)
{
    m_token = std::move(token);
    m_loading = false;
    m_loaded = true;
    // Emitted last, so that a slot can call cachedToken() straight away.
    Q_EMIT loaded();
}

std::optional<AccessToken> TokenCache::cachedToken() const
{
    if (!m_loaded)
        return std::nullopt;
    return m_backend == Backend::Memory ? memoryStore() : m_token;
}

void TokenCache::save(const AccessToken &token)
{
    if (m_backend == Backend::Memory) {
        memoryStore() = token;
        return;
    }
    m_token = token;
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    job->setBinaryData(token.toJson());
    // Counted before the job starts, so isIdle() turns false at once. With a save() and a clear()
    // both in flight the count goes 1, 2, then 1, 0, and becameIdle() is emitted once, at 0.
    ++m_jobsInFlight;
    connect(job, &QKeychain::Job::finished, this, [this, token](QKeychain::Job *finishedJob) {
        if (finishedJob->error() != QKeychain::NoError && isBackendMissing(finishedJob->error())) {
            // Backend and store change before jobFinished(), so a becameIdle() listener already
            // sees the memory state.
            fallBackToMemory(finishedJob->errorString());
            memoryStore() = token;
        }
        jobFinished();
    });
    job->start();
}

void TokenCache::clear()
{
    // Emptied whichever backend is active, so a token that another object left in the shared store
    // is forgotten too.
    memoryStore().reset();
    m_token.reset();
    if (m_backend == Backend::Memory)
        return;
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    ++m_jobsInFlight;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *finishedJob) {
        if (finishedJob->error() != QKeychain::NoError
            && finishedJob->error() != QKeychain::EntryNotFound) {
            qCWarning(lcTokenCache).noquote()
                << "could not remove the Facebook login from the keychain:"
                << finishedJob->errorString();
        }
        jobFinished();
    });
    job->start();
}

void TokenCache::jobFinished()
{
    if (--m_jobsInFlight == 0)
        Q_EMIT becameIdle();
}

} // namespace facebook
