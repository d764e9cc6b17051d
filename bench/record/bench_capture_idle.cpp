// SPDX-License-Identifier: GPL-3.0-or-later
// The capture screen as the user sees it before recording: the demo camera at 720 by 1280
// and 30 frames a second through the filter into the preview, with the screen's controls
// over it, in a 414 by 736 window. The CPU share of one core over the seconds given (10 by
// default), beside the demo camera alone for as long, so that the camera's own drawing is
// left out of the figure. Run on a real X server (`xvfb-run -a`) or offscreen.
// VANTORY_BENCH_PICTURE=file.png keeps a picture of the screen at the end.
//
//   bench_capture_idle [seconds]
#include "CpuShare.h"
#include "TempHome.h"

#include "capture/VideoViewController.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/media/capture/DemoCamera.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/X264Tuning.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <sched.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>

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
        bench::FrameCounter counter;
        camera.addTarget(&counter);
        camera.startCapture();
        cameraAlone = bench::cpuShareOver(seconds);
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
    // The encoder's settings are measured once, on a thread of their own, as the screen
    // opens: a cost of opening it, told apart, not of the screen standing idle.
    const auto measuring = std::chrono::steady_clock::now();
    const QByteArray preset = media::chooseX264Preset(QSize(720, 1280), media::DemoCamera::kFps);
    const double measuredMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - measuring)
              .count();
    // Let the screen come up and its camera start before measuring.
    bench::cpuShareOver(1);
    const int64_t paintedBefore = screen->imageView()->framesPainted();
    const double shown = bench::cpuShareOver(seconds);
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
    std::printf("  not counted: the encoder's one measurement as the screen opened, %.0f ms "
                "after it opened (chose %s)\n",
                measuredMs,
                preset.constData());
    // A picture of the screen as measured, for a look at it.
    if (const QString picture = qEnvironmentVariable("VANTORY_BENCH_PICTURE"); !picture.isEmpty())
        window.grab().save(picture);
    window.setRootViewController(nullptr);
    return 0;
}
