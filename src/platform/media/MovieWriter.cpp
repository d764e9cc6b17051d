/*
 * Encodes video frames and sound buffers into one fragmented H.264/AAC movie, so that a recording
 * cut off midway keeps its complete fragments. Producers hand media to newFrame and newAudio,
 * which check and count it under m_mutex and put it in one shared queue; the thread begun by start
 * takes it out, scales, resamples, encodes and muxes it. Encoder belongs to that thread until
 * finish has joined it, while the queue, the flags and the statistics are shared through the
 * mutex. The sound format must be set before start. Once a second a forced key frame opens a new
 * fragment and the file is checkpointed, and that checkpoint decides what survives a write error.
 */
#include "MovieWriter.h"

#include "SyncedFileOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <chrono>

Q_LOGGING_CATEGORY(lcWriter, "vantory.media.writer")

namespace media {

namespace {

// Frees the muxer context but not its pb, which SyncedFileOutput creates and frees itself.
struct FormatContextDeleter
{
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct SwrDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct FifoDeleter
{
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
using FormatContextUPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextUPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using AVFrameUPtr = std::unique_ptr<AVFrame, FrameDeleter>;
using AVPacketUPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrContextUPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoUPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// Ticks of 1/90000 s: at 30 fps a frame lasts 3000 ticks, and a timestamp of 33333 us rounds to
// tick 3000.
constexpr AVRational kVideoTimeBase {1, 90000};
constexpr int64_t kKeyIntervalTicks = 90000; // one second: one fragment each
constexpr int kAudioBitRate = 64000;
constexpr int kAudioQueueCapacity = 200; // about two seconds of microphone buffers

// The lag statistics subtract a frame's timestamp from this value, so they mean something only for
// timestamps taken from the same steady clock, in microseconds.
int64_t steadyNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Returns the rate itself when it is in the table, otherwise 48000, and the resampler bridges the
// difference: 44100 stays 44100, while 37800 is recorded at 48000.
int supportedAacRate(int rate)
{
    static constexpr int kRates[]
        = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    for (int supported : kRates) {
        if (supported == rate)
            return rate;
    }
    return 48000;
}

} // namespace

// The FFmpeg side; lives on the encoder thread after start.
struct MovieWriter::Encoder
{
    // The muxer's pb is borrowed from this file, so nothing may be muxed once the file has been
    // closed.
    SyncedFileOutput file;
    FormatContextUPtr format;
    CodecContextUPtr video;
    CodecContextUPtr audio;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    // One picture, one sound frame and one packet are reused for the whole movie instead of being
    // allocated for each frame.
    AVFrameUPtr picture;
    AVFrameUPtr sound;
    AVPacketUPtr packet;
    SwrContextUPtr resampler;
    AudioFifoUPtr fifo;
    std::unique_ptr<FrameBuffer> scaled;
    // Starts at -1 so that a first frame at tick 0 is accepted and one before the origin is not.
    int64_t lastVideoPts = -1;
    int64_t nextKeyPts = 0;
    int64_t audioNextPts = -1; // the first sample of the FIFO, in samples
    // Set when buffers were lost ahead of the one being processed; stays set until a buffer yields
    // samples and the sound is anchored again.
    bool audioDiscontinuity = false;
    int64_t lastVideoEndPts = 0;
    int64_t videoPacketsWritten = 0;
    // Compared with the last checkpoint at the end: a checkpoint no further than this means that
    // not one fragment was completed.
    int64_t headerEnd = 0; // where the first fragment begins
    QString error;

