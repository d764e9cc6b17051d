// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieFileCamera.h"

#include "platform/media/FFmpegHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

// Plays a movie file over and over as if it were a camera, decoding with FFmpeg. The constructor
// opens the movie once to learn its picture size and sound rate; the thread then runs playOnce()
// round after round, opening the file anew for each. Pictures are paced by their timestamps
// against the media clock, and since one loop reads both streams, that wait holds back the sound
// too. A LoopClock is carried through the rounds: where the current one starts and how many sound
// samples are already accounted for since the first.
Q_LOGGING_CATEGORY(lcFileCamera, "vantory.media.camera")

namespace media {

namespace {

// One open movie with its decoders; everything freed on leaving the scope.
struct Decoding
{
    AVInputFormatContextUPtr format;
    AVCodecContextUPtr video;
    AVCodecContextUPtr audio;
    SwsContextUPtr scaler;
    SwrContextUPtr resampler;
    AVFrameUPtr frame {av_frame_alloc()};
    AVPacketUPtr packet {av_packet_alloc()};
    int videoIndex = -1;
    int audioIndex = -1;

    bool open(const QString &path) { return openWithReason(path).isEmpty(); }

    // Empty when the movie is open with a picture decoder; otherwise why not.
    QString openWithReason(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (!frame || !packet)
            return QStringLiteral("out of memory");
        AVFormatContext *opened = nullptr;
        // On failure FFmpeg frees the context itself, so the handle takes it over only after
        // success.
        if (const int error = avformat_open_input(&opened, name.constData(), nullptr, nullptr);
            error < 0)
            return QStringLiteral("not a movie (%1)").arg(errorText(error));
        format.reset(opened);
        if (const int error = avformat_find_stream_info(format.get(), nullptr); error < 0)
            return QStringLiteral("not a movie (%1)").arg(errorText(error));
        videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Tells a sound file from something that is no movie, since the reason is handed on by
        // check().
        if (videoIndex < 0)
            return av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0
                ? QStringLiteral("has sound but no picture")
                : QStringLiteral("not a movie (no picture in it)");
        if (!openDecoder(videoIndex, &video))
            return QStringLiteral("its picture cannot be decoded here");
        audioIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Sound that cannot be decoded does not fail the movie: with the index at -1 no packet
        // matches it, and the picture plays alone.
        if (audioIndex >= 0 && !openDecoder(audioIndex, &audio))
            audioIndex = -1;
        if (video->width <= 0 || video->height <= 0)
            return QStringLiteral("its picture has no size");
        return {};
    }

    static QString errorText(int error)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        return QString::fromUtf8(text);
    }

    bool openDecoder(int index, AVCodecContextUPtr *context)
    {
        // The stream's parameters have to be copied into the context before the decoder is opened,
        // as many decoders need the size or setup data found there.
        const AVCodecParameters *parameters = format->streams[index]->codecpar;
        const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder)
            return false;
        context->reset(avcodec_alloc_context3(decoder));
        return *context && avcodec_parameters_to_context(context->get(), parameters) >= 0
            && avcodec_open2(context->get(), decoder, nullptr) >= 0;
    }
};

// Stream time to microseconds; a missing timestamp counts as 0. With a time base of 1/90000, 3003
// becomes 33367.
int64_t toUs(int64_t pts, AVRational timeBase)
{
    return pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, timeBase, AVRational {1, 1000000});
}

} // namespace

MovieFileCamera::MovieFileCamera(const QString &path)
    : m_path(path)
    , m_pool(6)
{
    // Only for the size and the sample rate; closed again when the constructor returns.
    Decoding probe;
    if (probe.open(path)) {
        m_size = captureSizeFor(QSize(probe.video->width, probe.video->height));
        if (probe.audio)
            m_sampleRate = probe.audio->sample_rate;
    } else {
        qCWarning(lcFileCamera) << "cannot play as a camera:" << QFileInfo(path).fileName();
    }
}

