// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/media/capture/CameraSource.h"
#include "platform/media/capture/DemoCamera.h"
#include "platform/media/capture/MovieFileCamera.h"
#include "platform/media/capture/PreviewView.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace media;

namespace {

// Runs the camera sources against a collecting target and checks the size, spacing and sound of
// what arrives, then which backend a spec string selects and how the preview widget treats a flood
// of frames. The camera tests share one pattern: attach the collector, start, poll count() until
// enough frames are in, stop, and only then lock the mutex and read the lists directly. The mutex
// lets frames be appended while the test thread polls.
struct Collector : FrameTarget, AudioTarget
{
    std::mutex mutex;
    QList<QSize> sizes;
    QList<int64_t> times;
    // Atomic because the demo test reads it while the capture is still running, without taking the
    // mutex.
    std::atomic<int> audioBuffers {0};
    int sampleRate = 0;
    void newFrame(const VideoFrame &frame) override
    {
        std::lock_guard lock(mutex);
        sizes.append(frame.size());
        times.append(frame.timestampUs());
    }
    // Tests read the rate right after setAudioTarget() returns, so a source has to announce its
    // format within that call, even before startCapture().
    void setAudioFormat(int rate, int) override { sampleRate = rate; }
    void newAudio(const AudioBuffer &) override { ++audioBuffers; }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(sizes.size());
    }
};

} // namespace

class TestCamera : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demo_deliversUprightFramesInRealTime_andSoundOnlyWithATarget();
    void movieFile_playsAsTheCamera();
    void movieFile_framesAreScaledToTheCaptureSize_data();
    void movieFile_framesAreScaledToTheCaptureSize();
    void create_choosesTheBackend();
    void preview_keepsOnlyTheNewestFrame_andFillsCentred();
};

void TestCamera::demo_deliversUprightFramesInRealTime_andSoundOnlyWithATarget()
{
    DemoCamera camera;
    Collector frames;
    camera.addTarget(&frames);
    QCOMPARE(camera.frameSize(CaptureOrientation::Portrait), QSize(720, 1280));
    QCOMPARE(camera.frameSize(CaptureOrientation::LandscapeLeft), QSize(1280, 720));
    camera.stopCapture(); // stopping a stopped camera does nothing
    camera.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 10, 5000);
    QCOMPARE(frames.audioBuffers.load(), 0); // no microphone without a target
    camera.setOutputOrientation(CaptureOrientation::LandscapeRight);
    camera.setAudioTarget(&frames);
    QCOMPARE(frames.sampleRate, DemoCamera::kSampleRate);
    QVERIFY(camera.isMicrophoneOpen());
    // Counted after the turn and the audio target are set, so the ten further frames give both
    // time to take effect without restarting the capture.
    const int before = frames.count();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= before + 10, 5000);
    QVERIFY(frames.audioBuffers.load() > 0);
    camera.setAudioTarget(nullptr);
    QVERIFY(!camera.isMicrophoneOpen());
    camera.stopCapture();
    camera.stopCapture();
    std::lock_guard lock(frames.mutex);
    // The first frame came before any orientation was set, which makes portrait the default; the
    // last one came after the turn.
    QCOMPARE(frames.sizes.first(), QSize(720, 1280));
    QCOMPARE(frames.sizes.last(), QSize(1280, 720));
    // Paced at 30 a second on the capture clock.
    for (int i = 1; i < frames.times.size(); ++i) {
        const int64_t gap = frames.times.at(i) - frames.times.at(i - 1);
        // A thirtieth of a second is 33333.3 µs, so neighbours lie 33333 or 33334 apart, remainder
        // 0 or 1. One skipped frame gives 66666 or 66667 and passes too: this checks the grid, not
        // that no frame is missing.
        QVERIFY2(gap > 0 && gap % 33333 <= 1, qPrintable(QString::number(gap)));
    }
}

void TestCamera::movieFile_playsAsTheCamera()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/camera.m4v");
    QVERIFY(synthetic::writeMovie(path, QSize(320, 240), 20).ok());
    MovieFileCamera camera(path);
    QVERIFY(camera.isReadable());
    // The movie's own size is reported even for portrait: 320x240 is not turned.
    QCOMPARE(camera.frameSize(CaptureOrientation::Portrait), QSize(320, 240));
    Collector frames;
    camera.addTarget(&frames);
    camera.setAudioTarget(&frames);
    QCOMPARE(frames.sampleRate, 48000);
    camera.startCapture();
    // 20 frames and then the movie again: a camera does not end.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 25, 10000);
    camera.stopCapture();
    QVERIFY(frames.audioBuffers.load() > 0);
    std::lock_guard lock(frames.mutex);
    QCOMPARE(frames.sizes.first(), QSize(320, 240));
    // At least 25 frames from a movie of 20 means the second pass is included, so timestamps have
    // to go on rising across the restart instead of beginning again with the movie.
    for (int i = 1; i < frames.times.size(); ++i)
        QVERIFY(frames.times.at(i) > frames.times.at(i - 1));

    // A file that is no movie still gives a usable object: starting and stopping it must simply
    // return.
    MovieFileCamera broken(home.writeFile(QStringLiteral("Documents/bad.m4v"), "not a movie"));
    QVERIFY(!broken.isReadable());
    broken.startCapture();
    broken.stopCapture();
}

