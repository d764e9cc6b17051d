// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureStage.h"
#include "MovieProbe.h"
#include "TempHome.h"
#include "TestClock.h"

#include "capture/CaptureOverlay.h"
#include "capture/VideoViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/capture/CaptureDevices.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"
#include "util/ButtonBlock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <cmath>

namespace {

// Drives a real capture screen with taps, keys and rotations, then checks the state of its
// controls, the rectangles of its layout and the movie it leaves on disk. init() gives each test a
// new home and the demo camera, and a CaptureStage puts the screen up. A movie is finished some
// time after the tap that stops it, so tests wait for the video_finished notification or for the
// writer to stop. One test runs the application as a separate process, so that it can be killed.
// Tolerances on movie times are counted in frames of kFrameS.
constexpr double kFrameS = 1.0 / 30;

// Gives 0 while there is no writer, so a test can poll it straight after the tap on Record.
int64_t framesEncoded(VideoViewController *screen)
{
    const auto writer = screen->movieWriter();
    return writer ? writer->stats().framesEncoded : 0;
}

// The movie of the last recording, once it has been announced.
struct Announcements
{
    // One entry for each notification, so the size also tells how many movies were announced.
    QStringList paths;
    platform::NotificationObserver observer;
    Announcements()
    {
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("video_finished"),
            platform::NotificationQueue::Posting,
            [this](const platform::Notification &n) {
                paths.append(n.userInfo.value(QStringLiteral("fileUrl")).toString());
            });
    }
    // The handler captures this, so it must be removed before the object goes.
    ~Announcements() { observer.remove(); }
};

// The three columns of keys_actOnTheScreen_data(): the state before the key, the widget that gets
// it, and the state expected after it.
enum class Before { Idle, Recording, Paused };
enum class Focus { None, Record, Pause, Close };
// Closed exists only here: the screen itself is gone by then, so its controls can't be asked.
enum class After { Idle, Recording, Paused, Closed };

} // namespace

// QTest keeps column values in QVariants, which need these types registered. The macro specialises
// a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Focus)
Q_DECLARE_METATYPE(After)
Q_DECLARE_METATYPE(ui::DeviceOrientation)

class TestCaptureControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void recordingTime_isTextOfTheMoviesLength_data();
    void recordingTime_isTextOfTheMoviesLength();
    void pause_keepsOneMovieAsLongAsTheTimeShown();
    void indicators_stayClearOfTheControls_data();
    void indicators_stayClearOfTheControls();
    void keys_actOnTheScreen_data();
    void keys_actOnTheScreen();
    void selfTimer_countsDownAndCancels();
    void killWhilePaused_keepsEverythingBeforeThePause();
    void mirror_turnsThePreviewNotTheMovie();
    void spaceLeft_showsUnderTheTimeWhenShort();
    void missingDevice_isToldWhenTheScreenOpens();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestCaptureControls::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

// Runs before each test function and each data row. The camera and the orientation are reset here
// because a failed check returns from a test at once, skipping whatever it would have restored at
// its end.
void TestCaptureControls::init()
{
    m_home = std::make_unique<TempHome>();
    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
    AppSettings::setSelfTimerSeconds(0);
}

// Runs after a failed test too. A self-timer left at 3 would turn the next test's tap on Record
// into a countdown.
void TestCaptureControls::cleanup()
{
    AppSettings::setSelfTimerSeconds(0);
    m_home.reset();
}

void TestCaptureControls::recordingTime_isTextOfTheMoviesLength_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << QStringLiteral("0:00");
    // Fractions are cut off, not rounded up.
    QTest::newRow("just short of a second") << qint64(999999) << QStringLiteral("0:00");
    // 754 s is 12 × 60 + 34; below 3600 s no hours are shown.
    QTest::newRow("minutes") << qint64(754000000) << QStringLiteral("12:34");
    QTest::newRow("an hour") << qint64(3600000000) << QStringLiteral("1:00:00");
    // 36061 s is ten hours and 61 s, so minutes and seconds both need their leading zero.
    QTest::newRow("hours") << qint64(36061000000) << QStringLiteral("10:01:01");
}

