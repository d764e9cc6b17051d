// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginReply.h"

#include <QHash>
#include <QRegularExpression>

namespace facebook {

namespace {

// Reads the URL that ends a browser login and yields a LoginReply, or nullopt when a part is out
// of form. LoginReply::parse checks the frame of the URL first, then takes either its query or its
// fragment to parseForm, which splits the pairs and has decodeComponent decode each key and value.
// A refusal is accepted from both places, a token from the fragment alone. Comparing the state
// field with the login that was started is left to the caller.
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded, refusing what a browser would never produce.
std::optional<QString> decodeComponent(const QString &encoded)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == u'%') {
            // Two digits must follow. "%4" has size 2, so i + 2 reaches the end and it is refused;
            // "%41" has size 3 and gives 4 * 16 + 1 = 65, an "A".
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexValue(encoded.at(i + 1));
            const int low = hexValue(encoded.at(i + 2));
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(char(high * 16 + low));
            i += 2;
        } else if (c == u'+') {
            bytes.append(' ');
        } else if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'#') {
            // The range check leaves printable ASCII here, so narrowing to char loses nothing.
            // Other characters have to arrive percent-encoded.
            bytes.append(char(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    // Broken sequences decode to replacement characters, so encoding the text again gives
    // different bytes: a lone %FF comes back as EF BF BD.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) // not UTF-8
        return std::nullopt;
    return text;
}

// One bad pair refuses the whole form: "a=1&&b=2" fails on its empty middle pair. An empty value,
// as in "a=", is accepted.
std::optional<QHash<QString, QString>> parseForm(const QString &encoded)
{
    QHash<QString, QString> fields;
    if (encoded.isEmpty())
        return fields;
    const QStringList pairs = encoded.split(u'&');
    for (const QString &pair : pairs) {
        // The first "=" separates, so "state=x=y" has the value "x=y". The test covers both a
        // missing "=" (-1) and an empty key (0).
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        const auto key = decodeComponent(pair.left(equals));
        const auto value = decodeComponent(pair.mid(equals + 1));
        // Duplicates are looked for after decoding, so "st%61te" collides with "state".
        if (!key || !value || key->isEmpty() || fields.contains(*key))
            return std::nullopt;
        fields.insert(*key, *value);
    }
    return fields;
}

// Facebook marks an otherwise empty fragment with "_=_".
bool isEmptyMarker(const QString &fragment)
{
    return fragment.isEmpty() || fragment == QLatin1String("_=_");
}

} // namespace

std::optional<LoginReply> LoginReply::parse(const QUrl &url, const QString &scheme)
{
    // An empty scheme is refused up front, as it would otherwise compare equal to that of a URL
    // without one.
    if (!url.isValid() || scheme.isEmpty() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0
        || url.host(QUrl::FullyEncoded) != QLatin1String("authorize") || !url.userInfo().isEmpty()
        || url.port() != -1 || !(url.path().isEmpty() || url.path() == QLatin1String("/"))) {
        return std::nullopt;
    }
    // Both stay encoded until parseForm has split them; decoded here, a %26 inside a value would
    // become a separator.
    const QString query = url.hasQuery() ? url.query(QUrl::FullyEncoded) : QString();
    const QString fragment = url.hasFragment() ? url.fragment(QUrl::FullyEncoded) : QString();

    LoginReply reply;
    if (!query.isEmpty()) {
        // A refusal comes in the query; a token there would have leaked into logs on the way.
        if (!isEmptyMarker(fragment))
            return std::nullopt;
        const auto fields = parseForm(query);
        if (!fields || !fields->contains(QStringLiteral("error"))
            || fields->contains(QStringLiteral("access_token"))) {
            return std::nullopt;
        }
        reply.kind = Kind::Error;
        reply.error = fields->value(QStringLiteral("error"));
        reply.errorDescription = fields->value(QStringLiteral("error_description"));
        if (reply.errorDescription.isEmpty())
            reply.errorDescription = fields->value(QStringLiteral("error_message"));
        // With neither description present, the error code itself becomes the text, so the message
        // shown is "access_denied" rather than blank.
        if (reply.errorDescription.isEmpty())
            reply.errorDescription = reply.error;
        reply.state = fields->value(QStringLiteral("state"));
    } else {
        if (isEmptyMarker(fragment))
            return std::nullopt;
        const auto fields = parseForm(fragment);
        if (!fields)
            return std::nullopt;
        reply.state = fields->value(QStringLiteral("state"));
        if (fields->contains(QStringLiteral("error"))) {
            if (fields->contains(QStringLiteral("access_token")))
                return std::nullopt;
            reply.kind = Kind::Error;
            reply.error = fields->value(QStringLiteral("error"));
            reply.errorDescription = fields->value(QStringLiteral("error_description"));
            if (reply.errorDescription.isEmpty())
                reply.errorDescription = reply.error;
        } else {
            reply.kind = Kind::Token;
            reply.accessToken = fields->value(QStringLiteral("access_token"));
            bool ok = false;
            const QString expires = fields->value(QStringLiteral("expires_in"));
            reply.expiresInS = expires.toLongLong(&ok);
            // A token without a lifetime, or one already over, opens nothing.
            static const QRegularExpression tokenAlphabet(
                QStringLiteral("^[A-Za-z0-9._~+/=-]{1,4096}$"));
            // A missing access_token reads as an empty string, which the pattern refuses. A
            // missing, non-numeric or overflowing lifetime leaves ok false. toLongLong accepts a
            // leading plus, so "%2B60", decoded to "+60", needs its own check.
            if (!tokenAlphabet.match(reply.accessToken).hasMatch() || !ok || reply.expiresInS <= 0
                || expires.startsWith(u'+')) {
                return std::nullopt;
            }
        }
    }
    // Applies to tokens and refusals alike: without a state, the reply cannot be matched to a
    // pending login.
    if (reply.state.isEmpty())
        return std::nullopt;
    return reply;
}

} // namespace facebook