    bool fail(const QString &what, int code)
    {
        if (error.isEmpty())
            error = what + QStringLiteral(": ") + averror(code);
        return false;
    }
};

namespace {

// Separate from m_mutex, since the set is shared by all writers. start takes it while holding
// m_mutex, so code holding this one must not go on to lock a writer's m_mutex.
std::mutex g_startedMutex;
QSet<QString> g_startedPaths;

// Gives different spellings of a path one key: "a/../b.mov" and "b.mov" match. Symbolic links are
// not resolved, so a link and its target stay different.
QString startedKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Paths are added by start and not taken out again, so the answer stays true after finish and also
// after a start that failed.
bool MovieWriter::wasStartedInThisProcess(const QString &path)
{
    std::lock_guard lock(g_startedMutex);
    return g_startedPaths.contains(startedKey(path));
}

// Rounds the size down to even numbers, at least 2 by 2, because 4:2:0 chroma has one sample for
// two pixels in each direction: 1081x721 becomes 1080x720, and a width of 1 becomes 2.
MovieWriter::MovieWriter(const QString &path, QSize size, MovieWriterOptions options)
    : m_path(path)
    , m_size(QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1)))
    , m_options(std::move(options))
{
    // The encoders' per-movie statistics are not for a user's console.
    static std::once_flag quiet;
    // The log level is global to FFmpeg in this process, so it is set by the first writer and not
    // again by later ones.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
}

// finish does nothing more if it has already run; otherwise the destructor blocks until the queue
// is encoded and the file is closed.
MovieWriter::~MovieWriter()
{
    finish();
}

// Ignored after start, because the encoder and the resampler are built from these values there. A
// rate or channel count of zero or less leaves the previous setting as it was.
void MovieWriter::setAudioFormat(int sampleRate, int channels)
{
    std::lock_guard lock(m_mutex);
    if (m_started || sampleRate <= 0 || channels <= 0)
        return;
    m_audioRate = sampleRate;
    m_audioChannels = channels;
}

// Builds the file, muxer, encoders and header in a local Encoder and hands it to the thread only
// when all of it works. Failures after the file was opened remove it again and leave m_started
// false, so finish then returns at once. Trouble with the sound alone is not a failure: the movie
// goes on without it.
platform::Result<void> MovieWriter::start()
{
    std::unique_lock lock(m_mutex);
    if (m_started)
        return platform::Error {QStringLiteral("already started")};
    auto encoder = std::make_unique<Encoder>();
    Encoder &e = *encoder;
    const QString name = QFileInfo(m_path).fileName();
    {
        // Before the file exists, so that no scan of Documents/ sees it as unclaimed.
        std::lock_guard startedLock(g_startedMutex);
        g_startedPaths.insert(startedKey(m_path));
    }

    // Nothing is removed here: the name may already be taken, and the file under it is then not
    // this writer's.
    if (!e.file.open(m_path))
        return platform::Error {name + QStringLiteral(": ") + e.file.error()};

    AVFormatContext *format = nullptr;
    // The name must be given: from ".m4v" FFmpeg would pick its raw MPEG-4 video muxer.
    int rc = avformat_alloc_output_context2(&format, nullptr, "mov", nullptr);
    if (rc < 0 || !format) {
        e.file.closeAndRemove();
        return platform::Error {QStringLiteral("mov muxer: ") + averror(rc)};
    }
    e.format.reset(format);
    // The muxer writes through the synced file. The flag tells FFmpeg that the caller owns pb and
    // that it must not close it.
    format->pb = e.file.context();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    // libx264 is preferred because the options below are its own. With another H.264 encoder,
    // those it doesn't know are passed over, since the results of av_opt_set are not checked.
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) {
        e.file.closeAndRemove();
        return platform::Error {QStringLiteral("no H.264 encoder")};
    }
    e.video.reset(avcodec_alloc_context3(h264));
    AVCodecContext *v = e.video.get();
    v->width = m_size.width();
    v->height = m_size.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = kVideoTimeBase;
    v->framerate = AVRational {m_options.nominalFps, 1};
    v->gop_size = 10 * m_options.nominalFps; // key frames are forced every second below
    // Without B-frames packets come out in display order, so their times rise from one to the next
    // as the muxer needs.
    v->max_b_frames = 0;
    v->color_range = AVCOL_RANGE_MPEG; // what libyuv's ARGBToI420 produces: BT.601, limited
    v->colorspace = AVCOL_SPC_SMPTE170M;
    v->color_primaries = AVCOL_PRI_SMPTE170M;
    v->color_trc = AVCOL_TRC_SMPTE170M;
    // The header is written before any packet exists, so the codec's parameter sets must be in
    // extradata by then. This has to be set before avcodec_open2, and the parameters copied to the
    // stream after it.
    v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(v->priv_data, "preset", m_options.x264Preset.constData(), 0);
    // Real time: no look-ahead, no reordering, packets out as frames go in.
    av_opt_set(v->priv_data, "tune", "zerolatency", 0);
    // Makes each forced key picture an IDR, so that nothing after it refers to a frame before it
    // and a fragment can be decoded without the preceding ones.
    av_opt_set(v->priv_data, "forced-idr", "1", 0);
    // No key frames of the encoder's own at scene changes: each would open another fragment and
    // bring another checkpoint between the forced ones.
    av_opt_set(v->priv_data, "x264-params", "scenecut=0", 0);
    rc = avcodec_open2(v, h264, nullptr);
    if (rc < 0) {
        e.file.closeAndRemove();
        return platform::Error {QStringLiteral("H.264 encoder: ") + averror(rc)};
    }
    e.videoStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(e.videoStream->codecpar, v);
    e.videoStream->time_base = kVideoTimeBase;