void TestCaptureControls::recordingTime_isTextOfTheMoviesLength()
{
    QFETCH(qint64, us);
    QFETCH(QString, text);
    QCOMPARE(recordingTimeText(us), text);
}

// Records about 1.5 s, pauses for 30 preview frames, records 1.5 s more, then compares the
// finished file with the time that was shown and looks closely at the place where the two parts
// join.
void TestCaptureControls::pause_keepsOneMovieAsLongAsTheTimeShown()
{
    Announcements announced;
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    QTRY_VERIFY_WITH_TIMEOUT(screen->videoCamera()->isCapturing(), 5000);
    // An empty rectangle is how the layout reports an indicator that isn't shown.
    QVERIFY(screen->holdLayout().pauseButtonScreenRect().isEmpty());
    QVERIFY(screen->holdLayout().recordingTimeScreenRect().isEmpty());

    doTouchUpInside(screen->controls().recordButton());
    // 45 frames at 30 a second are 1.5 s of movie, which leaves the check for 1.4 s at the pause
    // about three frames of slack.
    QTRY_VERIFY_WITH_TIMEOUT(framesEncoded(screen) >= 45, 20000);
    // The time sits at the top centre, clear of the close button and the tools strip, and
    // the pause button beside Record.
    const QRect time = screen->holdLayout().recordingTimeScreenRect();
    QVERIFY(!time.intersects(screen->holdLayout().closeButtonScreenRect()));
    QVERIFY(!time.intersects(screen->holdLayout().toolsViewScreenRect()));
    QVERIFY(std::abs(time.center().x() - screen->view()->width() / 2) <= 1);
    const QRect pause = screen->holdLayout().pauseButtonScreenRect();
    QVERIFY(!pause.intersects(screen->holdLayout().recordButtonScreenRect()));
    QVERIFY(
        std::abs(pause.center().y() - screen->holdLayout().recordButtonScreenRect().center().y())
        <= 1);

    doTouchUpInside(screen->controls().pauseButton());
    QVERIFY(screen->controls().isPaused());
    const int64_t atPause = screen->controls().recordingTimeUs();
    QVERIFY(atPause >= int64_t(1.4e6));
    // While paused the preview goes on and the time stands still.
    const int shown = screen->imageView()->framesReceived();
    // 30 more preview frames make the pause last about a second. Were that time to get into the
    // movie, the gap and length checks below would see it.
    QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesReceived() >= shown + 30, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(screen->controls().recordingTimeUs(), atPause, 2000);
    QCOMPARE(screen->controls().recordingTimeView()->timeText(), recordingTimeText(atPause));
    QVERIFY(screen->controls().recordingTimeView()->showsPaused());

    // Counting on from here proves that frames are encoded after resuming, not just that the
    // button changed state.
    const int64_t encodedAtPause = framesEncoded(screen);
    doTouchUpInside(screen->controls().pauseButton());
    QVERIFY(!screen->controls().isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(framesEncoded(screen) >= encodedAtPause + 45, 20000);
    doTouchUpInside(screen->controls().recordButton());
    // Read straight after the stop, before any waiting, as the length the movie has to match.
    const int64_t recordedUs = screen->controls().recordingTimeUs();
    QTRY_COMPARE_WITH_TIMEOUT(announced.paths.size(), 1, 10000);

    // filePath() joins a relative path to the home and leaves an absolute one as it is.
    const QString path = QDir(m_home->path()).filePath(announced.paths.first());
    const MovieInfo movie = movieprobe::probe(path);
    QVERIFY2(movie.ok, qPrintable(movie.error));
    // Pausing must not split the recording into two files.
    QCOMPARE(QDir(m_home->documents()).entryList({QStringLiteral("*.m4v")}).size(), 1);
    // As long as the time shown, within a frame.
    const double lengthS = movie.lastVideoS + kFrameS;
    QVERIFY2(
        std::abs(lengthS - recordedUs / 1e6) <= kFrameS + 1e-3,
        qPrintable(QStringLiteral("movie %1 s, shown %2 s").arg(lengthS).arg(recordedUs / 1e6)));
    // No gap where the pause was (elsewhere a camera starved by a loaded machine may leave
    // one, which is not the pause's doing), and the sound as long as the picture.
    const double pauseS = atPause / 1e6;
    double widestGap = 0;
    for (int i = 1; i < movie.frameTimesS.size(); ++i) {
        // Only frames within half a second of the pause count. The limit of three frames is 0.1 s,
        // far below the second or so that the pause lasted.
        if (std::abs(movie.frameTimesS.at(i) - pauseS) < 0.5)
            widestGap = std::max(widestGap, movie.frameTimesS.at(i) - movie.frameTimesS.at(i - 1));
    }
    QVERIFY2(widestGap < 3 * kFrameS,
             qPrintable(QStringLiteral("%1 s at the pause").arg(widestGap)));
    QVERIFY(movie.hasAudio);
    QVERIFY2(std::abs(movie.audioDurationS - lengthS) < 0.15,
             qPrintable(QStringLiteral("sound %1 s").arg(movie.audioDurationS)));
    // No frame held still across the pause: every frame differs from the one before.
    const QList<QImage> frames = movieprobe::decodeFrames(path);
    QCOMPARE(frames.size(), movie.frameCount);
    // A pause at 1.5 s gives index 45, so frames 42 to 48 are each compared with the one before.
    const int pauseIndex = int(std::lround(atPause / 1e6 / kFrameS));
    // The lower bound of 1 keeps i - 1 valid, and the upper one stops at the last frame. The PSNR
    // of two identical pictures is infinite, so a finite value means that they differ.
    for (int i = std::max(1, pauseIndex - 3); i < std::min(int(frames.size()), pauseIndex + 4); ++i)
        QVERIFY2(std::isfinite(movieprobe::psnr(frames.at(i - 1), frames.at(i))),
                 qPrintable(QStringLiteral("frame %1 repeats").arg(i)));
}

void TestCaptureControls::indicators_stayClearOfTheControls_data()
{
    QTest::addColumn<ui::DeviceOrientation>("orientation");
    QTest::newRow("portrait") << ui::DeviceOrientation::Portrait;
    QTest::newRow("landscape, home button left") << ui::DeviceOrientation::LandscapeRight;
    QTest::newRow("landscape, home button right") << ui::DeviceOrientation::LandscapeLeft;
}

void TestCaptureControls::indicators_stayClearOfTheControls()
{
    QFETCH(ui::DeviceOrientation, orientation);
    // With the timer on, one tap shows the countdown first and the recording indicators later, so
    // a single run measures both.
    AppSettings::setSelfTimerSeconds(3);
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    ui::Device::currentDevice()->setOrientation(orientation);
    const QRect root = screen->view()->rect();
    // Waits until the button's rectangle on screen agrees with its frame, so that nothing is
    // measured before the turn has taken effect.
    QTRY_COMPARE_WITH_TIMEOUT(screen->holdLayout().closeButtonScreenRect(),
                              screen->holdLayout().closeButtonFrame(),
                              2000);
    doTouchUpInside(screen->controls().recordButton());
    const QRect countdown = screen->holdLayout().countdownScreenRect();
    QVERIFY(root.contains(countdown));
    // Six seconds leave room for the countdown of three.
    QTRY_VERIFY_WITH_TIMEOUT(screen->controls().isRecording(), 6000);
    const QRect time = screen->holdLayout().recordingTimeScreenRect();
    const QRect pause = screen->holdLayout().pauseButtonScreenRect();
    for (const QRect &indicator : {time, pause}) {
        // contains() also fails for a null rectangle. Without it an indicator that isn't shown
        // would pass, since an empty rectangle intersects nothing.
        QVERIFY(root.contains(indicator));
        for (const QRect &control : {screen->holdLayout().closeButtonScreenRect(),
                                     screen->holdLayout().toolsViewScreenRect(),
                                     screen->holdLayout().recordButtonScreenRect()})
            QVERIFY2(!indicator.intersects(control),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(indicator.x())
                                    .arg(indicator.y())
                                    .arg(indicator.width())
                                    .arg(indicator.height())));
    }
    QVERIFY(!time.intersects(pause));
    doTouchUpInside(screen->controls().recordButton());
    // The writer goes on after the tap, so the test waits until it has stopped and the path is
    // cleared before the stage is torn down.
    QTRY_VERIFY_WITH_TIMEOUT(screen->movieWriter() && !screen->movieWriter()->isRunning()
                                 && screen->currentMoviePath().isEmpty(),
                             10000);
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
}

