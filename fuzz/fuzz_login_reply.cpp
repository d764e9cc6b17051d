// SPDX-License-Identifier: GPL-3.0-or-later
// The login reply parser over an arbitrary URL: anything can open the application's scheme
// and hand the running instance a reply, so no text may crash it or pass as a login that
// breaks the parser's own promises.
#include "platform/facebook/LoginReply.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString scheme = QStringLiteral("vantory-fb");
    for (const QUrl::ParsingMode mode : {QUrl::TolerantMode, QUrl::StrictMode}) {
        const auto reply = facebook::LoginReply::parse(QUrl(text, mode), scheme);
        if (!reply)
            continue;
        // What the session relies on: a reply always carries the state it is checked by,
        // and a granted one a token with a lifetime.
        if (reply->state.isEmpty() || reply->kind == facebook::LoginReply::Kind::Invalid)
            std::abort();
        if (reply->kind == facebook::LoginReply::Kind::Token
            && (reply->accessToken.isEmpty() || reply->expiresInS <= 0))
            std::abort();
    }
    return 0;
}
