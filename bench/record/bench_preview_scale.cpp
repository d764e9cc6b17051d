// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's one scale a frame: ours (media::ArgbScaler) beside libyuv's bilinear
// ARGBScale, on the same frames, fresh from memory as the filter's streamed output is.
//
//   bench_preview_scale [rounds]
//
// Alternated within every round; medians. One core: the first taskset gives.
#include "platform/media/capture/ArgbScaling.h"

#include "PinnedCore.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sizes are in pixels. main derives the strides as width times 4, so rows are packed, and both
// pictures must fit the buffers it allocates once for all cases.
struct Case
{
    const char *name;
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty;
// an even count gives the upper of the two middle values, and 101 samples give index 50.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and so runs 11 rounds, as does any smaller count.
    const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 101;
    const int core = bench::pinToFirstAllowedCore();

    // The fitted height keeps the camera's shape: 720 * 414 / 1280 = 232.9, rounded to 233.
    const Case cases[] = {
        {"portrait camera, phone window (aspect fill)", 720, 1280, 414, 736},
        {"landscape camera, phone window (aspect fit)", 1280, 720, 414, 233},
        {"landscape camera, tablet window", 1280, 720, 1024, 576},
    };
    // More frames than the last-level cache holds, each touched once a turn.
    constexpr int kRing = 16;
    // 3,686,400 bytes, enough for either orientation, so the ring of 16 takes about 59 MB. A case
    // with a larger source needs this raised.
    const std::size_t frameBytes = std::size_t(1280) * 720 * 4;
    std::vector<std::vector<uint8_t>> ring(kRing, std::vector<uint8_t>(frameBytes));
    for (int f = 0; f < kRing; ++f)
        for (std::size_t i = 0; i < frameBytes; ++i)
            ring[std::size_t(f)][i] = uint8_t(i * 7 + i / 4096 + std::size_t(f));
    // Sized for the largest destination, 1024 by 576; both scalers write into it.
    std::vector<uint8_t> out(std::size_t(1024) * 576 * 4);
    media::ArgbScaler scaler;
    std::printf("preview scale, ours (%s) and libyuv ARGBScale bilinear, core %d, %d rounds\n",
                media::ArgbScaler::method(),
                core,
                rounds);
    int slot = 0;
    for (const Case &c : cases) {
        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                // Moves on every turn, not every round, so the second scaler does not find its
                // source already cached by the first.
                const uint8_t *frame = ring[std::size_t(slot++ % kRing)].data();
                // Ours goes first in even rounds and second in odd ones, so neither keeps the
                // advantage of its place.
                const bool mine = (turn + round) % 2 == 0;
                const auto begin = std::chrono::steady_clock::now();
                if (mine)
                    scaler.scale(frame,
                                 c.srcWidth * 4,
                                 c.srcWidth,
                                 c.srcHeight,
                                 out.data(),
                                 c.dstWidth * 4,
                                 c.dstWidth,
                                 c.dstHeight);
                else
                    libyuv::ARGBScale(frame,
                                      c.srcWidth * 4,
                                      c.srcWidth,
                                      c.srcHeight,
                                      out.data(),
                                      c.dstWidth * 4,
                                      c.dstWidth,
                                      c.dstHeight,
                                      libyuv::kFilterBilinear);
                // The clock is read before the sample is stored, which keeps vector growth out of
                // the time.
                const double us = std::chrono::duration<double, std::micro>(
                                      std::chrono::steady_clock::now() - begin)
                                      .count();
                (mine ? ours : theirs).push_back(us);
            }
        }
        // The last figure is a ratio of the two medians; below 1 means ours took less time.
        std::printf("  %-46s %dx%d to %dx%d: ours %7.1f us, libyuv %7.1f us, ours / libyuv %.2f\n",
                    c.name,
                    c.srcWidth,
                    c.srcHeight,
                    c.dstWidth,
                    c.dstHeight,
                    median(ours),
                    median(theirs),
                    median(ours) / median(theirs));
    }
    return 0;
}