    if (m_audioRate > 0) {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac) {
            e.audio.reset(avcodec_alloc_context3(aac));
            AVCodecContext *a = e.audio.get();
            a->sample_fmt = AV_SAMPLE_FMT_FLTP;
            a->sample_rate = supportedAacRate(m_audioRate);
            // The sound is mixed down to one channel whatever the input has. That is also why a
            // single plane is enough in the resampling and FIFO code.
            a->ch_layout = AV_CHANNEL_LAYOUT_MONO;
            a->bit_rate = kAudioBitRate;
            a->time_base = AVRational {1, a->sample_rate};
            a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            rc = avcodec_open2(a, aac, nullptr);
            if (rc < 0) {
                qCWarning(lcWriter) << name << "AAC encoder:" << averror(rc) << "- no sound";
                e.audio.reset();
            }
        }
        if (e.audio) {
            AVChannelLayout inLayout;
            av_channel_layout_default(&inLayout, m_audioChannels);
            SwrContext *swr = nullptr;
            // Input is interleaved float at the capture rate, output planar mono float at the
            // encoder's rate.
            rc = swr_alloc_set_opts2(&swr,
                                     &e.audio->ch_layout,
                                     AV_SAMPLE_FMT_FLTP,
                                     e.audio->sample_rate,
                                     &inLayout,
                                     AV_SAMPLE_FMT_FLT,
                                     m_audioRate,
                                     0,
                                     nullptr);
            av_channel_layout_uninit(&inLayout);
            e.resampler.reset(swr);
            if (rc < 0 || swr_init(swr) < 0) {
                qCWarning(lcWriter) << name << "resampler failed - no sound";
                // A null encoder is what marks the movie as silent from here on: no sound stream
                // is made, and processAudio drops what arrives.
                e.audio.reset();
                e.resampler.reset();
            }
        }
        if (e.audio) {
            // The capacity is only a start, as av_audio_fifo_write enlarges the FIFO when needed.
            e.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, e.audio->frame_size * 4));
            e.audioStream = avformat_new_stream(format, nullptr);
            avcodec_parameters_from_context(e.audioStream->codecpar, e.audio.get());
            e.audioStream->time_base = e.audio->time_base;
            e.sound.reset(av_frame_alloc());
        }
    }

    AVDictionary *muxerOptions = nullptr;
    // A fragment ends at each video key frame, and empty_moov writes the movie header now, without
    // samples, so the fragments that follow can be read even if the end is never written.
    av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    // Without this the output keeps up to a buffer's worth back and a kill cuts into it.
    av_dict_set(&muxerOptions, "flush_packets", "1", 0);
    rc = avformat_write_header(format, &muxerOptions);
    // avformat_write_header leaves the options it didn't use in the dictionary, so it is freed on
    // success and on failure alike.
    av_dict_free(&muxerOptions);
    if (rc < 0 || !e.file.checkpoint()) {
        e.file.closeAndRemove();
        return platform::Error {name + QStringLiteral(": header: ") + averror(rc)};
    }
    // The checkpoint has just flushed the header, so its offset is exactly the header's length.
    e.headerEnd = e.file.checkpointOffset();

    e.picture.reset(av_frame_alloc());
    e.picture->format = AV_PIX_FMT_YUV420P;
    e.picture->width = m_size.width();
    e.picture->height = m_size.height();
    rc = av_frame_get_buffer(e.picture.get(), 0);
    e.packet.reset(av_packet_alloc());
    if (rc < 0 || !e.packet) {
        e.file.closeAndRemove();
        return platform::Error {QStringLiteral("out of memory")};
    }

    m_encoder = std::move(encoder);
    m_started = true;
    // encoderLoop locks m_mutex first thing; unlocked here, it need not wait for start to return.
    lock.unlock();
    m_thread = std::thread([this] { encoderLoop(); });
    return {};
}

