#include "LowPassKernel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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
    // Equal to (distance × (128w − 1) + 2^14) >> 15, which the AVX2 kernel computes in one
    // rounding multiply.
    const int bias = 127 - ((distance + 127) >> 8);
    const int rounded = (distance * weight + bias) >> 8;
    const int least = floorStep & -int(distance != 0);
    const int step = rounded + (least & -int(rounded == 0));
    return uint8_t(int(history) + ((step ^ sign) - sign));
}

} // namespace

void blendPortable(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    const int w = std::clamp(weight, 0, 256);
    const int floorStep = w > 0 ? 1 : 0;
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = blendOne(camera[i], history[i], w, floorStep);
}

#if defined(__x86_64__) || defined(__i386__)

void blendSse2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(short(weight));
    const __m128i bias = _mm_set1_epi16(127);
    const __m128i floorStep = _mm_set1_epi8(char(weight > 0 ? 1 : 0));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(camera + i));
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(history + i));
        const __m128i up = _mm_subs_epu8(c, h);
        const __m128i down = _mm_subs_epu8(h, c);
        const __m128i d = _mm_or_si128(up, down);
        __m128i lo = _mm_unpacklo_epi8(d, zero);
        __m128i hi = _mm_unpackhi_epi8(d, zero);
        const __m128i loBias = _mm_sub_epi16(bias, _mm_srli_epi16(_mm_add_epi16(lo, bias), 8));
        const __m128i hiBias = _mm_sub_epi16(bias, _mm_srli_epi16(_mm_add_epi16(hi, bias), 8));
        lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, w), loBias), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, w), hiBias), 8);
        const __m128i step = _mm_max_epu8(_mm_packus_epi16(lo, hi), _mm_min_epu8(d, floorStep));
        const __m128i o
            = _mm_subs_epu8(_mm_adds_epu8(h, _mm_min_epu8(step, up)), _mm_min_epu8(step, down));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), o);
    }
    blendPortable(camera + i, history + i, out + i, bytes - i, weight);
}

__attribute__((target("avx2"))) void blendAvx2(
    const uint8_t *camera, const uint8_t *history, uint8_t *out, std::size_t bytes, int weight)
{
    const __m256i zero = _mm256_setzero_si256();
    // (d × (128w − 1) + 2^14) >> 15 in one rounding multiply; 128w − 1 fits for w ≤ 256.
    const __m256i w = _mm256_set1_epi16(short(128 * weight - 1));
    const __m256i floorStep = _mm256_set1_epi8(char(weight > 0 ? 1 : 0));
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(camera + i));
        const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(history + i));
        const __m256i up = _mm256_subs_epu8(c, h);
        const __m256i down = _mm256_subs_epu8(h, c);
        const __m256i d = _mm256_or_si256(up, down);
        // Unpack and pack both work within 128-bit lanes, so the byte order survives.
        __m256i lo = _mm256_unpacklo_epi8(d, zero);
        __m256i hi = _mm256_unpackhi_epi8(d, zero);
        lo = _mm256_mulhrs_epi16(lo, w);
        hi = _mm256_mulhrs_epi16(hi, w);
        const __m256i step
            = _mm256_max_epu8(_mm256_packus_epi16(lo, hi), _mm256_min_epu8(d, floorStep));
        const __m256i o = _mm256_subs_epu8(_mm256_adds_epu8(h, _mm256_min_epu8(step, up)),
                                           _mm256_min_epu8(step, down));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), o);
    }
    blendSse2(camera + i, history + i, out + i, bytes - i, weight);
}

#endif

namespace {

struct Choice
{
    BlendFunction function;
    const char *name;
};

Choice choose()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return {blendAvx2, "avx2"};
    return {blendSse2, "sse2"};
#else
    return {blendPortable, "portable"};
#endif
}

const Choice &choice()
{
    static const Choice chosen = choose();
    return chosen;
}

} // namespace

BlendFunction bestBlend()
{
    return choice().function;
}

const char *bestBlendName()
{
    return choice().name;
}

} // namespace media::lowpass
