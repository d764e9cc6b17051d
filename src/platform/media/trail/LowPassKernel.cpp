// SPDX-License-Identifier: GPL-3.0-or-later
#include "LowPassKernel.h"
#include "LowPassVectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__aarch64__) || defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace media::lowpass {

int cameraWeight(float strength)
{
    if (!(strength >= 0.0f)) // NaN too
        strength = 0.0f;
    strength = std::min(strength, 1.0f);
    return int(std::lround((1.0f - strength) * 256.0f));
}

namespace {

// Branch-free: camera pictures are noisy, and a mispredicted branch per byte costs more
// than all of the arithmetic.
inline uint8_t blendOne(uint8_t camera, uint8_t history, int weight, int floorStep)
{
    const int diff = int(camera) - int(history);
    const int sign = diff >> 31; // all ones when the camera is darker
    const int distance = (diff ^ sign) - sign;
    // Equal to (distance × (128w − 1) + 2^14) >> 15, which the vector kernels compute in one
    // rounding multiply.
    const int bias = 127 - ((distance + 127) >> 8);
    const int rounded = (distance * weight + bias) >> 8;
    const int least = floorStep & -int(distance != 0);
    const int step = rounded + (least & -int(rounded == 0));
    return uint8_t(int(history) + ((step ^ sign) - sign));
}

// For the few bytes around a vector loop: too few to pay for a table.
void blendBytes(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    const int floorStep = weight > 0 ? 1 : 0;
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = blendOne(camera[i], history[i], weight, floorStep);
}

#if defined(__x86_64__) || defined(__i386__)
using vectors::blendAvx2Vector;
using vectors::blendAvx512Vector;
using vectors::clearUpperHalves;
using vectors::prefetch;

// Bytes to blend one at a time before out reaches an alignment the vector stores need.
std::size_t headBytes(const uint8_t *out, std::size_t bytes, std::size_t alignment)
{
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(out) & (alignment - 1);
    return std::min(bytes, (alignment - misalignment) & (alignment - 1));
}
#endif

} // namespace

void blendPortable(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    const int w = std::clamp(weight, 0, 256);
    if (w == 0) { // the output is the history, with no one-level floor
        std::memmove(out, history, bytes);
        return;
    }
    // The SSE2 kernel's multiply (the high half of a 16-bit product, then rounding the last
    // bit), in blocks of one 16-byte vector copied in and out (so that out cannot overlap
    // what is read), with no branch and no table. The sign is carried by the two one-sided
    // distances (one of them 0) rather than by a mask: compilers map max, subtract, or and
    // min one to one onto vector instructions, where a mask and its select cost several.
    const uint16_t keep = uint16_t(32769 - 128 * w);
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= bytes; i += kBlock) {
#if defined(__GNUC__) // and Clang: the hardware's prefetch falls behind on two streams
        if ((i & 63) == 0) {
            __builtin_prefetch(camera + i + 2048);
            __builtin_prefetch(history + i + 2048);
        }
#endif
        uint8_t c[kBlock], h[kBlock], o[kBlock];
        std::memcpy(c, camera + i, kBlock);
        std::memcpy(h, history + i, kBlock);
        for (std::size_t j = 0; j < kBlock; ++j) {
            const uint8_t high = std::max(c[j], h[j]);
            const uint8_t up = uint8_t(high - h[j]); // the camera above the history
            const uint8_t down = uint8_t(high - c[j]); // below it
            const uint8_t d = uint8_t(up | down);
            const uint16_t q = uint16_t((uint32_t(d << 2) * uint32_t(keep)) >> 16);
            const uint8_t rem = uint8_t((uint32_t(q) + 1u) >> 1);
            // At most the distance less one: the one-level floor (0 where that side is 0).
            const uint8_t back = std::min(rem, uint8_t(std::max(up, uint8_t(1)) - 1));
            const uint8_t forth = std::min(rem, uint8_t(std::max(down, uint8_t(1)) - 1));
            o[j] = uint8_t(c[j] - back + forth);
        }
        std::memcpy(out + i, o, kBlock);
    }
    blendBytes(camera + i, history + i, out + i, bytes - i, w);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Without a rounding multiply, the high half of d × 4m (m below 2^14) then an average with 0
