// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

namespace media {

// The time every capture and recording runs on, in microseconds: frame and sound
// timestamps, the cameras' pace, the writer's pause. The program runs on the monotonic
// clock. A test process may put itself on a virtual clock instead (useVirtualMediaClock),
// on which a paced wait returns as soon as every paced thread waits, the clock jumping to
// the earliest deadline: a minute of demo camera takes as long as its frames take to make.
class MediaClock
{
public:
    virtual ~MediaClock() = default;

    virtual int64_t nowUs() const = 0;
    // For a paced thread between enter() and leave(): returns true once the clock reached
    // dueUs, false as soon as stop is true (seen at each wake()).
    virtual bool waitUntil(int64_t dueUs, const std::atomic_bool &stop) = 0;
    // Lets every waiter look at its stop flag again.
    virtual void wake() = 0;
    // A paced thread's life: virtual time moves only while all of them wait.
    virtual void enter() { }
    virtual void leave() { }
    // Time that passes only when the paced threads let it: nothing can be late on it.
    virtual bool isVirtual() const { return false; }
};

// The process's clock: the monotonic one unless a test chose the virtual one.
MediaClock &mediaClock();

// For tests, before their first camera starts; the program never calls it. Once on the
// virtual clock the process stays there.
void useVirtualMediaClock();

} // namespace media
