// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArgbScaling.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTORY_ARGB_SCALING_AVX2 1
#endif

namespace media {

namespace {

constexpr int kSteps = 64; // positions between two pixels
// A group of eight columns: the byte offset of the sixteen source pixels it reads (−1 when
// they do not lie within sixteen), then the index of each column's first and second pixel.
constexpr int kGroupInts = 17;

bool haveAvx2()
{
#if defined(VANTORY_ARGB_SCALING_AVX2)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

#if defined(VANTORY_ARGB_SCALING_AVX2)

inline uint8_t mix(uint8_t a, uint8_t b, int fraction)
{
    return uint8_t((a * (kSteps - fraction) + b * fraction + kSteps / 2) / kSteps);
}

void mixRowsBytes(
    const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t from, std::size_t to, int f)
{
    for (std::size_t i = from; i < to; ++i)
        out[i] = mix(a[i], b[i], f);
}

// Left out of the sanitizers' builds: instrumented, these two loops scaled a frame four
// times slower than libyuv, on the camera's thread of the real-time recordings those builds
// test. Their loads stay inside the rows by construction (prepareColumns), and the tests
// scale from memory fenced by unreadable pages, which fault in every build.
#define VANTORY_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))

// (a × (64 − f) + b × f + 32) >> 6 on every byte: one multiply-add of the interleaved rows,
// and the rounding shift as a rounding multiply by 2^9.
__attribute__((target("avx2"))) VANTORY_UNINSTRUMENTED void
mixRowsAvx2(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes, int f)
{
    const __m256i weights = _mm256_set1_epi16(short((f << 8) | (kSteps - f)));
    const __m256i round = _mm256_set1_epi16(1 << 9);
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        if ((i & 63) == 0) { // the next row pair: scaling down, the loop walks the frame
            _mm_prefetch(reinterpret_cast<const char *>(b + i + (b - a)), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(b + i + 2 * (b - a)), _MM_HINT_T0);
        }
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        const __m256i lo
            = _mm256_mulhrs_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), weights), round);
        const __m256i hi
            = _mm256_mulhrs_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), weights), round);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_packus_epi16(lo, hi));
    }
    _mm256_zeroupper();
    mixRowsBytes(a, b, out, i, bytes, f);
}

// From sixteen pixels, the eight an index picks; its top bit chooses the second eight.
__attribute__((target("avx2"))) inline __m256i pick(__m256i low, __m256i high, __m256i index)
{
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index)),
                         _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index)),
                         _mm256_castsi256_ps(index)));
}

// Eight columns a step. Where their sixteen source pixels lie within sixteen (scaling down
// to no less than about half), two loads and dword permutes fetch each column's two pixels;
// elsewhere each column's pair comes in an 8-byte load of its own. The pairs are placed so
// that the final pack leaves the columns in order with no further permute.
__attribute__((target("avx2"))) VANTORY_UNINSTRUMENTED int mixColumnsAvx2(const uint8_t *row,
                                                                          const int32_t *columns,
                                                                          const int32_t *groups,
                                                                          const uint8_t *weights,
                                                                          uint8_t *out,
                                                                          int count)
{
    const __m256i interleave = _mm256_setr_epi8(0,
                                                4,
                                                1,
                                                5,
                                                2,
                                                6,
                                                3,
                                                7,
                                                8,
                                                12,
                                                9,
                                                13,
                                                10,
                                                14,
                                                11,
                                                15,
                                                0,
                                                4,
                                                1,
                                                5,
                                                2,
                                                6,
                                                3,
                                                7,
                                                8,
                                                12,
                                                9,
                                                13,
                                                10,
                                                14,
                                                11,
                                                15);
    const __m256i round = _mm256_set1_epi16(1 << 9);
    const auto pairs = [&](const int32_t *at, int first, int second) {
        return _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at[first])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at[second])));
    };
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        const int32_t *group = groups + std::size_t(c / 8) * kGroupInts;
        __m256i a, b; // columns 0 1 4 5 and 2 3 6 7, each pixel pair's channels interleaved
        if (group[0] >= 0) {
            const uint8_t *from = row + group[0];
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 32));
            const __m256i left
                = pick(low, high, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group + 1)));
            const __m256i right
                = pick(low, high, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group + 9)));
            a = _mm256_unpacklo_epi8(left, right);
            b = _mm256_unpackhi_epi8(left, right);
        } else {
            const int32_t *at = columns + c;
            a = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(at, 0, 1)),
                                                            pairs(at, 4, 5),
                                                            1),
                                    interleave);
            b = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(at, 2, 3)),
                                                            pairs(at, 6, 7),
                                                            1),
                                    interleave);
        }
        const uint8_t *w = weights + std::size_t(c) * 8;
        const __m256i fa = _mm256_mulhrs_epi16(
            _mm256_maddubs_epi16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w))),
            round);
        const __m256i fb = _mm256_mulhrs_epi16(
            _mm256_maddubs_epi16(b, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + 32))),
            round);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + std::size_t(c) * 4),
                            _mm256_packus_epi16(fa, fb));
    }
    _mm256_zeroupper();
    return c;
}

