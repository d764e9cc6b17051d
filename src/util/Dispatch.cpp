// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dispatch.h"

#include "platform/foundation/SerialQueue.h"

#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcDispatch, "vantory.util.dispatch")

namespace {

platform::SerialQueue &backgroundQueue()
{
    // Created exactly once, even under concurrent first calls; never released, so that a
    // step still running when a bounded quit gives up on it never outlives its queue.
    static auto *queue = new platform::SerialQueue("background");
    return *queue;
}

} // namespace

const char *backgroundQueueLabel()
{
    return "app.vantory.Vantory.background";
}

void runInBackground(std::function<void()> block)
{
    static std::atomic<bool> refusedOnce {false};
    if (!backgroundQueue().post(std::move(block)) && !refusedOnce.exchange(true))
        qCInfo(lcDispatch) << "quitting: background steps after this are not run";
}

bool isOnBackgroundQueue()
{
    return backgroundQueue().isCurrent();
}

bool finishBackgroundQueue(std::chrono::milliseconds bound)
{
    const bool finished = backgroundQueue().close(bound);
    if (!finished)
        qCWarning(lcDispatch) << "quitting with a background step still running after"
                              << bound.count() << "ms";
    return finished;
}
