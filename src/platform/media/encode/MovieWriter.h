// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MovieEncoder.h"
#include "platform/media/MediaTargets.h"
#include "platform/media/VideoFrame.h"

#include "platform/foundation/BoundedQueue.h"
#include "platform/foundation/Result.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace media {

// What a frame that finds the queue full does: DropNewest in real time (the frame is
// dropped and counted, a camera never waits; but on the virtual media clock, where nothing is
// late, it waits), Wait when writing a movie from a file.
using platform::QueueOverflow;

struct MovieWriterOptions
{
    // Frames waiting for the encoder.
    int queueCapacity = 12;
    QueueOverflow overflow = QueueOverflow::DropNewest;
    // libx264's speed preset; empty: the best one that keeps real time with room to spare
    // on the cores this process may use, once prepare() has measured it (superfast until
    // then). A movie that dropped frames lowers it for the movies after it.
    QByteArray x264Preset;
    int nominalFps = 30;
    // Called once, on the writer's thread, when a write or encoder error has ended the
    // movie early; what was taken stops there, and finish() keeps the complete fragments.
    std::function<void(const QString &reason)> failed;
    // Where the encoder comes from (tests hand in one of theirs) and a hook called before
    // every sync of the file (tests stand in slow storage with it).
    std::function<std::unique_ptr<MovieEncoder>()> makeEncoder;
    std::function<void()> beforeSync;
    // Called at each point of the finish's turn into a regular movie (tests kill there).
    std::function<void(FinishStage)> finishStage;
};

// What the writer did; the figures grow while it runs.
struct MovieWriterStats
{
    int64_t framesReceived = 0;
    int64_t framesEncoded = 0;
    int64_t framesDropped = 0; // queue full
    int64_t framesSkipped = 0; // same timestamp as the previous frame, or older
    int64_t audioBuffersDropped = 0;
    int64_t audioSamplesEncoded = 0;
    int64_t maxLagUs = 0; // capture to encoded, worst frame
    int64_t totalLagUs = 0;
};

struct MovieSummary
{
    bool hasContent = false; // false: no frame was written and the file was removed
    bool writeFailed = false; // cut short by a write error; the file ends at its last fragment
    QString error; // why it was cut short
    int64_t durationUs = 0;
    MovieWriterStats stats;
};

// Writes a QuickTime movie (whatever the file is called): one H.264 track at the
// movie's size, fed BGRA frames stretched to it; one AAC track, mono, 64 kbit/s, when a
// sound format was given before start. The movie is cut in fragments of one second,
// each beginning on a key frame, flushed at every packet and synced to disk at every
// fragment boundary, so that a crash or a power cut costs at most the last second.
//
// Frames and sound are taken from any thread and wait in a bounded queue for the
// encoder thread, which the writer owns; taking them never waits for the file or the
// encoders, which are opened before the writer takes anything. The timeline begins at
// the first frame or buffer after start; times are the capture times (microseconds,
// steady clock). start() and finish() are called by one owner, on one thread.
class MovieWriter : public FrameTarget, public AudioTarget
{
public:
    MovieWriter(const QString &path, QSize size, MovieWriterOptions options = {});
    ~MovieWriter() override; // finishes a writer that is still running
    MovieWriter(const MovieWriter &) = delete;
    MovieWriter &operator=(const MovieWriter &) = delete;

    // Starts measuring what the encoder needs to know of this machine for movies of this
    // size (chooseX264Preset) on a thread of its own; until it is known, movies take
    // superfast. Any thread; returns at once.
    static void prepare(QSize size, int nominalFps = 30);

    QString path() const { return m_path; }
    QSize size() const { return m_size; }

    // Before start: the microphone's format; without it the movie has no sound track.
    void setAudioFormat(int sampleRate, int channels) override;

    // Creates the file and its header; nothing is taken before this returns.
    platform::Result<void> start();

    void newFrame(const VideoFrame &frame) override;
    // Frames of the movie's size, while it takes them: the encoder then skips its conversion.
    bool takesPlanes(QSize frameSize) const override;
    void newAudio(const AudioBuffer &buffer) override;

    // Pausing stops taking frames and sound at once, and what was taken goes to disk as a
    // complete fragment, so a crash while paused keeps everything before the pause. On
    // resume the movie's timeline goes on where it stopped: the time spent paused is left
    // out of both tracks alike, so they stay together and nothing is held still.
    void pause();
    void resume();
    bool isPaused() const;
    // The movie's length so far: up to the end of the last frame taken.
    int64_t durationUs() const;

    // Encodes what is queued, completes the file, and returns once it is complete on
    // disk. A second call returns the same summary.
    MovieSummary finish();

    MovieWriterStats stats() const;
    bool isRunning() const;

private:
    struct Item
    {
        VideoFrame frame;
        AudioBuffer audio;
        bool isAudio = false;
        bool afterAudioGap = false; // sound was dropped just before this buffer
        bool flush = false; // the pause: what came before goes to disk now
        int64_t originUs = 0; // the movie's time zero for this item, paused time added
    };

    void encoderLoop();
    void encode(MovieEncoder &encoder, const Item &item);
    // Under the lock: whether media captured at that time is left out (paused).
    bool pausedAt(int64_t timestampUs) const;

    QString m_path;
    QSize m_size;
    MovieWriterOptions m_options;
    int m_audioRate = 0;
    int m_audioChannels = 0;

    // Made and opened by start(), then the encoder thread's alone until finish() joins it.
    std::unique_ptr<MovieEncoder> m_encoder;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    // Frames, sound and pause marks in the order taken, each kind with a bound of its own.
    platform::BoundedQueue<Item> m_queue;
    bool m_audioGap = false;
    bool m_opening = false; // start() is opening the encoder, without the lock
    bool m_started = false;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_haveOrigin = false;
    int64_t m_originUs = 0;
    int64_t m_lastVideoUs = 0;
    bool m_haveLastVideo = false;
    bool m_paused = false;
    int64_t m_pausedAtUs = 0; // steady clock, the capture clock
    int64_t m_resumedAtUs = 0;
    int64_t m_pausedTotalUs = 0;
    int64_t m_takenEndUs = 0; // the movie's time at the end of the last frame queued
    MovieWriterStats m_stats;
    MovieSummary m_summary;
};

} // namespace media
