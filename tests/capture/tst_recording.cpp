// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "TempHome.h"
#include "TestClock.h"

#include "capture/VideoViewController.h"
#include "capture/VirtualDevice.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/capture/DemoCamera.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "recordings/MovieNaming.h"
#include "util/ButtonBlock.h"
#include "util/Dispatch.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// The child of the kill test: the demo camera through the filter into a movie, reporting
// the frames encoded until it is killed.
int recordUntilKilled(const QString &path)
{
    media::DemoCamera camera;
    media::LowPassFilter filter;
    media::MovieWriter writer(path, QSize(720, 1280));
    // Sound goes straight to the writer, while pictures take the way through the filter.
    camera.setAudioTarget(&writer);
    // The writer is started before the filter is connected and capture begins, so no picture
    // reaches one that isn't running. On failure the child exits with 2 and prints no progress.
    if (!writer.start().ok())
        return 2;
    camera.addTarget(&filter);
    filter.addTarget(&writer);
    camera.startCapture();
    for (;;) {
        std::printf("encoded %lld\n", static_cast<long long>(writer.stats().framesEncoded));
        // Standard output is a pipe here and would be buffered in blocks; without the flush the
        // parent would see the counts late and in bursts.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Waits until every task handed to the background queue so far, and what they handed
// to the main queue, has run.
bool drainQueues()
{
    bool done = false;
    // The marker takes the same route as the application's work, first the background queue, then
    // the main one, so it arrives behind what was queued before it.
    runInBackground([&done] { runOnMainQueue([&done] { done = true; }); });
    // qWaitFor keeps the event loop running while it waits. After ten seconds it gives up and
    // returns false, which the callers check.
    return QTest::qWaitFor([&done] { return done; }, 10000);
}

} // namespace

// Covers how movies are named, what a recording leaves behind when it has no frames or its process
// is killed, and how the virtual device turns. It has its own main instead of QTEST_MAIN, because
// the kill test starts this same program again as the recorder.
class TestRecording : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileName_replacesSlashAndNul();
    void moviePath_neverReusesATakenName();
    void dateFormatter_usesTheLocalesMediumStyles();
    void stopWithoutFrames_announcesNothingAndLeavesNoFile();
    void killedRecording_keepsEverySecondButTheLast();
    void virtualDevice_turnsByEnvironmentAndSignal();
};

void TestRecording::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestRecording::fileName_replacesSlashAndNul()
{
    // A slash would split the name into folders, so each one becomes a hyphen: 18/12/2026 turns
    // into 18-12-2026.
    QCOMPARE(movienaming::fileNameSafe(QStringLiteral("18/12/2026, 14:03:04")),
             QStringLiteral("18-12-2026, 14:03:04"));
    QCOMPARE(movienaming::fileNameSafe(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")),
             QStringLiteral("a-b"));
    QCOMPARE(movienaming::fileNameSafe(QStringLiteral("Dec 18, 2026, 2:03:04 PM")),
             QStringLiteral("Dec 18, 2026, 2:03:04 PM")); // spaces, commas and colons stay
    // Two dots contain no forbidden character but name the parent folder, so the whole name is
    // replaced.
    QCOMPARE(movienaming::fileNameSafe(QStringLiteral("..")), QStringLiteral("Movie"));
}

void TestRecording::moviePath_neverReusesATakenName()
{
    TempHome home;
    const QString time = QStringLiteral("Dec 18, 2026, 2:03:04 PM");
    // The folder goes in as a full path, but the result is relative to the home and starts with
    // Documents/.
    QCOMPARE(movienaming::uniqueMoviePath(time, home.documents()),
             QStringLiteral("Documents/Dec 18, 2026, 2:03:04 PM.m4v"));
    // An existing file is what makes a name taken. The number goes before the extension.
    home.writeFile(QStringLiteral("Documents/Dec 18, 2026, 2:03:04 PM.m4v"), "stored video");
    QCOMPARE(movienaming::uniqueMoviePath(time, home.documents()),
             QStringLiteral("Documents/Dec 18, 2026, 2:03:04 PM 2.m4v"));
    home.writeFile(QStringLiteral("Documents/Dec 18, 2026, 2:03:04 PM 2.m4v"), "another");
    // The count goes on from the plain time text, giving 3 rather than a second number behind the
    // 2.
    QCOMPARE(movienaming::uniqueMoviePath(time, home.documents()),
             QStringLiteral("Documents/Dec 18, 2026, 2:03:04 PM 3.m4v"));
}

void TestRecording::dateFormatter_usesTheLocalesMediumStyles()
{
    const QDateTime when(QDate(2026, 12, 18), QTime(14, 3, 4), QTimeZone::utc());
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeZone(QStringLiteral("UTC"));
    formatter.setLocale(QStringLiteral("en_US"));
    QString us = formatter.stringFromDate(when);
    us.replace(QChar(0x202f), u' '); // newer ICU puts a narrow space before "PM"
    QCOMPARE(us, QStringLiteral("Dec 18, 2026, 2:03:04 PM"));
    // The same formatter is used again after it has already produced text, so a changed locale has
    // to take effect on the next call.
    formatter.setLocale(QStringLiteral("de_DE"));
    QCOMPARE(formatter.stringFromDate(when), QStringLiteral("18.12.2026, 14:03:04"));
    formatter.setTimeZone(QStringLiteral("Europe/Berlin"));
    // Berlin is one hour ahead of UTC in December, so 14:03:04 becomes 15:03:04.
    QCOMPARE(formatter.stringFromDate(when), QStringLiteral("18.12.2026, 15:03:04"));
    // An invalid date gives empty text instead of some made-up time.
    QVERIFY(formatter.stringFromDate(QDateTime()).isEmpty());
    // The user's own locale and the default zone give some text with the seconds in it.
    platform::DateFormatter users;
    users.setDateStyle(platform::DateFormatterStyle::Medium);
    users.setTimeStyle(platform::DateFormatterStyle::Medium);
    QVERIFY(users.stringFromDate(when).contains(QStringLiteral("04")));
}

void TestRecording::stopWithoutFrames_announcesNothingAndLeavesNoFile()
{
    TempHome home;
    // A camera that never gives a frame: a movie file that cannot be read.
    media::CameraSource::setDefaultSpec(home.documents() + QStringLiteral("/missing.mov"));
    int announced = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("video_finished"),
        platform::NotificationQueue::Main,
        [&announced](const platform::Notification &) { ++announced; });
    VideoViewController screen;
    screen.view()->resize(414, 736);
    screen.view();
    doTouchUpInside(screen.controls().recordButton());
    QVERIFY(screen.controls().isRecording());
    // The path is looked at after the queues have run, so the work begun by the first tap is done
    // by then.
    QVERIFY(drainQueues());
    QVERIFY(screen.currentMoviePath().startsWith(QStringLiteral("Documents/")));
    QVERIFY(screen.currentMoviePath().endsWith(QStringLiteral(".m4v")));
    doTouchUpInside(screen.controls().recordButton());
    QVERIFY(!screen.controls().isRecording());
    // That nothing was announced means something only once the work of stopping has run too;
    // checked earlier, the count would be 0 in any case.
    QVERIFY(drainQueues());
    QCOMPARE(announced, 0);
    QVERIFY(QDir(home.documents()).entryList(QDir::Files).isEmpty());
    QVERIFY(screen.currentMoviePath().isEmpty());
    QVERIFY(screen.currentMovieUrl().isEmpty());
    // The default spec is static and outlives this test, so the missing file must not stay set for
    // later ones.
    media::CameraSource::setDefaultSpec({});
}

