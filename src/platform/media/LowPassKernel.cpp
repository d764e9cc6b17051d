#include "LowPassKernel.h"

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

// Bytes to blend one at a time before out reaches an alignment the streaming stores need.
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

template<bool Stream> inline void storeSse2(uint8_t *out, __m128i value)
{
    if constexpr (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i *>(out), value);
    else
        _mm_store_si128(reinterpret_cast<__m128i *>(out), value);
}

// Four vectors a step: the loop is bound by issuing instructions, and the two-operand
// forms leave little room for more than one chain in flight.
template<bool Stream, bool Step>
void blendSse2Loop(const uint8_t *camera,
                   const uint8_t *history,
                   uint8_t *out,
                   std::size_t &i,
                   std::size_t bytes,
                   int m)
{
    const __m128i m4 = _mm_set1_epi16(short(uint16_t(4 * m)));
    const auto load = [](const uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    for (; i + 64 <= bytes; i += 64) {
        prefetch(camera, history, i);
        for (std::size_t j = i; j < i + 64; j += 16)
            storeSse2<Stream>(out + j,
                              blendSse2Vector<Step>(load(camera + j), load(history + j), m4));
    }
    for (; i + 16 <= bytes; i += 16)
        storeSse2<Stream>(out + i, blendSse2Vector<Step>(load(camera + i), load(history + i), m4));
}

template<bool Stream>
void blendSse2With(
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
        blendSse2Loop<Stream, true>(camera, history, out, i, bytes, 128 * weight - 1);
    else
        blendSse2Loop<Stream, false>(camera, history, out, i, bytes, 32769 - 128 * weight);
    if constexpr (Stream)
        _mm_sfence();
    blendBytes(camera + i, history + i, out + i, bytes - i, weight);
}

} // namespace

void blendSse2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    blendSse2With<true>(camera, history, out, bytes, weight);
}

// Works on what stays of the distance, rem = d − step = (d × (32769 − 128w) + 2^14) >> 15,
// capped at d − 1 for the one-level floor (d − 1 wraps to 255 at d = 0, where rem is 0
// anyway); the output is the camera moved rem back toward the history. That keeps the
// saturating adds, which run on half the vector ports, out of the loop. Stores stream: a
// frame is larger than the core's own caches, and streaming saves reading every line of the
// output in before overwriting it.
namespace {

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

// Y of 32 blended pixels (four vectors of eight), as libyuv's ARGBToYRow computes it:
// (66 R + 129 G + 25 B + 0x1080) >> 8. The pixels go signed (− 128) so that 129 fits the
// unsigned side of the byte multiply; the bias puts back 128 × 220.
__attribute__((target("avx2"))) inline __m256i lumaAvx2(const __m256i (&p)[4])
{
    const __m256i coefficients = _mm256_set1_epi32(int(25u | (129u << 8) | (66u << 16)));
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    const __m256i bias = _mm256_set1_epi16(short(0x1080 + 128 * 220));
    __m256i pairs[4];
    for (int k = 0; k < 4; ++k)
        pairs[k] = _mm256_maddubs_epi16(coefficients, _mm256_xor_si256(p[k], flip));
    // Sums wrap past 2^15; as unsigned 16-bit values they are exact.
    const __m256i y01
        = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(pairs[0], pairs[1]), bias), 8);
    const __m256i y23
        = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(pairs[2], pairs[3]), bias), 8);
    // Each lane holds four pixels of every vector; put the groups of four back in order.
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

} // namespace

