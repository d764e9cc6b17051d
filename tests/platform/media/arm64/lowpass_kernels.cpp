// SPDX-License-Identifier: GPL-3.0-or-later
// Every kernel the processor runs against the rounding rule, for every weight and every
// (camera, history) pair, at an aligned and at an odd offset. Plain C++ without Qt, so that
// scripts/test-arm64 can build it with a cross compiler and run it under an emulator.
#include "platform/media/trail/LowPassKernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The rule, written out the slow way: the change rounded to nearest, halves toward the
// history, then at least one level whenever the two differ.
uint8_t expectedByte(int camera, int history, int weight)
{
    const int d = std::abs(camera - history);
    int step = (d * (128 * weight - 1) + (1 << 14)) >> 15;
    if (d > 0 && weight > 0)
        step = std::max(step, 1);
    return uint8_t(camera > history ? history + step : history - step);
}

} // namespace

int main()
{
    using namespace media::lowpass;
    constexpr std::size_t kPairs = 65536;
    // Room for the odd offset and a guard byte behind the output.
    std::vector<uint8_t> camera(kPairs + 8), history(kPairs + 8), expected(kPairs), out(kPairs + 8);
    int failures = 0;
    std::printf("kernels:");
    for (const Kernel &kernel : kernels())
        std::printf(" %s", kernel.name);
    std::printf("\n");
    for (int weight = 0; weight <= 256; ++weight) {
        for (const std::size_t offset : {std::size_t(0), std::size_t(3)}) {
            for (std::size_t i = 0; i < kPairs; ++i) {
                camera[offset + i] = uint8_t(i);
                history[offset + i] = uint8_t(i >> 8);
                expected[i] = expectedByte(int(i & 0xff), int(i >> 8), weight);
            }
            for (const Kernel &kernel : kernels()) {
                std::fill(out.begin(), out.end(), uint8_t(0x5a));
                kernel.function(camera.data() + offset,
                                history.data() + offset,
                                out.data() + offset,
                                kPairs,
                                weight);
                const uint8_t *got = out.data() + offset;
                const auto mismatch = std::mismatch(got, got + kPairs, expected.data());
                if (mismatch.first != got + kPairs) {
                    const std::size_t at = std::size_t(mismatch.first - got);
                    std::printf("FAIL %s weight %d offset %zu: camera %zu history %zu gave %d, "
                                "expected %d\n",
                                kernel.name,
                                weight,
                                offset,
                                at & 0xff,
                                at >> 8,
                                *mismatch.first,
                                *mismatch.second);
                    ++failures;
                }
                if (out[offset + kPairs] != 0x5a || (offset > 0 && out[offset - 1] != 0x5a)) {
                    std::printf("FAIL %s weight %d offset %zu: wrote outside its bytes\n",
                                kernel.name,
                                weight,
                                offset);
                    ++failures;
                }
            }
        }
    }
    if (failures == 0)
        std::printf("every weight, every pair, both offsets: identical\n");
    return failures ? 1 : 0;
}
