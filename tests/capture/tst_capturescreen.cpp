// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureStage.h"
#include "MovieProbe.h"
#include "TempHome.h"

#include "capture/VideoViewController.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "util/ButtonBlock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

using ui::DeviceOrientation;

// Qt Test carries column values as QVariant, so these types must be declared before addColumn()
// and QFETCH can use them.
Q_DECLARE_METATYPE(DeviceOrientation)
Q_DECLARE_METATYPE(media::CaptureOrientation)

namespace {

// Records until the writer has encoded about the given time, and returns how long it ran.
double recordFor(VideoViewController *screen, int frames)
{
    const auto previous = screen->movieWriter(); // kept until the new one replaces it
    QElapsedTimer clock;
    // Started before the press, so the result includes the time the writer takes to get going.
    // Sixty frames at 30 a second give 2 s or a little more.
    clock.start();
    doTouchUpInside(screen->controls().recordButton());
    // Keeps the event loop running while it polls. Without the comparison with previous, the last
    // recording's count would end the wait at once. On a timeout the result is -1, which callers
    // catch with seconds > 0. The recording is left running either way, and the caller has to stop
    // it.
    if (!QTest::qWaitFor(
            [&] {
                auto writer = screen->movieWriter();
                return writer && writer != previous && writer->stats().framesEncoded >= frames;
            },
            20000))
        return -1;
    return clock.elapsed() / 1000.0;
}

} // namespace

// Runs the capture screen on the demo camera and checks its layout at rest, its layout when the
// device is turned, and a run of three recordings. Each test builds its own CaptureStage after
// init() has chosen the camera and a portrait hold.
class TestCaptureScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void screen_buildsItsViewsInOrder();
    void rotation_turnsTheControlsByTheTable_data();
    void rotation_turnsTheControlsByTheTable();
    void recordings_giveThreeMoviesAndThreeAnnouncementsInOrder();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestCaptureScreen::init()
{
    m_home = std::make_unique<TempHome>();
    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    ui::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
}

void TestCaptureScreen::cleanup()
{
    // The device is shared by the whole program, so a row that turned it would otherwise hand its
    // orientation on to whatever runs next.
    ui::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    m_home.reset();
}

void TestCaptureScreen::screen_buildsItsViewsInOrder()
{
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    QVERIFY(screen->isViewLoaded());
    QCOMPARE(screen->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);
    // The interface itself stays in portrait. Turning the device only turns the controls inside
    // it, as the rotation test checks.
    QVERIFY(!screen->shouldAutorotate());
    const int w = stage.bounds().width();
    const int h = stage.bounds().height();
    QCOMPARE(QSize(w, h), ui::Window::kDefaultSize);
    // Bottom to top: preview, record button, tools strip, close button.
    const QObjectList children = screen->view()->children();
    // Qt keeps child widgets in stacking order, the lowest first, so an index here is a layer.
    // Children that are not widgets are left out so that they don't shift the indexes.
    QList<QWidget *> stack;
    for (QObject *child : children) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            stack.append(widget);
    }
    // Then the pause button, the recording time and the countdown, hidden until needed.
    QCOMPARE(stack.size(), 7);
    QCOMPARE(stack.at(0), screen->imageView());
    for (int i = 4; i < 7; ++i)
        QVERIFY(!stack.at(i)->isVisible());
    QCOMPARE(stack.at(0)->geometry(), stage.bounds());
    // With w = 414 and h = 736 this is x 132, y 636, which centres the button and leaves 6 below
    // it.
    QCOMPARE(screen->holdLayout().recordButtonScreenRect(), QRect((w - 150) / 2, h - 100, 150, 94));
    // These two are waited for because they may still be moving to their places. The strip ends up
    // at x 194 to 404, 10 from the right edge.
    QTRY_COMPARE_WITH_TIMEOUT(
        screen->holdLayout().toolsViewScreenRect(), QRect(w - 220, 10, 210, 30), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(
        screen->holdLayout().closeButtonScreenRect(), QRect(0, 0, 80, 53), 2000);
    QCOMPARE(screen->videoCamera()->outputOrientation(), media::CaptureOrientation::Portrait);
    QVERIFY(!screen->videoCamera()->mirrorsBackCamera());
    QVERIFY(!screen->videoCamera()->mirrorsFrontCamera());
    // The camera runs from the end of the set-up; the preview shows its newest frame.
    QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() >= 3, 5000);
    QCOMPARE(screen->imageView()->currentFrame().size(), QSize(720, 1280));
    QVERIFY(screen->videoCamera()->isCapturing());
    QVERIFY(!screen->controls().isRecording());
    // There is no writer before the first recording, which is why the waits elsewhere test for
    // null.
    QVERIFY(!screen->movieWriter());
}

