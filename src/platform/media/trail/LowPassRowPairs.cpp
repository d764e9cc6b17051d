// SPDX-License-Identifier: GPL-3.0-or-later
#include "LowPassKernel.h"
#include "LowPassVectors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <algorithm>

namespace media::lowpass {

using vectors::blendAvx2Vector;
using vectors::blendAvx512Vector;
using vectors::clearUpperHalves;
using vectors::prefetch;

namespace {

// Y of 32 blended pixels (four vectors of eight), as libyuv's ARGBToYRow computes it:
// (66 R + 129 G + 25 B + 0x1080) >> 8, in three steps. The pixels go signed (− 128) so that
// 129 fits the unsigned side of the byte multiply; the bias puts back 128 × 220.
__attribute__((target("avx2"))) inline __m256i lumaProductsAvx2(__m256i pixels)
{
    return _mm256_maddubs_epi16(_mm256_set1_epi32(int(25u | (129u << 8) | (66u << 16))),
                                _mm256_xor_si256(pixels, _mm256_set1_epi8(char(0x80))));
}

// Sums wrap past 2^15; as unsigned 16-bit values they are exact.
__attribute__((target("avx2"))) inline __m256i lumaHalfAvx2(__m256i products0, __m256i products1)
{
    const __m256i bias = _mm256_set1_epi16(short(0x1080 + 128 * 220));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(products0, products1), bias), 8);
}

// Each lane holds four pixels of every vector; put the groups of four back in order.
__attribute__((target("avx2"))) inline __m256i lumaAvx2(__m256i y01, __m256i y23)
{
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(y01, y23),
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// One chroma plane's values for 16 pixel pairs, from the 2 × 2 averages: as libyuv's
// ARGBToUVRow, (c0 B + c1 G + c2 R) >> 7, + 128, with the coefficients in bytes.
__attribute__((target("avx2"))) inline __m256i
chromaAvx2(__m256i a, __m256i b, __m256i coefficients)
{
    const __m256i sums = _mm256_hadd_epi16(_mm256_maddubs_epi16(a, coefficients),
                                           _mm256_maddubs_epi16(b, coefficients));
    return _mm256_add_epi16(_mm256_srai_epi16(sums, 7), _mm256_set1_epi16(128));
}

template<typename Vector>
__attribute__((target("avx2"))) inline void put(uint8_t *to, Vector value, bool stream)
{
    if constexpr (sizeof(Vector) == 32) {
        if (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(to), value);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), value);
    } else {
        if (stream)
            _mm_stream_si128(reinterpret_cast<__m128i *>(to), value);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), value);
    }
}

bool aligned32(const void *p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 31) == 0;
}

// Unrolled, and with the kind of out store fixed per call, for the reason given at the
// AVX-512 code.
template<bool StreamOut>
__attribute__((target("avx2"))) inline void
rowPairAvx2(const RowPair &rows, std::size_t pixels, int weight)
{
    const __m256i keep = _mm256_set1_epi16(short(32769 - 128 * weight));
    const __m256i uCoefficients = _mm256_set1_epi32(
        int(56u | (uint32_t(uint8_t(-37)) << 8) | (uint32_t(uint8_t(-19)) << 16)));
    const __m256i vCoefficients = _mm256_set1_epi32(
        int(uint32_t(uint8_t(-9)) | (uint32_t(uint8_t(-47)) << 8) | (56u << 16)));
    const __m256i chromaOrder = _mm256_setr_epi8(0,
                                                 1,
                                                 8,
                                                 9,
                                                 2,
                                                 3,
                                                 10,
                                                 11,
                                                 4,
                                                 5,
                                                 12,
                                                 13,
                                                 6,
                                                 7,
                                                 14,
                                                 15,
                                                 0,
                                                 1,
                                                 8,
                                                 9,
                                                 2,
                                                 3,
                                                 10,
                                                 11,
                                                 4,
                                                 5,
                                                 12,
                                                 13,
                                                 6,
                                                 7,
                                                 14,
                                                 15);
    for (std::size_t x = 0; x + 32 <= pixels; x += 32) {
        // Further ahead than the blend alone: the conversion lengthens every step, and
        // with memory shared by other cores 8 KB ahead ran 1.1 times faster than 2 KB.
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r) {
            prefetch(rows.camera[r], rows.history[r], 4 * x + 6144);
            prefetch(rows.camera[r], rows.history[r], 4 * x + 6208);
        }
        // A column of the pair at a time, each vector reduced as soon as it is made: the
        // eight blended vectors at once would not fit the registers.
        __m256i luma[2][2], pairs[2];
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            __m256i products[2][2], averages[2];
#pragma GCC unroll 2
            for (int j = 0; j < 2; ++j) {
                const std::size_t at = 4 * x + 32 * std::size_t(2 * half + j);
                __m256i blended[2];
#pragma GCC unroll 2
                for (int r = 0; r < 2; ++r) {
                    blended[r] = blendAvx2Vector(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.camera[r] + at)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.history[r] + at)),
                        keep);
                    put(rows.out[r] + at, blended[r], StreamOut);
                    products[r][j] = lumaProductsAvx2(blended[r]);
                }
                // The rows averaged first, then each pair of neighbours, rounding each time.
                averages[j] = _mm256_avg_epu8(blended[0], blended[1]);
            }
