// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureStage.h"
#include "MovieProbe.h"
#include "TempHome.h"
#include "TestClock.h"

#include "capture/VideoViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "util/ButtonBlock.h"

#include <QDir>
#include <QOrientationReading>
#include <QOrientationSensor>
#include <QPointer>
#include <QSensorBackend>
#include <QSensorManager>
#include <QTest>

using ui::DeviceOrientation;

// Puts a made-up orientation sensor under the real capture screen and checks that the hold reaches
// the device, the layout, the camera and the recorded movie. A test sets HeldSensor::held, the
// backend reports it when started or when report() is called, and the screen's state is compared
// right after. Frames and the finished movie arrive later, so those checks wait. The backend has
// to be registered before a screen is built, and init() puts the shared device back to portrait
// before each row.
Q_DECLARE_METATYPE(DeviceOrientation)
Q_DECLARE_METATYPE(QOrientationReading::Orientation)

namespace {

// An orientation sensor of ours: like a real one, it reports its reading the moment it
// starts, which is while the capture screen is being built.
class HeldSensor : public QSensorBackend
{
public:
    // Static, so a test can choose the reading before the screen has created any sensor. It is
    // looked up at each report, and a new value has no effect until then.
    static inline QOrientationReading::Orientation held = QOrientationReading::TopUp;
    // The backend that was started last and not yet stopped, or null. It is not owned here; tests
    // use it both to see whether the sensor runs and to make it report.
    static inline HeldSensor *running = nullptr;

    // Given null, setReading creates the reading object itself and returns it, so m_reading is
    // never deleted by this class.
    explicit HeldSensor(QSensor *sensor)
        : QSensorBackend(sensor)
        , m_reading(setReading<QOrientationReading>(nullptr))
    {
        // Offers rates from 1 to 10 readings a second, though nothing here runs on a timer:
        // readings come from start() and from the tests.
        addDataRate(1, 10);
    }
    // Clears the pointer if it is still this backend's, so destroying an older one can't hide a
    // newer one that has started.
    ~HeldSensor() override
    {
        if (running == this)
            running = nullptr;
    }
    void start() override
    {
        running = this;
        report();
    }
    void stop() override
    {
        if (running == this)
            running = nullptr;
    }
    // Raises the timestamp by 1 each time, so two reports of the same hold are still two distinct
    // readings, the second later than the first.
    void report()
    {
        m_reading->setOrientation(held);
        m_reading->setTimestamp(m_reading->timestamp() + 1);
        newReadingAvailable();
    }

private:
    QOrientationReading *m_reading;
};

class HeldSensorFactory : public QSensorBackendFactory
{
public:
    QSensorBackend *createBackend(QSensor *sensor) override { return new HeldSensor(sensor); }
};

} // namespace

