/*
 * Blends each valid frame with the previous output and hands the result to the targets. The
 * history is read and replaced under one lock, which is released before delivery, so a slow target
 * does not hold up the next blend.
 */
#include "LowPassFilter.h"

#include "LowPassKernel.h"

namespace media {

LowPassFilter::LowPassFilter()
    : m_pool(4)
{ }

void LowPassFilter::setStrength(float strength)
{
    m_strength.store(strength, std::memory_order_relaxed);
}

void LowPassFilter::newFrame(const VideoFrame &frame)
{
    if (!frame.isValid())
        return;
    VideoFrame output;
    {
        std::lock_guard lock(m_processing);
        // The blend reads both pictures over a single byte count, so their sizes must match.
        if (!m_history.isValid() || m_history.size() != frame.size()) {
            output = frame;
        } else {
            auto buffer = m_pool.acquire(frame.width(), frame.height());
            lowpass::blend(frame.bits(),
                           m_history.bits(),
                           buffer->bits(),
                           buffer->sizeBytes(),
                           lowpass::cameraWeight(strength()));
            output = VideoFrame(std::move(buffer), frame.timestampUs());
        }
        // The output is immutable, so the history shares it instead of copying it.
        m_history = output;
    }
    m_targets.deliver(output);
}

} // namespace media
