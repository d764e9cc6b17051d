// SPDX-License-Identifier: GPL-3.0-or-later
#include "NamedThread.h"

#include <string>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace platform {

void nameCurrentThread(const char *name)
{
#if defined(__linux__)
    if (name && *name)
        pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
#else
    (void)name;
#endif
}

std::thread startNamedThread(const char *name, std::function<void()> body)
{
    // The name is copied: the caller's string may be gone by the time the thread runs.
    return std::thread([label = std::string(name ? name : ""), body = std::move(body)] {
        nameCurrentThread(label.c_str());
        body();
    });
}

std::future<void> startNamedTask(const char *name, std::function<void()> body)
{
    return std::async(std::launch::async,
                      [label = std::string(name ? name : ""), body = std::move(body)] {
                          nameCurrentThread(label.c_str());
                          body();
                      });
}

} // namespace platform
