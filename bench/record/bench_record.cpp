// SPDX-License-Identifier: GPL-3.0-or-later
// bench_record [SECONDS]: the demo camera at 720 by 1280 and 30 frames a second through
// the low-pass filter into the preview and a recording together, on two cores, for 30 s
// (or the seconds given): the preset chosen, frames captured, encoded and dropped, the
// encoder's lag and the CPU share.
// bench_record --busy [SECONDS]: the same with another process spinning on the two cores.
// bench_record --busy-disk [SECONDS]: the same with another process writing a file beside
// the movie without pause (a copy of big files going on), so that the page cache fills and
// every sync waits for the disk's writeback; also times the writer's start.
// bench_record --finish [MINUTES]: writes a recording of 10 minutes (or the minutes given)
// of the demo scene with a camera's noise, as fast as the cores allow, then times its
// finish (the fragments made a regular movie, synced and renamed) on two cores.
// bench_record --quality [SECONDS [PRESET]]: 5 s (or the seconds given) of the demo scene
// through our encoder at the preset it chose (or the one given), as recorded and at a ladder of
// constant rate factors, beside ffmpeg's libx264 veryfast at its own ladder on the same yuv420p
// frames: bits per second and PSNR of each, and the ratio of bits at equal PSNR (needs ffmpeg and
// ffprobe). The two cores are the first two of those the process may use (taskset chooses them).
// bench_record SECONDS --idle: the capture screen without a recording: the demo camera
// alone, then the camera through the filter into the preview, each for the seconds given,
// and the CPU that the filter and the preview add.
// Run under QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "CpuShare.h"

#include "platform/media/capture/DemoCamera.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieEncoder.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/encode/X264Tuning.h"
#include "platform/media/trail/LowPassFilter.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <libyuv/convert_from_argb.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using bench::cpuSeconds;

namespace {

// The first count of the cores this process may use.
cpu_set_t firstAllowedCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return chosen;
}

// Every thread of the process, those already running included.
void pinAllThreads(const cpu_set_t &cores)
{
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks)
        sched_setaffinity(pid_t(task.toInt()), sizeof cores, &cores);
    sched_setaffinity(0, sizeof cores, &cores);
}

QString coreList(const cpu_set_t &cores)
{
    QStringList list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cores))
            list.append(QString::number(cpu));
    }
    return list.join(u',');
}

// The demo scene at 1280 by 720 with a camera's sensor noise, which is what costs a real
// recording its bits: the demo scene alone is far cheaper than any camera's picture.
std::vector<QImage> cameraLikeScene(int frames)
{
    std::vector<QImage> scene;
    for (int i = 0; i < frames; ++i) {
        QImage sensor(media::DemoCamera::kSensorWidth,
                      media::DemoCamera::kSensorHeight,
                      QImage::Format_RGB32);
        media::DemoCamera::drawScene(sensor, i);
        uint32_t state = 0x9e3779b9u * uint32_t(i + 1);
        for (int y = 0; y < sensor.height(); ++y) {
            auto *line = sensor.scanLine(y);
            for (int x = 0; x < sensor.width() * 4; ++x) {
                if ((x & 3) == 3)
                    continue;
                state = state * 1664525u + 1013904223u;
                const int noisy = int(line[x]) + int(state >> 29) - 4;
                line[x] = uchar(std::clamp(noisy, 0, 255));
            }
        }
        scene.push_back(sensor);
    }
    return scene;
}

