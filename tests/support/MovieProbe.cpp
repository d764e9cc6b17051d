// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Decodes a movie with FFmpeg to tell tests what it really contains, and compares pictures. walk
// opens the file, fills a MovieInfo from its streams and hands each decoded video frame to a
// callback; probe uses that to gather colours, decodeFrames to collect images and stop early. A
// Demuxer holds the FFmpeg objects of one walk and frees them on whichever return is taken.
// Failures come back as text in the error field.
struct Demuxer
{
    // These start null because walk may return before they are set, and the FFmpeg calls that free
    // them accept null.
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    SwsContext *scaler = nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    ~Demuxer()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
};

QImage toImage(Demuxer &d, const AVFrame *frame)
{
    // The scaler is kept between frames and made anew only when the size or pixel format changes.
    // Source and target sizes are equal, so only the pixel format is converted.
    d.scaler = sws_getCachedContext(d.scaler,
                                    frame->width,
                                    frame->height,
                                    AVPixelFormat(frame->format),
                                    frame->width,
                                    frame->height,
                                    AV_PIX_FMT_BGRA,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                    nullptr,
                                    nullptr,
                                    nullptr);
    if (!d.scaler)
        return {};
    // On a little-endian machine RGB32 lies in memory as blue, green, red and a filler byte, which
    // is what BGRA writes.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    uint8_t *planes[] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(d.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

// Walks the file: calls onFrame for each decoded video frame until it returns false.
template<typename OnFrame> MovieInfo walk(const QString &path, OnFrame onFrame)
{
    MovieInfo info;
    Demuxer d;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&d.format, name.constData(), nullptr, nullptr) < 0) {
        info.error = QStringLiteral("cannot open");
        return info;
    }
    avformat_find_stream_info(d.format, nullptr);
    info.formatName = QString::fromUtf8(d.format->iformat->name);
    // An unknown duration is a negative value in FFmpeg and leaves durationS alone.
    if (d.format->duration > 0)
        info.durationS = double(d.format->duration) / AV_TIME_BASE;
    const int videoIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The format name and duration are already filled in, so a file with sound alone still reports
    // them.
    if (videoIndex < 0) {
        info.error = QStringLiteral("no video track");
        return info;
    }
    AVStream *videoStream = d.format->streams[videoIndex];
    info.videoCodec = QString::fromUtf8(avcodec_get_name(videoStream->codecpar->codec_id));
    info.size = QSize(videoStream->codecpar->width, videoStream->codecpar->height);
    const AVCodec *decoder = avcodec_find_decoder(videoStream->codecpar->codec_id);
    d.video = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d.video, videoStream->codecpar);
    if (!decoder || avcodec_open2(d.video, decoder, nullptr) < 0) {
        info.error = QStringLiteral("no decoder");
        return info;
    }
    AVStream *audioStream = audioIndex >= 0 ? d.format->streams[audioIndex] : nullptr;
    if (audioStream) {
        info.hasAudio = true;
        info.audioCodec = QString::fromUtf8(avcodec_get_name(audioStream->codecpar->codec_id));
        info.audioChannels = audioStream->codecpar->ch_layout.nb_channels;
        info.audioSampleRate = audioStream->codecpar->sample_rate;
        info.audioBitRate = audioStream->codecpar->bit_rate;
    }

    const double videoTimeBase = av_q2d(videoStream->time_base);
    bool more = true;
    bool firstFrame = true;
    int64_t audioEnd = 0;
    auto takeFrames = [&] {
        // One packet may give no frame or several, so the decoder is asked until it has none
        // ready.
        while (more && avcodec_receive_frame(d.video, d.frame) >= 0) {
            const int64_t pts = d.frame->best_effort_timestamp;
            // Timestamps count in units of the stream's time base: 300 at 1/600 is 0.5 s. A frame
            // without one counts as 0.
            const double at = pts == AV_NOPTS_VALUE ? 0.0 : pts * videoTimeBase;
            if (firstFrame)
                info.firstVideoS = at;
            firstFrame = false;
            info.lastVideoS = std::max(info.lastVideoS, at);
            info.frameTimesS.append(at);
            if (d.frame->key_frame)
                ++info.keyFrameCount;
            // The callback gets the index before the count goes up, so the first frame is 0. Once
            // it returns false both loops end, and the counts cover only what was read so far.
            more = onFrame(info.frameCount, d, d.frame, info);
            ++info.frameCount;
            av_frame_unref(d.frame);
        }
    };
    while (more && av_read_frame(d.format, d.packet) >= 0) {
        if (d.packet->stream_index == videoIndex) {
            if (avcodec_send_packet(d.video, d.packet) >= 0)
                takeFrames();
        } else if (audioStream && d.packet->stream_index == audioIndex) {
            info.audioBytes += d.packet->size;
            // The end is the furthest point a packet reaches, not a sum of lengths. A packet
            // without a timestamp gives a large negative value, which max ignores.
            audioEnd = std::max(audioEnd, d.packet->pts + d.packet->duration);
        }
        // av_read_frame hands over a new reference each time, so packets of other streams must be
        // released too.
        av_packet_unref(d.packet);
    }
    if (more) {
        // An empty packet tells the decoder that the input is over, and it gives out the frames it
        // held back for reordering. Without this the last frames could be missing. A walk stopped
        // by the callback skips it.
        avcodec_send_packet(d.video, nullptr);
        takeFrames();
    }
    // An end of 88200 at a time base of 1/44100 gives 2 s, counted from time zero and not from the
    // first packet.
    if (audioStream)
        info.audioDurationS = audioEnd * av_q2d(audioStream->time_base);
    info.ok = info.frameCount > 0;
    if (!info.ok && info.error.isEmpty())
        info.error = QStringLiteral("no frame decoded");
    return info;
}

} // namespace

