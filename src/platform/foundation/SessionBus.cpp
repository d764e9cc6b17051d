// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBus.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace platform {

bool keepFromAutolaunchingSessionBus()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty() && !address.startsWith("autolaunch:"))
        return true;
    // The bus a desktop session starts for its user, which clients find on their own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString socket = runtime + QStringLiteral("/bus");
        if (QFileInfo(socket).exists()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
            return true;
        }
    }
    // An address of a kind no client knows: connecting fails at once, nothing is started.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return false;
#else
    return true;
#endif
}

} // namespace platform
