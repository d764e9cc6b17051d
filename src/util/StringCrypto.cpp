// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringCrypto.h"

#include <QCryptographicHash>

// Encodes the text, hashes it and writes each digest byte as two hex digits.
QString sha1(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}