namespace movieprobe {

MovieInfo probe(const QString &path, int colourFrame)
{
    // Only the chosen frame's colours, or (for the middle) every frame's, picked after.
    QList<QList<QColor>> colours;
    // A negative colourFrame asks for the middle one. The number of frames is not known until the
    // end, so all their colours are kept: of 30, index 15 is taken. An index past the end leaves
    // quadrantColours unset.
    MovieInfo info = walk(path, [&](int index, Demuxer &d, const AVFrame *frame, MovieInfo &) {
        if (colourFrame < 0 || index == colourFrame)
            colours.append(quadrantMeans(toImage(d, frame)));
        // Goes on after the chosen frame so that the counts and times cover the whole movie.
        return true;
    });
    if (!colours.isEmpty())
        info.quadrantColours = colourFrame < 0 ? colours.at(colours.size() / 2) : colours.first();
    return info;
}

QList<QImage> decodeFrames(const QString &path, int maxFrames)
{
    QList<QImage> frames;
    walk(path, [&](int, Demuxer &d, const AVFrame *frame, MovieInfo &) {
        frames.append(toImage(d, frame));
        // Tested after the append, so a movie that decodes gives at least one image. One that
        // cannot be opened gives an empty list, and the reason is dropped.
        return frames.size() < maxFrames;
    });
    return frames;
}

// Averages each quarter of the image, in the order top left, top right, bottom left, bottom right.
// A null image gives an empty list.
QList<QColor> quadrantMeans(const QImage &image)
{
    QList<QColor> means;
    if (image.isNull())
        return means;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Halves are rounded down: at a width of 321 each is 160 pixels and the last column is left
    // out.
    const int qw = rgb.width() / 2;
    const int qh = rgb.height() / 2;
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * qw;
        const int y0 = (q / 2) * qh;
        double r = 0, g = 0, b = 0;
        for (int y = y0; y < y0 + qh; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = x0; x < x0 + qw; ++x) {
                r += qRed(line[x]);
                g += qGreen(line[x]);
                b += qBlue(line[x]);
            }
        }
        const double n = double(qw) * qh;
        means.append(
            QColor(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n))));
    }
    return means;
}

double psnr(const QImage &a, const QImage &b)
{
    // Images that cannot be compared score 0, so a test asking for a minimum likeness fails on
    // them.
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The mean runs over the three colour channels of each pixel; alpha plays no part.
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal images have no error to divide by.
    if (mse <= 0)
        return std::numeric_limits<double>::infinity();
    // If each channel is off by 5, the mean square is 25 and the result about 34.2 dB. Higher
    // means more alike.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace movieprobe
