// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "app/Automation.h"
#include "app/DisplayGuard.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/SessionBus.h"
#include "platform/media/LibraryVersions.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/media/capture/MovieFileCamera.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "recordings/LibraryRecovery.h"
#include "store/VTCoreDataManager.h"
#include "util/Dispatch.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace {

constexpr int kUsageError = 2;

// Every line the program writes for its user starts the same way.
void complain(const QString &message)
{
    std::fprintf(stderr, "vantory: %s\n", qPrintable(message));
}

// What a bug report needs to say about the program: which build it is and what it runs on.
void printBuild()
{
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    const char *assertions = "on";
#else
    const char *assertions = "off";
#endif
    std::printf("build: %s, assertions %s\n", VANTORY_BUILD_KIND, assertions);
    std::printf("Qt %s (built with %s)\n", qVersion(), QT_VERSION_STR);
    for (const QString &line : media::libraryVersions())
        std::printf("%s\n", qPrintable(line));
}

int usageError(const QString &message)
{
    complain(message);
    std::fprintf(stderr, "Try 'vantory --help' for more information.\n");
    return kUsageError;
}

// The camera: "auto", "demo" or the absolute path of a movie with a picture; the reason
// otherwise, naming the file.
platform::Result<QString> checkedCameraSpec(const QString &value)
{
    if (value == u"auto" || value == u"demo")
        return value;
    const QString path = QFileInfo(value).absoluteFilePath();
    if (const auto checked = media::MovieFileCamera::check(path); !checked)
        return platform::Error {
            QStringLiteral("--camera %1: %2").arg(value, checked.error().message)};
    return path;
}

