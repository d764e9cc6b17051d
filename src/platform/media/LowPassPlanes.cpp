/*
 * Works through the frame two rows at a time. For each pair, blendToPlanes runs the kernel from
 * bestCachedBlend into a two-row scratch buffer, has libyuv convert that buffer into the planes,
 * and last passes it to streamCopy, which writes the rows to out.
 */
#include "LowPassPlanes.h"

#include "LowPassKernel.h"

#include <libyuv/convert_from_argb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace media::lowpass {

namespace {

// Streams rows that nothing reads before the next frame, as the blend alone does.
void streamCopy(uint8_t *out, const uint8_t *from, std::size_t bytes)
{
#if defined(__x86_64__) || defined(__i386__)
    // The aligned load and the streaming store both fault on an address that is not a multiple of
    // 16, so both pointers are tested first.
    if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0
        && (reinterpret_cast<std::uintptr_t>(from) & 15) == 0) {
        std::size_t i = 0;
        for (; i + 64 <= bytes; i += 64)
            for (std::size_t j = i; j < i + 64; j += 16)
                _mm_stream_si128(reinterpret_cast<__m128i *>(out + j),
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(from + j)));
        // Streaming stores are weakly ordered, and the fence puts them ahead of later stores. The
        // memcpy then takes what the blocks left: 4000 bytes are 62 blocks of 64 and a tail of 32.
        _mm_sfence();
        std::memcpy(out + i, from + i, bytes - i);
        return;
    }
#endif
    std::memcpy(out, from, bytes);
}

struct FreeDeleter
{
    void operator()(uint8_t *p) const { std::free(p); }
};

} // namespace

void blendToPlanes(const uint8_t *camera,
                   const uint8_t *history,
                   uint8_t *out,
                   int bytesPerLine,
                   int width,
                   int height,
                   int weight,
                   const Planes &planes)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t stride = std::size_t(bytesPerLine);
    // Rounded up so that the second row is aligned too and the total is a multiple of 64, as
    // aligned_alloc asks: width 1000 gives 4000 bytes and a stride of 4032.
    const std::size_t scratchStride = (rowBytes + 63) / 64 * 64;
    std::unique_ptr<uint8_t, FreeDeleter> scratch(
        static_cast<uint8_t *>(std::aligned_alloc(64, 2 * scratchStride)));
    if (!scratch)
        throw std::bad_alloc();
    const BlendFunction blendRows = bestCachedBlend();
    for (int row = 0; row < height; row += 2) {
        // An odd height ends in a pass of one row: height 5 gives rows 0-1, 2-3 and 4, for chroma
        // rows 0, 1 and 2.
        const int rows = height - row >= 2 ? 2 : 1;
        for (int r = 0; r < rows; ++r) {
            const std::size_t at = std::size_t(row + r) * stride;
            blendRows(
                camera + at, history + at, scratch.get() + r * scratchStride, rowBytes, weight);
        }
        // Whole pairs, so that every chroma sample comes from the same rows as in a
        // conversion of the whole frame.
        libyuv::ARGBToI420(scratch.get(),
                           int(scratchStride),
                           planes.y + std::size_t(row) * std::size_t(planes.yStride),
                           planes.yStride,
                           planes.u + std::size_t(row / 2) * std::size_t(planes.uStride),
                           planes.uStride,
                           planes.v + std::size_t(row / 2) * std::size_t(planes.vStride),
                           planes.vStride,
                           width,
                           rows);
        for (int r = 0; r < rows; ++r)
            streamCopy(
                out + std::size_t(row + r) * stride, scratch.get() + r * scratchStride, rowBytes);
    }
}

} // namespace media::lowpass