#endif

} // namespace

ArgbScaler::Tap ArgbScaler::tap(int at, int srcSize, int dstSize)
{
    // The centre of destination pixel `at`, in source pixels from the first centre, to the
    // nearest 64th.
    const int64_t numerator = int64_t(2 * at + 1) * srcSize * (kSteps / 2);
    const int64_t position = (numerator + dstSize / 2) / dstSize - kSteps / 2;
    const int64_t last = int64_t(srcSize - 1) * kSteps;
    const int clamped = int(std::clamp<int64_t>(position, 0, last));
    if (clamped >= last)
        return {srcSize - 2, kSteps}; // the last pixel, as the second of the last pair
    return {clamped / kSteps, clamped % kSteps};
}

void ArgbScaler::prepareColumns(int srcWidth, int dstWidth)
{
    if (srcWidth == m_srcWidth && dstWidth == m_dstWidth)
        return;
    m_srcWidth = srcWidth;
    m_dstWidth = dstWidth;
    m_columns.resize(std::size_t(dstWidth));
    m_weights.resize(std::size_t(dstWidth) * 8);
    for (int c = 0; c < dstWidth; ++c) {
        const Tap t = tap(c, srcWidth, dstWidth);
        m_columns[std::size_t(c)] = t.first * 4;
        // In a whole group of eight the vector code takes columns 0 1 4 5 and 2 3 6 7 in
        // its two registers; the rest stay in order for the column-at-a-time code.
        int slot = c;
        if (c - c % 8 + 8 <= dstWidth) {
            static constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
            slot = c - c % 8 + kOrder[c % 8];
        }
        uint8_t *w = &m_weights[std::size_t(slot) * 8];
        for (int channel = 0; channel < 4; ++channel) {
            w[2 * channel] = uint8_t(kSteps - t.fraction);
            w[2 * channel + 1] = uint8_t(t.fraction);
        }
    }
    m_groups.assign(std::size_t(dstWidth / 8) * kGroupInts, 0);
    for (int g = 0; g < dstWidth / 8; ++g) {
        int32_t *group = &m_groups[std::size_t(g) * kGroupInts];
        const int first = m_columns[std::size_t(g) * 8] / 4;
        const int last = m_columns[std::size_t(g) * 8 + 7] / 4 + 1;
        if (last - first >= 16 || first + 16 > srcWidth) {
            group[0] = -1;
            continue;
        }
        group[0] = first * 4;
        for (int j = 0; j < 8; ++j) {
            // The registers hold columns 0 1 2 3 in the low lane, 4 5 6 7 in the high one.
            const int at = m_columns[std::size_t(g) * 8 + std::size_t(j)] / 4 - first;
            const auto index = [](int pixel) {
                return int32_t(uint32_t(pixel & 7) | (pixel >= 8 ? 0x80000000u : 0u));
            };
            group[1 + j] = index(at);
            group[9 + j] = index(at + 1);
        }
    }
}

void ArgbScaler::scale(const uint8_t *src,
                       int srcStride,
                       int srcWidth,
                       int srcHeight,
                       uint8_t *dst,
                       int dstStride,
                       int dstWidth,
                       int dstHeight)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    if (!haveAvx2() || srcWidth < 2 || srcHeight < 2) {
        libyuv::ARGBScale(src,
                          srcStride,
                          srcWidth,
                          srcHeight,
                          dst,
                          dstStride,
                          dstWidth,
                          dstHeight,
                          libyuv::kFilterBilinear);
        return;
    }
#if defined(VANTORY_ARGB_SCALING_AVX2)
    prepareColumns(srcWidth, dstWidth);
    const std::size_t rowBytes = std::size_t(srcWidth) * 4;
    m_row.resize(rowBytes);
    for (int r = 0; r < dstHeight; ++r) {
        const Tap t = tap(r, srcHeight, dstHeight);
        const uint8_t *first = src + std::ptrdiff_t(t.first) * srcStride;
        const uint8_t *row = first; // on a source row: nothing to blend
        if (t.fraction == kSteps) {
            row = first + srcStride;
        } else if (t.fraction != 0) {
            mixRowsAvx2(first, first + srcStride, m_row.data(), rowBytes, t.fraction);
            row = m_row.data();
        }
        uint8_t *out = dst + std::ptrdiff_t(r) * dstStride;
        int c = mixColumnsAvx2(
            row, m_columns.data(), m_groups.data(), m_weights.data(), out, dstWidth);
        for (; c < dstWidth; ++c) {
            const uint8_t *p = row + m_columns[std::size_t(c)];
            const int f = m_weights[std::size_t(c) * 8 + 1];
            for (int channel = 0; channel < 4; ++channel)
                out[4 * c + channel] = mix(p[channel], p[4 + channel], f);
        }
    }
#endif
}

const char *ArgbScaler::method()
{
    return haveAvx2() ? "avx2" : "libyuv";
}

} // namespace media
