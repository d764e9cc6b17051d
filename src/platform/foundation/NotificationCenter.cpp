// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationCenter.h"

#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

// Gives up its own registration first, then takes over the center and id. Clearing other matters:
// its destructor calls remove(), which would otherwise unregister the observer that has just moved
// here. The move constructor comes through here too, with both members still at their defaults, so
// its remove() does nothing.
NotificationObserver &NotificationObserver::operator=(NotificationObserver &&other) noexcept
{
    if (this != &other) {
        remove();
        m_center = other.m_center;
        m_id = other.m_id;
        other.m_center = nullptr;
        other.m_id = 0;
    }
    return *this;
}

void NotificationObserver::remove()
{
    if (m_center && m_id)
        m_center->removeObserver(m_id);
    m_center = nullptr;
    m_id = 0;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister during static destruction.
    static auto *center = new NotificationCenter;
    return *center;
}

NotificationObserver
NotificationCenter::addObserver(const QString &name, NotificationQueue queue, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so 0 is free to mean "not registered" in NotificationObserver.
    const quint64 id = m_nextId++;
    // The handler and the alive flag are held by shared pointers, so the copies postNotification()
    // takes see the same flag and keep the handler's object after this entry is erased.
    m_entries.push_back({id,
                         name,
                         queue,
                         std::make_shared<Handler>(std::move(handler)),
                         std::make_shared<std::atomic_bool>(true)});
    return NotificationObserver(this, id);
}

void NotificationCenter::removeObserver(quint64 id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->id == id) {
            *it->alive = false; // a delivery already queued to the main thread is skipped
            m_entries.erase(it);
            return;
        }
    }
}

// Copies the matching entries under the mutex and calls them with it released, so a handler may
// itself add or remove observers, or post again, without locking m_mutex twice. An observer added
// during a delivery misses that one.
void NotificationCenter::postNotification(const QString &name, const QVariantMap &userInfo)
{
    std::vector<Entry> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &entry : m_entries) {
            if (entry.name == name)
                targets.push_back(entry);
        }
    }
    const Notification notification {name, userInfo};
    auto *app = QCoreApplication::instance();
    const bool onMain = app && QThread::currentThread() == app->thread();
    for (const Entry &entry : targets) {
        // Without an application object a Main observer is called here as well, because
        // runOnMainQueue() would drop the block.
        if (entry.queue == NotificationQueue::Posting || onMain || !app) {
            if (*entry.alive)
                (*entry.handler)(notification);
            continue;
        }
        platform::runOnMainQueue([handler = entry.handler, alive = entry.alive, notification] {
            if (*alive)
                (*handler)(notification);
        });
    }
}

} // namespace platform