#pragma GCC unroll 2
            for (int r = 0; r < 2; ++r)
                luma[r][half] = lumaHalfAvx2(products[r][0], products[r][1]);
            const __m256 af = _mm256_castsi256_ps(averages[0]);
            const __m256 bf = _mm256_castsi256_ps(averages[1]);
            pairs[half] = _mm256_avg_epu8(_mm256_castps_si256(_mm256_shuffle_ps(af, bf, 0x88)),
                                          _mm256_castps_si256(_mm256_shuffle_ps(af, bf, 0xdd)));
        }
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r)
            put(rows.y[r] + x, lumaAvx2(luma[r][0], luma[r][1]), false);
        // Lanes: U of pairs 0 1 4 5 8 9 12 13, V of the same | U of 2 3 6 7 ..., V of them.
        const __m256i packed = _mm256_packus_epi16(chromaAvx2(pairs[0], pairs[1], uCoefficients),
                                                   chromaAvx2(pairs[0], pairs[1], vCoefficients));
        const __m256i ordered
            = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(packed, 0xd8), chromaOrder);
        put(rows.u + x / 2, _mm256_castsi256_si128(ordered), false);
        put(rows.v + x / 2, _mm256_extracti128_si256(ordered, 1), false);
    }
}

} // namespace

__attribute__((target("avx2"))) void
blendRowPairToPlanesAvx2(const RowPair &rows, std::size_t pixels, int weight)
{
    weight = std::clamp(weight, 1, 256);
    if (aligned32(rows.out[0]) && aligned32(rows.out[1]))
        rowPairAvx2<true>(rows, pixels, weight);
    else
        rowPairAvx2<false>(rows, pixels, weight);
}

namespace {

// The sum of each pixel's (or pixel pair's) two 16-bit products, exact in 32 bits: what the
// 16-bit horizontal adds of the AVX2 code give, without them (AVX-512 has none).
__attribute__((target("avx512bw"))) inline __m512i pairSums(__m512i products)
{
    return _mm512_madd_epi16(products, _mm512_set1_epi16(1));
}

} // namespace

// GCC 12's AVX-512 headers build some results on an undefined vector, which its own analysis
// then takes for a read of an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// Y of 64 blended pixels, the AVX2 code's bytes. With the pixels signed, a pixel's sum
// s = 66 R + 129 G + 25 B − 128 × 220 fits 16 bits, so two vectors' sums pack before any
// shift: Y = (s + 0x1080 + 128 × 220) >> 8 = ((s + 128) >> 8) + 126, and (s + 128) >> 8 is
// one rounding multiply by 128.
__attribute__((target("avx512bw"))) inline __m512i lumaAvx512(const __m512i (&p)[4])
{
    const __m512i coefficients = _mm512_set1_epi32(int(25u | (129u << 8) | (66u << 16)));
    const __m512i flip = _mm512_set1_epi8(char(0x80));
    __m512i sums[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        sums[k] = pairSums(_mm512_maddubs_epi16(coefficients, _mm512_xor_si512(p[k], flip)));
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i y01 = _mm512_mulhrs_epi16(_mm512_packs_epi32(sums[0], sums[1]), half);
    const __m512i y23 = _mm512_mulhrs_epi16(_mm512_packs_epi32(sums[2], sums[3]), half);
    // Packs work within 128-bit lanes: this puts the groups of four back in order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_epi32(
        order, _mm512_add_epi8(_mm512_packs_epi16(y01, y23), _mm512_set1_epi8(126)));
}