// Space, P and Escape act on the whole screen, while Return and Enter act on the button that gets
// them.
void TestCaptureControls::keys_actOnTheScreen_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<After>("after");
    QTest::newRow("Space starts") << Before::Idle << Focus::None << int(Qt::Key_Space)
                                  << After::Recording;
    QTest::newRow("Space stops") << Before::Recording << Focus::None << int(Qt::Key_Space)
                                 << After::Idle;
    QTest::newRow("Space stops a paused one")
        << Before::Paused << Focus::None << int(Qt::Key_Space) << After::Idle;
    // Space records even here; it must not press the close button as it would an ordinary focused
    // one.
    QTest::newRow("Space on the focused close button records")
        << Before::Idle << Focus::Close << int(Qt::Key_Space) << After::Recording;
    QTest::newRow("P pauses") << Before::Recording << Focus::None << int(Qt::Key_P)
                              << After::Paused;
    QTest::newRow("P resumes") << Before::Paused << Focus::None << int(Qt::Key_P)
                               << After::Recording;
    QTest::newRow("P without a recording")
        << Before::Idle << Focus::None << int(Qt::Key_P) << After::Idle;
    QTest::newRow("Escape closes")
        << Before::Idle << Focus::None << int(Qt::Key_Escape) << After::Closed;
    // Escape does nothing during a recording, paused or not, so a stray key can't end it.
    QTest::newRow("Escape while recording")
        << Before::Recording << Focus::None << int(Qt::Key_Escape) << After::Recording;
    QTest::newRow("Escape while paused")
        << Before::Paused << Focus::None << int(Qt::Key_Escape) << After::Paused;
    QTest::newRow("Return on Record starts")
        << Before::Idle << Focus::Record << int(Qt::Key_Return) << After::Recording;
    QTest::newRow("Return on Record stops")
        << Before::Recording << Focus::Record << int(Qt::Key_Return) << After::Idle;
    // Qt::Key_Enter is the keypad's key, distinct from Qt::Key_Return, so both need a row.
    QTest::newRow("Enter on pause pauses")
        << Before::Recording << Focus::Pause << int(Qt::Key_Enter) << After::Paused;
    QTest::newRow("Return on close closes")
        << Before::Idle << Focus::Close << int(Qt::Key_Return) << After::Closed;
}