int benchFinish(int minutes)
{
    constexpr int kLoopFrames = 2 * media::DemoCamera::kFps;
    constexpr int kRate = media::DemoCamera::kSampleRate;
    const int frames = minutes * 60 * media::DemoCamera::kFps;
    const std::vector<QImage> scene = cameraLikeScene(kLoopFrames);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("finish.m4v"));
    media::MovieWriterOptions options;
    options.overflow = media::QueueOverflow::Wait;
    media::chooseX264Preset(scene.front().size(), media::DemoCamera::kFps);
    media::MovieWriter writer(path, scene.front().size(), options);
    writer.setAudioFormat(kRate, 1);
    if (!writer.start().ok()) {
        std::printf("could not start the writer\n");
        return 1;
    }
    const int samplesPerFrame = kRate / media::DemoCamera::kFps;
    for (int i = 0; i < frames; ++i) {
        const int64_t at = int64_t(i) * 1000000 / media::DemoCamera::kFps;
        media::AudioBuffer sound;
        auto samples = std::make_shared<std::vector<float>>(std::size_t(samplesPerFrame));
        for (int k = 0; k < samplesPerFrame; ++k)
            (*samples)[std::size_t(k)] = 0.2f
                * float(std::sin(2 * M_PI * 440.0 * double(i * samplesPerFrame + k) / kRate));
        sound.samples = std::move(samples);
        sound.sampleRate = kRate;
        sound.channels = 1;
        sound.timestampUs = at;
        writer.newAudio(sound);
        writer.newFrame(media::VideoFrame::fromImage(scene[std::size_t(i % kLoopFrames)], at));
    }
    const cpu_set_t two = firstAllowedCores(2);
    pinAllThreads(two);
    const qint64 fragmentedBytes = QFileInfo(path).size();
    const auto before = std::chrono::steady_clock::now();
    const media::MovieSummary summary = writer.finish();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const qint64 bytes = QFileInfo(path).size();
    std::printf("finish of a %d-minute recording, 1280x720 @ %d fps with sound, cores %s\n",
                minutes,
                media::DemoCamera::kFps,
                qPrintable(coreList(two)));
    std::printf("  movie            %.1f s, %lld frames, %.1f MB in fragments, %.1f MB regular\n",
                double(summary.durationUs) / 1e6,
                static_cast<long long>(summary.stats.framesEncoded),
                double(fragmentedBytes) / 1e6,
                double(bytes) / 1e6);
    std::printf("  finish           %.2f s (goal at most 2 s), %.0f MB/s\n",
                seconds,
                double(bytes) / 1e6 / seconds);
    return summary.hasContent ? 0 : 1;
}

// Runs a program to its end; returns what it printed on the stream asked for.
QByteArray runTool(const QString &program, const QStringList &arguments, bool standardError)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForStarted())
        return {};
    tool.waitForFinished(-1);
    return standardError ? tool.readAllStandardError() : tool.readAllStandardOutput();
}

// The reference frames: raw yuv420p at 30 frames a second.
QStringList rawInput(QSize size, const QString &yuv)
{
    return {QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-s"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
            QStringLiteral("-r"),
            QStringLiteral("30"),
            QStringLiteral("-i"),
            yuv};
}

// The mean PSNR (all planes, as ffmpeg's psnr filter gives it) of a movie against the
// reference frames, both yuv420p, so that no conversion enters the figure.
double psnrOf(const QString &movie, QSize size, const QString &yuv)
{
    QStringList arguments {
        QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), movie};
    arguments << rawInput(size, yuv) << QStringLiteral("-lavfi") << QStringLiteral("[0:v][1:v]psnr")
              << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const QByteArray log = runTool(QStringLiteral("ffmpeg"), arguments, true);
    const int at = log.lastIndexOf("average:");
    return at < 0 ? -1 : log.mid(at + 8).split(' ').first().toDouble();
}

// The video track's own bits (its packets, no container) per second of frames.
double videoBitsPerSecond(const QString &movie, int frames)
{
    const QByteArray sizes = runTool(QStringLiteral("ffprobe"),
                                     {QStringLiteral("-v"),
                                      QStringLiteral("error"),
                                      QStringLiteral("-select_streams"),
                                      QStringLiteral("v:0"),
                                      QStringLiteral("-show_entries"),
                                      QStringLiteral("packet=size"),
                                      QStringLiteral("-of"),
                                      QStringLiteral("csv=p=0"),
                                      movie},
                                     false);
    double bytes = 0;
    int packets = 0;
    for (const QByteArray &line : sizes.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            bytes += line.trimmed().toDouble();
            ++packets;
        }
    }
    return packets == frames ? bytes * 8 / (double(frames) / 30) : -1;
}

