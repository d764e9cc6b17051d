// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "VideoFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

// A run of sound from the microphone (or the demo tone): interleaved float samples.
struct AudioBuffer
{
    std::shared_ptr<const std::vector<float>> samples;
    int channels = 1;
    int sampleRate = 48000;
    int64_t timestampUs = 0;

    int frameCount() const
    {
        return samples && channels > 0 ? int(samples->size() / std::size_t(channels)) : 0;
    }
};

// Receives the frames of a stage, on the stage's processing thread. Implementations
// must return quickly: they hand the frame on (a mailbox, a bounded queue), never block.
class FrameTarget
{
public:
    virtual ~FrameTarget() = default;
    virtual void newFrame(const VideoFrame &frame) = 0;
    // Whether frames of that size are wanted with their planes too (VideoFrame::planes), so
    // that a stage making them can convert while its pixels are at hand. Called on the
    // stage's thread, before the frame is made; quick, like newFrame.
    virtual bool takesPlanes(QSize) const { return false; }
};

class AudioTarget
{
public:
    virtual ~AudioTarget() = default;
    // Said once before the first buffer, so a writer can set up its sound track.
    virtual void setAudioFormat(int sampleRate, int channels) = 0;
    virtual void newAudio(const AudioBuffer &buffer) = 0;
};

// The targets attached to a stage. Attach and detach from any thread; once detach
// returns, the target receives no further frame (delivery holds the same lock), so its
// owner may finish or destroy it.
class FrameTargets
{
public:
    void addTarget(FrameTarget *target);
    void removeTarget(FrameTarget *target);
    bool isEmpty() const;
    bool takesPlanes(QSize size) const; // any target does
    void deliver(const VideoFrame &frame);

private:
    mutable std::mutex m_mutex;
    std::vector<FrameTarget *> m_targets;
};

} // namespace media