// Qt Test calls this for the rows of the test with the same name. init() and cleanup() run around
// each row, so every row gets a new stage.
void TestCaptureScreen::rotation_turnsTheControlsByTheTable_data()
{
    QTest::addColumn<DeviceOrientation>("orientation");
    // The number of quarter turns also picks the branch of expected positions in the test: 3, 1,
    // or the default for 0.
    QTest::addColumn<int>("turns");
    // The landscape names are crossed between the two types: a device in LandscapeRight goes with
    // a capture orientation of LandscapeLeft, and the other way round.
    QTest::addColumn<media::CaptureOrientation>("hold");
    QTest::addColumn<QSize>("frameSize");
    // W = 414, H = 736.
    QTest::newRow("landscape, home button left")
        << DeviceOrientation::LandscapeRight << 3 << media::CaptureOrientation::LandscapeLeft
        << QSize(1280, 720);
    QTest::newRow("landscape, home button right")
        << DeviceOrientation::LandscapeLeft << 1 << media::CaptureOrientation::LandscapeRight
        << QSize(1280, 720);
    // Upside down and face up both keep the portrait layout and portrait frames, so they share the
    // default branch.
    QTest::newRow("upside down") << DeviceOrientation::PortraitUpsideDown << 0
                                 << media::CaptureOrientation::Portrait << QSize(720, 1280);
    QTest::newRow("face up") << DeviceOrientation::FaceUp << 0
                             << media::CaptureOrientation::Portrait << QSize(720, 1280);
}