// With QueueOverflow::Wait the caller blocks while the queue is full, until the encoder takes a
// frame, the writer stops or writing fails. Otherwise a frame that finds the queue full is dropped
// and counted.
void MovieWriter::newFrame(const VideoFrame &frame)
{
    if (!frame.isValid())
        return;
    bool firstDrop = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_options.overflow == QueueOverflow::Wait) {
            m_space.wait(lock, [this] {
                return m_videoQueued < m_options.queueCapacity || m_stopping || m_failed
                    || !m_started;
            });
        }
        // Checked after the wait, because the wait also ends when the writer stops or fails.
        if (!m_started || m_stopping || m_failed)
            return;
        ++m_stats.framesReceived;
        // Timestamps must rise strictly: after 1000, a frame at 1000 or 900 is skipped. A frame
        // dropped below still moves the mark.
        if (m_haveLastVideo && frame.timestampUs() <= m_lastVideoUs) {
            ++m_stats.framesSkipped;
            return;
        }
        m_lastVideoUs = frame.timestampUs();
        m_haveLastVideo = true;
        if (m_videoQueued >= m_options.queueCapacity) {
            firstDrop = m_stats.framesDropped == 0;
            ++m_stats.framesDropped;
        } else {
            // Whichever is queued first, a frame or a sound buffer, sets time zero for both
            // streams, which keeps them in step.
            if (!m_haveOrigin) {
                m_originUs = frame.timestampUs();
                m_haveOrigin = true;
            }
            m_queue.push_back(Item {frame, {}, false});
            ++m_videoQueued;
        }
    }
    if (firstDrop)
        qCWarning(lcWriter) << QFileInfo(m_path).fileName()
                            << "encoder behind: dropping frames (counted)";
    m_wake.notify_one();
}

// Unlike newFrame this never waits for room: a buffer is dropped when the queue holds 200 of them
// or when its format is not the one given to setAudioFormat.
void MovieWriter::newAudio(const AudioBuffer &buffer)
{
    if (buffer.frameCount() <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_stopping || m_failed || m_audioRate <= 0)
            return;
        if (buffer.channels != m_audioChannels || buffer.sampleRate != m_audioRate
            || m_audioQueued >= kAudioQueueCapacity) {
            ++m_stats.audioBuffersDropped;
            // The loss is noted on the next buffer accepted rather than acted on here, so the
            // encoder thread meets it at the right place in the queue, after the sound queued
            // before the gap.
            m_audioGap = true;
            return;
        }
        if (!m_haveOrigin) {
            m_originUs = buffer.timestampUs;
            m_haveOrigin = true;
        }
        m_queue.push_back(Item {{}, buffer, true, m_audioGap});
        m_audioGap = false;
        ++m_audioQueued;
    }
    m_wake.notify_one();
}

