// The capture screen as the user sees it before recording: the demo camera at 720 by 1280
// and 30 frames a second through the filter into the preview, with the screen's controls
// over it, in a 414 by 736 window. The CPU share of one core over the seconds given (10 by
// default), beside the demo camera alone for as long, so that the camera's own drawing is
// left out of the figure. Run on a real X server (`xvfb-run -a`) or offscreen.
// VANTORY_BENCH_PICTURE=file.png keeps a picture of the screen at the end.
//
//   bench_capture_idle [seconds]
#include "TempHome.h"

#include "capture/VideoViewController.h"
#include "platform/media/CameraSource.h"
#include "platform/media/DemoCamera.h"
#include "platform/media/PreviewView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

// The CPU share of one core while the event loop runs for the seconds given.
double cpuShareOver(int seconds)
{
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wallS
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpuSeconds() - before) / wallS;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QApplication app(argc, argv);
    TempHome home;

    double cameraAlone = 0;
    {
        media::DemoCamera camera;
        Counter counter;
        camera.addTarget(&counter);
        camera.startCapture();
        cameraAlone = cpuShareOver(seconds);
        camera.stopCapture();
    }

    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    ui::Window window;
    ui::ViewController root;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    window.resize(ui::Window::kDefaultSize);
    QPointer<VideoViewController> screen = new VideoViewController;
    root.presentViewController(screen, false);
    // Let the screen come up and its camera start before measuring.
    cpuShareOver(1);
    const int64_t paintedBefore = screen->imageView()->framesPainted();
    const double shown = cpuShareOver(seconds);
    const int64_t painted = screen->imageView()->framesPainted() - paintedBefore;

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    std::printf("idle capture screen, %dx%d window, demo camera 720x1280 @ %d fps, %d s each, "
                "%d cores allowed, platform %s\n",
                window.width(),
                window.height(),
                media::DemoCamera::kFps,
                seconds,
                cores,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  demo camera alone      %5.1f%% of one core\n", cameraAlone);
    std::printf("  capture screen         %5.1f%% of one core (%lld frames painted)\n",
                shown,
                static_cast<long long>(painted));
    std::printf("  screen without camera  %5.1f%% of one core (goal <= 10)\n", shown - cameraAlone);
    // A picture of the screen as measured, for a look at it.
    if (const QString picture = qEnvironmentVariable("VANTORY_BENCH_PICTURE"); !picture.isEmpty())
        window.grab().save(picture);
    window.setRootViewController(nullptr);
    return 0;
}
