// The still frame of 720 by 1280 movies of several lengths, like with like:
// - in the process, warm: ours (renderThumbnail) beside a plain libavformat/libavcodec
//   first-frame decode with a swscale scale, written here; and both with the PNG encoded
//   and stored the same way (our atomic, synced write);
// - as processes, from start to exit: vantory_thumbnail_once beside the ffmpeg command
//   (scripts/deps --bench installs it; without it that peer is skipped).
// The four are timed in turn within every round (the order turns each round).
//
//   bench_thumbnail [--lengths 10,60,300] [--rounds 15]

#include "platform/media/still/Thumbnailer.h"

#include "SyntheticFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

const QSize kThumbnail(120, 200);

struct Variant
{
    Variant(const char *n, std::function<bool()> o)
        : name(n)
        , once(std::move(o))
    { }
    const char *name;
    std::function<bool()> once;
    std::vector<double> ms;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The plain way to take a first frame with the FFmpeg libraries: open, find the video
// stream, decode packets until a picture comes out, scale it, encode the PNG (when a path
// is given).
bool libavFirstFrame(const QByteArray &moviePath, const QString &pngPath)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, moviePath.constData(), nullptr, nullptr) < 0)
        return false;
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext *codec = stream >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool ok = codec && packet && frame
        && avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0
        && avcodec_open2(codec, decoder, nullptr) >= 0;
    bool got = false;
    while (ok && !got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            got = avcodec_receive_frame(codec, frame) == 0;
        av_packet_unref(packet);
    }
    if (ok && !got && avcodec_send_packet(codec, nullptr) >= 0)
        got = avcodec_receive_frame(codec, frame) == 0;
    if (got) {
        SwsContext *sws = sws_getContext(frame->width,
                                         frame->height,
                                         AVPixelFormat(frame->format),
                                         kThumbnail.width(),
                                         kThumbnail.height(),
                                         AV_PIX_FMT_BGRA,
                                         SWS_BILINEAR,
                                         nullptr,
                                         nullptr,
                                         nullptr);
        uint8_t *planes[4] = {};
        int strides[4] = {};
        got = sws
            && av_image_alloc(planes,
                              strides,
                              kThumbnail.width(),
                              kThumbnail.height() + 1,
                              AV_PIX_FMT_BGRA,
                              64)
                >= 0;
        if (got) {
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            const QImage image(planes[0],
                               kThumbnail.width(),
                               kThumbnail.height(),
                               strides[0],
                               QImage::Format_ARGB32_Premultiplied);
            // Stored as ours is (the same encoder, the same synced write): the storage is
            // alike on both sides, and is not the still frame.
            got = pngPath.isEmpty() || media::writePngAtomically(image, pngPath).ok();
            av_freep(&planes[0]);
        }
        sws_freeContext(sws);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return got;
}

bool runProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList lengths {QStringLiteral("10"), QStringLiteral("60"), QStringLiteral("300")};
    int rounds = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--lengths")
            lengths = args[i + 1].split(u',');
        else if (args[i] == u"--rounds")
            rounds = std::max(3, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        std::printf("ffmpeg: not installed, its peer skipped (scripts/deps --bench installs it)\n");

    std::vector<double> oursBySize, framesBySize;
    for (const QString &length : lengths) {
        const int seconds = std::max(1, length.toInt());
        const QString movie = dir.filePath(QStringLiteral("movie-%1.m4v").arg(seconds));
        QElapsedTimer writing;
        writing.start();
        const auto written = synthetic::writeMovie(movie, QSize(720, 1280), seconds * 30, 30, true);
        if (!written.ok() || !written.value().hasContent) {
            std::fprintf(stderr, "could not write the movie\n");
            return 1;
        }
        std::printf("%d s movie, 720x1280, %lld bytes (written in %.1f s)\n",
                    seconds,
                    static_cast<long long>(QFile(movie).size()),
                    double(writing.elapsed()) / 1000.0);
        std::fflush(stdout);
        const QString ourPng = dir.filePath(QStringLiteral("ours.png"));
        const QString peerPng = dir.filePath(QStringLiteral("peer.png"));
        const std::string movieArg = QFile::encodeName(movie).toStdString();
        std::vector<Variant> variants;
        variants.emplace_back("ours, in process", [&] {
            return media::writePngAtomically(media::renderThumbnail(movie, kThumbnail), ourPng)
                .ok();
        });
        variants.emplace_back("libav peer, in process",
                              [&] { return libavFirstFrame(QFile::encodeName(movie), peerPng); });
        // The picture alone: the still frame without the PNG and its write.
        variants.emplace_back("ours, frame only",
                              [&] { return !media::renderThumbnail(movie, kThumbnail).isNull(); });
        variants.emplace_back("libav peer, frame only",
                              [&] { return libavFirstFrame(QFile::encodeName(movie), QString()); });
        variants.emplace_back("ours, process", [&] {
            return runProcess(
                {VANTORY_THUMBNAIL_ONCE, movieArg, QFile::encodeName(ourPng).toStdString()});
        });
        if (!ffmpeg.isEmpty())
            variants.emplace_back("ffmpeg command, process", [&] {
                return runProcess({QFile::encodeName(ffmpeg).toStdString(),
                                   "-nostdin",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-i",
                                   movieArg,
                                   "-frames:v",
                                   "1",
                                   "-s",
                                   "120x200",
                                   QFile::encodeName(peerPng).toStdString()});
            });
        // Warm: the file in the page cache, the libraries loaded, for every variant alike.
        for (Variant &variant : variants)
            if (!variant.once()) {
                std::fprintf(stderr, "%s failed\n", variant.name);
                return 1;
            }
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < variants.size(); ++k) {
                Variant &variant = variants[(k + std::size_t(round)) % variants.size()];
                QElapsedTimer timer;
                timer.start();
                if (!variant.once()) {
                    std::fprintf(stderr, "%s failed\n", variant.name);
                    return 1;
                }
                variant.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        for (const Variant &variant : variants)
            std::printf("  %-26s median %7.2f ms (%.2f to %.2f)\n",
                        variant.name,
                        median(variant.ms),
                        *std::min_element(variant.ms.begin(), variant.ms.end()),
                        *std::max_element(variant.ms.begin(), variant.ms.end()));
        std::printf("  in process: ours / libav peer, the still frame %.2f (goal <= 0.5); with "
                    "the PNG encoded and stored alike: %.2f\n",
                    median(variants[2].ms) / median(variants[3].ms),
                    median(variants[0].ms) / median(variants[1].ms));
        if (variants.size() > 5)
            std::printf("  as processes: ours / ffmpeg command %.2f\n",
                        median(variants[4].ms) / median(variants[5].ms));
        oursBySize.push_back(median(variants[0].ms));
        framesBySize.push_back(median(variants[2].ms));
    }
    if (oursBySize.size() > 1)
        std::printf("ours, longest movie / shortest: the still frame %.2f (goal <= 1.2); with the "
                    "PNG: %.2f\n",
                    framesBySize.back() / framesBySize.front(),
                    oursBySize.back() / oursBySize.front());
    return 0;
}
