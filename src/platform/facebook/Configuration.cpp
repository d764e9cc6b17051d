// SPDX-License-Identifier: GPL-3.0-or-later
#include "Configuration.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace facebook {

namespace {

// Builds the client's settings in layers: a built-in default, then the identity resource, then the
// environment for the values that allow it. load() checks the version and the application
// identifier itself, but leaves the base URLs unchecked; the code that uses them calls
// isAllowedBaseUrl() first.
Q_LOGGING_CATEGORY(lcConfig, "vantory.facebook.config")

QString stringOr(const QJsonObject &object, const char *key, const QString &fallback)
{
    // A value that is missing or not a string reads as empty, so both take the fallback.
    const QString value = object.value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
}

QString override(const char *variable, const QString &value)
{
    // An empty variable counts as unset, so the environment can replace a value but not blank it.
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? value : fromEnvironment;
}

} // namespace

Configuration Configuration::load()
{
    QJsonObject identity;
    QFile file(QStringLiteral(":/identity/Info.json"));
    if (file.open(QIODevice::ReadOnly)) {
        // Malformed JSON yields an empty object, and the defaults then apply just as for a missing
        // file.
        identity = QJsonDocument::fromJson(file.readAll()).object();
    } else {
        qCWarning(lcConfig) << "the identity file is missing from the resources";
    }

    Configuration config;
    config.bundleIdentifier
        = stringOr(identity, "CFBundleIdentifier", QStringLiteral("app.vantory.Vantory"));
    config.appId = override("VANTORY_FACEBOOK_APP_ID",
                            identity.value(QLatin1String("FacebookAppID")).toString());
    config.urlScheme = stringOr(identity, "FacebookURLScheme", QStringLiteral("vantory-fb"));
    config.dialogBaseUrl = QUrl(
        override(
            "VANTORY_FACEBOOK_DIALOG_URL",
            stringOr(identity, "FacebookDialogURL", QStringLiteral("https://www.facebook.com"))),
        QUrl::StrictMode);
    config.graphBaseUrl = QUrl(
        override(
            "VANTORY_FACEBOOK_GRAPH_URL",
            stringOr(identity, "FacebookGraphURL", QStringLiteral("https://graph.facebook.com"))),
        QUrl::StrictMode);
    static const QRegularExpression versionPattern(QStringLiteral("^v[0-9]{1,3}\\.[0-9]{1,3}$"));
    QString version = stringOr(identity, "FacebookGraphAPIVersion", QStringLiteral("v22.0"));
    // The file's version is checked before the override, so that a malformed override has a
    // well-formed value to fall back to. "v22.0" passes; "22.0" and "v22" do not.
    if (!versionPattern.match(version).hasMatch())
        version = QStringLiteral("v22.0");
    config.graphApiVersion = override("VANTORY_FACEBOOK_GRAPH_VERSION", version);
    if (!versionPattern.match(config.graphApiVersion).hasMatch()) {
        qCWarning(lcConfig) << "ignoring a malformed Graph API version";
        config.graphApiVersion = version;
    }
    if (!config.appId.isEmpty() && !isValidAppId(config.appId)) {
        qCWarning(lcConfig) << "ignoring a malformed Facebook application identifier";
        // An empty identifier makes startBrowserLogin() answer with NotAvailable.
        config.appId.clear();
    }
    return config;
}

QUrl Configuration::redirectUri() const
{
    QUrl url;
    url.setScheme(urlScheme);
    url.setHost(QStringLiteral("authorize"));
    return url;
}

bool Configuration::isAllowedBaseUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(url.host());
    return address == QHostAddress(QHostAddress::LocalHost)
        || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool Configuration::isValidAppId(const QString &appId)
{
    // Kept as text, since up to 32 digits would not fit an integer. An empty identifier fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,32}$"));
    return digits.match(appId).hasMatch();
}

} // namespace facebook
