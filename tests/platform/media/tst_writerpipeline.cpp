#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/media/encode/MovieEncoder.h"
#include "platform/media/encode/MovieWriter.h"

#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>

using namespace media;
using namespace std::chrono_literals;

namespace {

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long voluntarySwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Calls of one thread while the writer starts: the longest, and those made while the file
// was syncing, with how many of them waited. A call waited when it took longer than 2 ms and
// its thread went to sleep in it (a voluntary switch, as on a lock held by another thread);
// a thread merely preempted on a busy machine switches involuntarily and is not counted.
// Around the sync the starting thread takes the writer's lock for moments, and on a busy
// machine (or under a sanitizer) it can be preempted holding it: those calls are held only
// to a bound far below the sync's length.
struct CallTimes
{
    static constexpr int64_t kWaitUs = 2000;
    int64_t maxUs = 0;
    int duringSync = 0;
    int waits = 0;

    template<typename Call> void time(Call &&call, bool syncing, bool starting)
    {
        if (!starting) {
            call();
            return;
        }
        const long switchesBefore = voluntarySwitches();
        const int64_t before = nowUs();
        call();
        const int64_t tookUs = nowUs() - before;
        maxUs = std::max(maxUs, tookUs);
        if (!syncing)
            return;
        ++duringSync;
        if (tookUs > kWaitUs && voluntarySwitches() > switchesBefore)
            ++waits;
    }

    QByteArray describe() const
    {
        return QByteArray::number(waits) + " waits, longest call " + QByteArray::number(maxUs)
            + " us";
    }
};

// An encoder of ours whose video encoder refuses the Nth picture (0: the drain at the end).
class FailingEncoder : public MovieEncoder
{
public:
    explicit FailingEncoder(int failAt)
        : m_failAt(failAt)
    { }

protected:
    int sendVideoFrame(AVFrame *picture) override
    {
        if (picture ? ++m_sent == m_failAt : m_failAt == 0)
            return -EIO; // FFmpeg's AVERROR(EIO)
        return MovieEncoder::sendVideoFrame(picture);
    }

private:
    int m_failAt;
    int m_sent = 0;
};

} // namespace

class TestWriterPipeline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startOnSlowStorage_neverHoldsUpDeliveryOrTheGuiThread();
    void slowSyncs_neverHoldUpTheEncoder();
    void encoderError_endsTheMovieAtItsLastCompleteFragment_data();
    void encoderError_endsTheMovieAtItsLastCompleteFragment();
};

void TestWriterPipeline::startOnSlowStorage_neverHoldsUpDeliveryOrTheGuiThread()
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's own locks make any call switch and take milliseconds, so the
    // bound says nothing there; the plain and address-sanitized runs hold it.
    QSKIP("timing bound not meaningful under the thread sanitizer");
#endif
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/slow.m4v");
    std::atomic<bool> syncing {false};
    std::atomic<int> syncs {0};
    MovieWriterOptions options;
    // Storage that takes a long time to sync, as phone storage does.
    options.beforeSync = [&] {
        syncing = true;
        std::this_thread::sleep_for(150ms);
        ++syncs;
        syncing = false;
    };
    MovieWriter writer(path, QSize(64, 64), options);
    writer.setAudioFormat(48000, 1);
    // Attached before it starts, as a recording is: the camera already delivers, holding
    // its delivery lock.
    FrameTargets delivery;
    delivery.addTarget(&writer);

    std::atomic<bool> started {false};
    bool startedOk = false;
    std::thread starter([&] {
        startedOk = writer.start().ok();
        started = true;
    });
    CallTimes camera;
    std::thread cameraThread([&] {
        for (int i = 0, after = 0; after < 10; ++i) {
            const bool starting = !started || syncs == 0; // until the header is on disk
            after += starting ? 0 : 1;
            const VideoFrame frame = synthetic::frame(QSize(64, 64), i, nowUs());
            camera.time([&] { delivery.deliver(frame); }, syncing, starting);
            std::this_thread::yield();
        }
    });
    CallTimes gui; // the microphone's sound arrives on the GUI thread
    for (int i = 0, after = 0; after < 10; ++i) {
        const bool starting = !started || syncs == 0;
        after += starting ? 0 : 1;
        const AudioBuffer sound = synthetic::tone(48000, i * 480, 480, nowUs());
        gui.time([&] { writer.newAudio(sound); }, syncing, starting);
        std::this_thread::yield();
    }
    starter.join();
    cameraThread.join();
    const MovieSummary summary = writer.finish();

    QVERIFY(startedOk);
    QVERIFY(syncs >= 1);
    QVERIFY2(camera.duringSync > 0 && gui.duringSync > 0, "nothing was delivered during the sync");
    QVERIFY2(camera.waits == 0, camera.describe().constData());
    QVERIFY2(gui.waits == 0, gui.describe().constData());
    // However busy the machine, nothing came near the length of the sync.
    QVERIFY2(camera.maxUs < 100000 && gui.maxUs < 100000,
             (camera.describe() + ", " + gui.describe()).constData());
    QVERIFY(summary.hasContent);
    QVERIFY(summary.stats.framesEncoded > 0);
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
}

