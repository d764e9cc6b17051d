// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayGuard.h"

#include <QMessageLogContext>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace app {

namespace {

std::mutex guardMutex;
QtMessageHandler previousHandler = nullptr;
bool connectionFailed = false; // the platform plugin said it could not reach a display
QString unreachableDisplay; // as the plugin named it

QString displayDescription()
{
    return unreachableDisplay.isEmpty() ? qEnvironmentVariable("DISPLAY") : unreachableDisplay;
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression xcbFailure(
        QStringLiteral("could not connect to display ?(.*)$"));
    const QLatin1String category(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("qt.qpa."))) {
        // The platform's own account of the failure, told once below.
        if (const auto match = xcbFailure.match(message); match.hasMatch()) {
            std::lock_guard lock(guardMutex);
            connectionFailed = true;
            unreachableDisplay = match.captured(1).trimmed();
            return;
        }
        if (message.contains(QLatin1String("wayland connection"))) {
            std::lock_guard lock(guardMutex);
            connectionFailed = true;
            unreachableDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
            return;
        }
        if (message.startsWith(QLatin1String("Could not load the Qt platform plugin"))) {
            std::lock_guard lock(guardMutex);
            if (connectionFailed)
                return;
        }
    }
    bool failed = false;
    QString display;
    {
        std::lock_guard lock(guardMutex);
        failed = connectionFailed;
        display = displayDescription();
    }
    // Any other failure of the platform (a plugin missing, say) keeps Qt's own account.
    if (type == QtFatalMsg && failed && message.contains(QLatin1String("platform plugin"))) {
        if (display.isEmpty())
            std::fprintf(stderr,
                         "vantory: no display found; start it on a desktop, or headless with "
                         "xvfb-run -a vantory\n");
        else
            std::fprintf(stderr,
                         "vantory: cannot reach the display %s; is the desktop session still "
                         "running?\n",
                         qPrintable(display));
        std::fflush(stderr);
        std::_Exit(1); // nothing of the library is open yet: there is nothing to finish
    }
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(guardMutex);
        previous = previousHandler;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

DisplayGuard::DisplayGuard()
{
    std::lock_guard lock(guardMutex);
    previousHandler = qInstallMessageHandler(handleMessage);
}

DisplayGuard::~DisplayGuard()
{
    std::lock_guard lock(guardMutex);
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

} // namespace app