// The demo camera's frames as it delivers them: the scene, no noise.
std::vector<QImage> demoScene(int frames)
{
    std::vector<QImage> scene;
    for (int i = 0; i < frames; ++i) {
        QImage sensor(media::DemoCamera::kSensorWidth,
                      media::DemoCamera::kSensorHeight,
                      QImage::Format_RGB32);
        media::DemoCamera::drawScene(sensor, i);
        scene.push_back(sensor);
    }
    return scene;
}

struct RatePoint
{
    int crf;
    double psnr;
    double bits;
};

// The bits at this PSNR, read off a ladder (best quality first) between its two
// neighbours, linear in PSNR and log bits; negative outside it.
double bitsAt(const std::vector<RatePoint> &ladder, double psnr)
{
    for (std::size_t i = 0; i + 1 < ladder.size(); ++i) {
        const RatePoint &better = ladder[i];
        const RatePoint &worse = ladder[i + 1];
        if (psnr <= better.psnr && psnr >= worse.psnr && better.psnr > worse.psnr) {
            const double t = (psnr - worse.psnr) / (better.psnr - worse.psnr);
            return std::exp(std::log(worse.bits)
                            + t * (std::log(better.bits) - std::log(worse.bits)));
        }
    }
    return -1;
}

// Our encoder as a recording runs it, at a constant rate factor (0: the recordings' own).
bool encodeOurs(const QString &path,
                const std::vector<QImage> &frames,
                const QByteArray &preset,
                int crf)
{
    media::MovieEncoder encoder;
    media::MovieEncoderSettings settings;
    settings.path = path;
    settings.size = frames.front().size();
    settings.x264Preset = preset;
    settings.x264Crf = crf;
    if (!encoder.open(settings).ok())
        return false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto outcome = encoder.encodeVideo(
            media::VideoFrame::fromImage(frames[i], int64_t(i) * 1000000 / 30), 0);
        if (outcome != media::MovieEncoder::VideoOutcome::Encoded)
            return false;
    }
    const media::MovieEncoderResult result = encoder.finish();
    return result.hasContent && !result.writeFailed;
}

