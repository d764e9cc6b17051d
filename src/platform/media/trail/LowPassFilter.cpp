// SPDX-License-Identifier: GPL-3.0-or-later
#include "LowPassFilter.h"

#include "LowPassKernel.h"
#include "LowPassPlanes.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

constexpr double kReferenceIntervalUs = 1000000.0 / 30;
// Beyond this the carried rounding is no longer a rounding: a weight held at its floor.
constexpr double kMaxCarriedLog = 0.05;

} // namespace

LowPassFilter::LowPassFilter()
    : m_pool(4)
{ }

void LowPassFilter::setStrength(float strength)
{
    m_strength.store(strength, std::memory_order_relaxed);
}

int LowPassFilter::weightForInterval(int64_t intervalUs, float strength, double &carriedLog)
{
    const int reference = lowpass::cameraWeight(strength);
    if (reference <= 0 || reference >= 256)
        return reference; // all history or all camera, at any rate
    const double frames
        = intervalUs > 0 ? std::min(intervalUs / kReferenceIntervalUs, 1000.0) : 1.0;
    const double target = frames * std::log((256 - reference) / 256.0) + carriedLog;
    const int keep = std::clamp(int(std::lround(256.0 * std::exp(target))), 0, 255);
    carriedLog = keep > 0
        ? std::clamp(target - std::log(keep / 256.0), -kMaxCarriedLog, kMaxCarriedLog)
        : 0.0;
    return 256 - keep;
}

void LowPassFilter::newFrame(const VideoFrame &frame)
{
    if (!frame.isValid())
        return;
    VideoFrame output;
    {
        std::lock_guard lock(m_processing);
        if (!m_history.isValid() || m_history.size() != frame.size()) {
            output = frame;
            m_carriedLog = 0;
        } else {
            auto buffer = m_pool.acquire(frame.width(), frame.height());
            const int weight = weightForInterval(
                frame.timestampUs() - m_history.timestampUs(), strength(), m_carriedLog);
            std::shared_ptr<PlanarBuffer> planes;
            if (m_targets.takesPlanes(frame.size()))
                planes = m_pool.acquirePlanes(frame.width(), frame.height());
            if (planes) {
                // The writer's conversion done here, while the pixels pass through anyway.
                lowpass::blendToPlanes(frame.bits(),
                                       m_history.bits(),
                                       buffer->bits(),
                                       buffer->bytesPerLine(),
                                       frame.width(),
                                       frame.height(),
                                       weight,
                                       lowpass::planesOf(*planes));
            } else {
                lowpass::blend(
                    frame.bits(), m_history.bits(), buffer->bits(), buffer->sizeBytes(), weight);
            }
            output = VideoFrame(std::move(buffer), frame.timestampUs());
            output.setPlanes(std::move(planes));
        }
        // The output is immutable, so the history shares it instead of copying it; the
        // planes are the writer's alone.
        m_history = output;
        m_history.setPlanes({});
    }
    m_targets.deliver(output);
}

} // namespace media