// gives (d × m + 2^14) >> 15. Up to w = 128 that is the step itself (m = 128w − 1), lifted to
// one level; above, the step is never 0 and what stays of the distance is cheaper
// (m = 32769 − 128w). The one-sided distances (one of them 0) give the direction, and
// saturating subtractions make both at once.
template<bool Step> inline __m128i blendSse2Vector(__m128i c, __m128i h, __m128i m4)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_subs_epu8(c, h); // the camera above the history
    const __m128i down = _mm_subs_epu8(h, c);
    const __m128i d = _mm_or_si128(up, down);
    // floor(d × m / 2^14) is below d, so it packs into bytes before the rounding average.
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(d, zero), m4);
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(d, zero), m4);
    const __m128i rounded = _mm_avg_epu8(_mm_packus_epi16(lo, hi), zero);
    if constexpr (Step) {
        // The floor may lift a zero step where d = 0 too: capped back by the distances.
        const __m128i step = _mm_max_epu8(rounded, _mm_set1_epi8(1));
        return _mm_sub_epi8(_mm_add_epi8(h, _mm_min_epu8(step, up)), _mm_min_epu8(step, down));
    } else {
        return _mm_add_epi8(_mm_sub_epi8(c, _mm_min_epu8(rounded, up)),
                            _mm_min_epu8(rounded, down));
    }
}

// Four vectors a step, written out: GCC keeps a loop of four as a loop at -O2, and its
// counter and branch took a tenth of the instructions of a step. Stores go through the
// cache, with the output's lines asked for ahead as the input's: 16-byte streaming stores
// ran 1.05 to 1.1 times slower here (bench/lowpass, from memory too), where the wide
// kernels' whole-line ones are faster. Each stream is asked for 1 KB further ahead than the
// one before: frames are large allocations that start at the same place in a page, and at
// one distance the three lines asked for fall into the same cache set at once; spread, a
// frame blended 1.05 to 1.1 times faster.
template<bool Step>
std::size_t blendSse2Loop(const uint8_t *camera,
                          const uint8_t *history,
                          uint8_t *out,
                          std::size_t i,
                          std::size_t bytes,
                          int m)
{
    const __m128i m4 = _mm_set1_epi16(short(uint16_t(4 * m)));
    const auto blendAt = [&](std::size_t at) {
        _mm_store_si128(
            reinterpret_cast<__m128i *>(out + at),
            blendSse2Vector<Step>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(camera + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(history + at)),
                                  m4));
    };
    for (; i + 64 <= bytes; i += 64) {
        constexpr std::size_t ahead = vectors::kPrefetchAhead;
        _mm_prefetch(reinterpret_cast<const char *>(camera + i + ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(history + i + ahead + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(out + i + ahead + 2048), _MM_HINT_T0);
        blendAt(i);
        blendAt(i + 16);
        blendAt(i + 32);
        blendAt(i + 48);
    }
    for (; i + 16 <= bytes; i += 16)
        blendAt(i);
    return i;
}

} // namespace

void blendSse2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    weight = std::clamp(weight, 0, 256);
    if (weight == 0) { // the output is the history, with no one-level floor
        std::memmove(out, history, bytes);
        return;
    }
    std::size_t i = headBytes(out, bytes, 16);
    blendBytes(camera, history, out, i, weight);
    if (weight <= 128)
        i = blendSse2Loop<true>(camera, history, out, i, bytes, 128 * weight - 1);
    else
        i = blendSse2Loop<false>(camera, history, out, i, bytes, 32769 - 128 * weight);
    blendBytes(camera + i, history + i, out + i, bytes - i, weight);
}

namespace {

template<bool Stream>
__attribute__((target("avx2"))) void blendAvx2With(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    weight = std::clamp(weight, 0, 256);
    if (weight == 0) { // 32769 does not fit the multiplier; the output is the history
        std::memmove(out, history, bytes);
        return;
    }
    const __m256i keep = _mm256_set1_epi16(short(32769 - 128 * weight));
    std::size_t i = headBytes(out, bytes, 32);
    blendBytes(camera, history, out, i, weight);
    for (; i + 32 <= bytes; i += 32) {
        if ((i & 32) == 0)
            prefetch(camera, history, i);
        const __m256i o
            = blendAvx2Vector(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(camera + i)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(history + i)),
                              keep);
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i), o);
        else
            _mm256_store_si256(reinterpret_cast<__m256i *>(out + i), o);
    }
    if constexpr (Stream)
        _mm_sfence();
    clearUpperHalves();
    blendBytes(camera + i, history + i, out + i, bytes - i, weight);
}

} // namespace

