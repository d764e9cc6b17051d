// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessToken.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace facebook {

// Turns an access token into compact JSON and back. The expiry is written in UTC as ISO text with
// whole seconds, such as "2030-01-02T03:04:05Z", so it does not depend on the local time zone.
QByteArray AccessToken::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("token"), token);
    object.insert(QStringLiteral("expires"), expirationDate.toUTC().toString(Qt::ISODate));
    object.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(permissions));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AccessToken> AccessToken::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    AccessToken token;
    token.token = object.value(QStringLiteral("token")).toString();
    token.expirationDate
        = QDateTime::fromString(object.value(QStringLiteral("expires")).toString(), Qt::ISODate);
    // A missing or wrongly typed value becomes an empty array, so a record without permissions
    // still loads.
    const QJsonArray permissions = object.value(QStringLiteral("permissions")).toArray();
    for (const QJsonValue &permission : permissions) {
        if (permission.isString())
            token.permissions.append(permission.toString());
    }
    // Only an unreadable expiry is refused. A token that has already expired is returned, and
    // isValid() tells it apart.
    if (token.token.isEmpty() || !token.expirationDate.isValid())
        return std::nullopt;
    return token;
}

} // namespace facebook
