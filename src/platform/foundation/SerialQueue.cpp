// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialQueue.h"

#include "NamedThread.h"

namespace platform {

SerialQueue::SerialQueue(const char *name)
    : m_thread(startNamedThread(name, [this] { loop(); }))
    , m_id(m_thread.get_id())
{ }

// After a successful close() the thread is already joined, so joinable() is false and nothing is
// waited for. The flag is set under the mutex so that loop() cannot miss it between testing its
// condition and going to sleep.
SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::post(std::function<void()> block)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
    return true;
}

// The block that is running has already left m_blocks, so it is neither stopped nor counted: with
// one running and three waiting this returns 3. If none is running the queue is now idle, which a
// waiting close() must hear.
int SerialQueue::clear()
{
    std::lock_guard lock(m_mutex);
    const int cleared = int(m_blocks.size());
    m_blocks.clear();
    if (!m_running)
        m_idle.notify_all();
    return cleared;
}

void SerialQueue::postAndWait(const std::function<void()> &block)
{
    // Waiting here on the worker itself would never end, as the posted block could not start
    // before this one returned.
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    const bool posted = post([&] {
        block();
        // Signalled with doneMutex held: otherwise the waiter could see done, return and destroy
        // doneSignal while it is still being notified.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    // The queue is closed: returns without having run the block.
    if (!posted)
        return;
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::close(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    // The wait releases m_mutex, so the worker can take and finish the remaining blocks meanwhile.
    const bool idle
        = m_idle.wait_for(lock, bound, [this] { return m_blocks.empty() && !m_running; });
    if (!idle) {
        lock.unlock();
        m_thread.detach();
        return false;
    }
    m_stopping = true;
    lock.unlock();
    m_wake.notify_one();
    m_thread.join();
    return true;
}

void SerialQueue::loop()
{
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_mutex);
            // Reset here and not right after block(), so that it changes under the mutex. By then
            // the finished block and its captures are destroyed too, before close() can see the
            // queue as idle.
            m_running = false;
            if (m_blocks.empty())
                m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            if (m_blocks.empty())
                return; // stopping, and everything posted has run
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_running = true;
        }
        // Runs with the mutex released, so a block may post to this queue or clear it.
        block();
    }
}

} // namespace platform