int benchQuality(int seconds, QByteArray preset)
{
    const int count = seconds * 30;
    const std::vector<QImage> frames = demoScene(count);
    const QSize size = frames.front().size();
    QTemporaryDir dir;
    // The reference is what our encoder is given: the writer's own conversion (libyuv,
    // BT.601 limited range). The peer is given the very same pictures, so only the
    // encoders differ.
    const QString yuv = dir.filePath(QStringLiteral("frames.yuv"));
    {
        QFile out(yuv);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        const int w = size.width();
        const int h = size.height();
        std::vector<uint8_t> planes(std::size_t(w * h * 3 / 2));
        for (const QImage &frame : frames) {
            uint8_t *y = planes.data();
            uint8_t *u = y + w * h;
            uint8_t *v = u + w * h / 4;
            libyuv::ARGBToI420(
                frame.constBits(), int(frame.bytesPerLine()), y, w, u, w / 2, v, w / 2, w, h);
            out.write(reinterpret_cast<const char *>(planes.data()), qint64(planes.size()));
        }
    }
    // Our encoder on two cores, as the recording runs; the peer takes what it likes.
    const cpu_set_t all = firstAllowedCores(CPU_SETSIZE);
    const cpu_set_t two = firstAllowedCores(2);
    pinAllThreads(two);
    if (preset.isEmpty())
        preset = media::chooseX264Preset(size, 30);
    const int threads = media::x264Threads();
    // The recordings' own quality, then a ladder of constant rate factors around it.
    const QString recording = dir.filePath(QStringLiteral("ours.m4v"));
    if (!encodeOurs(recording, frames, preset, 0))
        return 1;
    std::vector<RatePoint> ours;
    for (int crf = 15; crf <= 31; crf += 2) {
        const QString path = dir.filePath(QStringLiteral("ours-%1.m4v").arg(crf));
        if (!encodeOurs(path, frames, preset, crf))
            return 1;
        ours.push_back({crf, 0, 0});
    }
    pinAllThreads(all);
    const double ourPsnr = psnrOf(recording, size, yuv);
    const double ourBits = videoBitsPerSecond(recording, count);
    for (RatePoint &point : ours) {
        const QString path = dir.filePath(QStringLiteral("ours-%1.m4v").arg(point.crf));
        point.psnr = psnrOf(path, size, yuv);
        point.bits = videoBitsPerSecond(path, count);
    }

    // The peer: veryfast at a ladder of constant rate factors.
    std::vector<RatePoint> peer;
    for (int crf = 11; crf <= 35; crf += 2) {
        const QString theirs = dir.filePath(QStringLiteral("veryfast-%1.mp4").arg(crf));
        QStringList arguments {
            QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-y")};
        arguments << rawInput(size, yuv) << QStringLiteral("-c:v") << QStringLiteral("libx264")
                  << QStringLiteral("-preset") << QStringLiteral("veryfast")
                  << QStringLiteral("-crf")
                  << QString::number(crf)
                  // The key frame every second that the fragments need, as ours.
                  << QStringLiteral("-g") << QStringLiteral("30") << QStringLiteral("-sc_threshold")
                  << QStringLiteral("0") << theirs;
        runTool(QStringLiteral("ffmpeg"), arguments, true);
        peer.push_back({crf, psnrOf(theirs, size, yuv), videoBitsPerSecond(theirs, count)});
    }
    std::printf("quality on %d s of the demo camera's 1280x720 frames, both encoders given the "
                "same yuv420p; ours on cores %s, %d x264 threads; ffmpeg libx264 veryfast with "
                "a key frame a second, as ours; video track bits\n",
                seconds,
                qPrintable(coreList(two)),
                threads);
    std::printf("  ours (%s), as recorded  %6.0f kbit/s at %.2f dB PSNR\n",
                preset.constData(),
                ourBits / 1000,
                ourPsnr);
    std::printf("  crf  ours (%s)              ffmpeg veryfast\n", preset.constData());
    for (std::size_t i = 0; i < std::max(ours.size(), peer.size()); ++i) {
        const RatePoint *a = i < ours.size() ? &ours[i] : nullptr;
        const RatePoint *b = i < peer.size() ? &peer[i] : nullptr;
        std::printf("  ");
        if (a)
            std::printf("%3d %6.0f kbit/s %6.2f dB", a->crf, a->bits / 1000, a->psnr);
        else
            std::printf("%30s", "");
        if (b)
            std::printf("    %3d %6.0f kbit/s %6.2f dB", b->crf, b->bits / 1000, b->psnr);
        std::printf("\n");
    }
    const double peerBits = bitsAt(peer, ourPsnr);
    if (peerBits > 0)
        std::printf("  veryfast at the recordings' PSNR  %.0f kbit/s: ours spends %.2fx "
                    "(goal at most 1.1x)\n",
                    peerBits / 1000,
                    ourBits / peerBits);
    else
        std::printf("  the recordings' PSNR is outside veryfast's ladder\n");
    // Over the PSNR range both ladders cover: the mean ratio of bits at equal PSNR (the
    // geometric mean over 0.1 dB steps).
    const double low = std::max(ours.back().psnr, peer.back().psnr);
    const double high = std::min(ours.front().psnr, peer.front().psnr);
    double logSum = 0;
    int steps = 0;
    for (double psnr = low; psnr <= high; psnr += 0.1) {
        const double a = bitsAt(ours, psnr);
        const double b = bitsAt(peer, psnr);
        if (a > 0 && b > 0) {
            logSum += std::log(a / b);
            ++steps;
        }
    }
    if (steps > 0)
        std::printf("  over %.1f to %.1f dB, at equal PSNR ours spends %.2fx veryfast's bits\n",
                    low,
                    high,
                    std::exp(logSum / steps));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--finish") == 0) {
        QCoreApplication app(argc, argv);
        return benchFinish(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    }
    if (argc > 1 && std::strcmp(argv[1], "--quality") == 0) {
        QCoreApplication app(argc, argv);
        return benchQuality(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5,
                            argc > 3 ? QByteArray(argv[3]) : QByteArray());
    }
    const bool busy = argc > 1 && std::strcmp(argv[1], "--busy") == 0;
    const bool busyDisk = argc > 1 && std::strcmp(argv[1], "--busy-disk") == 0;
    if (busy || busyDisk) {
        --argc;
        ++argv;
    }
    QTemporaryDir dir;
    // Started before the cores are chosen, so that it may run on any of the others.
    pid_t writerOfOtherFiles = -1;
    if (busyDisk) {
        const QByteArray big = QFile::encodeName(dir.filePath(QStringLiteral("copy.bin")));
        writerOfOtherFiles = fork();
        if (writerOfOtherFiles == 0) {
            const int fd = ::open(big.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            std::vector<char> block(std::size_t(8) << 20, 'x');
            constexpr off_t kWrap = off_t(4) << 30;
            for (off_t at = 0; fd >= 0;) {
                if (::pwrite(fd, block.data(), block.size(), at) < 0)
                    _exit(1);
                at = (at + off_t(block.size())) % kWrap;
            }
            _exit(1);
        }
        QThread::sleep(3); // the page cache full of it
    }
    const auto stopWriter = qScopeGuard([writerOfOtherFiles] {
        if (writerOfOtherFiles > 0) {
            kill(writerOfOtherFiles, SIGKILL);
            waitpid(writerOfOtherFiles, nullptr, 0);
        }
    });
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool idle = argc > 2 && std::strcmp(argv[2], "--idle") == 0;
    // Two of the cores we were given, set before any thread starts so every thread
    // inherits it.
    const cpu_set_t two = firstAllowedCores(2);
    if (sched_setaffinity(0, sizeof two, &two) != 0)
        std::printf("note: could not keep to two cores\n");
    // Another program that wants the same cores all the time.
    pid_t competitor = -1;
    if (busy) {
        competitor = fork();
        if (competitor == 0) {
            std::atomic<uint64_t> spin {0};
            for (;;)
                spin.fetch_add(1, std::memory_order_relaxed);
        }
    }
    const auto stopCompetitor = qScopeGuard([competitor] {
        if (competitor > 0) {
            kill(competitor, SIGKILL);
            waitpid(competitor, nullptr, 0);
        }
    });
    const int cores = CPU_COUNT(&two);

    QApplication app(argc, argv);
    const QString path = dir.filePath(QStringLiteral("bench.m4v"));

    media::DemoCamera camera;
    media::LowPassFilter filter;
    filter.setStrength(0.725f);
    media::PreviewView preview;
    preview.resize(414, 736);
    preview.show();
    bench::FrameCounter captured;
    if (idle) {
        // Returns the CPU share of one core over the seconds given.
        auto run = [&] {
            camera.startCapture();
            const double share = bench::cpuShareOver(seconds);
            camera.stopCapture();
            return share;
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
    // Measured before the recording, as the capture screen has it measured when it opens.
    const QByteArray preset = media::chooseX264Preset(QSize(720, 1280), media::DemoCamera::kFps);
    media::MovieWriter writer(path, QSize(720, 1280));
    camera.setAudioTarget(&writer);
    const auto startBefore = std::chrono::steady_clock::now();
    if (!writer.start().ok()) {
        std::printf("could not start the writer\n");
        return 1;
    }
    const double startMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startBefore)
              .count();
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
    std::printf("demo camera 720x1280 @ %d fps, preview + recording, %d s, cores %s%s\n",
                media::DemoCamera::kFps,
                seconds,
                qPrintable(coreList(two)),
                busy           ? ", with a busy process on them"
                    : busyDisk ? ", with another process writing to the disk"
                               : "");
    std::printf("  x264             %s, %d threads\n", preset.constData(), media::x264Threads());
    std::printf("  writer start     %.1f ms\n", startMs);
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
