#include "PacedThread.h"

#include "platform/foundation/NamedThread.h"

namespace media {

void PacedThread::start(std::function<void()> body)
{
    stop(); // a second start replaces the body, never abandons a running thread
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = platform::startNamedThread(m_name, std::move(body));
}

void PacedThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool PacedThread::sleepUntil(std::chrono::steady_clock::time_point due)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, due, [this] { return m_stop; });
}

} // namespace media
