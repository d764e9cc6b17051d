// SPDX-License-Identifier: GPL-3.0-or-later
#include "Client.h"

#include "GraphRequest.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

namespace facebook {

namespace {

// Holds the one shared client and runs the outgoing half of the browser login. startBrowserLogin()
// records the request in m_pending and opens the dialog; takePending() later hands that record to
// the session it belongs to, and confirmToken() asks the Graph API what a new token may do. There
// is a single m_pending, so a new login replaces one that still waits.
Q_LOGGING_CATEGORY(lcClient, "vantory.facebook")

Client *g_client = nullptr;

void destroyClient()
{
    Client::reset();
}

// 256 bits from the system's generator: the login reply must echo it back.
QString freshState()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The 32 bytes become 43 characters that need no escaping in a URL.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString audienceName(DefaultAudience audience)
{
    switch (audience) {
    case DefaultAudience::OnlyMe:
        return QStringLiteral("only_me");
    case DefaultAudience::Friends:
        return QStringLiteral("friends");
    case DefaultAudience::Everyone:
        return QStringLiteral("everyone");
    // Gives an empty name; startBrowserLogin() leaves the parameter out in this case.
    case DefaultAudience::None:
        break;
    }
    return {};
}

} // namespace

Client &Client::instance()
{
    if (!g_client) {
        // After reset() this branch runs again for a new client, but the clean-up routine must be
        // registered just once per process.
        static bool registered = false;
        if (!registered) {
            qAddPostRoutine(destroyClient);
            registered = true;
        }
        g_client = new Client;
    }
    return *g_client;
}

void Client::reset()
{
    delete g_client;
    // Cleared so that the next instance() builds a new client, and so that another reset() deletes
    // nothing.
    g_client = nullptr;
}

// The cache is created from m_config, so m_config must stay declared before m_cache in the class:
// members are initialised in declaration order.
Client::Client()
    : m_config(Configuration::load())
    , m_network(new QNetworkAccessManager(this))
    , m_cache(TokenCache::create(m_config.bundleIdentifier))
{
    m_cache->startLoading(); // the login row and the share sheet want it soon
}

Client::~Client()
{
    // A waiting login is dropped without calling its completion.
    m_pending.reset();
    // Others may still hold the active session, so its handler is taken away before this reference
    // goes.
    if (m_active)
        m_active->m_handler = nullptr;
    m_active.reset();
}

// An empty result means only that the browser was opened; the outcome of the login comes later
// through completion. When an error is returned, completion is not called, so the caller has to
// report it.
std::optional<Error> Client::startBrowserLogin(const SessionPtr &session,
                                               PendingLogin::Kind kind,
                                               const QStringList &permissions,
                                               DefaultAudience audience,
                                               PermissionCompletion completion)
{
    if (!Configuration::isValidAppId(m_config.appId)) {
        qCWarning(lcClient) << "no Facebook application identifier in this build";
        return Error {QCoreApplication::translate(
                          "facebook::Client", "Facebook sharing is not available in this version"),
                      QStringLiteral("NotAvailable"),
                      0,
                      0};
    }
    if (!Configuration::isAllowedBaseUrl(m_config.dialogBaseUrl)) {
        return Error {QCoreApplication::translate("facebook::Client",
                                                  "The Facebook login address must use HTTPS."),
                      QStringLiteral("ClientError"),
                      0,
                      0};
    }

    const QString state = freshState();
    QList<std::pair<QString, QString>> items {
        {QStringLiteral("client_id"), m_config.appId},
        {QStringLiteral("redirect_uri"), m_config.redirectUri().toString(QUrl::FullyEncoded)},
        {QStringLiteral("response_type"), QStringLiteral("token")},
        {QStringLiteral("state"), state},
    };
    if (!permissions.isEmpty())
        items.append({QStringLiteral("scope"), permissions.join(u',')});
    if (audience != DefaultAudience::None)
        items.append({QStringLiteral("default_audience"), audienceName(audience)});
    if (kind == PendingLogin::Kind::Permissions)
        items.append({QStringLiteral("auth_type"), QStringLiteral("rerequest")});
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url = m_config.dialogBaseUrl;
    QString basePath = url.path();
    // Avoids a double slash: both "/base" and "/base/" lead to "/base/v22.0/dialog/oauth" for
    // version v22.0.
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + u'/' + m_config.graphApiVersion + QStringLiteral("/dialog/oauth"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    // Stored before the browser opens, so the state is on record by the time a reply can come.
    m_pending = PendingLogin {kind, session, state, permissions, std::move(completion)};
    if (!QDesktopServices::openUrl(url)) {
        m_pending.reset();
        return Error {
            QCoreApplication::translate(
                "facebook::Client", "The web browser could not be opened for the Facebook login."),
            QStringLiteral("ClientError"),
            0,
            0};
    }
    qCInfo(lcClient) << "Facebook login opened in the browser";
    return std::nullopt;
}

void Client::confirmToken(
    const QString &token,
    qint64 expiresInS,
    std::function<void(std::optional<AccessToken>, std::optional<Error>)> done)
{
    // Counted from before the request, so a slow answer cannot make the token seem to last longer.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(expiresInS);
    GraphRequest::send(
        token,
        QStringLiteral("me/permissions"),
        {},
        QStringLiteral("GET"),
        [token, expires, done](const QJsonValue &result, const std::optional<Error> &error) {
            if (error) {
                done(std::nullopt, error);
                return;
            }
            AccessToken confirmed {token, expires, {}};
            const QJsonArray data = result.toObject().value(u"data").toArray();
            for (const QJsonValue &entry : data) {
                const QJsonObject object = entry.toObject();
                // The list also names permissions the user declined; those are left out.
                if (object.value(u"status").toString() == QLatin1String("granted"))
                    confirmed.permissions.append(object.value(u"permission").toString());
            }
            done(confirmed, std::nullopt);
        });
}

// Hands the waiting login over once, and only to the session that started it; for another session
// it stays in place.
std::optional<Client::PendingLogin> Client::takePending(const Session *session)
{
    if (!m_pending || m_pending->session.lock().get() != session)
        return std::nullopt;
    std::optional<PendingLogin> pending = std::move(m_pending);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    m_pending.reset();
    return pending;
}

} // namespace facebook
