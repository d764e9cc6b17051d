// The demo camera at 720 by 1280 and 30 frames a second through the low-pass filter into
// the preview and a recording together, for 30 s (or the seconds given): frames captured,
// encoded and dropped, the encoder's lag and the CPU share. With --idle, the capture screen
// without a recording: the demo camera alone, then the camera through the filter into the
// preview, each for the seconds given, and the CPU that the filter and the preview add. It runs on
// the cores it is given
// (`taskset -c 2,3 bench_record` for two) and says how many those are. Run under
// QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "platform/media/DemoCamera.h"
#include "platform/media/LowPassFilter.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/PreviewView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Counter : media::FrameTarget
{
    std::atomic<int64_t> frames {0};
    void newFrame(const media::VideoFrame &) override { ++frames; }
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool idle = argc > 2 && std::strcmp(argv[2], "--idle") == 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;

    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.m4v"));

    media::DemoCamera camera;
    media::LowPassFilter filter;
    filter.setStrength(0.725f);
    media::PreviewView preview;
    preview.resize(414, 736);
    preview.show();
    Counter captured;
    if (idle) {
        // Returns the CPU share of one core over the seconds given.
        auto run = [&] {
            const double before = cpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            camera.startCapture();
            // A loop of its own: quitting the application would close the preview.
            QEventLoop loop;
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            camera.stopCapture();
            const double wallS
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return 100.0 * (cpuSeconds() - before) / wallS;
        };
        camera.addTarget(&captured);
        const double cameraAlone = run();
        camera.addTarget(&filter);
        filter.addTarget(&preview);
        const int64_t paintedBefore = preview.framesPainted();
        const int64_t capturedBefore = captured.frames.load();
        const double withPreview = run();
        if (captured.frames.load() == capturedBefore) {
            std::printf("the camera delivered no frames the second time\n");
            return 1;
        }
        std::printf("idle capture screen, demo camera 720x1280 @ %d fps, preview 414x736, %d s "
                    "each, %d cores allowed\n",
                    media::DemoCamera::kFps,
                    seconds,
                    cores);
        std::printf("  demo camera alone            %5.1f%% of one core\n", cameraAlone);
        std::printf("  camera, filter and preview   %5.1f%% of one core (%lld frames painted)\n",
                    withPreview,
                    static_cast<long long>(preview.framesPainted() - paintedBefore));
        std::printf("  filter and preview           %5.1f%% of one core (goal <= 10)\n",
                    withPreview - cameraAlone);
        return 0;
    }
    media::MovieWriter writer(path, QSize(720, 1280));
    camera.setAudioTarget(&writer);
    if (!writer.start().ok()) {
        std::printf("could not start the writer\n");
        return 1;
    }
    camera.addTarget(&captured);
    camera.addTarget(&filter);
    filter.addTarget(&preview);
    filter.addTarget(&writer);

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    camera.startCapture();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    camera.stopCapture();
    filter.removeTarget(&writer);
    camera.setAudioTarget(nullptr);
    const media::MovieSummary summary = writer.finish();
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;

    const auto &s = summary.stats;
    std::printf("demo camera 720x1280 @ %d fps, preview + recording, %d s, %d cores allowed\n",
                media::DemoCamera::kFps,
                seconds,
                cores);
    std::printf("  frames captured  %lld\n", static_cast<long long>(captured.frames.load()));
    std::printf("  frames encoded   %lld\n", static_cast<long long>(s.framesEncoded));
    std::printf("  frames dropped   %lld (goal 0)\n", static_cast<long long>(s.framesDropped));
    std::printf("  frames painted   %lld\n", static_cast<long long>(preview.framesPainted()));
    std::printf("  encoder lag      mean %.1f ms, worst %.1f ms\n",
                s.framesEncoded ? double(s.totalLagUs) / double(s.framesEncoded) / 1000.0 : 0.0,
                double(s.maxLagUs) / 1000.0);
    std::printf("  movie            %.2f s, %lld bytes\n",
                double(summary.durationUs) / 1e6,
                static_cast<long long>(QFileInfo(path).size()));
    std::printf("  CPU              %.2f s of %.2f s: %.0f%% of one core, %.0f%% of the %d\n",
                cpu,
                wall,
                100.0 * cpu / wall,
                cores > 0 ? 100.0 * cpu / wall / cores : 0.0,
                cores);
    return 0;
}