// Reaches the starting state by taps, sends one key, and checks the controls at once without
// waiting, so their state has to change within the key event itself.
void TestCaptureControls::keys_actOnTheScreen()
{
    QFETCH(Before, before);
    QFETCH(Focus, focus);
    QFETCH(int, key);
    QFETCH(After, after);
    Announcements announced;
    CaptureStage stage;
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    VideoViewController *screen = stage.screen;
    QTRY_VERIFY_WITH_TIMEOUT(screen->videoCamera()->isCapturing(), 5000);
    // A paused recording has to be started first, so both states tap Record and only Paused goes
    // on to tap pause.
    if (before != Before::Idle)
        doTouchUpInside(screen->controls().recordButton());
    if (before == Before::Paused)
        doTouchUpInside(screen->controls().pauseButton());

    QWidget *target = screen->view();
    if (focus == Focus::Record)
        target = screen->controls().recordButton();
    else if (focus == Focus::Pause)
        target = screen->controls().pauseButton();
    else if (focus == Focus::Close)
        target = screen->controls().closeButton();
    // The key is sent to the chosen widget directly. Nothing calls setFocus(), so the focus column
    // really names the receiver.
    QTest::keyClick(target, Qt::Key(key));

    if (after == After::Closed) {
        // stage.screen is a QPointer and turns null when the screen is deleted. The plain pointer
        // screen dangles from then on, hence the return before the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(stage.screen.isNull(), 5000);
        return;
    }
    // A paused recording still counts as a recording: isRecording() stays true and isPaused() is
    // true as well.
    QCOMPARE(screen->controls().isRecording(), after == After::Recording || after == After::Paused);
    QCOMPARE(screen->controls().isPaused(), after == After::Paused);
    QCOMPARE(screen->holdLayout().pauseButtonScreenRect().isEmpty(), after == After::Idle);
    // A recording started or stopped by a key is a movie like any other.
    if (screen->controls().isRecording()) {
        // The controls can report a recording before its writer exists, so the writer is awaited
        // before the stop.
        QTRY_VERIFY_WITH_TIMEOUT(screen->movieWriter(), 10000);
        doTouchUpInside(screen->controls().recordButton());
    }
    // The row for P without a recording goes from Idle to Idle and never gets a writer, so waiting
    // for one would time out.
    if (before != Before::Idle || after != After::Idle)
        QTRY_VERIFY_WITH_TIMEOUT(screen->movieWriter() && !screen->movieWriter()->isRunning()
                                     && screen->currentMoviePath().isEmpty(),
                                 10000);
}

