// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::lowpass {

// The blend out = camera × (1 − s) + history × s on 8-bit channels, in fixed point: the
// camera's weight is w/256 with w = round((1 − s) × 256).
//
// Rounding: the change from the history toward the camera, d × w/256 with
// d = |camera − history|, is rounded to nearest (halves toward the history; exactly,
// (d × (128w − 1) + 2^14) >> 15) and then raised to at least one level when the two
// differ and w > 0. Plain round-to-nearest leaves the output stuck up
// to ten levels short of a still camera image at s = 0.95 (the change rounds to zero);
// with the one-level floor every still scene ends exactly at the camera's values, and a
// faded flash at s = 0.5 runs 255, 128, 64, ... 2, 1, 0.
int cameraWeight(float strength);

using BlendFunction = void (*)(const uint8_t *camera,
                               const uint8_t *history,
                               uint8_t *out,
                               std::size_t bytes,
                               int cameraWeight);

void blendPortable(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight);
#if defined(__x86_64__) || defined(__i386__)
void blendSse2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight);
void blendAvx2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight);
// Two rows of a frame, blended and converted in one go (LowPassPlanes.h): out[r] and the
// luma row y[r] for each, and the chroma rows u and v they share.
struct RowPair
{
    const uint8_t *camera[2];
    const uint8_t *history[2];
    uint8_t *out[2];
    uint8_t *y[2];
    uint8_t *u;
    uint8_t *v;
};
// Needs AVX2; pixels a multiple of 32 (the rest is left), weight above 0. The planes' rows
// are stored through the cache: with the two out rows, six partial lines at a time would
// not combine in streaming stores. Out rows aligned to 32 bytes stream, and the caller
// fences them (_mm_sfence) once it has done all its rows: a fence a row pair would wait
// for every line in flight each time, and costs more than the whole conversion.
void blendRowPairToPlanesAvx2(const RowPair &rows, std::size_t pixels, int weight);
// The same bytes; needs AVX-512BW, pixels a multiple of 32 (64 a step, a last 32 through the
// AVX2 code).
void blendRowPairToPlanesAvx512(const RowPair &rows, std::size_t pixels, int weight);
// Needs AVX-512BW.
void blendAvx512(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight);
#endif
#if defined(__aarch64__) || defined(__ARM_NEON)
void blendNeon(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight);
#endif

struct Kernel
{
    const char *name;
    BlendFunction function; // streams its stores where that is faster: out is not read soon
    BlendFunction cached; // the same bytes, stored through the cache for a reader right after
};

// Every kernel this processor runs, the widest first.
const std::vector<Kernel> &kernels();

// The kernel the filter uses, chosen once: the widest, unless VANTORY_LOWPASS_KERNEL names
// another one of kernels() (avx512, avx2, sse2, neon, portable); a name this processor
// cannot run is reported on stderr and the widest is kept.
BlendFunction bestBlend();
BlendFunction bestCachedBlend();
const char *bestBlendName();

inline void
blend(const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    bestBlend()(camera, history, out, bytes, weight);
}

} // namespace media::lowpass
