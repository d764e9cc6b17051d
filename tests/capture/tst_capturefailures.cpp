// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureStage.h"
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "capture/VideoViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/VideoFrame.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Notice.h"
#include "platform/ui/Window.h"
#include "util/ButtonBlock.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// A camera of ours that gives pictures at 30 a second until told to stop giving them, as
// a camera unplugged or taken by another program does; it has no microphone.
class StallingCamera : public media::CameraSource
{
public:
    // Static, because the registered factory builds the camera and a test has no pointer to it.
    // Atomic, because the test writes it while the capture thread reads it.
    static inline std::atomic_bool stalled {false};

    // The thread uses m_pool and m_running, so it has to be joined before they are destroyed.
    // Destroying a std::thread that is still joinable would also end the program.
    ~StallingCamera() override { stopBackend(); }
    QString backendName() const override { return QStringLiteral("stalling"); }
    QSize frameSize(media::CaptureOrientation) const override { return {720, 1280}; }

protected:
    void startBackend() override
    {
        // Set before the thread starts, since the loop tests it on its first pass and would
        // otherwise end at once.
        m_running = true;
        m_thread = std::thread([this] {
            for (int64_t i = 0; m_running; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
                // A stall holds back only the pictures. The thread keeps running and m_running
                // stays true, so clearing the flag brings the next picture within about 33 ms.
                if (stalled)
                    continue;
                auto buffer = m_pool.acquire(720, 1280);
                // One byte value fills the whole buffer and differs from one picture to the next:
                // i = 1 gives 7, i = 28 gives 196, i = 29 wraps to 3.
                std::memset(buffer->bits(), int(i * 7 % 200), buffer->sizeBytes());
                deliverFrame(media::VideoFrame(std::move(buffer), media::captureClockUs()));
            }
        });
    }
    // The loop sees the cleared flag after its current sleep, so the join waits for one pass at
    // most. The joinable() test lets this run again from the destructor, or without any start
    // before it.
    void stopBackend() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int microphoneSampleRate() const override { return 0; }

private:
    media::FramePool m_pool;
    std::atomic_bool m_running {false};
    std::thread m_thread;
};

// Searches by object name through all descendants of the preview, and gives null if there is no
// such label.
QLabel *statusLabel(VideoViewController *screen)
{
    return screen->imageView()->findChild<QLabel *>(QStringLiteral("previewStatus"));
}

} // namespace

