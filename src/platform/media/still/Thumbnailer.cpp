// SPDX-License-Identifier: GPL-3.0-or-later
#include "Thumbnailer.h"

#include "platform/foundation/RegularFile.h"
#include "platform/media/FFmpegHandles.h"
#include "platform/media/FrameScaling.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

Q_LOGGING_CATEGORY(lcThumbnailer, "vantory.media.thumbnailer")

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

// No single FFmpeg allocation may exceed this: a few bytes of hostile sample tables make the
// demuxer ask for gigabytes (and seconds of page faults) before any deadline can act. A
// decoded frame at ThumbnailLimits::maxPixels needs 50 MB. Process-wide, set once.
constexpr size_t kMaxAllocationBytes = 256u << 20;

struct Deadline
{
    Clock::time_point end;
    bool expired() const { return Clock::now() >= end; }
};

// Called by FFmpeg's I/O while it blocks or loops; a non-zero answer aborts the operation.
int interruptCallback(void *opaque)
{
    return static_cast<const Deadline *>(opaque)->expired() ? 1 : 0;
}

using AVFormatContextUPtr = AVInputFormatContextUPtr;

QString avErrorText(int code)
{
    return averrorText(code);
}

platform::Error avError(const char *what, int code)
{
    return {QStringLiteral("%1: %2").arg(QLatin1String(what), avErrorText(code)), code};
}

int rotationOf(const int32_t *matrix)
{
    if (!matrix)
        return 0;
    const double ccw = av_display_rotation_get(matrix);
    if (std::isnan(ccw))
        return 0;
    int clockwise = -static_cast<int>(std::lround(ccw / 90.0)) * 90;
    clockwise %= 360;
    if (clockwise < 0)
        clockwise += 360;
    return clockwise;
}

int rotationOf(const AVStream *stream)
{
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    return rotationOf(reinterpret_cast<const int32_t *>(matrix));
}

platform::Result<AVCodecContextUPtr> openDecoder(const AVCodec *decoder,
                                                 const AVCodecParameters *parameters,
                                                 const ThumbnailLimits &limits,
                                                 MovieTimeOption option)
{
    AVCodecContextUPtr codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return platform::Error {QStringLiteral("out of memory"), AVERROR(ENOMEM)};
    int rc = avcodec_parameters_to_context(codec.get(), parameters);
    if (rc < 0)
        return avError("codec parameters", rc);
    // One picture: starting a thread per core costs more than the slices save.
    codec->thread_count = 1;
    // A still frame is shown shrunk: the deblocking filter's work would not show.
    codec->skip_loop_filter = AVDISCARD_ALL;
    // The key frame alone: out as soon as it is decoded, no reordering to wait for.
    if (option == MovieTimeOption::NearestKeyFrame)
        codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    AVDictionary *codecOptions = nullptr;
    av_dict_set_int(&codecOptions, "max_pixels", limits.maxPixels, 0);
    rc = avcodec_open2(codec.get(), decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (rc < 0)
        return avError("decoder", rc);
    return codec;
}

enum class MovieIndex {
    Whole, // every fragment's index read at the open: seeking, the whole length
    AsRead, // fragments indexed as they are read: the start of the movie, at once
};

// Opens a file as a QuickTime/MP4 movie and nothing else. The deadline must outlive the
// context: its interrupt callback reads it.
platform::Result<AVFormatContextUPtr> openMovie(const QString &filePath,
                                                const ThumbnailLimits &limits,
                                                Deadline *deadline,
                                                MovieIndex index = MovieIndex::Whole)
{
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(kMaxAllocationBytes); });
    // A pipe or a device would block the open itself, before any deadline can act; FFmpeg
    // opens the very file checked here, so nothing can be swapped in meanwhile.
    const auto file = platform::RegularFile::open(filePath);
    if (!file)
        return platform::Error {QStringLiteral("not a file"), AVERROR(ENOENT)};

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return platform::Error {QStringLiteral("out of memory"), AVERROR(ENOMEM)};
    raw->interrupt_callback = {interruptCallback, deadline};
    // Otherwise the demuxer walks every fragment of the file before the first packet.
    if (index == MovieIndex::AsRead)
        raw->flags |= AVFMT_FLAG_IGNIDX;

    // Only ever the movie demuxer over the file protocol: a file must not be able to turn
    // itself into a playlist, an image sequence or a reference to another file or URL.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // The first key frame in the file is the still frame either way; applying the edit list
    // would rebuild every track's index, which grows with the movie.
    if (index == MovieIndex::AsRead)
        av_dict_set(&options, "ignore_editlist", "1", 0);
    av_dict_set_int(&options, "probesize", limits.probeSizeBytes, 0);
    const QByteArray url = "file:" + QFile::encodeName(file->pathForLibraries());
    const int rc
        = avformat_open_input(&raw, url.constData(), av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (rc < 0)
        return avError("open", rc); // raw is freed on failure
    return AVFormatContextUPtr(raw);
}

