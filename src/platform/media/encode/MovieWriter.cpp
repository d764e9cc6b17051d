// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieWriter.h"

#include "X264Tuning.h"
#include "platform/media/MediaClock.h"

#include "platform/foundation/NamedThread.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWriter, "vantory.media.writer")

namespace media {

namespace {

constexpr int kAudioQueueCapacity = 200; // about two seconds of microphone buffers

// The lanes of the encoder's queue.
constexpr int kVideoLane = 0;
constexpr int kAudioLane = 1;
constexpr int kMarkLane = 2; // the pause's flush: takes no room

} // namespace

MovieWriter::MovieWriter(const QString &path, QSize size, MovieWriterOptions options)
    : m_path(path)
    , m_size(QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1)))
    , m_options(std::move(options))
    , m_queue({{m_options.queueCapacity, m_options.overflow},
               {kAudioQueueCapacity, QueueOverflow::DropNewest},
               {platform::BoundedQueue<Item>::kUnbounded, QueueOverflow::DropNewest}})
{ }

void MovieWriter::prepare(QSize size, int nominalFps)
{
    if (size.isValid())
        prepareX264Preset(QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1)),
                          nominalFps);
}

MovieWriter::~MovieWriter()
{
    finish();
}

void MovieWriter::setAudioFormat(int sampleRate, int channels)
{
    std::lock_guard lock(m_mutex);
    if (m_started || m_opening || sampleRate <= 0 || channels <= 0)
        return;
    m_audioRate = sampleRate;
    m_audioChannels = channels;
}

platform::Result<void> MovieWriter::start()
{
    MovieEncoderSettings settings;
    {
        std::lock_guard lock(m_mutex);
        if (m_started || m_opening || m_finished)
            return platform::Error {QStringLiteral("already started")};
        m_opening = true;
        settings.audioRate = m_audioRate;
        settings.audioChannels = m_audioChannels;
    }
    settings.path = m_path;
    settings.size = m_size;
    settings.x264Preset = m_options.x264Preset;
    settings.nominalFps = m_options.nominalFps;
    settings.beforeSync = m_options.beforeSync;
    settings.finishStage = m_options.finishStage;

    // The file, the encoders, the header and its sync take milliseconds (far more on slow
    // storage): all of it without the lock, so that the camera and the microphone, which
    // may already deliver to this writer, never wait for it.
    std::unique_ptr<MovieEncoder> encoder
        = m_options.makeEncoder ? m_options.makeEncoder() : std::make_unique<MovieEncoder>();
    if (auto opened = encoder->open(settings); !opened) {
        std::lock_guard lock(m_mutex);
        m_opening = false;
        return opened.error();
    }

    m_encoder = std::move(encoder);
    m_thread = platform::startNamedThread("encoder", [this] { encoderLoop(); });
    std::lock_guard lock(m_mutex);
    m_opening = false;
    m_started = true; // published: from here frames and sound are taken
    return {};
}

void MovieWriter::newFrame(const VideoFrame &frame)
{
    if (!frame.isValid())
        return;
    bool firstDrop = false;
    // Without the lock, which the encoder thread takes for its figures: a finish ends the wait.
    // On virtual time a camera is never late, so it waits for room as a file does.
    if (m_options.overflow == QueueOverflow::Wait || mediaClock().isVirtual())
        m_queue.waitForRoom(kVideoLane);
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_stopping || m_failed || pausedAt(frame.timestampUs()))
            return;
        ++m_stats.framesReceived;
        if (m_haveLastVideo && frame.timestampUs() <= m_lastVideoUs) {
            ++m_stats.framesSkipped;
            return;
        }
        m_lastVideoUs = frame.timestampUs();
        m_haveLastVideo = true;
        // The first frame taken sets the timeline's zero; a dropped one does not.
        const int64_t originUs = m_haveOrigin ? m_originUs : frame.timestampUs();
        Item item {frame, {}, false};
        item.originUs = originUs + m_pausedTotalUs;
        const int64_t takenEndUs
            = frame.timestampUs() - item.originUs + 1000000 / std::max(1, m_options.nominalFps);
        // Under the lock, so that the frames keep the order of their timestamps.
        if (platform::wasQueued(m_queue.tryPush(std::move(item), kVideoLane))) {
            m_originUs = originUs;
            m_haveOrigin = true;
            m_takenEndUs = takenEndUs;
        } else {
            firstDrop = m_stats.framesDropped == 0;
            ++m_stats.framesDropped;
        }
    }
    if (firstDrop)
        qCWarning(lcWriter) << QFileInfo(m_path).fileName()
                            << "encoder behind: dropping frames (counted)";
}

bool MovieWriter::takesPlanes(QSize frameSize) const
{
    std::lock_guard lock(m_mutex);
    return frameSize == m_size && m_started && !m_stopping && !m_failed && !m_paused;
}