// U and V of 32 pixel pairs from their 2 × 2 averages (as the AVX2 code), the U values in the
// lower half. The sums, |s| < 2^15, pack before the shift; + 128 on the bytes is a flip.
__attribute__((target("avx512bw"))) inline __m512i chromaAvx512(const __m512i (&pairs)[2])
{
    const __m512i uCoefficients = _mm512_set1_epi32(
        int(56u | (uint32_t(uint8_t(-37)) << 8) | (uint32_t(uint8_t(-19)) << 16)));
    const __m512i vCoefficients = _mm512_set1_epi32(
        int(uint32_t(uint8_t(-9)) | (uint32_t(uint8_t(-47)) << 8) | (56u << 16)));
    const __m512i u = _mm512_srai_epi16(
        _mm512_packs_epi32(pairSums(_mm512_maddubs_epi16(pairs[0], uCoefficients)),
                           pairSums(_mm512_maddubs_epi16(pairs[1], uCoefficients))),
        7);
    const __m512i v = _mm512_srai_epi16(
        _mm512_packs_epi32(pairSums(_mm512_maddubs_epi16(pairs[0], vCoefficients)),
                           pairSums(_mm512_maddubs_epi16(pairs[1], vCoefficients))),
        7);
    // Lanes: U of pairs 4L.., of 16 + 4L.., then V of the same.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_epi32(
        order, _mm512_xor_si512(_mm512_packs_epi16(u, v), _mm512_set1_epi8(char(0x80))));
}

// The rows averaged first, then each pair of neighbours, rounding each time.
__attribute__((target("avx512bw"))) inline void pairAverages(const __m512i (&blended)[2][4],
                                                             __m512i (&pairs)[2])
{
    const __m512i evenPixels
        = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i oddPixels
        = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
        const __m512i a = _mm512_avg_epu8(blended[0][2 * k], blended[1][2 * k]);
        const __m512i b = _mm512_avg_epu8(blended[0][2 * k + 1], blended[1][2 * k + 1]);
        pairs[k] = _mm512_avg_epu8(_mm512_permutex2var_epi32(a, evenPixels, b),
                                   _mm512_permutex2var_epi32(a, oddPixels, b));
    }
}

// Returns the pixels done. Unrolled by hand, and with the kind of out store fixed per call: as
// loops with a test per store, GCC at -O2 kept the blended vectors and the sums on the stack,
// and the row pair ran 1.3 times slower in the cache.
template<bool StreamOut>
__attribute__((target("avx512bw"))) inline std::size_t
rowPairAvx512(const RowPair &rows, std::size_t pixels, int weight)
{
    const __m512i w = _mm512_set1_epi16(short(128 * weight - 1));
    const __m512i floorStep = _mm512_set1_epi8(1);
    std::size_t x = 0;
    for (; x + 64 <= pixels; x += 64) {
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                prefetch(rows.camera[r], rows.history[r], 4 * x + 6144 + 64 * std::size_t(k));
        }
        __m512i blended[2][4];
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = 4 * x + 64 * std::size_t(k);
                blended[r][k] = blendAvx512Vector(_mm512_loadu_si512(rows.camera[r] + at),
                                                  _mm512_loadu_si512(rows.history[r] + at),
                                                  w,
                                                  floorStep);
                if constexpr (StreamOut)
                    _mm512_stream_si512(reinterpret_cast<__m512i *>(rows.out[r] + at),
                                        blended[r][k]);
                else
                    _mm512_storeu_si512(rows.out[r] + at, blended[r][k]);
            }
            _mm512_storeu_si512(rows.y[r] + x, lumaAvx512(blended[r]));
        }
        __m512i pairs[2];
        pairAverages(blended, pairs);
        const __m512i chroma = chromaAvx512(pairs);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows.u + x / 2),
                            _mm512_castsi512_si256(chroma));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows.v + x / 2),
                            _mm512_extracti64x4_epi64(chroma, 1));
    }
    return x;
}

} // namespace

// The AVX2 row pair's bytes on 64 pixels a step; a last 32 pixels go through the AVX2 code.
__attribute__((target("avx512bw"))) void
blendRowPairToPlanesAvx512(const RowPair &rows, std::size_t pixels, int weight)
{
    weight = std::clamp(weight, 1, 256);
    const bool streamOut = (reinterpret_cast<std::uintptr_t>(rows.out[0]) & 63) == 0
        && (reinterpret_cast<std::uintptr_t>(rows.out[1]) & 63) == 0;
    const std::size_t x = streamOut ? rowPairAvx512<true>(rows, pixels, weight)
                                    : rowPairAvx512<false>(rows, pixels, weight);
    if (x + 32 <= pixels) {
        const RowPair rest {
            {rows.camera[0] + 4 * x, rows.camera[1] + 4 * x},
            {rows.history[0] + 4 * x, rows.history[1] + 4 * x},
            {rows.out[0] + 4 * x, rows.out[1] + 4 * x},
            {rows.y[0] + x, rows.y[1] + x},
            rows.u + x / 2,
            rows.v + x / 2,
        };
        blendRowPairToPlanesAvx2(rest, 32, weight);
    }
    clearUpperHalves();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace media::lowpass
#endif
