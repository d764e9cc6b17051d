// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// One worker thread running blocks one at a time in the order posted. The destructor
// runs what is still queued, then joins; it must not be called on the thread itself.
// close() ends a queue that lives to the end of the process (the application's
// background queue) at quit: no new blocks, and a bounded wait for the ones taken.
class SerialQueue
{
public:
    // name: the thread's, at most 15 characters.
    explicit SerialQueue(const char *name = "queue");
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // False, and the block is dropped, once the queue is closed.
    bool post(std::function<void()> block);
    // Drops the blocks not yet begun; how many.
    int clear();
    // Posts and waits until the block has run; runs it at once on the thread itself.
    void postAndWait(const std::function<void()> &block);
    bool isCurrent() const { return std::this_thread::get_id() == m_id; }

    // Refuses new blocks and waits, up to bound, for the one running and those queued.
    // True when they all ran and the thread is joined; otherwise the thread is let go
    // to end with the process (the queue must then never be destroyed). Not on the queue.
    bool close(std::chrono::milliseconds bound);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_blocks;
    bool m_running = false; // a block is running
    bool m_stopping = false;
    bool m_closed = false;
    std::thread m_thread; // started once the members above exist
    std::thread::id m_id; // the thread's, kept past close()
};

} // namespace platform
