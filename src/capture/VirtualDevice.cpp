#include "VirtualDevice.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcVirtualDevice, "vantory.capture.device")

namespace virtualdevice {

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char turn = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &turn, 1);
}
} // namespace

std::optional<ui::DeviceOrientation> parseOrientation(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == u"portrait")
        return ui::DeviceOrientation::Portrait;
    if (key == u"landscape-left")
        return ui::DeviceOrientation::LandscapeLeft;
    if (key == u"landscape-right")
        return ui::DeviceOrientation::LandscapeRight;
    if (key == u"upside-down")
        return ui::DeviceOrientation::PortraitUpsideDown;
    if (key == u"face-up")
        return ui::DeviceOrientation::FaceUp;
    return std::nullopt;
}

ui::DeviceOrientation nextOrientation(ui::DeviceOrientation orientation)
{
    switch (orientation) {
    case ui::DeviceOrientation::Portrait:
        return ui::DeviceOrientation::LandscapeLeft;
    case ui::DeviceOrientation::LandscapeLeft:
        return ui::DeviceOrientation::LandscapeRight;
    case ui::DeviceOrientation::LandscapeRight:
        return ui::DeviceOrientation::PortraitUpsideDown;
    case ui::DeviceOrientation::PortraitUpsideDown:
        return ui::DeviceOrientation::FaceUp;
    default:
        return ui::DeviceOrientation::Portrait;
    }
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QString wanted = qEnvironmentVariable("VANTORY_DEVICE_ORIENTATION");
    if (!wanted.isEmpty()) {
        if (const auto orientation = parseOrientation(wanted))
            ui::Device::currentDevice()->setOrientation(*orientation);
        else
            qCWarning(lcVirtualDevice) << "VANTORY_DEVICE_ORIENTATION: unknown hold" << wanted;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier
        = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, ui::Device::currentDevice());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char turns[16];
        if (::read(g_signalPipe[0], turns, sizeof turns) <= 0)
            return;
        ui::Device *device = ui::Device::currentDevice();
        device->setOrientation(nextOrientation(device->orientation()));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

} // namespace virtualdevice
