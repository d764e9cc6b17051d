// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

namespace facebook {

// Where the client logs in and sends its requests, read from the application's identity
// file (":/identity/Info.json") with the environment overrides VANTORY_FACEBOOK_APP_ID,
// VANTORY_FACEBOOK_DIALOG_URL, VANTORY_FACEBOOK_GRAPH_URL and VANTORY_FACEBOOK_GRAPH_VERSION.
struct Configuration
{
    QString bundleIdentifier;
    QString appId; // empty when this build has none: login then fails with a clear error
    QString urlScheme;
    QUrl dialogBaseUrl;
    QUrl graphBaseUrl;
    QString graphApiVersion;

    static Configuration load();

    // The login reply comes back on the application's own scheme: "<scheme>://authorize".
    QUrl redirectUri() const;

    // HTTPS anywhere, plain HTTP only to this machine's loopback addresses (tests).
    static bool isAllowedBaseUrl(const QUrl &url);
    static bool isValidAppId(const QString &appId);
};

} // namespace facebook