void MovieWriter::newAudio(const AudioBuffer &buffer)
{
    if (buffer.frameCount() <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_stopping || m_failed || m_audioRate <= 0
            || pausedAt(buffer.timestampUs))
            return;
        const int64_t originUs = m_haveOrigin ? m_originUs : buffer.timestampUs;
        const bool taken = buffer.channels == m_audioChannels && buffer.sampleRate == m_audioRate
            && platform::wasQueued(m_queue.tryPush(
                Item {{}, buffer, true, m_audioGap, false, originUs + m_pausedTotalUs},
                kAudioLane));
        if (!taken) {
            ++m_stats.audioBuffersDropped;
            m_audioGap = true;
            return;
        }
        m_originUs = originUs;
        m_haveOrigin = true;
        m_audioGap = false;
    }
}

// On the encoder thread: one item into the encoder, the figures under the lock after.
void MovieWriter::encode(MovieEncoder &encoder, const Item &item)
{
    const int64_t originUs = item.originUs;
    if (item.flush) {
        encoder.flushFragment();
        return;
    }
    if (item.isAudio) {
        encoder.encodeAudio(item.audio, originUs, item.afterAudioGap);
        std::lock_guard lock(m_mutex);
        m_stats.audioSamplesEncoded = encoder.audioSamplesEncoded();
        return;
    }
    const auto outcome = encoder.encodeVideo(item.frame, originUs);
    const int64_t lagUs = mediaClock().nowUs() - item.frame.timestampUs();
    std::lock_guard lock(m_mutex);
    if (outcome == MovieEncoder::VideoOutcome::Skipped) {
        ++m_stats.framesSkipped;
    } else if (outcome == MovieEncoder::VideoOutcome::Encoded) {
        ++m_stats.framesEncoded;
        m_stats.totalLagUs += lagUs;
        m_stats.maxLagUs = std::max(m_stats.maxLagUs, lagUs);
    }
}

void MovieWriter::encoderLoop()
{
    MovieEncoder &encoder = *m_encoder;
    // Ends once finish() has closed the queue and what was queued before is taken.
    while (std::optional<Item> item = m_queue.pop()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_failed)
                continue; // what was queued before the failure is discarded
        }
        encode(encoder, *item);
        if (encoder.hasFailed()) {
            {
                std::lock_guard lock(m_mutex);
                m_failed = true; // stop taking media
            }
            qCWarning(lcWriter) << QFileInfo(m_path).fileName()
                                << "recording cut short:" << encoder.error();
            if (m_options.failed)
                m_options.failed(encoder.error());
        }
    }

    const bool failedBefore = encoder.hasFailed();
    const MovieEncoderResult result = encoder.finish();
    bool fellBehind = false;
    {
        std::lock_guard lock(m_mutex);
        fellBehind = m_stats.framesDropped > 0;
    }
    if (fellBehind && m_options.x264Preset.isEmpty())
        x264FellBehind(m_size, m_options.nominalFps, encoder.preset());
    if (!failedBefore && encoder.hasFailed() && m_options.failed)
        m_options.failed(encoder.error()); // the drain or the trailer failed
    MovieSummary summary;
    summary.hasContent = result.hasContent;
    summary.writeFailed = result.writeFailed;
    summary.error = result.error;
    summary.durationUs = result.durationUs;
    std::lock_guard lock(m_mutex);
    m_stats.audioSamplesEncoded = encoder.audioSamplesEncoded();
    summary.stats = m_stats;
    m_summary = summary;
    if (m_stats.framesDropped > 0 || m_stats.audioBuffersDropped > 0)
        qCInfo(lcWriter) << QFileInfo(m_path).fileName() << "dropped" << m_stats.framesDropped
                         << "frames and" << m_stats.audioBuffersDropped << "sound buffers of"
                         << m_stats.framesReceived << "frames";
}

MovieSummary MovieWriter::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_finished)
            return m_summary;
        m_stopping = true;
    }
    m_queue.close();
    if (m_thread.joinable())
        m_thread.join();
    m_encoder.reset();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    return m_summary;
}

bool MovieWriter::pausedAt(int64_t timestampUs) const
{
    // Media captured before the resume but handed over after it belongs to the pause.
    return m_paused || timestampUs < m_resumedAtUs;
}

void MovieWriter::pause()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_paused || m_stopping || m_finished)
            return;
        m_paused = true;
        m_pausedAtUs = mediaClock().nowUs();
        if (!m_started || m_failed)
            return;
        Item flush;
        flush.flush = true;
        m_queue.tryPush(std::move(flush), kMarkLane);
    }
}

void MovieWriter::resume()
{
    std::lock_guard lock(m_mutex);
    if (!m_paused)
        return;
    m_paused = false;
    m_resumedAtUs = mediaClock().nowUs();
    // Before the first frame or sound there is no timeline yet to keep the pause out of.
    if (m_haveOrigin)
        m_pausedTotalUs += m_resumedAtUs - m_pausedAtUs;
}

bool MovieWriter::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

int64_t MovieWriter::durationUs() const
{
    std::lock_guard lock(m_mutex);
    return m_takenEndUs;
}

MovieWriterStats MovieWriter::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

bool MovieWriter::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_started && !m_stopping;
}

} // namespace media
