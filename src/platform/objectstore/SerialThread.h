#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace objectstore {

// One worker thread running blocks one at a time in the order posted. The destructor
// runs what is still queued, then joins; it must not be called on the thread itself.
class SerialThread
{
public:
    SerialThread();
    ~SerialThread();
    SerialThread(const SerialThread &) = delete;
    SerialThread &operator=(const SerialThread &) = delete;

    void post(std::function<void()> block);
    // Posts and waits until the block has run; runs it at once on the thread itself.
    void postAndWait(const std::function<void()> &block);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocks;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the members above exist
};

} // namespace objectstore
