// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Hands the pages of freed heap memory back to the system, from every thread's arena. The C
// library keeps them otherwise: after a launch has read a large library and dropped its
// copies, they would stay resident for as long as the program runs. Any thread; takes a few
// milliseconds on a large heap.
void releaseFreedMemory();

} // namespace platform
