// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// 40 lowercase hexadecimal digits: the SHA-1 digest of the text's UTF-8 bytes.
QString sha1(const QString &text);