// Qt's own command-line options, which QApplication takes out of the arguments later; known
// here so that parsing before it does not refuse them.
void addQtOptions(QCommandLineParser &parser)
{
    for (const char *name : {"platform",
                             "platformpluginpath",
                             "platformtheme",
                             "plugin",
                             "style",
                             "stylesheet",
                             "session",
                             "display",
                             "geometry",
                             "qwindowgeometry",
                             "qwindowtitle",
                             "qwindowicon",
                             "title",
                             "name",
                             "dialogs"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything may reach for D-Bus (the platform theme, accessibility, the keychain).
    platform::keepFromAutolaunchingSessionBus();
    // Names first: they choose the home (~/.local/share/Vantory) and the defaults' file.
    QCoreApplication::setApplicationName(QStringLiteral("Vantory"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("vantory.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vantory.Vantory"));

    // The arguments are read before the application object exists, so that --help,
    // --version and every refusal work without a display and create nothing.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records videos through a drunken ghost-trail effect and keeps them in a private "
        "library.\nThe environment variable VANTORY_HOME chooses another library folder."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    parser.addOption(help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(version);
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("With --version: also shows the build and the versions of Qt, FFmpeg "
                       "and x264 this program runs with."));
    parser.addOption(verbose);
    const QCommandLineOption camera(
        QStringLiteral("camera"),
        QStringLiteral("The camera: auto (the default camera), demo (a built-in moving "
                       "scene) or the path of a movie file played as the camera."),
        QStringLiteral("source"),
        QStringLiteral("auto"));
    parser.addOption(camera);
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("For automation: once started, opens the camera and records for the "
                       "given seconds, reporting each step on stderr."),
        QStringLiteral("seconds"));
    parser.addOption(record);
    const QCommandLineOption pauseAfter(
        QStringLiteral("pause-after"),
        QStringLiteral("For automation, with --record: pauses the recording after the given "
                       "seconds and keeps it paused."),
        QStringLiteral("seconds"));
    parser.addOption(pauseAfter);
    const QCommandLineOption deleteTopRow(
        QStringLiteral("delete-top-row"),
        QStringLiteral("For automation: once the list shows its videos, deletes the top one, "
                       "reporting it on stderr."));
    parser.addOption(deleteTopRow);
    parser.addPositionalArgument(
        QStringLiteral("url"),
        QStringLiteral("A URL on the application's scheme (the Facebook login's reply), handed "
                       "to the running Vantory."),
        QStringLiteral("[url]"));
    addQtOptions(parser);

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        // The usage line names the command, not the path it was started from.
        QString text = parser.helpText();
        const qsizetype firstLineEnd = text.indexOf(u'\n');
        text.replace(0, firstLineEnd, QStringLiteral("Usage: vantory [options] [url]"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("vantory %s\n", VANTORY_VERSION);
        if (parser.isSet(verbose))
            printBuild();
        return 0;
    }
    if (parser.isSet(verbose))
        return usageError(QStringLiteral("--verbose goes with --version"));

    QUrl handedUrl;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(
            QStringLiteral("at most one URL, not %1 arguments").arg(positional.size()));
    if (!positional.isEmpty()) {
        handedUrl = QUrl(positional.first(), QUrl::StrictMode);
        if (!handedUrl.isValid() || handedUrl.scheme().isEmpty())
            return usageError(QStringLiteral("not a URL: %1").arg(positional.first()));
    }
    QString cameraSpec;
    if (parser.isSet(camera)) {
        const auto checked = checkedCameraSpec(parser.value(camera));
        if (!checked) {
            complain(checked.error().message);
            return kUsageError;
        }
        cameraSpec = checked.value();
    }
    double recordSeconds = 0;
    if (parser.isSet(record)) {
        bool ok = false;
        recordSeconds = parser.value(record).toDouble(&ok);
        if (!ok || recordSeconds <= 0 || recordSeconds > 3600)
            return usageError(QStringLiteral("--record takes a number of seconds, up to 3600"));
    }
    double pauseSeconds = -1;
    if (parser.isSet(pauseAfter)) {
        bool ok = false;
        pauseSeconds = parser.value(pauseAfter).toDouble(&ok);
        if (!ok || pauseSeconds <= 0 || recordSeconds <= 0 || pauseSeconds >= recordSeconds)
            return usageError(QStringLiteral("--pause-after takes seconds within --record"));
    }

    platform::Home::chooseRuntimeDirectory();
    std::optional<app::DisplayGuard> displayGuard(std::in_place);
    QApplication application(argc, argv);
    displayGuard.reset();
    installTranslations(application);

    // One Vantory per library, settled before anything reads it: a second start hands its URL
    // (or a request to come to the front) to the owner and ends; it never opens the store,
    // never runs the recovery and never records.
    app::SingleInstance instance(platform::Home::homeDirectory());
    if (const auto exitCode = instance.claimOrHandOver(handedUrl))
        return *exitCode;
    LibraryRecovery::setLibraryLockHeld(instance.ownsLibrary());
    if (VTCoreDataManager::sharedDataManager()->storeIsLockedElsewhere()) {
        std::fprintf(stderr,
                     "vantory: the library's store is locked by another program; this start "
                     "ends without touching it\n");
        return 1;
    }
    // The whole file is read and checked as it opens: meanwhile the screens are built.
    VTCoreDataManager::sharedDataManager()->openStoreInBackground();

    QVariantMap launchOptions;
    if (!cameraSpec.isEmpty()) {
        media::CameraSource::setDefaultSpec(cameraSpec);
        launchOptions.insert(QStringLiteral("camera"), cameraSpec);
    }

    AppDelegate delegate;
    if (recordSeconds > 0)
        automation::recordAfterLaunch(&delegate, recordSeconds, pauseSeconds);
    if (parser.isSet(deleteTopRow))
        automation::deleteTopRowAfterLaunch(&delegate);
    // The URL first, so a login completes before the window's activation could end it.
    QObject::connect(&instance, &app::SingleInstance::urlReceived, &delegate, [](const QUrl &url) {
        if (ui::Application *app = ui::Application::sharedApplication())
            app->openURL(url);
    });
    QObject::connect(&instance, &app::SingleInstance::activationRequested, &delegate, [&delegate] {
        if (ui::Window *window = delegate.window()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
    });
    if (!handedUrl.isEmpty()) {
        QTimer::singleShot(0, &delegate, [handedUrl] {
            if (ui::Application *app = ui::Application::sharedApplication())
                app->openURL(handedUrl);
        });
    }
    const int status = ui::applicationMain(&delegate, launchOptions);
    // A stop step or a repair still running must not race the static destruction.
    finishBackgroundQueue(std::chrono::seconds(5));
    return status;
}
