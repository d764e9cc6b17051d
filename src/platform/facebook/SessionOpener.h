// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace facebook {

// The application delegate's Facebook login, as screens reach it through the shared
// application without knowing the delegate's class.
class SessionOpener
{
public:
    virtual ~SessionOpener() = default;
    // Opens a new active session with the login user interface; the completion runs when
    // it opens (state 513).
    virtual void openFacebookSessionWithCompletionHandler(std::function<void()> completion) = 0;
};

} // namespace facebook
