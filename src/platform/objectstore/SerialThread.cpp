/*
 * Runs posted blocks in order on one worker thread, fed by a queue under a mutex and woken by a
 * condition variable. The mutex is free while a block runs, so a block may itself post more.
 * Stopping takes effect only once the queue is empty.
 */
#include "SerialThread.h"

namespace objectstore {

SerialThread::SerialThread()
    : m_thread([this] { loop(); })
{ }

SerialThread::~SerialThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialThread::post(std::function<void()> block)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
}

void SerialThread::postAndWait(const std::function<void()> &block)
{
    // Queueing here would deadlock: the worker would wait for a block that only it can run.
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
        block();
        // Notifying under the lock keeps the waiter from returning and destroying these locals too
        // early.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialThread::loop()
{
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            if (m_blocks.empty())
                return; // stopping, and everything posted has run
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        block();
    }
}

} // namespace objectstore