void TestCaptureScreen::rotation_turnsTheControlsByTheTable()
{
    // The names and types here must match the columns declared in the _data function.
    QFETCH(DeviceOrientation, orientation);
    QFETCH(int, turns);
    QFETCH(media::CaptureOrientation, hold);
    QFETCH(QSize, frameSize);
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    const int W = stage.bounds().width();
    const int H = stage.bounds().height();
    // Start from a turned device so that every row is a real change.
    ui::Device::currentDevice()->setOrientation(orientation == DeviceOrientation::LandscapeLeft
                                                    ? DeviceOrientation::LandscapeRight
                                                    : DeviceOrientation::LandscapeLeft);
    // The face up row, for example, goes to LandscapeLeft first, so the layout has to come back
    // from 1 turn to 0 instead of just staying there.
    ui::Device::currentDevice()->setOrientation(orientation);
    // The turn count and the camera's orientation change within the setOrientation() call, so they
    // are compared at once. Only the positions on the screen take time.
    QCOMPARE(screen->holdLayout().quarterTurns(), turns);
    QCOMPARE(screen->videoCamera()->outputOrientation(), hold);
    QCOMPARE(screen->imageView()->quarterTurns(), turns);
    // The preview fills the window in every hold; only its turn count changes.
    QCOMPARE(screen->imageView()->geometry(), stage.bounds());
    // The record button turns about its centre and stays at the bottom centre.
    const QPoint recordCentre((W - 150) / 2 + 75, H - 100 + 47);
    // The controls get there within the quarter-second turn.
    QTRY_COMPARE_WITH_TIMEOUT(screen->holdLayout().recordButtonScreenRect().size(),
                              turns % 2 ? QSize(94, 150) : QSize(150, 94),
                              2000);
    // QRectF gives the true centre. QRect::center() works on whole pixels and comes out one short
    // for even sizes: 206 instead of 207 for a button at x 132 and 150 wide.
    QCOMPARE(QRectF(screen->holdLayout().recordButtonScreenRect()).center(), QPointF(recordCentre));
    switch (turns) {
    case 3:
        QCOMPARE(screen->holdLayout().closeButtonFrame(), QRect(0, H - 80, 53, 80));
        // The frame is the strip before it is turned, always 210 by 30. Here it covers y 279 to
        // 309, and once turned 99 to 309, so the left and bottom edges stay where they were.
        QCOMPARE(screen->holdLayout().toolsViewFrame(), QRect(10, W - 135, 210, 30));
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().closeButtonScreenRect(), QRect(0, H - 80, 53, 80), 2000);
        // x 10 to 40, y W − 315 to W − 105: along the user's top edge.
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().toolsViewScreenRect(), QRect(10, W - 315, 30, 210), 2000);
        break;
    case 1:
        QCOMPARE(screen->holdLayout().closeButtonFrame(), QRect(W - 53, 0, 53, 80));
        // Before the turn the strip covers x 199 to 409 from y 521. Turned, it covers x 379 to 409
        // and y 521 to 731, keeping its top and right edges.
        QCOMPARE(screen->holdLayout().toolsViewFrame(), QRect(W - 210 - 5, H - 210 - 5, 210, 30));
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().closeButtonScreenRect(), QRect(W - 53, 0, 53, 80), 2000);
        // x W − 35 to W − 5, y H − 215 to H − 5.
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().toolsViewScreenRect(), QRect(W - 35, H - 215, 30, 210), 2000);
        break;
    // With no turn, frames and screen rectangles are the same.
    default:
        QCOMPARE(screen->holdLayout().closeButtonFrame(), QRect(0, 0, 80, 53));
        QCOMPARE(screen->holdLayout().toolsViewFrame(), QRect(W - 220, 10, 210, 30));
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().closeButtonScreenRect(), QRect(0, 0, 80, 53), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->holdLayout().toolsViewScreenRect(), QRect(W - 220, 10, 210, 30), 2000);
        break;
    }
    // The camera's frames come upright for the new hold.
    QTRY_COMPARE_WITH_TIMEOUT(screen->imageView()->currentFrame().size(), frameSize, 5000);
}

