// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single-core benchmarks run on the first core `taskset` gives them, so that the caller
// chooses it.
#include <sched.h>

#include <cstdio>

namespace bench {

// Pins the process to the first core it may run on and returns that core.
inline int pinToFirstAllowedCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int core = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed))
            ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::printf("note: could not pin to one core\n");
    return core;
}

} // namespace bench
