// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Device.h"

#include <QAccelerometer>
#include <QOrientationReading>
#include <QOrientationSensor>
#include <QSensorBackend>
#include <QSensorManager>
#include <QTest>

#include <algorithm>

using ui::Device;
using ui::DeviceOrientation;

namespace {

// A device's own orientation sensor, held on its left edge from the start.
class LeftEdgeUp : public QSensorBackend
{
public:
    explicit LeftEdgeUp(QSensor *sensor)
        : QSensorBackend(sensor)
        , m_reading(setReading<QOrientationReading>(nullptr))
    {
        addDataRate(1, 10);
    }
    void start() override
    {
        m_reading->setOrientation(QOrientationReading::LeftUp);
        m_reading->setTimestamp(1);
        newReadingAvailable();
    }
    void stop() override { }

private:
    QOrientationReading *m_reading;
};

class LeftEdgeUpFactory : public QSensorBackendFactory
{
public:
    QSensorBackend *createBackend(QSensor *sensor) override { return new LeftEdgeUp(sensor); }
};

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt's stand-ins (a made-up accelerometer under the orientation computed from it) are
    // what a desktop has: it stays portrait and nothing wakes it for readings. A sensor of
    // the device's own is followed.
    void orientation_followsTheDevicesOwnSensorOnly()
    {
        Device *device = Device::currentDevice();
        const QList<QByteArray> accelerometers
            = QSensor::sensorsForType(QAccelerometer::sensorType);
        QVERIFY2(std::all_of(accelerometers.begin(),
                             accelerometers.end(),
                             [](const QByteArray &id) { return id.startsWith("dummy."); }),
                 "this machine has an accelerometer of its own");
        device->beginGeneratingDeviceOrientationNotifications();
        QVERIFY(!device->isFollowingSensor());
        QCOMPARE(device->orientation(), DeviceOrientation::Portrait);
        device->endGeneratingDeviceOrientationNotifications();

        static LeftEdgeUpFactory factory;
        QSensorManager::registerBackend(QOrientationSensor::sensorType, "vantory.test", &factory);
        device->beginGeneratingDeviceOrientationNotifications();
        QVERIFY(device->isFollowingSensor());
        QTRY_COMPARE(device->orientation(), DeviceOrientation::LandscapeRight);
        device->endGeneratingDeviceOrientationNotifications();
        QVERIFY(!device->isFollowingSensor());
    }
};

QTEST_MAIN(TestDevice)
#include "tst_device.moc"
