// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace testclock {

// Puts this test process on the virtual media clock, so that cameras run as fast as the
// machine allows, unless its run asks for the wall clock (VANTORY_TEST_CLOCK=real, set by
// the suites' real-time runs). Call before the first camera starts. True when virtual.
bool useVirtualUnlessRealTime();

// Whether this run is on the wall clock.
bool isRealTime();

} // namespace testclock
