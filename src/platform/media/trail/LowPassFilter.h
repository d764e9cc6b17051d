// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaTargets.h"
#include "platform/media/VideoFrame.h"

#include <atomic>
#include <mutex>

namespace media {

// The ghost-trail stage: every output is the new camera frame blended with the previous
// output (LowPassKernel.h for the rule and its rounding). It keeps one frame of history,
// which starts as the first frame received and is reset only when the frame size
// changes (the camera was turned). Frames arrive and leave on the camera's thread; the
// strength may be set from any thread and applies from the next frame.
//
// The strength is what the history keeps of itself over one frame at 30 frames a second.
// At other rates each frame's weight follows the time since the frame before, so that the
// trail fades by the same amount per second on every camera; at 30 frames a second the
// weights are exactly those of the strength.
class LowPassFilter : public FrameTarget
{
public:
    LowPassFilter();

    void setStrength(float strength);
    float strength() const { return m_strength.load(std::memory_order_relaxed); }

    void addTarget(FrameTarget *target) { m_targets.addTarget(target); }
    void removeTarget(FrameTarget *target) { m_targets.removeTarget(target); }

    void newFrame(const VideoFrame &frame) override;

    // The camera's weight in 256ths for a frame intervalUs after the one before (0 or less:
    // one frame at 30 a second). What rounding to 256ths gains or loses on one frame is
    // carried into the next (carriedLog, the filter's own between frames), so the fade per
    // second holds also where no whole weight gives it exactly; never below 1, so a still
    // scene still ends at the camera's values.
    static int weightForInterval(int64_t intervalUs, float strength, double &carriedLog);

private:
    std::atomic<float> m_strength {0.5f};
    FrameTargets m_targets;
    FramePool m_pool;
    std::mutex m_processing; // one blend at a time, whichever thread delivers
    VideoFrame m_history;
    double m_carriedLog = 0; // rounding carried to the next frame, in log of the history's keep
};

} // namespace media
