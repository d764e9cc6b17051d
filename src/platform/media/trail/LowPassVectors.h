// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the blend kernels and the one-pass row pairs share, on x86: the prefetch, the
// clearing of the wide registers, and one blended vector of each width.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace media::lowpass::vectors {

// How far ahead of the loop the vector kernels ask for their input lines. The hardware's own
// prefetch falls behind on two input streams while the loop computes: asked for, a frame
// blends 1.3 to 1.5 times faster here (bench/lowpass). Prefetching past the end is harmless.
constexpr std::size_t kPrefetchAhead = 2048;

inline void prefetch(const uint8_t *camera, const uint8_t *history, std::size_t at)
{
    _mm_prefetch(reinterpret_cast<const char *>(camera + at + kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char *>(history + at + kPrefetchAhead), _MM_HINT_T0);
}

// Before plain SSE code runs again (the tail here, then the caller's own): SSE instructions
// after wide ones that left their registers' upper halves set run several times slower on
// some processors (six times, a whole frame, here), and GCC leaves the clearing out before a
// call to a function of this file.
__attribute__((target("avx"))) inline void clearUpperHalves()
{
    _mm256_zeroupper();
}

// Works on what stays of the distance, rem = d − step = (d × (32769 − 128w) + 2^14) >> 15,
// capped at d − 1 for the one-level floor (d − 1 wraps to 255 at d = 0, where rem is 0
// anyway); the output is the camera moved rem back toward the history. That keeps the
// saturating adds, which run on half the vector ports, out of the loop. Stores stream: a
// frame is larger than the core's own caches, and streaming saves reading every line of the
// output in before overwriting it.
__attribute__((target("avx2"))) inline __m256i blendAvx2Vector(__m256i c, __m256i h, __m256i keep)
{
    const __m256i low = _mm256_min_epu8(c, h);
    const __m256i d = _mm256_sub_epi8(_mm256_max_epu8(c, h), low);
    const __m256i brighter = _mm256_cmpeq_epi8(low, h); // camera ≥ history
    // Unpack and pack both work within 128-bit lanes, so the byte order survives.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(d, zero), keep);
    const __m256i hi = _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(d, zero), keep);
    const __m256i rem
        = _mm256_min_epu8(_mm256_packus_epi16(lo, hi), _mm256_add_epi8(d, _mm256_set1_epi8(-1)));
    // c − rem where brighter (all ones: x ^ −1 − (−1) = −x), c + rem elsewhere.
    return _mm256_sub_epi8(_mm256_add_epi8(c, _mm256_xor_si256(rem, brighter)), brighter);
}

// Masks apply the step's sign without any mask arithmetic. The floor may lift a zero step
// where d = 0 too: neither mask is set there.
__attribute__((target("avx512bw"))) inline __m512i
blendAvx512Vector(__m512i c, __m512i h, __m512i w, __m512i floorStep)
{
    const __m512i zero = _mm512_setzero_si512();
    const __mmask64 up = _mm512_cmpgt_epu8_mask(c, h);
    const __mmask64 down = _mm512_cmplt_epu8_mask(c, h);
    const __m512i d = _mm512_sub_epi8(_mm512_max_epu8(c, h), _mm512_min_epu8(c, h));
    const __m512i lo = _mm512_mulhrs_epi16(_mm512_unpacklo_epi8(d, zero), w);
    const __m512i hi = _mm512_mulhrs_epi16(_mm512_unpackhi_epi8(d, zero), w);
    const __m512i step = _mm512_max_epu8(_mm512_packus_epi16(lo, hi), floorStep);
    return _mm512_mask_sub_epi8(_mm512_mask_add_epi8(h, up, h, step), down, h, step);
}

} // namespace media::lowpass::vectors
#endif