void TestCaptureScreen::recordings_giveThreeMoviesAndThreeAnnouncementsInOrder()
{
    // The handler fills both lists by reference, one entry in each per announcement, so the same
    // index belongs to the same movie.
    QList<platform::Notification> announced;
    QList<bool> onMainThread;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("video_finished"),
        platform::NotificationQueue::Posting,
        [&](const platform::Notification &n) {
            // The thread can only be told inside the handler, so the answer is stored and checked
            // at the end.
            onMainThread.append(QThread::currentThread() == qApp->thread());
            announced.append(n);
        });
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() > 0, 5000);
    QList<double> recorded;

    // 1: portrait, about two seconds. A turn while recording changes nothing.
    double seconds = recordFor(screen, 60);
    QVERIFY(seconds > 0);
    QVERIFY(screen->controls().isRecording());
    // The microphone is open for the recording only: it has to be closed again after the stop
    // below.
    QVERIFY(screen->videoCamera()->isMicrophoneOpen());
    ui::Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    QCOMPARE(screen->holdLayout().closeButtonFrame(), QRect(0, 0, 80, 53));
    QCOMPARE(screen->holdLayout().quarterTurns(), 0);
    // The output orientation has to hold still while recording, so that the first movie stays 720
    // by 1280 from start to end.
    QCOMPARE(screen->videoCamera()->outputOrientation(), media::CaptureOrientation::Portrait);
    QElapsedTimer stopClock;
    stopClock.start();
    doTouchUpInside(screen->controls().recordButton());
    // Pictures can still be recorded while the press is being handled, so its time is added to
    // what recordFor() measured.
    recorded.append(seconds + stopClock.elapsed() / 1000.0);
    QVERIFY(!screen->controls().isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->videoCamera()->isMicrophoneOpen(), 5000);
    // Stopping does not re-evaluate the layout either: the next turn does.
    QCOMPARE(screen->holdLayout().quarterTurns(), 0);
    ui::Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeRight);
    QCOMPARE(screen->holdLayout().quarterTurns(), 3);
    // Waits for frames of the new shape to arrive, so that the second recording starts with
    // landscape pictures.
    QTRY_COMPARE_WITH_TIMEOUT(screen->imageView()->currentFrame().size(), QSize(1280, 720), 5000);

    // 2: landscape.
    seconds = recordFor(screen, 60);
    QVERIFY(seconds > 0);
    stopClock.restart();
    doTouchUpInside(screen->controls().recordButton());
    recorded.append(seconds + stopClock.elapsed() / 1000.0);
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 2, 10000);
    // Turned only after the second recording has stopped, since a turn during a recording is
    // ignored. The third movie is expected in portrait.
    ui::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);

    // 3: closed while recording: still finished and announced, after the screen has gone.
    seconds = recordFor(screen, 45);
    QVERIFY(seconds > 0);
    stopClock.restart();
    // Close takes the place of the second press on Record, so nothing but the closing ends this
    // recording.
    doTouchUpInside(screen->controls().closeButton());
    recorded.append(seconds + stopClock.elapsed() / 1000.0);
    // The screen deletes itself some time after the press. From here on the plain pointer screen
    // is dangling and must not be used; stage.screen has become null.
    QTRY_VERIFY_WITH_TIMEOUT(stage.screen.isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 3, 10000);

    // In the order of the recordings, as are announced and recorded, so one index serves all of
    // them.
    const QList<QSize> sizes {QSize(720, 1280), QSize(1280, 720), QSize(720, 1280)};
    QStringList files;
    QDateTime previous;
    for (int i = 0; i < 3; ++i) {
        const QVariantMap info = announced.at(i).userInfo;
        QVERIFY(onMainThread.at(i));
        // Exactly fileUrl, date and comment: a further key would fail here.
        QCOMPARE(info.size(), 3);
        const QString fileUrl = info.value(QStringLiteral("fileUrl")).toString();
        // The path is relative to the home, which is why it is joined to m_home->path() before the
        // movie is opened.
        QVERIFY(fileUrl.startsWith(QStringLiteral("Documents/")));
        QVERIFY(fileUrl.endsWith(QStringLiteral(".m4v")));
        QVERIFY(!files.contains(fileUrl));
        files.append(fileUrl);
        const QDateTime date = info.value(QStringLiteral("date")).toDateTime();
        QVERIFY(date.isValid());
        // The first movie has nothing to be compared with. Equal dates are accepted, so only a
        // step backwards fails.
        QVERIFY(!previous.isValid() || previous <= date);
        previous = date;
        QVERIFY(!info.value(QStringLiteral("comment")).toString().isEmpty());

        // Complete when announced: decoded back straight away.
        const QString absolute = QDir(m_home->path()).filePath(fileUrl);
        const MovieInfo movie = movieprobe::probe(absolute);
        QVERIFY2(movie.ok, qPrintable(movie.error));
        QCOMPARE(movie.videoCodec, QStringLiteral("h264"));
        QCOMPARE(movie.size, sizes.at(i));
        QVERIFY(movie.hasAudio);
        QCOMPARE(movie.audioCodec, QStringLiteral("aac"));
        QCOMPARE(movie.audioChannels, 1);
        // Within a tenth of 64000, so between 57600 and 70400.
        QVERIFY(std::abs(movie.audioBitRate - 64000) < 6400);
        // The last picture's time is when it begins, so one picture's length is added. Sixty
        // pictures from 0 have the last at 1.967 s and a duration of 2 s.
        const double duration = movie.lastVideoS + 1.0 / 30;
        // The two clocks do not cover quite the same span, so a difference of up to 0.3 s, nine
        // pictures, is allowed.
        QVERIFY2(std::abs(duration - recorded.at(i)) < 0.3,
                 qPrintable(QStringLiteral("movie %1: %2 s for %3 s recorded")
                                .arg(i)
                                .arg(duration)
                                .arg(recorded.at(i))));
    }
    // Counts files of every kind, so a working file left behind by a recording would fail here
    // too.
    QCOMPARE(QDir(m_home->documents()).entryList(QDir::Files).size(), 3);
}

QTEST_MAIN(TestCaptureScreen)
#include "tst_capturescreen.moc"
