// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

struct Notification
{
    QString name;
    QVariantMap userInfo; // empty when the poster gave none
};

// Which thread an observer is called on.
enum class NotificationQueue {
    Main, // the main thread: at once when posted there, otherwise on its next turn
    Posting, // the posting thread, synchronously
};

class NotificationCenter;

// Keeps an observer registered; removing it (or destroying this) unregisters it.
class NotificationObserver
{
public:
    NotificationObserver() = default;
    ~NotificationObserver() { remove(); }
    NotificationObserver(NotificationObserver &&other) noexcept { *this = std::move(other); }
    NotificationObserver &operator=(NotificationObserver &&other) noexcept;
    NotificationObserver(const NotificationObserver &) = delete;
    NotificationObserver &operator=(const NotificationObserver &) = delete;

    void remove();
    bool isRegistered() const { return m_id != 0; }

private:
    friend class NotificationCenter;
    NotificationObserver(NotificationCenter *center, quint64 id)
        : m_center(center)
        , m_id(id)
    { }
    NotificationCenter *m_center = nullptr;
    quint64 m_id = 0;
};

// Names and user information, delivered to the observers registered for a name.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    [[nodiscard]] NotificationObserver
    addObserver(const QString &name, NotificationQueue queue, Handler handler);
    void postNotification(const QString &name, const QVariantMap &userInfo = {});

private:
    friend class NotificationObserver;
    void removeObserver(quint64 id);

    struct Entry
    {
        quint64 id;
        QString name;
        NotificationQueue queue;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic_bool> alive;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
};

} // namespace platform