// The frame size for a movie: kept if it fits 1280 by 720 (720 by 1280 when taller than wide),
// else scaled down to fit with its proportions. 1920 by 1080 gives 1280 by 720, 1440 by 1080 gives
// 960 by 720. A small movie is not enlarged, and an empty size stays empty.
QSize MovieFileCamera::captureSizeFor(QSize movieSize)
{
    if (movieSize.isEmpty())
        return {};
    const QSize bound
        = movieSize.width() >= movieSize.height() ? QSize(1280, 720) : QSize(720, 1280);
    QSize fitted = movieSize.boundedTo(bound) == movieSize
        ? movieSize
        : movieSize.scaled(bound, Qt::KeepAspectRatio);
    // Rounded down to a width divisible by 8 and an even height: 854 by 480 becomes 848 by 480.
    // The whole picture is scaled into that, not cropped. The lower bounds keep a tiny movie from
    // rounding to 0.
    fitted.setWidth(std::max(8, fitted.width() / 8 * 8));
    fitted.setHeight(std::max(2, fitted.height() / 2 * 2));
    return fitted;
}

// Goes from the plain file tests to opening the movie, so the error names the first thing that is
// wrong. The size returned is the movie's own, before captureSizeFor().
platform::Result<QSize> MovieFileCamera::check(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return platform::Error {QStringLiteral("no such file")};
    if (file.isDir())
        return platform::Error {QStringLiteral("a folder, not a movie file")};
    if (!file.isFile())
        return platform::Error {QStringLiteral("not a regular file")};
    if (!file.isReadable())
        return platform::Error {QStringLiteral("cannot be read (permission denied)")};
    Decoding probe;
    if (const QString reason = probe.openWithReason(path); !reason.isEmpty())
        return platform::Error {reason};
    return QSize(probe.video->width, probe.video->height);
}

MovieFileCamera::~MovieFileCamera()
{
    stopCapture();
}

// The hold is ignored: a movie's pictures have one size and are not turned.
QSize MovieFileCamera::frameSize(CaptureOrientation) const
{
    return m_size;
}

void MovieFileCamera::startBackend()
{
    // Without a readable movie no thread starts: the camera counts as capturing but delivers
    // nothing.
    if (isReadable())
        m_thread.start([this] { run(); });
}

void MovieFileCamera::stopBackend()
{
    m_thread.stop();
}

// A false result ends the playing: videoFrames and then playOnce() return false, and run() leaves
// its loop.
bool MovieFileCamera::waitUntil(int64_t clockUs)
{
    return m_thread.sleepUntil(clockUs);
}

void MovieFileCamera::run()
{
    LoopClock clock;
    // The origin stays put as the zero of the sample count, while the offset moves on by one
    // round's length each time.
    clock.originUs = mediaClock().nowUs();
    clock.offsetUs = clock.originUs;
    while (playOnce(clock)) { }
}

