// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieEncoder.h"

#include "MovieEncoderState.h"
#include "PlanarPicture.h"
#include "X264Tuning.h"

#include <QFileInfo>
#include <QLoggingCategory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcEncoder, "vantory.media.encoder")

namespace media {

MovieEncoder::MovieEncoder()
{
    quietFFmpegLog();
}

MovieEncoder::~MovieEncoder() = default;

bool MovieEncoder::fail(const QString &what, int code)
{
    return fail(what + QStringLiteral(": ") + averrorText(code));
}

bool MovieEncoder::fail(const QString &what)
{
    if (m_error.isEmpty()) {
        m_error = what;
        qCWarning(lcEncoder) << QFileInfo(m_settings.path).fileName() << what;
    }
    return false;
}

platform::Result<void> MovieEncoder::open(const MovieEncoderSettings &settings)
{
    if (m_state)
        return platform::Error {QStringLiteral("already open")};
    m_settings = settings;
    auto state = std::make_unique<State>();
    State &s = *state;
    const QString name = QFileInfo(settings.path).fileName();
    s.frameTicks = kVideoTimeBase.den / std::max(1, settings.nominalFps);
    s.file.setBeforeSync(settings.beforeSync);
    if (!s.file.open(settings.path))
        return platform::Error {name + QStringLiteral(": ") + s.file.error()};

    m_state = std::move(state);
    auto refuse = [&](const QString &what, int code = 0) {
        m_state->file.closeAndRemove();
        m_state.reset();
        const QString text = code < 0 ? what + QStringLiteral(": ") + averrorText(code) : what;
        return platform::Error {name + QStringLiteral(": ") + text};
    };

    AVFormatContext *format = nullptr;
    // The name must be given: from ".m4v" FFmpeg would pick its raw MPEG-4 video muxer.
    int rc = avformat_alloc_output_context2(&format, nullptr, "mov", nullptr);
    if (rc < 0 || !format)
        return refuse(QStringLiteral("mov muxer"), rc < 0 ? rc : AVERROR(ENOMEM));
    s.format.reset(format);
    format->pb = s.file.context();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    if (!openVideo())
        return refuse(m_error);
    if (settings.audioRate > 0 && settings.audioChannels > 0 && !openAudio())
        return refuse(m_error);

    AVDictionary *muxerOptions = nullptr;
    if (av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0) < 0
        // Without this the output keeps up to a buffer's worth back and a kill cuts into it.
        || av_dict_set(&muxerOptions, "flush_packets", "1", 0) < 0) {
        av_dict_free(&muxerOptions);
        return refuse(QStringLiteral("out of memory"));
    }
    rc = avformat_write_header(format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc < 0)
        return refuse(QStringLiteral("header"), rc);
    if (!s.checkpoint())
        return refuse(QStringLiteral("header: ") + s.file.error());
    s.headerEnd = s.file.checkpointOffset();

    s.packet.reset(av_packet_alloc());
    if (!s.packet)
        return refuse(QStringLiteral("out of memory"));
    return {};
}

bool MovieEncoder::openVideoEncoder()
{
    State &s = *m_state;
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return fail(QStringLiteral("no H.264 encoder"));
    s.video.reset(avcodec_alloc_context3(h264));
    AVCodecContext *v = s.video.get();
    if (!v)
        return fail(QStringLiteral("H.264 encoder"), AVERROR(ENOMEM));
    v->width = m_settings.size.width();
    v->height = m_settings.size.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = kVideoTimeBase;
    v->framerate = AVRational {m_settings.nominalFps, 1};
    v->gop_size = 10 * m_settings.nominalFps; // key frames are forced every second
    v->max_b_frames = 0;
    v->color_range = AVCOL_RANGE_MPEG; // what libyuv's ARGBToI420 produces: BT.601, limited
    v->colorspace = AVCOL_SPC_SMPTE170M;
    v->color_primaries = AVCOL_PRI_SMPTE170M;
    v->color_trc = AVCOL_TRC_SMPTE170M;
    v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_preset.isEmpty()) // opened anew after a pause: as the first time
        m_preset = m_settings.x264Preset.isEmpty()
            ? currentX264Preset(m_settings.size, m_settings.nominalFps)
            : m_settings.x264Preset;
    if (!applyH264Options(v, m_preset, x264Threads()))
        qCInfo(lcEncoder) << h264->name << "does not take every real-time option";
    if (m_settings.x264Crf > 0 && av_opt_set_int(v->priv_data, "crf", m_settings.x264Crf, 0) < 0)
        return fail(QStringLiteral("H.264 encoder: no constant rate factor"));
    if (const int rc = avcodec_open2(v, h264, nullptr); rc < 0)
        return fail(QStringLiteral("H.264 encoder"), rc);
    return true;
}

