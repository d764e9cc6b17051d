// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two recording benches share: a target that counts the frames it is given, and the
// CPU share of one core this process takes (all threads, user and system) while its event
// loop runs.
#include "platform/media/MediaTargets.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace bench {

struct FrameCounter : media::FrameTarget
{
    std::atomic<int64_t> frames {0};
    void newFrame(const media::VideoFrame &) override { ++frames; }
};

inline double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// In percent of one core, over the seconds given. A loop of its own: quitting the
// application would close the windows being measured.
inline double cpuShareOver(int seconds)
{
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wallS
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpuSeconds() - before) / wallS;
}

} // namespace bench