namespace {

// Sends one frame (or null to drain) and writes every packet that comes out.
// Returns false on a write error.
bool encodeAndWrite(AVCodecContext *codec,
                    AVStream *stream,
                    AVFrame *frame,
                    AVFormatContext *format,
                    AVPacket *packet,
                    SyncedFileOutput &file,
                    int64_t *videoPacketsWritten,
                    int64_t *videoEndPts,
                    int64_t nominalVideoTicks)
{
    // EOF means that the encoder is already drained; the loop below then gets EOF as well and
    // ends.
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return true; // an encoder refusal costs this frame, not the movie
    for (;;) {
        rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return true;
        const bool isVideo = codec->codec_type == AVMEDIA_TYPE_VIDEO;
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (isVideo && packet->duration <= 0)
            packet->duration = nominalVideoTicks;
        if (!isVideo) {
            // The encoder's priming samples come out before time zero, which a fragment
            // cannot start at: the sound starts with them instead (21 ms at 48 kHz).
            packet->pts += codec->initial_padding;
            packet->dts += codec->initial_padding;
        }
        // Done before the rescale below, while the packet's times are still in the codec's ticks,
        // the unit in which lastVideoEndPts is kept.
        if (isVideo && videoEndPts)
            *videoEndPts = std::max(*videoEndPts, packet->pts + packet->duration);
        // The muxer may choose its own stream time base when it writes the header, so the stream's
        // value is read here and not assumed to equal the codec's.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        rc = av_write_frame(format, packet);
        // av_write_frame does not take over the packet's data, so it must be released before the
        // next receive.
        av_packet_unref(packet);
        if (rc < 0 || file.failed())
            return false;
        if (isVideo) {
            // A key frame opens a fragment: the muxer has just written out the one
            // before it, so this is where the disk must catch up.
            if (key && *videoPacketsWritten > 0 && !file.checkpoint())
                return false;
            ++*videoPacketsWritten;
        }
    }
}

} // namespace