void TestWriterPipeline::slowSyncs_neverHoldUpTheEncoder()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/busydisk.m4v");
    // A disk busy with other writes: every sync longer than the encoder's queue lasts.
    constexpr auto kSync = 700ms;
    MovieWriter *writing = nullptr;
    std::atomic<int> syncs {0};
    std::atomic<int> encodedDuringSyncs {0};
    MovieWriterOptions options;
    options.beforeSync = [&] {
        const int before = writing ? int(writing->stats().framesEncoded) : 0;
        std::this_thread::sleep_for(kSync);
        if (writing)
            encodedDuringSyncs += int(writing->stats().framesEncoded) - before;
        ++syncs;
    };
    MovieWriter writer(path, QSize(320, 240), options);
    writing = &writer;
    writer.setAudioFormat(48000, 1);
    const int64_t startedUs = nowUs();
    QVERIFY(writer.start().ok());
    const int64_t startUs = nowUs() - startedUs;

    // Three seconds of camera in real time.
    constexpr int kFrames = 90;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        std::this_thread::sleep_until(begin + i * 33333us);
        const int64_t at = nowUs();
        writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        writer.newFrame(synthetic::frame(QSize(320, 240), i, at));
    }
    const MovieSummary summary = writer.finish();
    writing = nullptr;

    QVERIFY(summary.hasContent);
    QVERIFY(!summary.writeFailed);
    QVERIFY(syncs >= 3); // the header, the fragments, the end
    // The recording began without waiting for the header to reach the disk.
    QVERIFY2(startUs < 500000, QByteArray::number(startUs).constData());
    QVERIFY2(encodedDuringSyncs > 0, "the encoder stood still while the disk synced");
#if !defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer a starved encoder may fall behind by itself.
    QCOMPARE(summary.stats.framesDropped, 0);
#endif
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, int(summary.stats.framesEncoded));
    QCOMPARE(info.frameCount, kFrames - int(summary.stats.framesDropped));
}

void TestWriterPipeline::encoderError_endsTheMovieAtItsLastCompleteFragment_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("missing"); // a frame the camera did not deliver, or -1
    QTest::addColumn<int>("framesKept");
    QTest::newRow("first picture: nothing to keep") << 1 << -1 << 0;
    QTest::newRow("inside the second second") << 45 << -1 << 30;
    QTest::newRow("while draining") << 0 << -1 << 30;
    QTest::newRow("the first second's last frame missing") << 44 << 29 << 29;
}

void TestWriterPipeline::encoderError_endsTheMovieAtItsLastCompleteFragment()
{
    QFETCH(int, failAt);
    QFETCH(int, missing);
    QFETCH(int, framesKept);
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/refused.m4v");
    MovieWriterOptions options;
    options.overflow = QueueOverflow::Wait;
    options.makeEncoder = [failAt] {
        return std::make_unique<FailingEncoder>(failAt);
    };
    QStringList reasons;
    options.failed = [&](const QString &reason) {
        reasons.append(reason);
    };
    MovieWriter writer(path, QSize(320, 240), options);
    writer.setAudioFormat(48000, 1);
    QVERIFY(writer.start().ok());
    constexpr int kFrames = 60;
    for (int i = 0; i < kFrames; ++i) {
        const int64_t at = int64_t(i) * 1000000 / 30;
        writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        if (i != missing)
            writer.newFrame(synthetic::frame(QSize(320, 240), i, at));
    }
    const MovieSummary summary = writer.finish();

    QCOMPARE(reasons.size(), 1); // said once, on the writer's thread, before finish returned
    QVERIFY(!reasons.first().isEmpty());
    QVERIFY(summary.writeFailed);
    QCOMPARE(summary.error, reasons.first());
    if (failAt > 0)
        QVERIFY(summary.stats.framesEncoded < failAt);
    QCOMPARE(summary.hasContent, framesKept > 0);
    // The length the user is told is what was kept, not what was encoded: up to the end
    // of the last picture kept.
    QCOMPARE(summary.durationUs, std::llround(framesKept * 1e6 / 30));
    QCOMPARE(QFileInfo::exists(path), framesKept > 0);
    if (framesKept == 0)
        return;
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, framesKept);
    QVERIFY(std::abs(info.lastVideoS + 1.0 / 30 - summary.durationUs / 1e6) < 0.001);
    QVERIFY(info.hasAudio);
}

QTEST_GUILESS_MAIN(TestWriterPipeline)
#include "tst_writerpipeline.moc"
