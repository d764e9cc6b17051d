#include "Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class SerialQueue
{
public:
    SerialQueue()
        : m_thread([this] { loop(); })
    {
        m_thread.detach(); // lives as long as the process
    }

    void submit(std::function<void()> block)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(block));
        }
        m_wake.notify_one();
    }

    std::thread::id threadId() const { return m_id; }

private:
    void loop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_id = std::this_thread::get_id();
        }
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::thread::id m_id;
    std::thread m_thread;

    friend bool ::isOnBackgroundQueue();
};

SerialQueue &backgroundQueue()
{
    // Created exactly once, even under concurrent first calls; never released.
    static SerialQueue *queue = new SerialQueue;
    return *queue;
}

} // namespace

const char *backgroundQueueLabel()
{
    return "app.vantory.Vantory.background";
}

void runInBackground(std::function<void()> block)
{
    backgroundQueue().submit(std::move(block));
}

bool isOnBackgroundQueue()
{
    SerialQueue &queue = backgroundQueue();
    std::lock_guard lock(queue.m_mutex);
    return queue.m_id == std::this_thread::get_id();
}

void runOnMainQueue(std::function<void()> block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // no main loop to run it: the process is ending
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}
