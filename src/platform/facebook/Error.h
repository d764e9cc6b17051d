// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace facebook {

// A failed login, permission request or Graph request. For Graph errors, the message, type
// and code are the Graph API's own ({"error": {"message", "type", "code"}}).
struct Error
{
    QString localizedDescription;
    QString type;
    int code = 0;
    int httpStatus = 0; // 0 when no HTTP answer came

    // The token is no longer valid (expired, revoked, password changed).
    bool isInvalidToken() const { return code == 190; }
    // This build has no Facebook application identifier: nothing the user does can help.
    bool isNotAvailable() const { return type == u"NotAvailable"; }
};

} // namespace facebook
