// SPDX-License-Identifier: GPL-3.0-or-later
// How long the callers of a movie writer wait for it, on the wall clock, against the goals
// that a loaded machine can break and the tests therefore leave to this bench:
//  - while a writer starts on slow storage (a header sync of 150 ms), the camera's frame
//    deliveries and the GUI thread's sound hand-overs: the longest call (goal under 100 ms)
//    and the calls that slept in the writer for more than 2 ms (goal none);
//  - a start whose header sync takes 700 ms returns in under 500 ms;
//  - asking for three x264 measurements on the GUI thread takes under 250 ms and under a
//    quarter of measuring them, and ending one under way under a third of a measurement.
// Run alone on a quiet machine; exits 1 when a goal is missed.
//
//   bench_writer_waits
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/media/MediaTargets.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/encode/X264Tuning.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
struct CallTimes
{
    static constexpr int64_t kWaitUs = 2000;
    int64_t maxUs = 0;
    int duringSync = 0;
    int waits = 0;

    template<typename Call> void time(Call &&call, bool syncing)
    {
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
};

bool startOnSlowStorage()
{
    TempHome home;
    std::atomic<bool> syncing {false};
    std::atomic<int> syncs {0};
    MovieWriterOptions options;
    options.beforeSync = [&] {
        syncing = true;
        std::this_thread::sleep_for(150ms);
        ++syncs;
        syncing = false;
    };
    MovieWriter writer(home.documents() + QStringLiteral("/slow.m4v"), QSize(64, 64), options);
    writer.setAudioFormat(48000, 1);
    FrameTargets delivery;
    delivery.addTarget(&writer);
    std::atomic<bool> started {false};
    std::thread starter([&] {
        writer.start();
        started = true;
    });
    CallTimes camera;
    std::thread cameraThread([&] {
        for (int i = 0; !started || syncs == 0; ++i) {
            const VideoFrame frame = synthetic::frame(QSize(64, 64), i, nowUs());
            camera.time([&] { delivery.deliver(frame); }, syncing);
            std::this_thread::yield();
        }
    });
    CallTimes gui;
    for (int i = 0; !started || syncs == 0; ++i) {
        const AudioBuffer sound = synthetic::tone(48000, i * 480, 480, nowUs());
        gui.time([&] { writer.newAudio(sound); }, syncing);
        std::this_thread::yield();
    }
    starter.join();
    cameraThread.join();
    writer.finish();
    const bool met
        = camera.waits == 0 && gui.waits == 0 && camera.maxUs < 100000 && gui.maxUs < 100000;
    std::printf("writer start on storage with 150 ms syncs\n");
    std::printf("  camera  %d calls during the sync, %d waited over 2 ms, longest %.1f ms\n",
                camera.duringSync,
                camera.waits,
                camera.maxUs / 1000.0);
    std::printf("  gui     %d calls during the sync, %d waited over 2 ms, longest %.1f ms\n",
                gui.duringSync,
                gui.waits,
                gui.maxUs / 1000.0);
    std::printf("  (goal none waited, longest under 100 ms)%s\n", met ? "" : "  MISSED");
    return met;
}

bool startBeforeAHeaderSync()
{
    TempHome home;
    MovieWriterOptions options;
    options.beforeSync = [] {
        std::this_thread::sleep_for(700ms);
    };
    MovieWriter writer(home.documents() + QStringLiteral("/busy.m4v"), QSize(320, 240), options);
    writer.setAudioFormat(48000, 1);
    const int64_t before = nowUs();
    writer.start();
    const int64_t startUs = nowUs() - before;
    writer.finish();
    const bool met = startUs < 500000;
    std::printf("writer start with a 700 ms header sync: %.1f ms (goal under 500 ms)%s\n",
                startUs / 1000.0,
                met ? "" : "  MISSED");
    return met;
}

bool measurementsNeverWait()
{
    constexpr QSize kFirst {1280, 720};
    constexpr QSize kSecond {960, 544};
    const int64_t begin = nowUs();
    prepareX264Preset(kFirst, 30);
    prepareX264Preset(kSecond, 30);
    prepareX264Preset(kFirst, 30);
    const double askedMs = (nowUs() - begin) / 1000.0;
    chooseX264Preset(kFirst, 30);
    chooseX264Preset(kSecond, 30);
    const double measuredMs = (nowUs() - begin) / 1000.0;

    constexpr QSize kThird {800, 448};
    prepareX264Preset(kThird, 30);
    std::this_thread::sleep_for(100ms); // under way
    const int64_t ending = nowUs();
    endX264Measurements();
    const double endedMs = (nowUs() - ending) / 1000.0;
    const int64_t again = nowUs();
    chooseX264Preset(kThird, 30);
    const double againMs = (nowUs() - again) / 1000.0;

    const bool asked = askedMs < 250 && askedMs * 4 < measuredMs;
    const bool ended = endedMs * 3 < againMs;
    std::printf("x264 measurements: asked in %.1f ms, measured in %.0f ms (goal under 250 ms "
                "and a quarter)%s\n",
                askedMs,
                measuredMs,
                asked ? "" : "  MISSED");
    std::printf("  ended in %.1f ms, one measured in %.0f ms (goal under a third)%s\n",
                endedMs,
                againMs,
                ended ? "" : "  MISSED");
    return asked && ended;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool met = startOnSlowStorage();
    met = startBeforeAHeaderSync() && met;
    met = measurementsNeverWait() && met;
    return met ? 0 : 1;
}