bool MovieEncoder::openVideo()
{
    State &s = *m_state;
    if (!openVideoEncoder())
        return false;
    AVCodecContext *v = s.video.get();
    s.videoStream = avformat_new_stream(s.format.get(), nullptr);
    if (!s.videoStream)
        return fail(QStringLiteral("video stream"), AVERROR(ENOMEM));
    int rc = avcodec_parameters_from_context(s.videoStream->codecpar, v);
    if (rc < 0)
        return fail(QStringLiteral("video stream"), rc);
    s.videoStream->time_base = kVideoTimeBase;

    s.picture.reset(av_frame_alloc());
    if (!s.picture)
        return fail(QStringLiteral("picture"), AVERROR(ENOMEM));
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = v->width;
    s.picture->height = v->height;
    rc = av_frame_get_buffer(s.picture.get(), 0);
    if (rc < 0)
        return fail(QStringLiteral("picture"), rc);
    return true;
}

// Sound that cannot be set up leaves the movie without a sound track, as a missing
// microphone does: logged, never fatal. False only when the muxer could not take the
// stream, which leaves the movie unusable.
int MovieEncoder::sendVideoFrame(AVFrame *picture)
{
    return avcodec_send_frame(m_state->video.get(), picture);
}

// Writes every packet the encoder has ready. False once writing has ended.
bool MovieEncoder::writePackets(bool isVideo)
{
    State &s = *m_state;
    AVCodecContext *codec = isVideo ? s.video.get() : s.audio.get();
    AVStream *stream = isVideo ? s.videoStream : s.audioStream;
    AVPacket *packet = s.packet.get();
    for (;;) {
        int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(isVideo ? QStringLiteral("H.264 encoder") : QStringLiteral("AAC encoder"),
                        rc);
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (isVideo) {
            if (packet->duration <= 0)
                packet->duration = s.frameTicks;
            s.lastVideoEndPts = std::max(s.lastVideoEndPts, packet->pts + packet->duration);
        } else {
            // The encoder's priming samples come out before time zero, which a fragment
            // cannot start at: the sound starts with them instead (21 ms at 48 kHz).
            packet->pts += codec->initial_padding;
            packet->dts += codec->initial_padding;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (!isVideo) {
            // The picture comes out of the encoder's threads a few frames late: sound
            // waits for it, so that a fragment holds the two of the same second.
            if (!s.heldSound.empty()
                || av_compare_ts(
                       packet->pts, stream->time_base, s.videoWrittenEndPts, kVideoTimeBase)
                    > 0) {
                AVPacketUPtr held(av_packet_alloc());
                if (!held)
                    return fail(QStringLiteral("sound packet"), AVERROR(ENOMEM));
                av_packet_move_ref(held.get(), packet);
                s.heldSound.push_back(std::move(held));
                if (!writeHeldSound(false))
                    return false;
                continue;
            }
        }
        const int64_t endPts = packet->pts + packet->duration;
        rc = av_write_frame(s.format.get(), packet);
        av_packet_unref(packet);
        if (rc < 0 || s.file.failed())
            return fail(QStringLiteral("write: ")
                        + (s.file.failed() ? s.file.error() : averrorText(rc)));
        if (isVideo) {
            // A key frame opens a fragment: the muxer has just written out the one
            // before it, so this is where the disk must catch up.
            if (key && s.videoPacketsWritten > 0 && !s.checkpoint())
                return fail(QStringLiteral("sync: ") + s.file.error());
            ++s.videoPacketsWritten;
            s.videoWrittenEndPts = std::max(s.videoWrittenEndPts, endPts);
            if (!writeHeldSound(false))
                return false;
        }
    }
}

// Writes the held sound that the picture in the file has reached (all of it: all), and
// what has waited too long. False once writing has ended.
bool MovieEncoder::writeHeldSound(bool all)
{
    State &s = *m_state;
    while (!s.heldSound.empty()) {
        AVPacket *front = s.heldSound.front().get();
        const AVRational timeBase = s.audioStream->time_base;
        const bool reached
            = av_compare_ts(front->pts, timeBase, s.videoWrittenEndPts, kVideoTimeBase) <= 0;
        const bool tooLong = av_compare_ts(s.heldSound.back()->pts - front->pts,
                                           timeBase,
                                           kMaxHeldSoundTicks,
                                           kVideoTimeBase)
            > 0;
        if (!all && !reached && !tooLong)
            return true;
        const int rc = av_write_frame(s.format.get(), front);
        s.heldSound.pop_front();
        if (rc < 0 || s.file.failed())
            return fail(QStringLiteral("write: ")
                        + (s.file.failed() ? s.file.error() : averrorText(rc)));
    }
    return true;
}

// Everything the H.264 encoder still holds into the file. After this it takes no more
// pictures: the next one opens it anew.
bool MovieEncoder::drainVideo()
{
    State &s = *m_state;
    if (s.videoDrained)
        return true;
    s.videoDrained = true;
    if (const int rc = sendVideoFrame(nullptr); rc < 0)
        return fail(QStringLiteral("H.264 encoder"), rc);
    return writePackets(true);
}

MovieEncoder::VideoOutcome MovieEncoder::encodeVideo(const VideoFrame &frame, int64_t originUs)
{
    if (!m_state || hasFailed() || m_finished)
        return VideoOutcome::Failed;
    State &s = *m_state;
    const QSize size = m_settings.size;
    const int64_t pts = av_rescale(frame.timestampUs() - originUs, kVideoTimeBase.den, 1000000);
    if (pts <= s.lastVideoPts)
        return VideoOutcome::Skipped;
    const uint8_t *source = frame.bits();
    int sourceStride = frame.bytesPerLine();
    if (frame.size() != size) {
        if (!s.scaled)
            s.scaled = std::make_unique<FrameBuffer>(size.width(), size.height());
        libyuv::ARGBScale(frame.bits(),
                          frame.bytesPerLine(),
                          frame.width(),
                          frame.height(),
                          s.scaled->bits(),
                          s.scaled->bytesPerLine(),
                          size.width(),
                          size.height(),
                          libyuv::kFilterBilinear);
        source = s.scaled->bits();
        sourceStride = s.scaled->bytesPerLine();
    }
    if (s.videoDrained) {
        // Resumed after a pause. The same settings give the same parameter sets, so
        // the stream goes on as one; it starts on a key frame (flushFragment).
        s.video.reset();
        if (!openVideoEncoder())
            return VideoOutcome::Failed;
        const AVCodecParameters *stream = s.videoStream->codecpar;
        if (s.video->extradata_size != stream->extradata_size
            || std::memcmp(s.video->extradata, stream->extradata, size_t(stream->extradata_size))
                != 0) {
            fail(QStringLiteral("H.264 encoder: other parameter sets after the pause"));
            return VideoOutcome::Failed;
        }
        s.videoDrained = false;
    }
    AVFrame *picture = s.picture.get();
    const AVFrameUPtr converted = planarPicture(frame.planes(), size);
    if (converted) {
        picture = converted.get(); // the same conversion, done on the way here
    } else if (const int rc = av_frame_make_writable(picture); rc < 0) {
        fail(QStringLiteral("picture"), rc);
        return VideoOutcome::Failed;
    }
    if (!converted)
        libyuv::ARGBToI420(source,
                           sourceStride,
                           picture->data[0],
                           picture->linesize[0],
                           picture->data[1],
                           picture->linesize[1],
                           picture->data[2],
                           picture->linesize[2],
                           size.width(),
                           size.height());
    picture->pts = pts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (pts >= s.nextKeyPts) {
        picture->pict_type = AV_PICTURE_TYPE_I;
        s.nextKeyPts = (pts / kKeyIntervalTicks + 1) * kKeyIntervalTicks;
    }
    s.lastVideoPts = pts;
    if (const int rc = sendVideoFrame(picture); rc < 0) {
        fail(QStringLiteral("H.264 encoder"), rc);
        return VideoOutcome::Failed;
    }
    if (!writePackets(true))
        return VideoOutcome::Failed;
    s.lastVideoEndPts = std::max(s.lastVideoEndPts, pts + s.frameTicks);
    return VideoOutcome::Encoded;
}

// The fragments survive a crash while recording; a finished movie is read by players,
// editors and sites that expect full sample tables up front.
void MovieEncoder::makeRegular()
{
    State &s = *m_state;
    if (m_settings.finishStage)
        m_settings.finishStage(FinishStage::FragmentsComplete);
    ProgressiveOptions options;
    options.aacPrimingSamples = s.audio ? s.audio->initial_padding : 0;
    options.stageReached = m_settings.finishStage;
    options.beforeSync = m_settings.beforeSync;
    makeProgressive(m_settings.path, options); // logs why it could not
}

bool MovieEncoder::flushFragment()
{
    if (!m_state || hasFailed() || m_finished)
        return false;
    State &s = *m_state;
    if (s.videoPacketsWritten == 0)
        return true; // nothing yet to keep
    // What the encoder's threads still hold must be in the file too: a pause may be
    // where the recording is killed.
    if (!drainVideo() || !writeHeldSound(true))
        return false;
    if (const int rc = av_write_frame(s.format.get(), nullptr); rc < 0 || s.file.failed())
        return fail(QStringLiteral("write: ")
                    + (s.file.failed() ? s.file.error() : averrorText(rc)));
    if (!s.checkpoint())
        return fail(QStringLiteral("sync: ") + s.file.error());
    s.nextKeyPts = 0;
    return true;
}

MovieEncoderResult MovieEncoder::finish()
{
    MovieEncoderResult result;
    if (!m_state || m_finished)
        return result;
    m_finished = true;
    State &s = *m_state;

    // Drain the encoders: what they still hold goes into the last fragment.
    if (!hasFailed() && s.audioStream && encodeAudioFromFifo(true)) {
        if (const int rc = avcodec_send_frame(s.audio.get(), nullptr); rc < 0)
            fail(QStringLiteral("AAC encoder"), rc);
        else
            writePackets(false);
    }
    if (!hasFailed() && drainVideo())
        writeHeldSound(true);

    const QString name = QFileInfo(m_settings.path).fileName();
    int trailer = 0;
    if (s.videoPacketsWritten == 0) {
        s.file.closeAndRemove();
        result.writeFailed = hasFailed();
    } else if (!hasFailed() && (trailer = av_write_trailer(s.format.get())) >= 0
               && s.file.close()) {
        result.hasContent = true;
        makeRegular();
    } else {
        if (!hasFailed())
            fail(QStringLiteral("completing the file: ")
                 + (s.file.failed() ? s.file.error() : averrorText(trailer)));
        s.file.truncateToCheckpoint();
        if (s.file.checkpointOffset() <= s.headerEnd) {
            // Cut short before the first fragment was complete: a header alone plays nothing.
            qCWarning(lcEncoder) << name << "not one fragment was complete";
            s.file.closeAndRemove();
        } else {
            qCWarning(lcEncoder) << name << "keeping the complete fragments";
            s.file.close();
            result.hasContent = true;
            makeRegular();
        }
        result.writeFailed = true;
    }
    result.error = m_error;
    // Cut back, the movie lasts what it keeps, not what was encoded.
    const int64_t endPts = result.writeFailed ? s.keptVideoEndPts() : s.lastVideoEndPts;
    result.durationUs = av_rescale(endPts, 1000000, kVideoTimeBase.den);
    return result;
}

} // namespace media
