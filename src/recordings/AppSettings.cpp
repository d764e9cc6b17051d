// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppSettings.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/media/capture/CaptureDevices.h"

#include <QStringList>

namespace {
// Keeps the capture screen's choices in the shared user defaults, one key for each, and caches
// nothing here, so a read always goes back to what is stored. Readers turn a missing or malformed
// value into a default, and setters synchronize right after storing. The setters for camera,
// microphone and frame size then call applyDeviceChoices(), which reads all three back and hands
// them to the shared CaptureDevices.
const QString kDrunkennessLevelKey = QStringLiteral("drunkenness_level");
const QString kSelfTimerKey = QStringLiteral("self_timer");
const QString kMirrorPreviewKey = QStringLiteral("mirror_preview");
const QString kCameraDeviceKey = QStringLiteral("camera_device");
const QString kMicrophoneDeviceKey = QStringLiteral("microphone_device");
const QString kCameraQualityKey = QStringLiteral("camera_quality");

// Undoes storeId(): device identities are raw bytes, so they are kept as Base64 text, which
// survives the trip through a string value. A missing key gives an empty array.
QByteArray storedId(const QString &key)
{
    return QByteArray::fromBase64(
        platform::UserDefaults::standardUserDefaults().objectForKey(key).toString().toLatin1());
}

void storeId(const QString &key, const QByteArray &id)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QString::fromLatin1(id.toBase64()), key);
    defaults.synchronize();
}
} // namespace

float AppSettings::drunkennessLevel()
{
    const QVariant stored
        = platform::UserDefaults::standardUserDefaults().objectForKey(kDrunkennessLevelKey);
    bool ok = false;
    // ok stays false when nothing is stored, so the return line checks isValid() again. A stored
    // text such as "abc" fails the conversion and also gives 0.5.
    const float level = stored.isValid() ? stored.toFloat(&ok) : 0.5f;
    return stored.isValid() && !ok ? 0.5f : level;
}

void AppSettings::setDrunkennessLevel(float level)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setFloat(level, kDrunkennessLevelKey);
    defaults.synchronize();
}

float AppSettings::strengthForLevel(float level)
{
    // Level 0.5 gives (22.5 + 50) / 100 = 0.725. The level is not clamped here, so the range holds
    // only for levels from 0 to 1.
    return (level * 45.0f + 50.0f) / 100.0f;
}

int AppSettings::selfTimerSeconds()
{
    const int seconds
        = platform::UserDefaults::standardUserDefaults().objectForKey(kSelfTimerKey).toInt();
    // A missing or unreadable value converts to 0, and a stored 5 also reads as 0.
    return seconds == 3 || seconds == 10 ? seconds : 0;
}

void AppSettings::setSelfTimerSeconds(int seconds)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(seconds == 3 || seconds == 10 ? seconds : 0, kSelfTimerKey);
    defaults.synchronize();
}

bool AppSettings::mirrorsPreview()
{
    return platform::UserDefaults::standardUserDefaults().objectForKey(kMirrorPreviewKey).toBool();
}

void AppSettings::setMirrorsPreview(bool mirrored)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(mirrored, kMirrorPreviewKey);
    defaults.synchronize();
}

QByteArray AppSettings::cameraDevice()
{
    return storedId(kCameraDeviceKey);
}

void AppSettings::setCameraDevice(const QByteArray &id)
{
    storeId(kCameraDeviceKey, id);
    // Must follow the store, because the choices are read back from the defaults.
    applyDeviceChoices();
}

QByteArray AppSettings::microphoneDevice()
{
    return storedId(kMicrophoneDeviceKey);
}

void AppSettings::setMicrophoneDevice(const QByteArray &id)
{
    storeId(kMicrophoneDeviceKey, id);
    applyDeviceChoices();
}

void AppSettings::applyDeviceChoices()
{
    media::CaptureDevices &devices = media::CaptureDevices::shared();
    devices.setPreferredCamera(cameraDevice());
    devices.setPreferredMicrophone(microphoneDevice());
    devices.setPreferredFrameSize(cameraFrameSize());
}

QSize AppSettings::cameraFrameSize()
{
    const QStringList parts = platform::UserDefaults::standardUserDefaults()
                                  .objectForKey(kCameraQualityKey)
                                  .toString()
                                  .split(QLatin1Char('x'));
    // "1920x1080" gives two parts; text without an x gives one and means no choice. "1280x" passes
    // here, but its height converts to 0 and is refused below.
    if (parts.size() != 2)
        return {};
    const QSize size(parts.at(0).toInt(), parts.at(1).toInt());
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

void AppSettings::setCameraFrameSize(QSize size)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(size.isValid() ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
                                      : QString(),
                       kCameraQualityKey);
    defaults.synchronize();
    applyDeviceChoices();
}
