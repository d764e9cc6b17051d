#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace media {

// The thread behind a camera that keeps its own time: its body sleeps until each frame is
// due, and a stop wakes it at once instead of after the sleep.
class PacedThread
{
public:
    // name: the thread's, at most 15 characters.
    explicit PacedThread(const char *name)
        : m_name(name)
    { }
    ~PacedThread() { stop(); } // an owner that forgot to stop never leaves it running
    PacedThread(const PacedThread &) = delete;
    PacedThread &operator=(const PacedThread &) = delete;

    void start(std::function<void()> body);
    // Asks the body to end, wakes it and waits for it.
    void stop();
    // For the body: sleeps until due; false when asked to stop first.
    bool sleepUntil(std::chrono::steady_clock::time_point due);

private:
    const char *m_name;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

} // namespace media