__attribute__((target("avx2"))) void
blendRowPairToPlanesAvx2(const RowPair &rows, std::size_t pixels, int weight)
{
    const __m256i keep = _mm256_set1_epi16(short(32769 - 128 * std::clamp(weight, 1, 256)));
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
    const bool streamOut = aligned32(rows.out[0]) && aligned32(rows.out[1]);
    for (std::size_t x = 0; x + 32 <= pixels; x += 32) {
        // Further ahead than the blend alone: the conversion lengthens every step, and
        // with memory shared by other cores 8 KB ahead ran 1.1 times faster than 2 KB.
        for (int r = 0; r < 2; ++r) {
            prefetch(rows.camera[r], rows.history[r], 4 * x + 6144);
            prefetch(rows.camera[r], rows.history[r], 4 * x + 6208);
        }
        __m256i blended[2][4];
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = 4 * x + 32 * std::size_t(k);
                blended[r][k] = blendAvx2Vector(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.camera[r] + at)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.history[r] + at)),
                    keep);
                put(rows.out[r] + at, blended[r][k], streamOut);
            }
            put(rows.y[r] + x, lumaAvx2(blended[r]), false);
        }
        // The rows averaged first, then each pair of neighbours, rounding each time.
        __m256i pairs[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i a = _mm256_avg_epu8(blended[0][2 * k], blended[1][2 * k]);
            const __m256i b = _mm256_avg_epu8(blended[0][2 * k + 1], blended[1][2 * k + 1]);
            const __m256 af = _mm256_castsi256_ps(a), bf = _mm256_castsi256_ps(b);
            pairs[k] = _mm256_avg_epu8(_mm256_castps_si256(_mm256_shuffle_ps(af, bf, 0x88)),
                                       _mm256_castps_si256(_mm256_shuffle_ps(af, bf, 0xdd)));
        }
        // Lanes: U of pairs 0 1 4 5 8 9 12 13, V of the same | U of 2 3 6 7 ..., V of them.
        const __m256i packed = _mm256_packus_epi16(chromaAvx2(pairs[0], pairs[1], uCoefficients),
                                                   chromaAvx2(pairs[0], pairs[1], vCoefficients));
        const __m256i ordered
            = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(packed, 0xd8), chromaOrder);
        put(rows.u + x / 2, _mm256_castsi256_si128(ordered), false);
        put(rows.v + x / 2, _mm256_extracti128_si256(ordered, 1), false);
    }
}