// The movie's length as an opened container gives it.
double lengthOf(const AVFormatContext *format)
{
    // Without decoding, a fragmented movie gives its length per track, not for the whole.
    int64_t longestUs = format->duration != AV_NOPTS_VALUE ? format->duration : 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longestUs = std::max(longestUs,
                                 av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    return static_cast<double>(std::max<int64_t>(longestUs, 0)) / AV_TIME_BASE;
}

} // namespace

void StillFrame::FrameDeleter::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}

StillFrame::StillFrame() = default;
StillFrame::StillFrame(StillFrame &&) noexcept = default;
StillFrame &StillFrame::operator=(StillFrame &&) noexcept = default;
StillFrame::~StillFrame() = default;

QSize StillFrame::size() const
{
    if (!m_frame)
        return {};
    const QSize coded(m_frame->width, m_frame->height);
    return m_rotationDeg % 180 ? coded.transposed() : coded;
}

bool StillFrame::drawInRect(QImage &bitmap, const QRect &rect) const
{
    if (!m_frame || rect.isEmpty() || bitmap.isNull())
        return false;
    const bool direct = m_rotationDeg == 0 && !hasAlpha(m_frame->format)
        && bitmap.rect().contains(rect)
        && (bitmap.format() == QImage::Format_ARGB32_Premultiplied
            || bitmap.format() == QImage::Format_RGB32);
    if (direct) {
        // An opaque picture over the whole rect replaces what is there: scale in place.
        uchar *origin = bitmap.bits() + rect.y() * bitmap.bytesPerLine() + rect.x() * 4;
        return scaleInto(m_frame.get(),
                         origin,
                         static_cast<int>(bitmap.bytesPerLine()),
                         rect.width(),
                         rect.height());
    }
    const QSize unrotated = m_rotationDeg % 180 ? rect.size().transposed() : rect.size();
    QImage scaled(unrotated, QImage::Format_ARGB32);
    if (scaled.isNull()
        || !scaleInto(m_frame.get(),
                      scaled.bits(),
                      static_cast<int>(scaled.bytesPerLine()),
                      unrotated.width(),
                      unrotated.height()))
        return false;
    if (m_rotationDeg)
        scaled = scaled.transformed(QTransform().rotate(m_rotationDeg));
    QPainter painter(&bitmap);
    painter.drawImage(rect.topLeft(), scaled);
    return true;
}

QImage StillFrame::toImage() const
{
    const QSize shown = size();
    if (shown.isEmpty())
        return {};
    QImage image = newThumbnailBitmap(shown);
    if (!drawInRect(image, image.rect()))
        return {};
    return image;
}

Thumbnailer::Thumbnailer(QString filePath, ThumbnailLimits limits)
    : m_filePath(std::move(filePath))
    , m_limits(limits)
{ }

platform::Result<StillFrame> Thumbnailer::thumbnailImageAtTime(double timeS, MovieTimeOption option)
{
    Deadline deadline {Clock::now() + std::chrono::milliseconds(m_limits.deadlineMs)};
    auto opened = openMovie(
        m_filePath, m_limits, &deadline, timeS > 0 ? MovieIndex::Whole : MovieIndex::AsRead);
    if (!opened)
        return opened.error();
    return readStill(opened.value().get(), deadline.end, timeS, option);
}

platform::Result<StillFrame> Thumbnailer::firstFrameAndLength(std::optional<double> *lengthS)
{
    *lengthS = std::nullopt;
    // The length needs every fragment's index, so the frame is read from that same open.
    Deadline deadline {Clock::now() + std::chrono::milliseconds(m_limits.deadlineMs)};
    auto opened = openMovie(m_filePath, m_limits, &deadline, MovieIndex::Whole);
    if (!opened)
        return opened.error();
    *lengthS = lengthOf(opened.value().get());
    return readStill(opened.value().get(), deadline.end, 0.0, MovieTimeOption::NearestKeyFrame);
}

