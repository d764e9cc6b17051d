// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/MainQueue.h"

#include <chrono>
#include <functional>

// Hands work to the one process-wide serial background queue, or to the main queue.
// Both return at once and may be called from any thread.

// Tasks run one at a time, in the order handed over, on one worker thread that is
// created on first use and lives until the process ends. After finishBackgroundQueue a
// task is not run.
void runInBackground(std::function<void()> block);

// At quit, on the main thread: refuses new tasks and waits, up to bound, for the one
// running and those queued, so that none races the process's static destruction. False
// when the bound ran out first.
bool finishBackgroundQueue(std::chrono::milliseconds bound);

// Always a later turn of the main event loop, even when called on the main thread; with a
// context object, dropped if it is gone by then (platform/foundation/MainQueue.h).
using platform::runOnMainQueue;

// The label of the background queue: the application's identifier + ".background".
const char *backgroundQueueLabel();

// True on the background queue's own thread (for affinity checks).
bool isOnBackgroundQueue();
