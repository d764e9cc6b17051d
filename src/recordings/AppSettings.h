// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>

// The user's stored settings of the capture screen. No instances, no state of its own.
class AppSettings
{
public:
    AppSettings() = delete;

    // The drunkenness level, the slider's position 0 to 1; 0.5 when nothing is stored.
    static float drunkennessLevel();
    // Stores the level and writes the defaults to storage at once.
    static void setDrunkennessLevel(float level);

    // The self-timer before a recording starts: 0 (off), 3 or 10 seconds; anything else
    // stored reads as off.
    static int selfTimerSeconds();
    static void setSelfTimerSeconds(int seconds);

    // The capture screen's preview shown as in a mirror (the movie never is); off unless set.
    static bool mirrorsPreview();
    static void setMirrorsPreview(bool mirrored);

    // The camera and microphone chosen in the settings, by the system's identity of the
    // device; empty: the system's default.
    static QByteArray cameraDevice();
    static void setCameraDevice(const QByteArray &id);
    static QByteArray microphoneDevice();
    static void setMicrophoneDevice(const QByteArray &id);
    // The camera's picture size chosen in the settings; invalid: 1280 by 720.
    static QSize cameraFrameSize();
    static void setCameraFrameSize(QSize size);
    // Hands the stored choices to the camera layer, which opens them when they are there.
    static void applyDeviceChoices();

    // The filter's strength for a level: (level × 45 + 50) / 100 in single precision,
    // 0.50 to 0.95.
    static float strengthForLevel(float level);
};
