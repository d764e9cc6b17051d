// SPDX-License-Identifier: GPL-3.0-or-later
#include "Device.h"

#include "platform/foundation/NotificationCenter.h"

#include <QAccelerometer>
#include <QOrientationReading>
#include <QOrientationSensor>
#include <QSensor>

#include <algorithm>

namespace ui {

namespace {

// The orientation sensor of the device, if it has one. Qt's own stand-ins do not count: a
// "dummy." backend makes its readings up, on a timer that woke a desktop about ninety times
// a second, and a "generic." one computes the orientation from an accelerometer, which may
// be such a stand-in itself.
QByteArray deviceOrientationSensor()
{
    const auto madeUp = [](const QByteArray &id) {
        return id.startsWith("dummy.");
    };
    const QList<QByteArray> sensors = QSensor::sensorsForType(QOrientationSensor::sensorType);
    for (const QByteArray &id : sensors)
        if (!madeUp(id) && !id.startsWith("generic."))
            return id;
    const QByteArray accelerometer = QSensor::defaultSensorForType(QAccelerometer::sensorType);
    if (accelerometer.isEmpty() || madeUp(accelerometer))
        return {};
    const auto computed = std::find_if(sensors.begin(), sensors.end(), [](const QByteArray &id) {
        return id.startsWith("generic.");
    });
    return computed != sensors.end() ? *computed : QByteArray();
}

} // namespace

Device *Device::currentDevice()
{
    static Device *device = new Device; // lives as long as the process
    return device;
}

Device::Device()
{
    if (qEnvironmentVariable("VANTORY_IDIOM").compare(u"pad", Qt::CaseInsensitive) == 0)
        m_idiom = UserInterfaceIdiom::Pad;
}

void Device::beginGeneratingDeviceOrientationNotifications()
{
    if (m_generating++ > 0 || m_simulated)
        return;
    if (!m_sensor) {
        const QByteArray identifier = deviceOrientationSensor();
        if (identifier.isEmpty())
            return; // a desktop: never turned, always portrait
        m_sensor = new QOrientationSensor(this);
        m_sensor->setIdentifier(identifier);
        connect(m_sensor, &QSensor::readingChanged, this, &Device::readSensor);
    }
    m_sensor->start();
}

void Device::endGeneratingDeviceOrientationNotifications()
{
    if (m_generating == 0)
        return;
    if (--m_generating == 0 && m_sensor)
        m_sensor->stop();
}

bool Device::isFollowingSensor() const
{
    return m_sensor && m_sensor->isActive();
}

void Device::readSensor()
{
    const QOrientationReading *reading = m_sensor && !m_simulated ? m_sensor->reading() : nullptr;
    if (!reading)
        return;
    switch (reading->orientation()) {
    case QOrientationReading::TopUp:
        setOrientation(DeviceOrientation::Portrait);
        break;
    case QOrientationReading::TopDown:
        setOrientation(DeviceOrientation::PortraitUpsideDown);
        break;
    // The left edge up turns the device's top to the right, and the other way round.
    case QOrientationReading::LeftUp:
        setOrientation(DeviceOrientation::LandscapeRight);
        break;
    case QOrientationReading::RightUp:
        setOrientation(DeviceOrientation::LandscapeLeft);
        break;
    case QOrientationReading::FaceUp:
        setOrientation(DeviceOrientation::FaceUp);
        break;
    case QOrientationReading::FaceDown:
        setOrientation(DeviceOrientation::FaceDown);
        break;
    case QOrientationReading::Undefined:
        break;
    }
}

void Device::setSimulated(DeviceOrientation orientation)
{
    m_simulated = true;
    if (m_sensor)
        m_sensor->stop();
    setOrientation(orientation);
}

void Device::setOrientation(DeviceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    Q_EMIT orientationChanged(orientation);
    if (m_generating > 0)
        platform::NotificationCenter::defaultCenter().postNotification(
            kDeviceOrientationDidChangeNotification);
}

} // namespace ui