void TestCamera::movieFile_framesAreScaledToTheCaptureSize_data()
{
    QTest::addColumn<QSize>("movie");
    QTest::addColumn<QSize>("frames");
    // The longer side comes down to 1280 with the proportions kept: 3840x2160 is divided by 3, and
    // 1080x2400 becomes 1080 × 1280 / 2400 = 576 wide. Smaller movies are not enlarged.
    QTest::newRow("4K landscape") << QSize(3840, 2160) << QSize(1280, 720);
    QTest::newRow("tall portrait") << QSize(1080, 2400) << QSize(576, 1280);
    QTest::newRow("small, kept") << QSize(320, 240) << QSize(320, 240);
}

void TestCamera::movieFile_framesAreScaledToTheCaptureSize()
{
    QFETCH(QSize, movie);
    QFETCH(QSize, frames);
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/camera.m4v");
    QVERIFY(synthetic::writeMovie(path, movie, 3, 30, false).ok());
    MovieFileCamera camera(path);
    QCOMPARE(camera.frameSize(CaptureOrientation::Portrait), frames);
    Collector collected;
    camera.addTarget(&collected);
    camera.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(collected.count() >= 2, 20000);
    camera.stopCapture();
    std::lock_guard lock(collected.mutex);
    // Each delivered frame has to match what frameSize() promised before the start, since a movie
    // writer is given its size from that call.
    for (const QSize &size : std::as_const(collected.sizes))
        QCOMPARE(size, frames);
}

void TestCamera::create_choosesTheBackend()
{
    QCOMPARE(CameraSource::create(QStringLiteral("demo"))->backendName(), QStringLiteral("demo"));
    // The path does not exist, yet the file backend is chosen: the string decides, not whether the
    // file opens.
    QCOMPARE(CameraSource::create(QStringLiteral("/no/such/movie.m4v"))->backendName(),
             QStringLiteral("file"));
    // The default spec is static and would outlive this test, so it is replaced again at the end.
    CameraSource::setDefaultSpec(QStringLiteral("demo"));
    QCOMPARE(CameraSource::defaultSpec(), QStringLiteral("demo"));
    CameraSource::setDefaultSpec({});
}

void TestCamera::preview_keepsOnlyTheNewestFrame_andFillsCentred()
{
    PreviewView preview;
    preview.resize(414, 736);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const VideoFrame frame = synthetic::frame(QSize(1280, 720), 0, 0);
    std::thread camera([&] {
        for (int i = 1; i <= 200; ++i)
            preview.newFrame(VideoFrame(frame.buffer(), i));
    });
    // The GUI thread blocks here, so all 200 frames arrive before it can paint any of them.
    camera.join();
    QCOMPARE(preview.framesReceived(), 200);
    // Checked before events are processed again, so newFrame() itself has to store the frame.
    QCOMPARE(preview.currentFrame().timestampUs(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(preview.framesPainted() >= 1, 5000);
    QVERIFY2(preview.framesPainted() <= 3, "old frames were queued for painting");
    // Aspect fill: the height fits, the width overflows equally on both sides.
    const QRectF target = preview.targetRect(QSize(1280, 720));
    // The scale is the larger of 414 / 1280 and 736 / 720, about 1.022. The width becomes 1308.4,
    // some 447 beyond each side.
    QCOMPARE(target.height(), 736.0);
    QVERIFY(std::abs(target.width() - 1280.0 * 736 / 720) < 0.01);
    // The rectangle is laid around the origin, which stands for the middle of the view and not its
    // top left corner.
    QCOMPARE(target.center(), QPointF(0, 0));
    preview.setQuarterTurns(1); // turned a quarter, the landscape frame fills the screen
    // In turned coordinates the view is 736x414, and both ratios are 0.575, so nothing overflows.
    QCOMPARE(preview.targetRect(QSize(1280, 720)).size(), QSizeF(736, 414));
}

// PreviewView is a widget and needs the full QApplication.
QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