// Takes items until finish asks to stop and the queue is empty, so media accepted before finish is
// still encoded. After a write error it goes on taking items but discards them, and then settles
// what to keep of the file.
void MovieWriter::encoderLoop()
{
    Encoder &e = *m_encoder;
    const int64_t frameTicks = kVideoTimeBase.den / std::max(1, m_options.nominalFps);
    bool writing = true;

    // Both streams go to the one muxer and file; only video keeps where its last frame ends.
    auto encodeAudio = [&](AVFrame *sound) {
        return encodeAndWrite(e.audio.get(),
                              e.audioStream,
                              sound,
                              e.format.get(),
                              e.packet.get(),
                              e.file,
                              &e.videoPacketsWritten,
                              nullptr,
                              0);
    };
    auto encodeVideo = [&](AVFrame *picture) {
        return encodeAndWrite(e.video.get(),
                              e.videoStream,
                              picture,
                              e.format.get(),
                              e.packet.get(),
                              e.file,
                              &e.videoPacketsWritten,
                              &e.lastVideoEndPts,
                              frameTicks);
    };

    // Cuts the FIFO into frames of the encoder's size. With 2500 samples queued and frames of
    // 1024, two are sent and 452 stay for the next buffer. Only the drain at the end sends such a
    // short frame, since AAC accepts one only as the last.
    auto encodeAudioFromFifo = [&](bool drainAll) {
        const int frameSize = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
        while (writing && e.fifo) {
            const int available = av_audio_fifo_size(e.fifo.get());
            if (available <= 0 || (!drainAll && available < frameSize))
                break;
            const int count = std::min(available, frameSize);
            AVFrame *sound = e.sound.get();
            av_frame_unref(sound);
            sound->nb_samples = count;
            sound->format = AV_SAMPLE_FMT_FLTP;
            sound->sample_rate = e.audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &e.audio->ch_layout);
            if (av_frame_get_buffer(sound, 0) < 0)
                break;
            av_audio_fifo_read(e.fifo.get(), reinterpret_cast<void **>(sound->data), count);
            // audioNextPts is the time of the oldest sample in the FIFO, so it moves by exactly
            // the number taken out.
            sound->pts = e.audioNextPts;
            e.audioNextPts += count;
            writing = encodeAudio(sound);
            std::lock_guard lock(m_mutex);
            m_stats.audioSamplesEncoded += count;
        }
    };

    // Resamples one buffer and appends it to the FIFO. The capture timestamp is used only for the
    // first sound and after a gap; otherwise sample counts set the time.
    auto processAudio = [&](const AudioBuffer &buffer, int64_t originUs) {
        if (!e.audio || !e.resampler)
            return;
        const int64_t atSamples
            = av_rescale(buffer.timestampUs - originUs, e.audio->sample_rate, 1000000);
        const int inCount = buffer.frameCount();
        // An upper bound that also counts samples the resampler still holds from earlier buffers;
        // the number really produced comes from swr_convert.
        const int outCapacity = swr_get_out_samples(e.resampler.get(), inCount);
        if (outCapacity <= 0)
            return;
        std::vector<float> converted(static_cast<std::size_t>(outCapacity));
        uint8_t *out[] = {reinterpret_cast<uint8_t *>(converted.data())};
        const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(buffer.samples->data())};
        const int produced = swr_convert(e.resampler.get(), out, outCapacity, in, inCount);
        if (produced <= 0)
            return;
        const int queued = av_audio_fifo_size(e.fifo.get());
        if (e.audioNextPts < 0 || e.audioDiscontinuity) {
            // Anchor the sound on the capture clock; afterwards count samples, so the
            // track has no gaps from clock jitter.
            e.audioNextPts = std::max<int64_t>(std::max<int64_t>(0, atSamples) - queued,
                                               e.audioNextPts < 0 ? 0 : e.audioNextPts);
            e.audioDiscontinuity = false;
        }
        void *planes[] = {converted.data()};
        av_audio_fifo_write(e.fifo.get(), planes, produced);
        encodeAudioFromFifo(false);
    };

    // Brings one frame to the movie's size and to I420, then encodes it, with a forced key picture
    // when a new second has begun.
    auto processVideo = [&](const VideoFrame &frame, int64_t originUs) {
        const int64_t pts = av_rescale(frame.timestampUs() - originUs, kVideoTimeBase.den, 1000000);
        // Different microseconds can share a tick: 0 and 5 us both round to tick 0, and the second
        // is skipped. So is a frame older than the sound buffer that set the origin, as its pts is
        // negative.
        if (pts <= e.lastVideoPts) {
            std::lock_guard lock(m_mutex);
            ++m_stats.framesSkipped;
            return;
        }
        const uint8_t *source = frame.bits();
        int sourceStride = frame.bytesPerLine();
        // Also taken when the constructor rounded an odd size down. The picture is stretched to
        // m_size without keeping its proportions.
        if (frame.size() != m_size) {
            if (!e.scaled)
                e.scaled = std::make_unique<FrameBuffer>(m_size.width(), m_size.height());
            libyuv::ARGBScale(frame.bits(),
                              frame.bytesPerLine(),
                              frame.width(),
                              frame.height(),
                              e.scaled->bits(),
                              e.scaled->bytesPerLine(),
                              m_size.width(),
                              m_size.height(),
                              libyuv::kFilterBilinear);
            source = e.scaled->bits();
            sourceStride = e.scaled->bytesPerLine();
        }
        AVFrame *picture = e.picture.get();
        // The encoder may still hold a reference to the previous picture; this then gives the
        // frame buffers of its own before they are overwritten.
        if (av_frame_make_writable(picture) < 0)
            return;
        libyuv::ARGBToI420(source,
                           sourceStride,
                           picture->data[0],
                           picture->linesize[0],
                           picture->data[1],
                           picture->linesize[1],
                           picture->data[2],
                           picture->linesize[2],
                           m_size.width(),
                           m_size.height());
        picture->pts = pts;
        // The picture is reused, so a key frame's type must be cleared, or every later frame would
        // be forced to be one too.
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        if (pts >= e.nextKeyPts) {
            picture->pict_type = AV_PICTURE_TYPE_I;
            // The next key frame falls on a whole second, not one second after this one: from pts
            // 93000 the next is due at 180000, and after a pause that ends at 275000 it is due at
            // 360000.
            e.nextKeyPts = (pts / kKeyIntervalTicks + 1) * kKeyIntervalTicks;
        }
        e.lastVideoPts = pts;
        writing = encodeVideo(picture);
        // The last frame counts as shown for one nominal frame: at 30 fps, a frame at tick 3000
        // ends at 6000.
        e.lastVideoEndPts = std::max(e.lastVideoEndPts, pts + frameTicks);
        const int64_t lagUs = steadyNowUs() - frame.timestampUs();
        std::lock_guard lock(m_mutex);
        ++m_stats.framesEncoded;
        m_stats.totalLagUs += lagUs;
        m_stats.maxLagUs = std::max(m_stats.maxLagUs, lagUs);
    };

    for (;;) {
        Item item;
        int64_t originUs = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            // An empty queue after the wait can only mean that the writer is stopping.
            if (m_queue.empty())
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.isAudio)
                --m_audioQueued;
            else
                --m_videoQueued;
            m_space.notify_all();
            originUs = m_originUs;
            // After a write error items are still removed, so that the loop reaches the empty
            // queue on which it ends.
            if (!writing)
                continue;
        }
        if (item.isAudio && item.afterAudioGap)
            e.audioDiscontinuity = true; // anchored on the capture clock again after a gap
        if (item.isAudio)
            processAudio(item.audio, originUs);
        else
            processVideo(item.frame, originUs);
        if (!writing) {
            std::lock_guard lock(m_mutex);
            m_failed = true; // stop taking media; what is queued is discarded
            m_space.notify_all();
        }
    }

    // Drain the encoders and complete the file.
    if (writing && e.audio) {
        encodeAudioFromFifo(true);
        if (writing)
            writing = encodeAudio(nullptr);
    }
    if (writing)
        writing = encodeVideo(nullptr);

    MovieSummary summary;
    const QString name = QFileInfo(m_path).fileName();
    // Without a video packet the file is removed, even if it has sound.
    if (e.videoPacketsWritten == 0) {
        e.file.closeAndRemove();
    } else if (writing && av_write_trailer(e.format.get()) >= 0 && e.file.close()) {
        summary.hasContent = true;
    } else if (e.file.checkpointOffset() <= e.headerEnd) {
        // Full before the first fragment was complete: a header alone plays nothing.
        qCWarning(lcWriter) << name << "write failed:" << e.file.error()
                            << "- not one fragment was complete";
        e.file.closeAndRemove();
        summary.writeFailed = true;
    } else {
        // Disk full or another write error: keep the fragments that are complete.
        qCWarning(lcWriter) << name << "write failed:" << e.file.error()
                            << "- keeping the complete fragments";
        e.file.truncateToCheckpoint();
        e.file.close();
        summary.hasContent = true;
        summary.writeFailed = true;
    }
    // The length follows the video alone: an end at tick 270000 gives 3000000 us, even if the
    // sound runs on longer.
    summary.durationUs = av_rescale(e.lastVideoEndPts, 1000000, kVideoTimeBase.den);
    std::lock_guard lock(m_mutex);
    summary.stats = m_stats;
    m_summary = summary;
    if (m_stats.framesDropped > 0 || m_stats.audioBuffersDropped > 0)
        qCInfo(lcWriter) << name << "dropped" << m_stats.framesDropped << "frames and"
                         << m_stats.audioBuffersDropped << "sound buffers of"
                         << m_stats.framesReceived << "frames";
}

// Lets the queue drain, waits for the file to be completed and returns the summary. A later call
// returns the same summary, and a call before start a default one.
MovieSummary MovieWriter::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_finished)
            return m_summary;
        m_stopping = true;
    }
    // The mutex is free again by now, which the join needs: encoderLoop locks it for each item.
    // The second notification releases producers waiting in newFrame.
    m_wake.notify_one();
    m_space.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_encoder.reset();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    return m_summary;
}

MovieWriterStats MovieWriter::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

// Turns false as soon as finish begins, although the thread may still be encoding what was queued.
// A write error alone does not change it.
bool MovieWriter::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_started && !m_stopping;
}

} // namespace media
