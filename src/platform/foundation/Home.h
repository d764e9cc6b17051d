// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace platform {

// The application's private home (what a phone calls its sandbox) with Documents/ inside.
// VANTORY_HOME replaces it, for tests and for a second library.
class Home
{
public:
    // Created with mode 0700 (and Documents/ inside it) on first use.
    static QString homeDirectory();
    static QString documentsDirectory();
    // Whether the home is on a read-only disk (a read-only mount, a backup disk): its library
    // is then browsed and played, and nothing is written to it.
    static bool isReadOnly();

    // A record path ("Documents/...") made absolute, or nothing when it would leave
    // Documents/ (through "..", an absolute path or a symbolic link). A refusal is logged
    // once, without the path itself.
    static std::optional<QString> resolveInDocuments(const QString &relativePath);

    // When the session names no runtime folder (XDG_RUNTIME_DIR, as for root on a console),
    // names one before the GUI starts, so that Qt never falls back to a guessed folder in the
    // shared temporary folder: the login manager's /run/user/<uid> where it is this user's
    // alone, otherwise "run/" inside the home (mode 0700).
    static void chooseRuntimeDirectory();

    // The inverse: "Documents/<name>" for a file directly inside Documents/.
    static QString relativeToHome(const QString &absolutePath);
};

} // namespace platform
