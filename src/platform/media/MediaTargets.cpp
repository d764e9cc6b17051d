// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaTargets.h"

#include <algorithm>

namespace media {

void FrameTargets::addTarget(FrameTarget *target)
{
    if (!target)
        return;
    std::lock_guard lock(m_mutex);
    if (std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
        m_targets.push_back(target);
}

void FrameTargets::removeTarget(FrameTarget *target)
{
    std::lock_guard lock(m_mutex);
    m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), target), m_targets.end());
}

bool FrameTargets::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_targets.empty();
}

bool FrameTargets::takesPlanes(QSize size) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_targets.begin(), m_targets.end(), [size](const FrameTarget *target) {
        return target->takesPlanes(size);
    });
}

void FrameTargets::deliver(const VideoFrame &frame)
{
    // Targets only enqueue, so holding the lock across the calls is cheap, and it is what
    // makes removeTarget a barrier.
    std::lock_guard lock(m_mutex);
    for (FrameTarget *target : m_targets)
        target->newFrame(frame);
}

} // namespace media