platform::Result<StillFrame> Thumbnailer::readStill(AVFormatContext *format,
                                                    std::chrono::steady_clock::time_point end,
                                                    double timeS,
                                                    MovieTimeOption option)
{
    const Deadline deadline {end};
    int rc = 0;
    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0)
        return avError("no video stream", streamIndex);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream *stream = format->streams[streamIndex];

    auto made = openDecoder(decoder, stream->codecpar, m_limits, option);
    if (!made)
        return made.error();
    AVCodecContextUPtr codec = std::move(made).value();
    codec->pkt_timebase = stream->time_base;

    const double timeBase = av_q2d(stream->time_base);
    const int64_t target = timeBase > 0 ? static_cast<int64_t>(std::llround(timeS / timeBase)) : 0;
    if (timeS > 0 && timeBase > 0) {
        rc = av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            return avError("seek", rc);
    }

    AVPacketUPtr packet(av_packet_alloc());
    StillFrame still;
    still.m_frame.reset(av_frame_alloc());
    if (!packet || !still.m_frame)
        return platform::Error {QStringLiteral("out of memory"), AVERROR(ENOMEM)};
    still.m_rotationDeg = rotationOf(stream);

    // A frame is taken when it is at or after the time asked (Exact) or when it is the first
    // one out of the decoder after the key frame (NearestKeyFrame).
    auto accept = [&]() {
        AVFrame *frame = still.m_frame.get();
        const int64_t pts = frame->best_effort_timestamp;
        still.m_timeS = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * timeBase;
        return option == MovieTimeOption::NearestKeyFrame || pts == AV_NOPTS_VALUE || pts >= target;
    };
    auto receive = [&]() -> int {
        for (;;) {
            const int r = avcodec_receive_frame(codec.get(), still.m_frame.get());
            if (r < 0)
                return r;
            if (accept())
                return 0;
            av_frame_unref(still.m_frame.get());
        }
    };

    bool seenKey = false;
    for (int packets = 0; packets < m_limits.maxPackets; ++packets) {
        if (deadline.expired())
            return platform::Error {QStringLiteral("timed out"), AVERROR_EXIT};
        rc = av_read_frame(format, packet.get());
        if (rc < 0)
            break; // end of file or damage: drain what the decoder holds
        if (packet->stream_index != streamIndex
            || (!seenKey && !(packet->flags & AV_PKT_FLAG_KEY))) {
            av_packet_unref(packet.get());
            continue;
        }
        seenKey = true;
        rc = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN))
            continue; // a damaged packet: try the next one
        if (receive() == 0)
            return still;
        if (option == MovieTimeOption::NearestKeyFrame)
            break; // not out yet: draining gives it out without waiting for more
    }
    if (deadline.expired())
        return platform::Error {QStringLiteral("timed out"), AVERROR_EXIT};
    avcodec_send_packet(codec.get(), nullptr);
    rc = receive();
    if (rc == 0)
        return still;
    return avError("no frame", rc);
}

platform::Result<double> movieDurationS(const QString &filePath, ThumbnailLimits limits)
{
    Deadline deadline {Clock::now() + std::chrono::milliseconds(limits.deadlineMs)};
    auto opened = openMovie(filePath, limits, &deadline);
    if (!opened)
        return opened.error();
    return lengthOf(opened.value().get());
}

QImage newThumbnailBitmap(const QSize &sizePx)
{
    QImage bitmap(sizePx, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    return bitmap;
}

namespace {

void drawFrame(const platform::Result<StillFrame> &frame, QImage &bitmap, const QString &moviePath)
{
    if (!frame) {
        qCInfo(lcThumbnailer) << "no frame from" << QFileInfo(moviePath).fileName() << ":"
                              << frame.error().message;
        return;
    }
    if (!frame.value().drawInRect(bitmap, bitmap.rect()))
        qCInfo(lcThumbnailer) << "cannot draw the frame of" << QFileInfo(moviePath).fileName();
}

} // namespace

QImage renderThumbnail(const QString &moviePath, const QSize &sizePx, ThumbnailLimits limits)
{
    QImage bitmap = newThumbnailBitmap(sizePx);
    Thumbnailer thumbnailer(moviePath, limits);
    drawFrame(
        thumbnailer.thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame), bitmap, moviePath);
    return bitmap;
}

ThumbnailAndLength
renderThumbnailAndLength(const QString &moviePath, const QSize &sizePx, ThumbnailLimits limits)
{
    ThumbnailAndLength result {newThumbnailBitmap(sizePx), std::nullopt};
    Thumbnailer thumbnailer(moviePath, limits);
    drawFrame(thumbnailer.firstFrameAndLength(&result.lengthS), result.bitmap, moviePath);
    return result;
}

platform::Result<void> writePngAtomically(const QImage &image, const QString &path)
{
    const QFileInfo target(path);
    // A name of our own beside the target, made new (O_EXCL: a link there is never followed),
    // private like the movie it shows, then renamed over the target: a link waiting under the
    // thumbnail's name is replaced, never written through.
    QByteArray scratch = QFile::encodeName(target.absolutePath() + QStringLiteral("/.")
                                           + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0)
        return platform::Error {QString::fromLocal8Bit(std::strerror(errno))};
    const auto fail = [&](const QString &why) {
        ::unlink(scratch.constData());
        return platform::Error {why};
    };
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    if (!image.save(&file, "PNG")) {
        file.close();
        return fail(QStringLiteral("PNG encoding failed"));
    }
    if (!file.flush() || ::fsync(fd) != 0) {
        file.close();
        return fail(QStringLiteral("cannot write the thumbnail"));
    }
    file.close();
    if (::rename(scratch.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace media
