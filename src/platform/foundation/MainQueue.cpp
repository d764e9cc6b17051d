// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace platform {

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMainQueue(std::function<void()> block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // no main loop to run it: the process is ending
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void runOnMainQueue(QObject *context, std::function<void()> block)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || !context)
        return;
    Q_ASSERT(context->thread() == app->thread());
    QMetaObject::invokeMethod(context, std::move(block), Qt::QueuedConnection);
}

void runOnMainQueueAndWait(const std::function<void()> &block)
{
    if (isMainThread() || !QCoreApplication::instance()) {
        block();
        return;
    }
    // Our own wait rather than a blocking queued call, so that the hand-over is visible to
    // the thread sanitizer.
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    runOnMainQueue([&] {
        block();
        std::lock_guard lock(mutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(mutex);
    doneSignal.wait(lock, [&] { return done; });
}

} // namespace platform