// Cancels one countdown by tap and one by Space, then lets a third run out. The single
// announcement expected at the end shows that the cancelled ones left no movie.
void TestCaptureControls::selfTimer_countsDownAndCancels()
{
    AppSettings::setSelfTimerSeconds(3);
    Announcements announced;
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    QTRY_VERIFY_WITH_TIMEOUT(screen->videoCamera()->isCapturing(), 5000);

    // Record counts down over the middle of the preview; a second tap cancels.
    doTouchUpInside(screen->controls().recordButton());
    QVERIFY(screen->controls().isCountingDown());
    QCOMPARE(screen->controls().countdownSeconds(), 3);
    QVERIFY(!screen->controls().isRecording());
    QCOMPARE(screen->holdLayout().countdownScreenRect().center(), screen->view()->rect().center());
    // Waiting for 2 proves that the countdown is running before the tap cancels it.
    QTRY_COMPARE_WITH_TIMEOUT(screen->controls().countdownSeconds(), 2, 3000);
    doTouchUpInside(screen->controls().recordButton());
    QVERIFY(!screen->controls().isCountingDown());
    QVERIFY(screen->holdLayout().countdownScreenRect().isEmpty());
    QVERIFY(!screen->controls().isRecording());

    // Space the same.
    QTest::keyClick(screen->view(), Qt::Key_Space);
    QVERIFY(screen->controls().isCountingDown());
    QTest::keyClick(screen->view(), Qt::Key_Space);
    QVERIFY(!screen->controls().isCountingDown());
    QVERIFY(!screen->controls().isRecording());
    // No writer yet: neither countdown got as far as starting a movie.
    QVERIFY(!screen->movieWriter());

    // Left alone, it records at zero.
    doTouchUpInside(screen->controls().recordButton());
    QTRY_VERIFY_WITH_TIMEOUT(screen->controls().isRecording(), 6000);
    QVERIFY(!screen->controls().isCountingDown());
    QVERIFY(screen->holdLayout().countdownScreenRect().isEmpty());
    // Some frames are let through first, so that there is a movie to announce.
    QTRY_VERIFY_WITH_TIMEOUT(framesEncoded(screen) >= 10, 10000);
    // Stopping needs no countdown.
    doTouchUpInside(screen->controls().recordButton());
    // Checked without waiting: the setting is still 3, yet the stop takes effect at once.
    QVERIFY(!screen->controls().isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(announced.paths.size(), 1, 10000);
}

// Needs a process of its own, because the recording has to be cut off without any chance to finish
// its movie. The child's log tells when it paused, and the file it leaves is probed before and
// after the kill.
void TestCaptureControls::killWhilePaused_keepsEverythingBeforeThePause()
{
    QProcess app;
    app.setProgram(QStringLiteral(VANTORY_APP_PATH));
    app.setArguments({QStringLiteral("--camera"),
                      QStringLiteral("demo"),
                      QStringLiteral("--record"),
                      QStringLiteral("600"),
                      QStringLiteral("--pause-after"),
                      QStringLiteral("2.5")});
    // The child starts from the full system environment, which it may need to run at all. Only the
    // home is replaced, so its movie lands where this test looks.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_HOME"), m_home->path());
    app.setProcessEnvironment(environment);
    app.start();
    QVERIFY(app.waitForStarted());
    // However the test ends, the program does not outlive it.
    const auto killer = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished(5000);
    });
    QByteArray log;
    const QRegularExpression pausedAt(QStringLiteral("movie time at the pause (\\d+) us"));
    QRegularExpressionMatch match;
    // The output arrives in pieces, so each try appends what is new and searches the whole log
    // again. The outer parentheses make the comma expression a single macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((log += app.readAllStandardError(),
                              match = pausedAt.match(QString::fromUtf8(log)),
                              match.hasMatch()),
                             30000);
    // The log gives microseconds: 2533333 becomes 2.533333 s.
    const double pausedS = match.captured(1).toLongLong() / 1e6;
    QVERIFY(pausedS > 2.0);
    QStringList movies;
    // The listing is assigned inside the condition, so movies holds the one that ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(movies = QDir(m_home->documents()).entryList({QStringLiteral("*.m4v")})).isEmpty(), 5000);
    const QString path = QDir(m_home->documents()).filePath(movies.first());
    // While paused, what came before the pause reaches the file (the last fragment with it)
    // and nothing after.
    QTRY_VERIFY_WITH_TIMEOUT(movieprobe::probe(path, 0).lastVideoS + kFrameS >= pausedS - kFrameS,
                             10000);
    app.kill();
    QVERIFY(app.waitForFinished(5000));
    // A crash exit shows that the program was still running when it was killed and had not ended
    // by itself.
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);

    const MovieInfo movie = movieprobe::probe(path, 0);
    QVERIFY2(movie.ok, qPrintable(movie.error));
    // For a pause at 2.5 s the last frame must start at 2.433 s or later, which is two frames of
    // slack.
    QVERIFY2(movie.lastVideoS + kFrameS >= pausedS - kFrameS,
             qPrintable(QStringLiteral("%1 s kept of %2 s").arg(movie.lastVideoS).arg(pausedS)));
    // The upper bound: nothing from after the pause may be in the file.
    QVERIFY(movie.lastVideoS < pausedS + kFrameS);
    // A pause at 2.5 s would ideally have 75 frames before it, and about 60 are enough, as a busy
    // machine may drop some.
    QVERIFY(movie.frameCount >= int(pausedS / kFrameS * 0.8));
}

