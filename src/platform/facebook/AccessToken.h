// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace facebook {

// A user access token with what came with it. It is a secret: it goes to the token cache
// and into the Authorization header of Graph requests, nowhere else (no log, no URL).
struct AccessToken
{
    QString token;
    QDateTime expirationDate;
    QStringList permissions; // granted ones, as the Graph API confirmed them

    bool isValid() const
    {
        return !token.isEmpty() && expirationDate.isValid()
            && expirationDate > QDateTime::currentDateTimeUtc();
    }

    QByteArray toJson() const;
    static std::optional<AccessToken> fromJson(const QByteArray &json);
};

} // namespace facebook
