/*
 * Keeps a Facebook access token as JSON under one fixed key in the system keychain, or in a
 * process-wide slot when the backend is memory. Reading blocks its caller in a nested event loop
 * with a time limit, while writing and deleting start a job and return, with a counter that
 * signals idle once the last job ends. A read that fails or times out, or a write that finds the
 * backend missing, switches the object to memory, and objects created later in the run start
 * there.
 */
#include "TokenCache.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

namespace facebook {

namespace {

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

// OtherError and AccessDenied count as missing too, so save() then keeps the token in memory
// instead of losing it.
bool isBackendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

} // namespace

std::unique_ptr<TokenCache> TokenCache::create(const QString &service)
{
    const bool memory = qEnvironmentVariable("VANTORY_TOKEN_STORE") == QLatin1String("memory");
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
    // Goes one way only: nothing here returns to Keychain, and the check above stops a second
    // failing job of this object from warning again.
    m_backend = Backend::Memory;
    g_keychainUnavailable = true;
    qCWarning(lcTokenCache).noquote()
        << QStringLiteral("no keychain is available (%1); the Facebook login is kept in memory "
                          "for this run only")
               .arg(reason);
}

std::optional<AccessToken> TokenCache::load()
{
    if (m_backend == Backend::Memory)
        return memoryStore();

    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    // With the insecure fallback off, QtKeychain reports an error rather than using plain-text
    // settings, and that error is what leads to the memory store.
    job->setInsecureFallback(false);
    job->setKey(kKey);

    // Launch asks for the cached token before the first screen is drawn; a keychain that
    // does not answer in time counts as none, so start-up never hangs on it.
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
    // Everything needed is copied out here, because the job deletes itself after finishing and
    // must not be touched once the loop has ended.
    connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
        error = job->error();
        errorString = job->errorString();
        if (error == QKeychain::NoError)
            data = job->binaryData();
        loop.quit();
    });
    QTimer::singleShot(kReadTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A finish during start() would call quit() before the loop runs, where it has no effect; the
    // flag avoids sitting out the full 5000 ms then. User input is held back so that no click
    // re-enters the caller.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        // A late answer must not write through the references to this call's locals.
        disconnect(job, nullptr, &loop, nullptr);
        fallBackToMemory(QStringLiteral("the keychain did not answer"));
        return memoryStore();
    }
    // A missing entry is an answer, so the keychain stays in use.
    if (error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (error != QKeychain::NoError) {
        fallBackToMemory(errorString);
        return memoryStore();
    }
    auto token = AccessToken::fromJson(data);
    if (!token)
        qCWarning(lcTokenCache) << "ignoring an unreadable cached Facebook login";
    return token;
}

void TokenCache::save(const AccessToken &token)
{
    if (m_backend == Backend::Memory) {
        memoryStore() = token;
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    job->setBinaryData(token.toJson());
    // Counted before start(), so a job that ends at once still balances in jobFinished().
    ++m_jobsInFlight;
    // The token is captured by value because the write may end after save() has returned.
    connect(job, &QKeychain::Job::finished, this, [this, token](QKeychain::Job *finishedJob) {
        if (finishedJob->error() != QKeychain::NoError && isBackendMissing(finishedJob->error())) {
            fallBackToMemory(finishedJob->errorString());
            memoryStore() = token;
        }
        jobFinished();
    });
    job->start();
}

void TokenCache::clear()
{
    memoryStore().reset();
    if (m_backend == Backend::Memory)
        return;
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    ++m_jobsInFlight;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *finishedJob) {
        // An entry that was never there counts as removed.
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
    // With two jobs overlapping the count goes 2, 1, 0, and the signal is emitted once, at 0.
    if (--m_jobsInFlight == 0)
        Q_EMIT becameIdle();
}

} // namespace facebook