// Writes a short movie with known colours and uses it as the camera. Left and right can then be
// told apart in the camera's frame, in the preview and in the recording.
void TestCaptureControls::mirror_turnsThePreviewNotTheMovie()
{
    // A still camera: red on the left, blue on the right.
    const QString source = m_home->path() + QStringLiteral("/halves.m4v");
    {
        media::MovieWriterOptions options;
        // The loop below hands over frames much faster than real time, so a full queue has to wait
        // for room.
        options.overflow = media::QueueOverflow::Wait;
        media::MovieWriter writer(source, QSize(360, 640), options);
        QVERIFY(writer.start());
        QImage image(360, 640, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // 180 pixels are half of the 360 wide row. Format_RGB32 stores one QRgb per pixel, which
        // is what makes the cast valid.
        for (int y = 0; y < 640; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), 180, qRgb(255, 0, 0));
        // Timestamps are in microseconds: the last one is 29 × 33333 = 966657, so the movie lasts
        // about a second.
        for (int i = 0; i < 30; ++i)
            writer.newFrame(media::VideoFrame::fromImage(image, int64_t(i) * 33333));
        // The file is finished, and the writer gone with this block, before the camera is pointed
        // at it.
        QVERIFY(writer.finish().hasContent);
    }
    media::CameraSource::setDefaultSpec(source);
    AppSettings::setMirrorsPreview(true);
    Announcements announced;
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    // Waits for painted frames, not just received ones, because the view is grabbed below.
    QTRY_VERIFY_WITH_TIMEOUT(screen->imageView()->framesPainted() >= 5, 10000);
    QVERIFY(screen->imageView()->isMirrored());
    const QImage frame = screen->imageView()->currentFrame().toImage();
    // The frame the view holds is still the camera's, with red on the left; the swap shows only in
    // what is painted.
    QVERIFY(qRed(frame.pixel(10, frame.height() / 2)) > 200);
    // On the screen the left and right are swapped.
    const QImage shown = screen->imageView()->grab().toImage();
    const int y = shown.height() / 2;
    // Sampled 10 pixels from each edge, well away from the seam in the middle. The colours have
    // been through an encoder, so thresholds are used instead of exact values.
    QVERIFY2(qBlue(shown.pixel(10, y)) > 200 && qRed(shown.pixel(shown.width() - 10, y)) > 200,
             "the preview is not mirrored");

    // In the movie they are where the camera saw them.
    doTouchUpInside(screen->controls().recordButton());
    QTRY_VERIFY_WITH_TIMEOUT(framesEncoded(screen) >= 10, 10000);
    doTouchUpInside(screen->controls().recordButton());
    QTRY_COMPARE_WITH_TIMEOUT(announced.paths.size(), 1, 10000);
    const MovieInfo movie
        = movieprobe::probe(QDir(m_home->path()).filePath(announced.paths.first()), 0);
    QVERIFY2(movie.ok, qPrintable(movie.error));
    // Quadrant 0 has to be red and quadrant 1 blue, as in the source picture.
    QVERIFY(movie.quadrantColours.at(0).red() > 200 && movie.quadrantColours.at(0).blue() < 60);
    QVERIFY(movie.quadrantColours.at(1).blue() > 200 && movie.quadrantColours.at(1).red() < 60);
    AppSettings::setMirrorsPreview(false);
}

