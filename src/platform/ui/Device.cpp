#include "Device.h"

#include "platform/foundation/NotificationCenter.h"

#include <QOrientationReading>
#include <QOrientationSensor>
#include <QSensor>

namespace ui {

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
    if (QSensor::sensorsForType(QOrientationSensor::sensorType).isEmpty())
        return; // a desktop: never turned, always portrait
    if (!m_sensor) {
        m_sensor = new QOrientationSensor(this);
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