void blendAvx2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    blendAvx2With<true>(camera, history, out, bytes, weight);
}

namespace {

// Masks apply the step's sign without any mask arithmetic; 64 bytes a step.
template<bool Stream>
__attribute__((target("avx512bw"))) void blendAvx512With(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    weight = std::clamp(weight, 0, 256);
    // (d × (128w − 1) + 2^14) >> 15 in one rounding multiply; 128w − 1 fits for w ≤ 256.
    const __m512i w = _mm512_set1_epi16(short(128 * weight - 1));
    const __m512i floorStep = _mm512_set1_epi8(char(weight > 0 ? 1 : 0));
    std::size_t i = headBytes(out, bytes, 64);
    blendBytes(camera, history, out, i, weight);
    for (; i + 64 <= bytes; i += 64) {
        prefetch(camera, history, i);
        const __m512i o = blendAvx512Vector(
            _mm512_loadu_si512(camera + i), _mm512_loadu_si512(history + i), w, floorStep);
        if constexpr (Stream)
            _mm512_stream_si512(reinterpret_cast<__m512i *>(out + i), o);
        else
            _mm512_store_si512(out + i, o);
    }
    if constexpr (Stream)
        _mm_sfence();
    clearUpperHalves();
    blendBytes(camera + i, history + i, out + i, bytes - i, weight);
}

} // namespace

void blendAvx512(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    blendAvx512With<true>(camera, history, out, bytes, weight);
}

#endif

#if defined(__aarch64__) || defined(__ARM_NEON)

// The rounding multiply gives (d × (128w − 1) + 2^14) >> 15 directly; 128w − 1 fits for
// every w ≤ 256, and w = 0 rounds every step to 0 (with no floor), the history.
void blendNeon(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    weight = std::clamp(weight, 0, 256);
    const int16x8_t w = vdupq_n_s16(int16_t(128 * weight - 1));
    const uint8x16_t floorStep = vdupq_n_u8(uint8_t(weight > 0 ? 1 : 0));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const uint8x16_t c = vld1q_u8(camera + i);
        const uint8x16_t h = vld1q_u8(history + i);
        const uint8x16_t d = vabdq_u8(c, h);
        const int16x8_t lo = vqrdmulhq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(d))), w);
        const int16x8_t hi = vqrdmulhq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(d))), w);
        const uint8x16_t rounded = vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
        // The floor lifts a zero step where d = 0 too: capped back by d.
        const uint8x16_t step = vminq_u8(vmaxq_u8(rounded, floorStep), d);
        const uint8x16_t o = vbslq_u8(vcgeq_u8(c, h), vaddq_u8(h, step), vsubq_u8(h, step));
        vst1q_u8(out + i, o);
    }
    blendBytes(camera + i, history + i, out + i, bytes - i, weight);
}

#endif

const std::vector<Kernel> &kernels()
{
    static const std::vector<Kernel> available = [] {
        std::vector<Kernel> list;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw"))
            list.push_back({"avx512", blendAvx512, blendAvx512With<false>});
        if (__builtin_cpu_supports("avx2"))
            list.push_back({"avx2", blendAvx2, blendAvx2With<false>});
        list.push_back({"sse2", blendSse2, blendSse2});
#endif
#if defined(__aarch64__) || defined(__ARM_NEON)
        list.push_back({"neon", blendNeon, blendNeon});
#endif
        list.push_back({"portable", blendPortable, blendPortable});
        return list;
    }();
    return available;
}

namespace {

Kernel choose()
{
    const Kernel widest = kernels().front();
    const char *forced = std::getenv("VANTORY_LOWPASS_KERNEL");
    if (!forced || !*forced)
        return widest;
    for (const Kernel &kernel : kernels())
        if (std::strcmp(kernel.name, forced) == 0)
            return kernel;
    std::fprintf(stderr,
                 "VANTORY_LOWPASS_KERNEL=%s is not a kernel this processor runs; using %s\n",
                 forced,
                 widest.name);
    return widest;
}

const Kernel &choice()
{
    static const Kernel chosen = choose();
    return chosen;
}

} // namespace

BlendFunction bestBlend()
{
    return choice().function;
}

BlendFunction bestCachedBlend()
{
    return choice().cached;
}

const char *bestBlendName()
{
    return choice().name;
}

} // namespace media::lowpass