void TestCaptureControls::spaceLeft_showsUnderTheTimeWhenShort()
{
    Announcements announced;
    CaptureStage stage;
    VideoViewController *screen = stage.screen;
    // A disk with 300 kB free, then one with a terabyte: minutes and nothing.
    qint64 freeBytes = 300000;
    // freeBytes is captured by reference, so changing the variable later fills or empties the disk
    // in mid-recording.
    screen->setFreeSpaceSource([&freeBytes] { return freeBytes; });
    QTRY_VERIFY_WITH_TIMEOUT(screen->videoCamera()->isCapturing(), 5000);
    doTouchUpInside(screen->controls().recordButton());
    // Nothing is shown right after the start, when there is no written movie to estimate a rate
    // from.
    QVERIFY(screen->controls().recordingTimeView()->spaceLeftText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->controls().recordingTimeView()->spaceLeftText().isEmpty(),
                             10000);
    const QRegularExpression left(QStringLiteral("^Space left: (\\d+):(\\d\\d)$"));
    const QRegularExpressionMatch match
        = left.match(screen->controls().recordingTimeView()->spaceLeftText());
    QVERIFY2(match.hasMatch(), qPrintable(screen->controls().recordingTimeView()->spaceLeftText()));
    // The movie's own rate: its bytes over its time, against what is free.
    const double rate = QFileInfo(screen->currentMovieUrl()).size()
        / (screen->controls().recordingTimeUs() / 1e6);
    // Turned back into seconds for the comparison: 1:05 is 65.
    const int seconds = match.captured(1).toInt() * 60 + match.captured(2).toInt();
    // The file grows while the text stands, so the tolerance is wide. With 250000 bytes after 2 s
    // the rate is 125000 B/s, 300000 free bytes last 2.4 s, and the text may be 0.5 × 2.4 + 2 =
    // 3.2 s off.
    QVERIFY2(std::abs(seconds - freeBytes / rate) <= 0.5 * freeBytes / rate + 2,
             qPrintable(QStringLiteral("%1 s shown, %2 s at %3 B/s")
                            .arg(seconds)
                            .arg(freeBytes / rate)
                            .arg(rate)));
    // The cast comes before the shift, because 1 << 40 doesn't fit in an int.
    freeBytes = qint64(1) << 40;
    QTRY_VERIFY_WITH_TIMEOUT(screen->controls().recordingTimeView()->spaceLeftText().isEmpty(),
                             5000);
    doTouchUpInside(screen->controls().recordButton());
    QTRY_COMPARE_WITH_TIMEOUT(announced.paths.size(), 1, 10000);
}

