// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace facebook {

// The login dialog's answer as it comes back on the application's scheme:
//   <scheme>://authorize#access_token=...&expires_in=...&state=...   (granted)
//   <scheme>://authorize?error=access_denied&error_description=...&state=...  (refused)
// Parsed strictly: anything else, a token in the query, duplicate keys or broken
// percent-encoding, is no reply at all.
struct LoginReply
{
    enum class Kind { Invalid, Token, Error };
    Kind kind = Kind::Invalid;
    QString state;
    QString accessToken;
    qint64 expiresInS = 0;
    QString error; // "access_denied", ...
    QString errorDescription;

    static std::optional<LoginReply> parse(const QUrl &url, const QString &scheme);
};

} // namespace facebook
