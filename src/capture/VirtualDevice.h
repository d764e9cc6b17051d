// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Device.h"

#include <QString>

#include <optional>

// Turns the device by hand where the camera is the demo one and there is no device to
// turn: VANTORY_DEVICE_ORIENTATION (portrait, landscape-left, landscape-right,
// upside-down, face-up) sets the hold at start, and SIGUSR1 turns to the next one. Each
// turn raises the same notification as a real one.
namespace virtualdevice {

std::optional<ui::DeviceOrientation> parseOrientation(const QString &name);
// Once per process, on the main thread.
void install();
// The hold after this one in the SIGUSR1 cycle.
ui::DeviceOrientation nextOrientation(ui::DeviceOrientation orientation);

} // namespace virtualdevice
