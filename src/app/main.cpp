#include "app/AppDelegate.h"
#include "app/Automation.h"
#include "platform/facebook/SingleInstance.h"
#include "platform/foundation/Home.h"
#include "platform/media/CameraSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "util/Dispatch.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// The camera: "auto", "demo" or a movie file that exists; an empty string for anything else.
QString checkedCameraSpec(const QString &value)
{
    if (value == u"auto" || value == u"demo")
        return value;
    const QFileInfo file(value);
    return file.isFile() && file.isReadable() ? file.absoluteFilePath() : QString();
}

} // namespace

int main(int argc, char **argv)
{
    // Names first: they choose the home (~/.local/share/Vantory) and the defaults' file.
    QCoreApplication::setApplicationName(QStringLiteral("Vantory"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("vantory.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vantory.Vantory"));
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records videos through a drunken ghost-trail effect and keeps them in a private "
        "library.\nThe environment variable VANTORY_HOME chooses another library folder."));
    parser.addHelpOption();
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
    parser.process(application); // --help prints and exits; unknown options exit with an error

    // One Vantory per library: a second start hands its URL (or a request to come to the
    // front) to the running one and ends.
    QUrl handedUrl;
    if (!parser.positionalArguments().isEmpty()) {
        handedUrl = QUrl(parser.positionalArguments().first(), QUrl::StrictMode);
        if (!handedUrl.isValid() || handedUrl.scheme().isEmpty()) {
            std::fprintf(stderr, "vantory: not a URL\n");
            return 2;
        }
    }
    platform::SingleInstance instance(platform::Home::homeDirectory());
    if (instance.handOverToRunningInstance(handedUrl))
        return 0;
    instance.listen();

    QVariantMap launchOptions;
    if (parser.isSet(camera)) {
        const QString spec = checkedCameraSpec(parser.value(camera));
        if (spec.isEmpty()) {
            std::fprintf(stderr, "vantory: --camera takes auto, demo or a readable movie file\n");
            return 2;
        }
        media::CameraSource::setDefaultSpec(spec);
        launchOptions.insert(QStringLiteral("camera"), spec);
    }

    AppDelegate delegate;
    if (parser.isSet(record)) {
        bool ok = false;
        const double seconds = parser.value(record).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 3600) {
            std::fprintf(stderr, "vantory: --record takes a number of seconds\n");
            return 2;
        }
        automation::recordAfterLaunch(&delegate, seconds);
    }
    if (parser.isSet(deleteTopRow))
        automation::deleteTopRowAfterLaunch(&delegate);
    // The URL first, so a login completes before the window's activation could end it.
    QObject::connect(
        &instance, &platform::SingleInstance::urlReceived, &delegate, [](const QUrl &url) {
            if (ui::Application *app = ui::Application::sharedApplication())
                app->openURL(url);
        });
    QObject::connect(
        &instance, &platform::SingleInstance::activationRequested, &delegate, [&delegate] {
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
