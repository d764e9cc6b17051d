// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual media clock the tests run the cameras on: time moves only while every paced
// thread waits, to the earliest deadline, so that recordings are the same on any machine.
#include "MovieProbe.h"
#include "TempHome.h"

#include "platform/media/MediaClock.h"
#include "platform/media/capture/DemoCamera.h"
#include "platform/media/capture/PacedThread.h"
#include "platform/media/encode/MovieWriter.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

using namespace media;

namespace {

struct Collector : FrameTarget, AudioTarget
{
    std::mutex mutex;
    QList<int64_t> times;
    int64_t audioSamples = 0;
    void newFrame(const VideoFrame &frame) override
    {
        std::lock_guard lock(mutex);
        times.append(frame.timestampUs());
    }
    void setAudioFormat(int, int) override { }
    void newAudio(const AudioBuffer &buffer) override
    {
        std::lock_guard lock(mutex);
        audioSamples += buffer.frameCount();
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(times.size());
    }
};

// What paced threads saw when they woke: who, and the clock's time then.
struct WakeLog
{
    std::mutex mutex;
    QList<std::pair<char, int64_t>> wakes;
    void add(char who)
    {
        std::lock_guard lock(mutex);
        wakes.append({who, mediaClock().nowUs()});
    }
};

} // namespace

class TestMediaClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pacedThreads_wakeAtTheirDeadlinesInTurn();
    void pacedThread_atWork_holdsTimeForTheOthers();
    void stop_wakesAWaiterAtOnce();
    void demoCamera_deliversEveryFrameAndItsSound_noneSkipped();
    void writer_takesEveryCameraFrame_theCameraWaitsForRoom();
};

void TestMediaClock::initTestCase()
{
    useVirtualMediaClock();
    QVERIFY(mediaClock().isVirtual());
}

void TestMediaClock::pacedThreads_wakeAtTheirDeadlinesInTurn()
{
    const int64_t t0 = mediaClock().nowUs();
    WakeLog log;
    // Both set off together: one started alone would have the clock to itself until the
    // other is started.
    std::mutex mutex;
    std::condition_variable goes;
    bool go = false;
    auto setOff = [&] {
        std::unique_lock lock(mutex);
        return goes.wait_for(lock, std::chrono::seconds(30), [&] { return go; });
    };
    PacedThread a("pacer a");
    PacedThread b("pacer b");
    a.start([&] {
        for (int i = 1; setOff() && i <= 3; ++i) {
            if (!a.sleepUntil(t0 + 10 * i))
                return;
            log.add('a');
        }
    });
    b.start([&] {
        for (int i = 0; setOff() && i < 3; ++i) {
            if (!b.sleepUntil(t0 + 10 * i + 5))
                return;
            log.add('b');
        }
    });
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    goes.notify_all();
    QTRY_COMPARE_WITH_TIMEOUT(mediaClock().nowUs(), t0 + 30, 10000);
    a.stop();
    b.stop();
    // Never past a deadline that is still waited for: each wakes at its own time, in turn.
    const QList<std::pair<char, int64_t>> expected {{'b', t0 + 5},
                                                    {'a', t0 + 10},
                                                    {'b', t0 + 15},
                                                    {'a', t0 + 20},
                                                    {'b', t0 + 25},
                                                    {'a', t0 + 30}};
    QCOMPARE(log.wakes, expected);
}

void TestMediaClock::pacedThread_atWork_holdsTimeForTheOthers()
{
    const int64_t t0 = mediaClock().nowUs();
    std::mutex mutex;
    std::condition_variable changed;
    bool working = false;
    bool otherWoke = false;
    std::atomic_bool resumed {false};
    bool sawResumed = false;
    PacedThread worker("worker");
    PacedThread other("other");
    worker.start([&] {
        if (!worker.sleepUntil(t0 + 10))
            return;
        std::unique_lock lock(mutex);
        working = true;
        changed.notify_all();
        // Busy (encoding, say) for as long as the other could have taken to run ahead, or
        // until it did.
        changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return otherWoke; });
        resumed = true;
        lock.unlock();
        worker.sleepUntil(t0 + 20);
    });
    other.start([&] {
        if (!other.sleepUntil(t0 + 11))
            return;
        std::lock_guard lock(mutex);
        sawResumed = resumed;
        otherWoke = true;
        changed.notify_all();
    });
    QTRY_VERIFY_WITH_TIMEOUT(mediaClock().nowUs() >= t0 + 20, 10000);
    worker.stop();
    other.stop();
    std::lock_guard lock(mutex);
    QVERIFY(working);
    QVERIFY(otherWoke);
    QVERIFY2(sawResumed, "the clock ran on while a paced thread was at work");
}

void TestMediaClock::stop_wakesAWaiterAtOnce()
{
    // A far deadline the clock cannot reach while another paced thread is at work: only
    // the stop ends the wait.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic_bool waiting {false};
    std::atomic_bool woke {false};
    PacedThread worker("worker");
    PacedThread pacer("pacer");
    worker.start([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
    });
    const int64_t farUs = mediaClock().nowUs() + 3600LL * 1000000;
    pacer.start([&] {
        waiting = true;
        woke = !pacer.sleepUntil(farUs);
    });
    QTRY_VERIFY_WITH_TIMEOUT(waiting, 5000);
    pacer.stop();
    QVERIFY(woke);
    QVERIFY(mediaClock().nowUs() < farUs);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    worker.stop();
}

void TestMediaClock::demoCamera_deliversEveryFrameAndItsSound_noneSkipped()
{
    DemoCamera camera;
    Collector frames;
    camera.addTarget(&frames);
    camera.setAudioTarget(&frames);
    camera.startCapture();
    // A minute of camera, as fast as the frames are drawn.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 60 * DemoCamera::kFps, 60000);
    camera.stopCapture();
    camera.setAudioTarget(nullptr);
    std::lock_guard lock(frames.mutex);
    for (int i = 1; i < frames.times.size(); ++i)
        QCOMPARE(frames.times.at(i) - frames.times.at(i - 1), 1000000 / DemoCamera::kFps);
    QCOMPARE(frames.audioSamples,
             int64_t(frames.times.size()) * DemoCamera::kSampleRate / DemoCamera::kFps);
}

void TestMediaClock::writer_takesEveryCameraFrame_theCameraWaitsForRoom()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/virtual.m4v");
    DemoCamera camera;
    camera.setOutputOrientation(CaptureOrientation::LandscapeLeft);
    // A recording's own queue, which on the wall clock drops what the encoder cannot take.
    MovieWriterOptions options;
    options.queueCapacity = 2;
    MovieWriter writer(path, camera.frameSize(CaptureOrientation::LandscapeLeft), options);
    camera.setAudioTarget(&writer);
    QVERIFY(writer.start().ok());
    camera.addTarget(&writer);
    camera.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(writer.stats().framesReceived >= 3 * DemoCamera::kFps, 60000);
    camera.stopCapture();
    camera.removeTarget(&writer);
    camera.setAudioTarget(nullptr);
    const MovieSummary summary = writer.finish();
    QVERIFY(summary.hasContent);
    QCOMPARE(summary.stats.framesDropped, 0);
    QCOMPARE(summary.stats.audioBuffersDropped, 0);
    QCOMPARE(summary.stats.framesEncoded, summary.stats.framesReceived);
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, int(summary.stats.framesEncoded));
    QVERIFY(info.hasAudio);
}

QTEST_GUILESS_MAIN(TestMediaClock)
#include "tst_mediaclock.moc"