bool MovieFileCamera::playOnce(LoopClock &clock)
{
    int64_t &clockOffsetUs = clock.offsetUs;
    Decoding d;
    // Opened afresh for each round, so decoders and resampler carry nothing over from the last
    // one. If the file can no longer be opened, the playing ends here.
    if (!d.open(m_path))
        return false;
    const AVRational videoTimeBase = d.format->streams[d.videoIndex]->time_base;
    const AVRational audioTimeBase
        = d.audioIndex >= 0 ? d.format->streams[d.audioIndex]->time_base : AVRational {1, 1};
    if (d.audio) {
        // Only the layout and sample format change, to mono floats. The rate stays the file's own,
        // so sample counts mean the same before and after.
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext *resampler = nullptr;
        if (swr_alloc_set_opts2(&resampler,
                                &mono,
                                AV_SAMPLE_FMT_FLT,
                                d.audio->sample_rate,
                                &d.audio->ch_layout,
                                d.audio->sample_fmt,
                                d.audio->sample_rate,
                                0,
                                nullptr)
            >= 0)
            d.resampler.reset(resampler);
        // Without a resampler the round goes on, with pictures only.
        if (d.resampler && swr_init(d.resampler.get()) < 0)
            d.resampler.reset();
    }
    // The round's time zero: where its picture starts, which its sound follows.
    const AVStream *videoStream = d.format->streams[d.videoIndex];
    const int64_t firstUs = videoStream->start_time != AV_NOPTS_VALUE
        ? toUs(videoStream->start_time, videoTimeBase)
        : 0;
    const int rate = d.audio ? d.audio->sample_rate : 0;
    // Sound past the picture's end would run into the next round.
    const int64_t roundSamples = videoStream->duration > 0 && rate > 0
        ? av_rescale_q(videoStream->duration, videoTimeBase, AVRational {1, rate})
        : -1;
    int64_t roundAudioStart = -1; // of the first decoded sound, in samples from time zero
    int64_t roundAudioSeen = 0;
    bool haveFrame = false;
    int64_t lastUs = 0;
    int64_t lastFrameUs = 0;

    auto videoFrames = [&]() -> bool {
        // One packet can yield no frame or several, so the decoder is emptied before the next
        // packet is sent.
        while (avcodec_receive_frame(d.video.get(), d.frame.get()) >= 0) {
            const int64_t atUs = toUs(d.frame->best_effort_timestamp, videoTimeBase);
            haveFrame = true;
            const int64_t clockUs = clockOffsetUs + (atUs - firstUs);
            // Waits before converting, so a picture goes out when it is due and not as fast as it
            // decodes.
            if (!waitUntil(clockUs))
                return false;
            // sws_getCachedContext either returns the context it was given or frees it and makes
            // another. The handle has to let go first, or the old one would be freed twice.
            d.scaler.reset(sws_getCachedContext(d.scaler.release(),
                                                d.frame->width,
                                                d.frame->height,
                                                AVPixelFormat(d.frame->format),
                                                m_size.width(),
                                                m_size.height(),
                                                AV_PIX_FMT_BGRA,
                                                SWS_BILINEAR,
                                                nullptr,
                                                nullptr,
                                                nullptr));
            if (d.scaler) {
                auto buffer = m_pool.acquire(m_size.width(), m_size.height());
                uint8_t *planes[] = {buffer->bits(), nullptr, nullptr, nullptr};
                int strides[] = {buffer->bytesPerLine(), 0, 0, 0};
                sws_scale(d.scaler.get(),
                          d.frame->data,
                          d.frame->linesize,
                          0,
                          d.frame->height,
                          planes,
                          strides);
                deliverFrame(VideoFrame(std::move(buffer), clockUs));
            }
            // The longest frame duration seen, used to space the rounds; a frame without one
            // counts as 33333, about a thirtieth of a second.
            lastFrameUs = std::max<int64_t>(
                lastFrameUs,
                d.frame->pkt_duration > 0 ? toUs(d.frame->pkt_duration, videoTimeBase) : 33333);
            lastUs = std::max(lastUs, atUs - firstUs);
            av_frame_unref(d.frame.get());
        }
        return true;
    };
    // Sound is placed by counting samples on the picture's clock, from the first round's
    // start: each round's sound begins exactly where its picture does, whatever the file's
    // sound is longer or shorter by, so the two never drift apart across rounds.
    auto audioFrames = [&] {
        while (avcodec_receive_frame(d.audio.get(), d.frame.get()) >= 0) {
            const int count = d.frame->nb_samples;
            // Only the first sound frame's timestamp is used. Sound starting 20 ms before the
            // picture at 48000 Hz gives -960; later frames follow by count.
            if (roundAudioStart < 0) {
                const int64_t pts = d.frame->pts != AV_NOPTS_VALUE ? d.frame->pts
                                                                   : d.frame->best_effort_timestamp;
                roundAudioStart = av_rescale(toUs(pts, audioTimeBase) - firstUs, rate, 1000000);
            }
            const int64_t inRound = roundAudioStart + roundAudioSeen;
            // Counted even when the frame is not placed, so the ones after it keep their position.
            roundAudioSeen += count;
            if (d.resampler && count > 0)
                placeSound(clock, inRound, roundSamples, rate, d.resampler.get(), d.frame.get());
            av_frame_unref(d.frame.get());
        }
    };

    bool running = true;
    while (running && av_read_frame(d.format.get(), d.packet.get()) >= 0) {
        if (d.packet->stream_index == d.videoIndex) {
            if (avcodec_send_packet(d.video.get(), d.packet.get()) >= 0)
                running = videoFrames();
        } else if (d.audio && d.packet->stream_index == d.audioIndex) {
            if (avcodec_send_packet(d.audio.get(), d.packet.get()) >= 0)
                audioFrames();
        }
        av_packet_unref(d.packet.get());
    }
    if (running) {
        // A null packet makes the decoder give up the pictures it still holds back for reordering;
        // without it the end of the movie would be missing.
        avcodec_send_packet(d.video.get(), nullptr);
        running = videoFrames();
    }
    // The next round starts one frame after this one's last.
    clockOffsetUs += lastUs + lastFrameUs;
    // A round without a picture ends the playing, since it would otherwise be repeated at once,
    // with nothing to wait for.
    return running && haveFrame;
}