class TestOrientation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        testclock::useVirtualUnlessRealTime();
        // Static because the sensor manager keeps this pointer and goes on using it after the
        // function returns.
        static HeldSensorFactory factory;
        QSensorManager::registerBackend(QOrientationSensor::sensorType, "vantory.held", &factory);
        // A sensor that names no backend gets the default one, which puts the application's own
        // sensor on this class.
        QSensorManager::setDefaultBackend(QOrientationSensor::sensorType, "vantory.held");
        media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        // The device object is shared by all rows, so the hold of the row before would carry over.
        // The undetermined row depends on this: it expects the portrait set here.
        ui::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    }
    void cleanup() { m_home.reset(); }

    // An odd number of quarter turns swaps the sides of the movie: 1 and 3 give 1280 by 720, while
    // 0 gives 720 by 1280.
    void heldWhileOpening_laysOutAndRecordsForThatHold_data()
    {
        QTest::addColumn<QOrientationReading::Orientation>("reading");
        QTest::addColumn<DeviceOrientation>("device");
        QTest::addColumn<int>("turns");
        QTest::addColumn<QSize>("movieSize");
        QTest::newRow("portrait") << QOrientationReading::TopUp << DeviceOrientation::Portrait << 0
                                  << QSize(720, 1280);
        // Left edge up: the top points right, the home button is on the left.
        QTest::newRow("left edge up") << QOrientationReading::LeftUp
                                      << DeviceOrientation::LandscapeRight << 3 << QSize(1280, 720);
        QTest::newRow("right edge up") << QOrientationReading::RightUp
                                       << DeviceOrientation::LandscapeLeft << 1 << QSize(1280, 720);
        // The device reports the upside-down hold, yet the layout doesn't turn by 2: the screen
        // stays as in portrait.
        QTest::newRow("upside down")
            << QOrientationReading::TopDown << DeviceOrientation::PortraitUpsideDown << 0
            << QSize(720, 1280);
        // Lying flat says nothing about which edge is up, so the device takes the new value while
        // layout and movie stay portrait.
        QTest::newRow("face up") << QOrientationReading::FaceUp << DeviceOrientation::FaceUp << 0
                                 << QSize(720, 1280);
        QTest::newRow("face down") << QOrientationReading::FaceDown << DeviceOrientation::FaceDown
                                   << 0 << QSize(720, 1280);
        // An undetermined reading keeps the hold the device had.
        QTest::newRow("undetermined") << QOrientationReading::Undefined
                                      << DeviceOrientation::Portrait << 0 << QSize(720, 1280);
    }

    // The sensor reports during viewDidLoad, before the first frame: the screen must already
    // show that hold, and a recording made right away has the hold's shape.
    void heldWhileOpening_laysOutAndRecordsForThatHold()
    {
        QFETCH(QOrientationReading::Orientation, reading);
        QFETCH(DeviceOrientation, device);
        QFETCH(int, turns);
        QFETCH(QSize, movieSize);
        // Has to be set before the stage is built, since the sensor reports during that
        // construction.
        HeldSensor::held = reading;
        QList<platform::Notification> announced;
        // Declared after the list it fills and before the stage, so the stage goes first at the
        // end, then the observer, then the list.
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("video_finished"),
            platform::NotificationQueue::Posting,
            [&](const platform::Notification &n) { announced.append(n); });

        CaptureStage stage;
        VideoViewController *screen = stage.screen;
        QVERIFY(HeldSensor::running);
        QCOMPARE(ui::Device::currentDevice()->orientation(), device);
        QCOMPARE(screen->holdLayout().quarterTurns(), turns);
        QCOMPARE(screen->imageView()->quarterTurns(), turns);
        // The layout is right at once, but the picture isn't: a frame in the new shape has to come
        // through from the camera first.
        QTRY_COMPARE_WITH_TIMEOUT(screen->imageView()->currentFrame().size(), movieSize, 5000);

        doTouchUpInside(screen->controls().recordButton());
        // The writer may not exist yet just after the tap, so the pointer is tested before its
        // counters are read.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->movieWriter() && screen->movieWriter()->stats().framesEncoded >= 60, 20000);
        doTouchUpInside(screen->controls().recordButton());
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 15000);
        const QString fileUrl
            = announced.first().userInfo.value(QStringLiteral("fileUrl")).toString();
        // The announced path is resolved against the home directory, not against the Documents
        // folder.
        const MovieInfo movie = movieprobe::probe(QDir(m_home->path()).filePath(fileUrl));
        QVERIFY2(movie.ok, qPrintable(movie.error));
        QCOMPARE(movie.size, movieSize);
        QVERIFY(movie.frameCount >= 50);
    }

    // A turn reported by the sensor while the screen is up moves the layout and the
    // camera; closing the screen stops the sensor.
    void sensorTurn_whileOpen_turnsTheScreen_andStopsWithIt()
    {
        // held is static and still has the value of the last row that ran, so the starting hold is
        // set again.
        HeldSensor::held = QOrientationReading::TopUp;
        {
            CaptureStage stage;
            VideoViewController *screen = stage.screen;
            QVERIFY(HeldSensor::running);
            HeldSensor::held = QOrientationReading::RightUp;
            HeldSensor::running->report();
            QCOMPARE(ui::Device::currentDevice()->orientation(), DeviceOrientation::LandscapeLeft);
            QCOMPARE(screen->holdLayout().quarterTurns(), 1);
            // The device's LandscapeLeft goes with the camera's LandscapeRight. The two enums name
            // opposite sides, so mapping equal names onto each other would fail here.
            QCOMPARE(screen->videoCamera()->outputOrientation(),
                     media::CaptureOrientation::LandscapeRight);
            QTRY_COMPARE_WITH_TIMEOUT(
                screen->imageView()->currentFrame().size(), QSize(1280, 720), 5000);
        }
        // The stage was destroyed at the end of the block, which must both stop the backend and
        // end the device's notifications.
        QVERIFY(!HeldSensor::running);
        QVERIFY(!ui::Device::currentDevice()->isGeneratingDeviceOrientationNotifications());
    }

private:
    std::unique_ptr<TempHome> m_home;
};

QTEST_MAIN(TestOrientation)
#include "tst_orientation.moc"
