// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaClock.h"

#include <atomic>
#include <functional>
#include <thread>

namespace media {

// The thread behind a camera that keeps its own time: its body sleeps until each frame is
// due on the media clock, and a stop wakes it at once instead of after the sleep.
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
    // For the body: sleeps until dueUs on the media clock; false when asked to stop first.
    bool sleepUntil(int64_t dueUs);

private:
    const char *m_name;
    std::thread m_thread;
    MediaClock *m_clock = nullptr; // the one the running body paces itself on
    std::atomic_bool m_stop {false};
};

} // namespace media