void MovieFileCamera::placeSound(LoopClock &clock,
                                 int64_t inRound,
                                 int64_t roundSamples,
                                 int rate,
                                 SwrContext *resampler,
                                 const AVFrame *frame)
{
    // An upper bound, used to size the buffer; what swr_convert really produced is counted below.
    const int outCapacity = swr_get_out_samples(resampler, frame->nb_samples);
    if (outCapacity <= 0)
        return;
    std::vector<float> mono(static_cast<std::size_t>(outCapacity));
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(mono.data())};
    const int produced = swr_convert(resampler,
                                     out,
                                     outCapacity,
                                     const_cast<const uint8_t **>(frame->extended_data),
                                     frame->nb_samples);
    if (produced <= 0)
        return;
    int64_t from = 0; // the part of this frame that belongs to the round's picture
    int64_t to = produced;
    // With a round of 480000 samples and a frame starting at 479500, only its first 500 are kept.
    // A negative roundSamples means the length is unknown and nothing is cut.
    if (roundSamples >= 0)
        to = std::min<int64_t>(to, roundSamples - inRound);
    // Drops what lies before the picture's start: at inRound -960, a frame of 1024 samples keeps
    // its last 64.
    from = std::max<int64_t>(from, -inRound);
    const int64_t roundStart = av_rescale(clock.offsetUs - clock.originUs, rate, 1000000);
    int64_t target = roundStart + inRound + from; // where the first kept sample belongs
    // Already covered (the last round's sound ran over): only what comes after it.
    if (target < clock.samplesPlaced) {
        // With 1000 samples placed and a target of 900, the first 100 are skipped. The gap below
        // can therefore not be negative.
        from += clock.samplesPlaced - target;
        target = clock.samplesPlaced;
    }
    if (from >= to)
        return;
    const int64_t gap = target - clock.samplesPlaced;
    // The count moves on without sound being made, so a microphone opened later does not first get
    // a long silence for the time it was closed. A gap of over ten seconds is passed over the same
    // way.
    if (!isMicrophoneOpen() || gap > int64_t(rate) * 10) {
        clock.samplesPlaced = target + (to - from); // nothing heard, the clock runs on
        return;
    }
    // A silence where the file has no sound, so the samples after it stay in place.
    auto samples = std::make_shared<std::vector<float>>(std::size_t(gap + (to - from)), 0.0f);
    std::copy(mono.begin() + from, mono.begin() + to, samples->begin() + gap);
    AudioBuffer sound;
    sound.samples = std::move(samples);
    sound.sampleRate = rate;
    sound.channels = 1;
    // The time of the buffer's first sample, silence included, so it has to be taken before
    // samplesPlaced moves on. With 48000 placed at 48000 Hz it is one second after the origin.
    sound.timestampUs = clock.originUs + av_rescale(clock.samplesPlaced, 1000000, rate);
    clock.samplesPlaced += gap + (to - from);
    deliverAudio(sound);
}

} // namespace media
