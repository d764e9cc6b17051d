// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace media {

namespace {

class MonotonicClock : public MediaClock
{
public:
    int64_t nowUs() const override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    bool waitUntil(int64_t dueUs, const std::atomic_bool &stop) override
    {
        const std::chrono::steady_clock::time_point due {std::chrono::microseconds(dueUs)};
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_until(lock, due, [&stop] { return stop.load(); });
    }

    void wake() override
    {
        // Taken so that a waiter between its look at the flag and its sleep is not missed.
        {
            std::lock_guard lock(m_mutex);
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Discrete time: it stands still while any paced thread works (or waits on a queue), and
// when all of them wait it jumps to the earliest deadline among them.
class VirtualClock : public MediaClock
{
public:
    explicit VirtualClock(int64_t startUs)
        : m_nowUs(startUs)
    { }

    int64_t nowUs() const override
    {
        std::lock_guard lock(m_mutex);
        return m_nowUs;
    }

    bool waitUntil(int64_t dueUs, const std::atomic_bool &stop) override
    {
        std::unique_lock lock(m_mutex);
        if (stop)
            return false;
        if (dueUs <= m_nowUs)
            return true;
        const auto mine = m_due.insert(dueUs);
        advance();
        m_wake.wait(lock, [&] { return stop || m_nowUs >= dueUs; });
        m_due.erase(mine);
        return !stop;
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_mutex);
        }
        m_wake.notify_all();
    }

    void enter() override
    {
        std::lock_guard lock(m_mutex);
        ++m_pacers;
    }

    void leave() override
    {
        std::lock_guard lock(m_mutex);
        --m_pacers;
        advance();
    }

    bool isVirtual() const override { return true; }

private:
    void advance()
    {
        if (m_due.empty() || m_due.size() < std::size_t(m_pacers))
            return;
        m_nowUs = std::max(m_nowUs, *m_due.begin());
        m_wake.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int64_t m_nowUs;
    int m_pacers = 0;
    std::multiset<int64_t> m_due; // of the paced threads now waiting
};

MonotonicClock s_monotonic;
std::atomic<MediaClock *> s_clock {&s_monotonic};

} // namespace

MediaClock &mediaClock()
{
    return *s_clock.load();
}

void useVirtualMediaClock()
{
    static VirtualClock clock(s_monotonic.nowUs());
    s_clock = &clock;
}

} // namespace media