// The setting names a microphone that the replaced device list doesn't have. The notice must stay
// empty with the demo camera and appear once the system's devices are in use.
void TestCaptureControls::missingDevice_isToldWhenTheScreenOpens()
{
    // One camera and one microphone of ours; the microphone chosen before has gone.
    struct Devices : media::CaptureDevices::Source
    {
        QList<media::CaptureDevice> cameras() const override
        {
            return {{"cam", QStringLiteral("Camera"), true}};
        }
        QList<media::CaptureDevice> microphones() const override
        {
            return {{"mic", QStringLiteral("Microphone"), true}};
        }
        QList<QSize> frameSizes(const QByteArray &) const override { return {}; }
    };
    media::CaptureDevices::shared().setSource(std::make_unique<Devices>());
    // The device list and the setting are shared by the whole process. The guard puts them back
    // even when a check fails and returns early.
    const auto restore = qScopeGuard([] {
        media::CaptureDevices::shared().setSource(nullptr);
        AppSettings::setMicrophoneDevice({});
    });
    AppSettings::setMicrophoneDevice("gone");
    {
        // The demo camera is not the system's: nothing to tell.
        CaptureStage stage;
        // This stage has a block of its own, so its screen is not still up when the second one
        // opens.
        QVERIFY(stage.screen->cameraWatch().lastNotice().isEmpty());
    }
    // Must be set before the next stage is built, since the notice is checked right after with no
    // waiting.
    media::CameraSource::setDefaultSpec(QStringLiteral("auto"));
    CaptureStage stage;
    QCOMPARE(
        stage.screen->cameraWatch().lastNotice(),
        QStringLiteral("The chosen microphone is not connected; the default is used instead."));
    // Falling back to the default doesn't overwrite the user's choice.
    QCOMPARE(media::CaptureDevices::shared().preferredMicrophone(), QByteArray("gone"));
}

QTEST_MAIN(TestCaptureControls)
#include "tst_capturecontrols.moc"