// What the capture screen shows when the camera, the microphone or the storage fails the
// user, and what it keeps.
class TestCaptureFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Makes the name "stalling" usable in setDefaultSpec(). Once is enough for the whole run,
        // so it is not repeated in init().
        media::CameraSource::registerBackend(QStringLiteral("stalling"),
                                             [] { return std::make_unique<StallingCamera>(); });
    }
    void init()
    {
        m_home = std::make_unique<TempHome>();
        ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
        // The flag outlives each camera. A test that fails in mid-stall would otherwise leave the
        // next one without pictures.
        StallingCamera::stalled = false;
        m_announced.clear();
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("video_finished"),
            platform::NotificationQueue::Posting,
            [this](const platform::Notification &n) { m_announced.append(n); });
    }
    void cleanup()
    {
        // Runs after a failed or skipped test too. The handler captures this and appends to
        // m_announced, so it is taken away before the next init() adds another.
        m_observer.remove();
        m_home.reset();
    }

    void noCamera_saysSo_andRecordIsDisabled()
    {
        // The message expected below depends on the machine having no camera, so the test cannot
        // be made on one that has.
        if (media::CameraSource::hasCamera())
            QSKIP("this machine has a camera");
        media::CameraSource::setDefaultSpec(QStringLiteral("auto"));
        CaptureStage stage;
        VideoViewController *screen = stage.screen;
        QCOMPARE(screen->cameraWatch().previewStatus(), QStringLiteral("No camera was found."));
        QLabel *label = statusLabel(screen);
        // The null check comes first, so that a missing label fails the test instead of crashing
        // it.
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("No camera was found."));
        QVERIFY(!screen->controls().recordButton()->isEnabled());
        // A mouse event sent through Qt, rather than doTouchUpInside() as in the other tests: a
        // disabled widget does not act on it, and that is what is being tried.
        QTest::mouseClick(screen->controls().recordButton(), Qt::LeftButton);
        QVERIFY(!screen->controls().isRecording());
        QVERIFY(QDir(m_home->documents()).entryList({QStringLiteral("*.m4v")}).isEmpty());
    }

    void cameraStops_whileRecording_keepsWhatWasRecorded()
    {
        media::CameraSource::setDefaultSpec(QStringLiteral("stalling"));
        CaptureStage stage;
        VideoViewController *screen = stage.screen;
        QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() > 3, 5000);
        QVERIFY(screen->cameraWatch().previewStatus().isEmpty());
        QVERIFY(screen->controls().recordButton()->isEnabled());
        doTouchUpInside(screen->controls().recordButton());
        // The null check is needed because there is no writer until a recording has begun. Forty
        // pictures take about 1.3 s at 30 a second; the rest of the 20 s is for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->movieWriter() && screen->movieWriter()->stats().framesEncoded >= 40, 20000);
        // Stalled only once 40 pictures are encoded, which is what lets the movie be held to that
        // minimum below.
        StallingCamera::stalled = true;
        // Told on the preview; the recording ends as if stopped, and is kept.
        QTRY_COMPARE_WITH_TIMEOUT(screen->cameraWatch().previewStatus(),
                                  QStringLiteral("The camera is no longer available."),
                                  10000);
        QVERIFY(statusLabel(screen)->isVisible());
        // Nobody has pressed Record a second time: the screen ended the recording itself.
        QVERIFY(!screen->controls().isRecording());
        QVERIFY(!screen->controls().recordButton()->isEnabled());
        // The movie is finished some time after the recording ends, so the announcement is waited
        // for before the file is opened.
        QTRY_COMPARE_WITH_TIMEOUT(m_announced.size(), 1, 15000);
        const QString fileUrl
            = m_announced.first().userInfo.value(QStringLiteral("fileUrl")).toString();
        const MovieInfo movie = movieprobe::probe(QDir(m_home->path()).filePath(fileUrl));
        QVERIFY2(movie.ok, qPrintable(movie.error));
        // At least 40, not exactly: more pictures may arrive between the last poll and the stall.
        QVERIFY(movie.frameCount >= 40);
        // The camera comes back: so does the picture, and Record.
        StallingCamera::stalled = false;
        QTRY_VERIFY_WITH_TIMEOUT(screen->cameraWatch().previewStatus().isEmpty(), 5000);
        QVERIFY(!statusLabel(screen)->isVisible());
        QVERIFY(screen->controls().recordButton()->isEnabled());
    }

    void noMicrophone_recordsWithoutSound_andSaysSo()
    {
        const QString silent = m_home->path() + QStringLiteral("/silent.mov");
        QVERIFY(synthetic::writeMovie(silent, QSize(1280, 720), 90, 30, false).ok());
        // The path of a movie serves as the camera spec. This one has no sound track, so the
        // source has pictures but no microphone.
        media::CameraSource::setDefaultSpec(silent);
        CaptureStage stage;
        VideoViewController *screen = stage.screen;
        QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() > 3, 10000);
        doTouchUpInside(screen->controls().recordButton());
        QVERIFY(screen->controls().isRecording());
        // Checked without waiting: the notice has to be up by the time the press returns, with the
        // recording already running.
        QVERIFY(ui::Notice::current());
        QCOMPARE(ui::Notice::current()->text(),
                 QStringLiteral("Recording without sound: no microphone was found."));
        QCOMPARE(ui::Notice::current()->window(), &stage.window);
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->movieWriter() && screen->movieWriter()->stats().framesEncoded >= 30, 20000);
        doTouchUpInside(screen->controls().recordButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_announced.size(), 1, 15000);
        const QString fileUrl
            = m_announced.first().userInfo.value(QStringLiteral("fileUrl")).toString();
        const MovieInfo movie = movieprobe::probe(QDir(m_home->path()).filePath(fileUrl));
        QVERIFY2(movie.ok, qPrintable(movie.error));
        QVERIFY(movie.frameCount >= 30);
        // The movie must have no sound track at all, rather than a silent one.
        QVERIFY(!movie.hasAudio);
    }

    void lowFreeSpace_atRecord_isTold_andRecordingStillStarts()
    {
        media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
        CaptureStage stage;
        VideoViewController *screen = stage.screen;
        // Replaces the real disk figure, so the result does not depend on the machine. A third of
        // a minute's bytes is room for about 20 s, under the one-minute limit in the message.
        screen->setFreeSpaceSource([] { return VideoViewController::kMinuteOfRecordingBytes / 3; });
        QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() > 3, 5000);
        doTouchUpInside(screen->controls().recordButton());
        QVERIFY(screen->controls().isRecording());
        QVERIFY(ui::Notice::current());
        QCOMPARE(ui::Notice::current()->text(),
                 QStringLiteral("Storage is almost full: less than a minute of recording fits."));
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->movieWriter() && screen->movieWriter()->stats().framesEncoded >= 10, 20000);
        doTouchUpInside(screen->controls().recordButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_announced.size(), 1, 15000);

        // With room enough, nothing is said.
        delete ui::Notice::current();
        screen->setFreeSpaceSource([] { return VideoViewController::kMinuteOfRecordingBytes * 4; });
        // The old writer has already passed 10 pictures, so its count alone would satisfy the wait
        // below at once. Comparing pointers makes sure the new recording is the one measured.
        const auto first = screen->movieWriter(); // kept until the next recording replaces it
        doTouchUpInside(screen->controls().recordButton());
        QVERIFY(screen->controls().isRecording());
        // No wait is needed here either: in the first half the notice was there as soon as the
        // press returned.
        QVERIFY(!ui::Notice::current());
        QTRY_VERIFY_WITH_TIMEOUT(screen->movieWriter() != first
                                     && screen->movieWriter()->stats().framesEncoded >= 10,
                                 20000);
        doTouchUpInside(screen->controls().recordButton());
        // Two, because the list still holds the first recording's announcement; only init() clears
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(m_announced.size(), 2, 15000);
    }

private:
    std::unique_ptr<TempHome> m_home;
    platform::NotificationObserver m_observer;
    // Filled by the observer in the order of arrival, so its size is the number of movies finished
    // in the current test.
    QList<platform::Notification> m_announced;
};

QTEST_MAIN(TestCaptureFailures)
#include "tst_capturefailures.moc"