namespace {

// Masks apply the step's sign without any mask arithmetic; 64 bytes a step.
template<bool Stream>
__attribute__((target("avx512bw"))) void blendAvx512With(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    weight = std::clamp(weight, 0, 256);
    const __m512i zero = _mm512_setzero_si512();
    // (d × (128w − 1) + 2^14) >> 15 in one rounding multiply; 128w − 1 fits for w ≤ 256.
    const __m512i w = _mm512_set1_epi16(short(128 * weight - 1));
    const __m512i floorStep = _mm512_set1_epi8(char(weight > 0 ? 1 : 0));
    std::size_t i = headBytes(out, bytes, 64);
    blendBytes(camera, history, out, i, weight);
    for (; i + 64 <= bytes; i += 64) {
        prefetch(camera, history, i);
        const __m512i c = _mm512_loadu_si512(camera + i);
        const __m512i h = _mm512_loadu_si512(history + i);
        const __mmask64 up = _mm512_cmpgt_epu8_mask(c, h);
        const __mmask64 down = _mm512_cmplt_epu8_mask(c, h);
        const __m512i d = _mm512_sub_epi8(_mm512_max_epu8(c, h), _mm512_min_epu8(c, h));
        const __m512i lo = _mm512_mulhrs_epi16(_mm512_unpacklo_epi8(d, zero), w);
        const __m512i hi = _mm512_mulhrs_epi16(_mm512_unpackhi_epi8(d, zero), w);
        // The floor may lift a zero step where d = 0 too: neither mask is set there.
        const __m512i step = _mm512_max_epu8(_mm512_packus_epi16(lo, hi), floorStep);
        const __m512i o = _mm512_mask_sub_epi8(_mm512_mask_add_epi8(h, up, h, step), down, h, step);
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

namespace {

// One blended vector, as blendAvx512With makes it (weight above 0).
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
// The AVX2 row pair's arithmetic on 64 pixels a step, in the same order and with the same
// rounding; a last 32 pixels go through the AVX2 code.
__attribute__((target("avx512bw"))) void
blendRowPairToPlanesAvx512(const RowPair &rows, std::size_t pixels, int weight)
{
    weight = std::clamp(weight, 1, 256);
    const __m512i w = _mm512_set1_epi16(short(128 * weight - 1));
    const __m512i floorStep = _mm512_set1_epi8(1);
    const __m512i flip = _mm512_set1_epi8(char(0x80));
    const __m512i yCoefficients = _mm512_set1_epi32(int(25u | (129u << 8) | (66u << 16)));
    // 128 × 220 puts back what the signed pixels took; the sums are exact in 32 bits.
    const __m512i yBias = _mm512_set1_epi32(0x1080 + 128 * 220);
    const __m512i uCoefficients = _mm512_set1_epi32(
        int(56u | (uint32_t(uint8_t(-37)) << 8) | (uint32_t(uint8_t(-19)) << 16)));
    const __m512i vCoefficients = _mm512_set1_epi32(
        int(uint32_t(uint8_t(-9)) | (uint32_t(uint8_t(-47)) << 8) | (56u << 16)));
    const __m512i chromaBias = _mm512_set1_epi32(128);
    // Packs work within 128-bit lanes: these put the groups of four back in order.
    const __m512i yOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i uvOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i evenPixels
        = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i oddPixels
        = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const bool streamOut = (reinterpret_cast<std::uintptr_t>(rows.out[0]) & 63) == 0
        && (reinterpret_cast<std::uintptr_t>(rows.out[1]) & 63) == 0;
    std::size_t x = 0;
    for (; x + 64 <= pixels; x += 64) {
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 4; ++k)
                prefetch(rows.camera[r], rows.history[r], 4 * x + 6144 + 64 * std::size_t(k));
        }
        __m512i blended[2][4];
        for (int r = 0; r < 2; ++r) {
            __m512i sums[4];
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = 4 * x + 64 * std::size_t(k);
                blended[r][k] = blendAvx512Vector(_mm512_loadu_si512(rows.camera[r] + at),
                                                  _mm512_loadu_si512(rows.history[r] + at),
                                                  w,
                                                  floorStep);
                if (streamOut)
                    _mm512_stream_si512(reinterpret_cast<__m512i *>(rows.out[r] + at),
                                        blended[r][k]);
                else
                    _mm512_storeu_si512(rows.out[r] + at, blended[r][k]);
                sums[k] = _mm512_srli_epi32(
                    _mm512_add_epi32(pairSums(_mm512_maddubs_epi16(
                                         yCoefficients, _mm512_xor_si512(blended[r][k], flip))),
                                     yBias),
                    8);
            }
            const __m512i luma = _mm512_packus_epi16(_mm512_packus_epi32(sums[0], sums[1]),
                                                     _mm512_packus_epi32(sums[2], sums[3]));
            _mm512_storeu_si512(rows.y[r] + x, _mm512_permutexvar_epi32(yOrder, luma));
        }
        // The rows averaged first, then each pair of neighbours, rounding each time.
        __m512i pairs[2];
        for (int k = 0; k < 2; ++k) {
            const __m512i a = _mm512_avg_epu8(blended[0][2 * k], blended[1][2 * k]);
            const __m512i b = _mm512_avg_epu8(blended[0][2 * k + 1], blended[1][2 * k + 1]);
            pairs[k] = _mm512_avg_epu8(_mm512_permutex2var_epi32(a, evenPixels, b),
                                       _mm512_permutex2var_epi32(a, oddPixels, b));
        }
        __m512i u[2], v[2];
        for (int k = 0; k < 2; ++k) {
            u[k] = _mm512_add_epi32(
                _mm512_srai_epi32(pairSums(_mm512_maddubs_epi16(pairs[k], uCoefficients)), 7),
                chromaBias);
            v[k] = _mm512_add_epi32(
                _mm512_srai_epi32(pairSums(_mm512_maddubs_epi16(pairs[k], vCoefficients)), 7),
                chromaBias);
        }
        // Lanes: U of pairs 4L.., of 16 + 4L.., then V of the same.
        const __m512i chroma = _mm512_permutexvar_epi32(
            uvOrder,
            _mm512_packus_epi16(_mm512_packus_epi32(u[0], u[1]), _mm512_packus_epi32(v[0], v[1])));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows.u + x / 2),
                            _mm512_castsi512_si256(chroma));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows.v + x / 2),
                            _mm512_extracti64x4_epi64(chroma, 1));
    }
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
        list.push_back({"sse2", blendSse2, blendSse2With<false>});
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
