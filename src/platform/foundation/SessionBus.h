// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Without a session bus (no address given, none at the user's runtime folder), D-Bus
// clients would "autolaunch" one over X11, with a keyring daemon behind it, and both would
// outlive the application. Called first in main: it names an address that cannot be
// reached instead, so every client fails at once and the application falls back (the
// Facebook login is then kept in memory). Returns whether a bus is there.
bool keepFromAutolaunchingSessionBus();

} // namespace platform
