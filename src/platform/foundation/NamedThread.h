// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <future>
#include <thread>

namespace platform {

// Starts a thread that carries a name from its first instruction, so that a debugger, a
// sanitizer report and `top -H` all tell it apart. The name is cut to the system's 15
// characters. Every thread of ours starts here (scripts/check-threads).
std::thread startNamedThread(const char *name, std::function<void()> body);

// The same for one task whose end someone waits for: the future's last owner waits for the
// thread, as std::async's does.
std::future<void> startNamedTask(const char *name, std::function<void()> body);

// Names the calling thread (the same cut).
void nameCurrentThread(const char *name);

} // namespace platform
