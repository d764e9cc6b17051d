// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace app {

// Qt ends a start whose display does not answer with a fatal message and an abort, which
// reads as a crash and tells the user to reinstall. While one of these lives (around the
// construction of the application object), that ends instead in one line naming the display
// and exit status 1; Qt's own lines about it are held back.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
};

} // namespace app