void TestRecording::killedRecording_keepsEverySecondButTheLast()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/killed.m4v");
    QProcess child;
    // Errors of the child show up among the test's own, while its standard output stays readable
    // here for the progress lines.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this very program with the flag that main looks for, so the child records instead of
    // running tests.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--record-until-killed"), path});
    QVERIFY(child.waitForStarted());
    long long encoded = 0;
    // Takes in complete lines and keeps the newest count. The prefix is 8 characters long, so
    // "encoded 150" gives 150; with no new line the previous count is returned again.
    auto readProgress = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("encoded "))
                encoded = line.mid(8).toLongLong();
        }
        return encoded;
    };
    // Five seconds of recording at 30 frames a second.
    QTRY_VERIFY_WITH_TIMEOUT(readProgress() >= 5 * 30, 30000);
    child.kill(); // SIGKILL: no chance to finish the file
    QVERIFY(child.waitForFinished());
    // Tells a killed child from one that left by itself, for example with code 2 because the
    // writer didn't start.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    QCOMPARE(info.size, QSize(720, 1280));
    // Everything up to the last fragment boundary survived: at least four whole seconds.
    QVERIFY2(info.frameCount >= 4 * 30, qPrintable(QString::number(info.frameCount)));
    // Of 120 frames at 30 a second the last one starts at 119 / 30 = 3.97 seconds, hence a limit
    // just under 4.
    QVERIFY(info.lastVideoS >= 3.9);
    QVERIFY(info.hasAudio);
}

void TestRecording::virtualDevice_turnsByEnvironmentAndSignal()
{
    // Mixed case is accepted. An unknown word, as in the third check, gives no orientation at all
    // rather than a default.
    QCOMPARE(virtualdevice::parseOrientation(QStringLiteral("Landscape-Left")),
             ui::DeviceOrientation::LandscapeLeft);
    QCOMPARE(virtualdevice::parseOrientation(QStringLiteral("face-up")),
             ui::DeviceOrientation::FaceUp);
    QVERIFY(!virtualdevice::parseOrientation(QStringLiteral("sideways")));

    ui::Device *device = ui::Device::currentDevice();
    // Paired with the end call at the bottom; the device is shared, so the two have to balance.
    device->beginGeneratingDeviceOrientationNotifications();
    int turns = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        ui::kDeviceOrientationDidChangeNotification,
        platform::NotificationQueue::Main,
        [&turns](const platform::Notification &) { ++turns; });
    qputenv("VANTORY_DEVICE_ORIENTATION", "landscape-left");
    virtualdevice::install();
    // install() has read the variable by now, and removing it keeps it from code that runs later.
    qunsetenv("VANTORY_DEVICE_ORIENTATION");
    QCOMPARE(device->orientation(), ui::DeviceOrientation::LandscapeLeft);
    QCOMPARE(turns, 1);
    // A user's `kill -USR1`: the next hold, with the same notification as a real turn.
    std::raise(SIGUSR1);
    // The turn isn't expected the moment the signal is raised, so the test waits for it with the
    // event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(device->orientation(), ui::DeviceOrientation::LandscapeRight, 5000);
    QCOMPARE(turns, 2);
    // Puts the shared device back to portrait after the last look at the counter, so this turn
    // doesn't disturb the count.
    device->setOrientation(ui::DeviceOrientation::Portrait);
    device->endGeneratingDeviceOrientationNotifications();
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, because the recorder gets a QCoreApplication
    // and the tests a QApplication, and a process can have just one.
    if (argc == 3 && qstrcmp(argv[1], "--record-until-killed") == 0) {
        QCoreApplication app(argc, argv);
        testclock::useVirtualUnlessRealTime(); // the parent's clock: its environment
        return recordUntilKilled(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestRecording test;
    // QTEST_MAIN would do this too; it lets Qt Test find data files relative to the source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recording.moc"
