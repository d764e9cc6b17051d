// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieEncoderState.h"

#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace media {

namespace {

// Turns captured float sound into a mono AAC track. openAudio sets up the encoder, resampler, FIFO
// and stream, and has to succeed before encodeAudio is of use. encodeAudio then resamples each
// buffer into the FIFO, and encodeAudioFromFifo cuts that into encoder frames whose packets go out
// through writePackets. The two share audioNextPts, the time of the FIFO's first sample, counted
// in samples at the encoder's rate. A null audioStream marks a movie without sound.
int supportedAacRate(int rate)
{
    static constexpr int kRates[]
        = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    for (int supported : kRates) {
        if (supported == rate)
            return rate;
    }
    // A rate outside the table, such as 22000, is encoded at 48000; the resampler bridges the
    // difference.
    return 48000;
}

} // namespace

bool MovieEncoder::openAudio()
{
    State &s = *m_state;
    const QString name = QFileInfo(m_settings.path).fileName();
    // Returns true so that the movie goes on without sound. It is used only before the stream is
    // created, so audioStream stays null and encodeAudio accepts buffers without encoding them.
    auto noSound = [&](const char *what, int rc) {
        qCWarning(lcEncoder) << name << what << averrorText(rc) << "- no sound";
        s.audio.reset();
        s.resampler.reset();
        s.fifo.reset();
        s.sound.reset();
        return true;
    };
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return noSound("AAC encoder:", AVERROR_ENCODER_NOT_FOUND);
    s.audio.reset(avcodec_alloc_context3(aac));
    AVCodecContext *a = s.audio.get();
    if (!a)
        return noSound("AAC encoder:", AVERROR(ENOMEM));
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = supportedAacRate(m_settings.audioRate);
    a->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    a->bit_rate = kAudioBitRate;
    a->time_base = AVRational {1, a->sample_rate};
    // MP4 keeps the AAC configuration in the file's header rather than in the packets, so the
    // encoder has to put it in extradata.
    a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(a, aac, nullptr);
    if (rc < 0)
        return noSound("AAC encoder:", rc);

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, m_settings.audioChannels);
    SwrContext *swr = nullptr;
    // Interleaved float at the capture rate and channel count becomes planar mono at the encoder's
    // rate.
    rc = swr_alloc_set_opts2(&swr,
                             &a->ch_layout,
                             AV_SAMPLE_FMT_FLTP,
                             a->sample_rate,
                             &inLayout,
                             AV_SAMPLE_FMT_FLT,
                             m_settings.audioRate,
                             0,
                             nullptr);
    av_channel_layout_uninit(&inLayout);
    s.resampler.reset(swr);
    if (rc < 0 || !swr)
        return noSound("resampler:", rc < 0 ? rc : AVERROR(ENOMEM));
    rc = swr_init(swr);
    if (rc < 0)
        return noSound("resampler:", rc);

    // Room for four encoder frames to start with; av_audio_fifo_write enlarges the FIFO when a
    // buffer needs more.
    const int frameSize = a->frame_size > 0 ? a->frame_size : 1024;
    s.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, frameSize * 4));
    s.sound.reset(av_frame_alloc());
    if (!s.fifo || !s.sound)
        return noSound("sound buffers:", AVERROR(ENOMEM));
    // From here an error fails the whole movie, because the stream already belongs to the format
    // context and cannot simply be dropped.
    s.audioStream = avformat_new_stream(s.format.get(), nullptr);
    if (!s.audioStream)
        return fail(QStringLiteral("sound stream"), AVERROR(ENOMEM));
    rc = avcodec_parameters_from_context(s.audioStream->codecpar, a);
    if (rc < 0)
        return fail(QStringLiteral("sound stream"), rc);
    s.audioStream->time_base = a->time_base;
    return true;
}

bool MovieEncoder::encodeAudio(const AudioBuffer &buffer, int64_t originUs, bool afterGap)
{
    if (!m_state || hasFailed() || m_finished)
        return false;
    State &s = *m_state;
    if (!s.audioStream)
        return true; // a movie without sound
    // Microseconds since the movie's zero, in encoder samples: 500000 us at 48000 Hz gives 24000.
    const int64_t atSamples
        = av_rescale(buffer.timestampUs - originUs, s.audio->sample_rate, 1000000);
    const int inCount = buffer.frameCount();
    // An upper bound that includes samples the resampler still holds from earlier calls, so the
    // output may be shorter than this.
    const int outCapacity = swr_get_out_samples(s.resampler.get(), inCount);
    if (outCapacity < 0)
        return fail(QStringLiteral("resampler"), outCapacity);
    if (outCapacity == 0)
        return true;
    s.converted.resize(static_cast<std::size_t>(outCapacity));
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(s.converted.data())};
    const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(buffer.samples->data())};
    const int produced = swr_convert(s.resampler.get(), out, outCapacity, in, inCount);
    if (produced < 0)
        return fail(QStringLiteral("resampler"), produced);
    if (produced == 0)
        return true;
    const int queued = av_audio_fifo_size(s.fifo.get());
    // The new samples go behind those queued, so the queue's length is taken off: sound due at
    // 24000 with 300 queued puts the FIFO's start at 23700. Sound from before the origin counts as
    // 0, and after a gap the time never moves back.
    if (s.audioNextPts < 0 || afterGap) {
        // Anchor the sound on the capture clock; afterwards count samples, so the
        // track has no gaps from clock jitter.
        s.audioNextPts = std::max<int64_t>(std::max<int64_t>(0, atSamples) - queued,
                                           s.audioNextPts < 0 ? 0 : s.audioNextPts);
    }
    void *planes[] = {s.converted.data()};
    const int written = av_audio_fifo_write(s.fifo.get(), planes, produced);
    if (written < produced)
        return fail(QStringLiteral("sound buffer"), written < 0 ? written : AVERROR(ENOMEM));
    return encodeAudioFromFifo(false);
}

// Without drainAll a remainder shorter than a frame waits for more sound: of 2500 samples at 1024
// a frame, two frames go out and 452 stay. With drainAll those 452 go out as a short last frame.
bool MovieEncoder::encodeAudioFromFifo(bool drainAll)
{
    State &s = *m_state;
    const int frameSize = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    for (;;) {
        const int available = av_audio_fifo_size(s.fifo.get());
        if (available <= 0 || (!drainAll && available < frameSize))
            return true;
        const int count = std::min(available, frameSize);
        AVFrame *sound = s.sound.get();
        // Drops the previous round's buffer reference and resets the fields, so format, rate and
        // layout are set again each time.
        av_frame_unref(sound);
        sound->nb_samples = count;
        sound->format = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = s.audio->sample_rate;
        int rc = av_channel_layout_copy(&sound->ch_layout, &s.audio->ch_layout);
        if (rc >= 0)
            rc = av_frame_get_buffer(sound, 0);
        if (rc < 0)
            return fail(QStringLiteral("sound frame"), rc);
        rc = av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void **>(sound->data), count);
        if (rc < count)
            return fail(QStringLiteral("sound buffer"), rc < 0 ? rc : AVERROR_BUG);
        sound->pts = s.audioNextPts;
        s.audioNextPts += count;
        rc = avcodec_send_frame(s.audio.get(), sound);
        if (rc < 0)
            return fail(QStringLiteral("AAC encoder"), rc);
        // Taking the packets after every frame keeps the encoder ready to accept the next one.
        if (!writePackets(false))
            return false;
        m_audioSamplesEncoded += count;
    }
}

} // namespace media
