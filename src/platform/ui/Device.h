// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QOrientationSensor;

namespace ui {

// How the device itself is held, whatever the interface does.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3, // turned so that its top points left
    LandscapeRight = 4, // turned so that its top points right
    FaceUp = 5,
    FaceDown = 6,
};

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// Posted on the default notification centre, on the main thread, when the orientation
// changes while notifications are being generated.
inline const QString kDeviceOrientationDidChangeNotification
    = QStringLiteral("DeviceOrientationDidChangeNotification");

// The device. On a machine with an orientation sensor the orientation follows it; a
// desktop is never turned and stays portrait. Main thread only.
class Device : public QObject
{
    Q_OBJECT
public:
    static Device *currentDevice();

    DeviceOrientation orientation() const { return m_orientation; }
    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }

    // Counted: the sensor runs while at least one caller wants notifications.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return m_generating > 0; }
    // Whether a sensor of the device is running for them (none on a desktop).
    bool isFollowingSensor() const;

    // What the sensor reports; tests call it to turn the device.
    void setOrientation(DeviceOrientation orientation);
    // A device of ours is turned by the application alone (the demo camera's virtual
    // device): the sensor is stopped and its readings, a desktop's fixed ones included,
    // no longer override the hold.
    void setSimulated(DeviceOrientation orientation);
    bool isSimulated() const { return m_simulated; }
    // VANTORY_IDIOM=pad makes a tablet of the desktop; tests set it directly.
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }

Q_SIGNALS:
    void orientationChanged(ui::DeviceOrientation orientation);

private:
    Device();
    void readSensor();

    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
    UserInterfaceIdiom m_idiom = UserInterfaceIdiom::Phone;
    int m_generating = 0;
    bool m_simulated = false;
    QOrientationSensor *m_sensor = nullptr;
};

} // namespace ui
