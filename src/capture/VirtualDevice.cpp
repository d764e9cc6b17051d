// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualDevice.h"

#include "platform/foundation/SignalNotifier.h"

#include <QLoggingCategory>

#include <csignal>

// Sets the device's orientation from the environment at start and steps it on a signal while the
// program runs. install() has parseOrientation() read the variable's value and hands the result to
// the current device; later signals ask nextOrientation() for the step after the one the device
// reports. No orientation is kept here, so the cycle goes on from wherever the device stands.
Q_LOGGING_CATEGORY(lcVirtualDevice, "vantory.capture.device")

namespace virtualdevice {

std::optional<ui::DeviceOrientation> parseOrientation(const QString &name)
{
    // Case and outer spaces do not count: " Face-Up " is read as "face-up". Any other text, the
    // empty one included, gives nullopt, which stays distinct from the valid name "unknown".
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
    if (key == u"face-down")
        return ui::DeviceOrientation::FaceDown;
    if (key == u"unknown")
        return ui::DeviceOrientation::Unknown;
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
    // FaceUp, FaceDown and Unknown all lead back to Portrait, so the cycle has five steps and
    // never arrives at FaceDown.
    default:
        return ui::DeviceOrientation::Portrait;
    }
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    // A second pass would connect a second notifier, and each signal would then turn the device
    // twice.
    installed = true;
    const QString wanted = qEnvironmentVariable("VANTORY_DEVICE_ORIENTATION");
    if (!wanted.isEmpty()) {
        // The hold asked for stays: a desktop's stand-in sensor would report portrait.
        if (const auto orientation = parseOrientation(wanted))
            ui::Device::currentDevice()->setSimulated(*orientation);
        else
            qCWarning(lcVirtualDevice) << "VANTORY_DEVICE_ORIENTATION: unknown hold" << wanted;
    }
#ifdef SIGUSR1
    auto *notifier = new platform::SignalNotifier({SIGUSR1}, ui::Device::currentDevice());
    QObject::connect(notifier, &platform::SignalNotifier::raised, notifier, [] {
        ui::Device *device = ui::Device::currentDevice();
        device->setOrientation(nextOrientation(device->orientation()));
    });
#endif
}

} // namespace virtualdevice
