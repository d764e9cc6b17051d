// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

namespace platform {

// The one way onto the main thread. Always a later turn of the main event loop, even when
// called on the main thread; any thread may call it. Without an application object there
// is no main loop to run the block and it is dropped.
void runOnMainQueue(std::function<void()> block);

// The same, dropped if context (an object of the main thread) is gone by its turn.
void runOnMainQueue(QObject *context, std::function<void()> block);

// Runs block on the main thread and returns once it has run; at once on the main thread
// itself. The caller must not be what the main thread waits for.
void runOnMainQueueAndWait(const std::function<void()> &block);

bool isMainThread();

} // namespace platform
