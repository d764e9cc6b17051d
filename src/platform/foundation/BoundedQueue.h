// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// What an item that finds its lane full does.
enum class QueueOverflow {
    DropNewest, // the item pushed is dropped (a camera never waits)
    DropOldest, // the oldest item of its lane makes room for it: the newest wins
    Wait, // push blocks until there is room or the queue is closed
};

enum class PushOutcome {
    Queued,
    Displaced, // queued, and the oldest item of its lane was dropped for it
    Dropped, // not queued: the lane was full
    AlreadyQueued, // pushUnlessQueued: an equal item is waiting already
    Closed, // not queued: the queue is closed
};

inline bool wasQueued(PushOutcome outcome)
{
    return outcome == PushOutcome::Queued || outcome == PushOutcome::Displaced;
}

// A queue from producers on any thread to one consumer, bounded, with a stated policy for
// a full queue. The items wait in one order, but may belong to lanes of their own capacity
// and policy (a movie's frames and its sound share an order, not a bound). Every drop is
// counted per lane; the caller logs it. close() refuses new items and lets the consumer
// take what is queued, then pop() answers nothing.
template<typename T> class BoundedQueue
{
public:
    struct Lane
    {
        int capacity = 1;
        QueueOverflow overflow = QueueOverflow::DropNewest;
    };
    static constexpr int kUnbounded = std::numeric_limits<int>::max();

    BoundedQueue(int capacity, QueueOverflow overflow)
        : BoundedQueue(std::vector<Lane> {Lane {capacity, overflow}})
    { }
    explicit BoundedQueue(std::vector<Lane> lanes)
        : m_lanes(std::move(lanes))
        , m_queued(m_lanes.size(), 0)
        , m_dropped(m_lanes.size(), 0)
    {
        for (Lane &lane : m_lanes)
            lane.capacity = std::max(1, lane.capacity);
    }
    BoundedQueue(const BoundedQueue &) = delete;
    BoundedQueue &operator=(const BoundedQueue &) = delete;

    // Follows the lane's policy: a Wait lane blocks here while it is full.
    PushOutcome push(T item, int lane = 0)
    {
        std::unique_lock lock(m_mutex);
        if (m_lanes[lane].overflow == QueueOverflow::Wait)
            m_room.wait(lock, [&] { return m_closed || hasRoom(lane); });
        return pushLocked(std::move(item), lane, lock);
    }

    // Never blocks: a full Wait lane drops the item as DropNewest does. For a producer that
    // holds a lock the consumer needs: it calls waitForRoom first, without that lock.
    PushOutcome tryPush(T item, int lane = 0)
    {
        std::unique_lock lock(m_mutex);
        return pushLocked(std::move(item), lane, lock);
    }

    // As push, unless an item equal to it waits already.
    PushOutcome pushUnlessQueued(T item, int lane = 0)
    {
        std::unique_lock lock(m_mutex);
        if (std::any_of(m_items.begin(), m_items.end(), [&](const Entry &entry) {
                return entry.lane == lane && entry.item == item;
            }))
            return m_closed ? PushOutcome::Closed : PushOutcome::AlreadyQueued;
        if (m_lanes[lane].overflow == QueueOverflow::Wait)
            m_room.wait(lock, [&] { return m_closed || hasRoom(lane); });
        return pushLocked(std::move(item), lane, lock);
    }

    // Returns once the lane has room; false when the queue is closed.
    bool waitForRoom(int lane = 0)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_closed || hasRoom(lane); });
        return !m_closed;
    }

    // The consumer: the oldest item, waiting for one; nothing once closed and empty.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closed || !m_items.empty(); });
        if (m_items.empty())
            return std::nullopt;
        Entry entry = std::move(m_items.front());
        m_items.pop_front();
        --m_queued[entry.lane];
        lock.unlock();
        m_room.notify_all();
        return std::move(entry.item);
    }

    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        m_room.notify_all();
    }

    // Takes items again after close (a queue whose consumer is started anew).
    void reopen()
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }

    // Discards what waits (not counted as drops: nobody wants it any more); how many.
    int clear()
    {
        int cleared = 0;
        {
            std::lock_guard lock(m_mutex);
            cleared = int(m_items.size());
            m_items.clear();
            std::fill(m_queued.begin(), m_queued.end(), 0);
        }
        m_room.notify_all();
        return cleared;
    }

    int64_t dropped(int lane = 0) const
    {
        std::lock_guard lock(m_mutex);
        return m_dropped[lane];
    }
    int size(int lane = 0) const
    {
        std::lock_guard lock(m_mutex);
        return m_queued[lane];
    }
    bool isClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    struct Entry
    {
        T item;
        int lane = 0;
    };

    bool hasRoom(int lane) const { return m_queued[lane] < m_lanes[lane].capacity; }

    PushOutcome pushLocked(T item, int lane, std::unique_lock<std::mutex> &lock)
    {
        if (m_closed)
            return PushOutcome::Closed;
        PushOutcome outcome = PushOutcome::Queued;
        if (!hasRoom(lane)) {
            ++m_dropped[lane];
            if (m_lanes[lane].overflow != QueueOverflow::DropOldest)
                return PushOutcome::Dropped;
            const auto oldest = std::find_if(
                m_items.begin(), m_items.end(), [&](const Entry &e) { return e.lane == lane; });
            m_items.erase(oldest);
            --m_queued[lane];
            outcome = PushOutcome::Displaced;
        }
        m_items.push_back(Entry {std::move(item), lane});
        ++m_queued[lane];
        lock.unlock();
        m_wake.notify_one();
        return outcome;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the consumer: an item, or closed
    std::condition_variable m_room; // the producers of a full lane
    std::deque<Entry> m_items;
    std::vector<Lane> m_lanes;
    std::vector<int> m_queued; // per lane
    std::vector<int64_t> m_dropped; // per lane
    bool m_closed = false;
};

} // namespace platform
