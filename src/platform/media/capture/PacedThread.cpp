// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacedThread.h"

#include "platform/foundation/NamedThread.h"

namespace media {

void PacedThread::start(std::function<void()> body)
{
    stop(); // a second start replaces the body, never abandons a running thread
    m_stop = false;
    m_clock = &mediaClock();
    // Entered before the thread runs, so that virtual time cannot pass it by at its start.
    m_clock->enter();
    m_thread = platform::startNamedThread(m_name, [clock = m_clock, body = std::move(body)] {
        body();
        clock->leave();
    });
}

void PacedThread::stop()
{
    m_stop = true;
    if (m_clock)
        m_clock->wake();
    if (m_thread.joinable())
        m_thread.join();
}

bool PacedThread::sleepUntil(int64_t dueUs)
{
    return m_clock->waitUntil(dueUs, m_stop);
}

} // namespace media
