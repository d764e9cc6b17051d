// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace media;
using namespace std::chrono_literals;

namespace {

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/slow.m4v");
    // Storage whose first sync lasts until the camera and the GUI thread have each handed
    // over ten more frames and sounds: a writer that kept them waiting for it would hold
    // its sync to the bound.
    std::mutex mutex;
    std::condition_variable delivered;
    int cameraCalls = 0;
    int guiCalls = 0;
    int servedSyncs = 0;
    bool heldUp = false;
    std::atomic<int> syncs {0};
    MovieWriterOptions options;
    options.beforeSync = [&] {
        if (syncs == 0) {
            std::unique_lock lock(mutex);
            const int camera = cameraCalls;
            const int gui = guiCalls;
            const bool served = delivered.wait_for(
                lock, 30s, [&] { return cameraCalls >= camera + 10 && guiCalls >= gui + 10; });
            ++servedSyncs;
            heldUp = heldUp || !served;
        }
        ++syncs;
    };
    MovieWriter writer(path, QSize(64, 64), options);
    writer.setAudioFormat(48000, 1);
    // Attached before it starts, as a recording is: the camera already delivers, holding
    // its delivery lock.
    FrameTargets delivery;
    delivery.addTarget(&writer);
    auto count = [&](int &calls) {
        {
            std::lock_guard lock(mutex);
            ++calls;
        }
        delivered.notify_all();
    };

    std::atomic<bool> started {false};
    bool startedOk = false;
    std::thread starter([&] {
        startedOk = writer.start().ok();
        started = true;
    });
    std::thread cameraThread([&] {
        for (int i = 0, after = 0; after < 10; ++i) {
            after += !started || syncs == 0 ? 0 : 1; // until the header is on disk
            delivery.deliver(synthetic::frame(QSize(64, 64), i, nowUs()));
            count(cameraCalls);
            std::this_thread::yield();
        }
    });
    // The microphone's sound arrives on the GUI thread.
    for (int i = 0, after = 0; after < 10; ++i) {
        after += !started || syncs == 0 ? 0 : 1;
        writer.newAudio(synthetic::tone(48000, i * 480, 480, nowUs()));
        count(guiCalls);
        std::this_thread::yield();
    }
    starter.join();
    cameraThread.join();
    const MovieSummary summary = writer.finish();

    QVERIFY(startedOk);
    QVERIFY(syncs >= 1);
    QVERIFY(servedSyncs >= 1);
    QVERIFY2(!heldUp, "the camera or the GUI thread waited for the sync");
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
    // The header's sync waits for the start to return: a start that waited for the sync
    // would hold it to the bound.
    std::mutex mutex;
    std::condition_variable startReturned;
    bool started = false;
    bool startedBeforeTheHeaderSynced = false;
    MovieWriterOptions options;
    options.beforeSync = [&] {
        if (syncs == 0) {
            std::unique_lock lock(mutex);
            startedBeforeTheHeaderSynced
                = startReturned.wait_for(lock, 30s, [&started] { return started; });
        }
        const int before = writing ? int(writing->stats().framesEncoded) : 0;
        std::this_thread::sleep_for(kSync);
        if (writing)
            encodedDuringSyncs += int(writing->stats().framesEncoded) - before;
        ++syncs;
    };
    MovieWriter writer(path, QSize(320, 240), options);
    writing = &writer;
    writer.setAudioFormat(48000, 1);
    QVERIFY(writer.start().ok());
    {
        std::lock_guard lock(mutex);
        started = true;
    }
    startReturned.notify_all();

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
    QVERIFY(startedBeforeTheHeaderSynced);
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
