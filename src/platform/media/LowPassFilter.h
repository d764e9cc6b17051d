#pragma once

#include "MediaTargets.h"
#include "VideoFrame.h"

#include <atomic>
#include <mutex>

namespace media {

// The ghost-trail stage: every output is the new camera frame blended with the previous
// output (LowPassKernel.h for the rule and its rounding). It keeps one frame of history,
// which starts as the first frame received and is reset only when the frame size
// changes (the camera was turned). Frames arrive and leave on the camera's thread; the
// strength may be set from any thread and applies from the next frame.
class LowPassFilter : public FrameTarget
{
public:
    LowPassFilter();

    void setStrength(float strength);
    float strength() const { return m_strength.load(std::memory_order_relaxed); }

    void addTarget(FrameTarget *target) { m_targets.addTarget(target); }
    void removeTarget(FrameTarget *target) { m_targets.removeTarget(target); }

    void newFrame(const VideoFrame &frame) override;

private:
    std::atomic<float> m_strength {0.5f};
    FrameTargets m_targets;
    FramePool m_pool;
    std::mutex m_processing; // one blend at a time, whichever thread delivers
    VideoFrame m_history;
};

} // namespace media
