// SPDX-License-Identifier: GPL-3.0-or-later
#include "LowPassPlanes.h"

#include "LowPassKernel.h"
#include "platform/media/VideoFrame.h"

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

// Streams rows that nothing reads before the next frame, as the blend alone does; the
// caller fences once after all of them.
void streamCopy(uint8_t *out, const uint8_t *from, std::size_t bytes)
{
#if defined(__x86_64__) || defined(__i386__)
    if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0
        && (reinterpret_cast<std::uintptr_t>(from) & 15) == 0) {
        std::size_t i = 0;
        for (; i + 64 <= bytes; i += 64)
            for (std::size_t j = i; j < i + 64; j += 16)
                _mm_stream_si128(reinterpret_cast<__m128i *>(out + j),
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(from + j)));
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

namespace {

// Blends the columns [from, width) of rows [row, row + rows) through the cache and converts
// them with libyuv: the path of every kernel, and of the columns a wide one leaves.
void blendStrip(const uint8_t *camera,
                const uint8_t *history,
                uint8_t *out,
                std::size_t stride,
                int from,
                int width,
                int row,
                int rows,
                int weight,
                const Planes &planes,
                uint8_t *scratch,
                std::size_t scratchStride)
{
    const std::size_t rowBytes = std::size_t(width - from) * 4;
    const BlendFunction blendRows = bestCachedBlend();
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = std::size_t(row + r) * stride + std::size_t(from) * 4;
        blendRows(camera + at, history + at, scratch + r * scratchStride, rowBytes, weight);
    }
    // Whole pairs from an even column, so that every chroma sample comes from the same
    // pixels as in a conversion of the whole frame.
    libyuv::ARGBToI420(scratch,
                       int(scratchStride),
                       planes.y + std::size_t(row) * std::size_t(planes.yStride) + from,
                       planes.yStride,
                       planes.u + std::size_t(row / 2) * std::size_t(planes.uStride) + from / 2,
                       planes.uStride,
                       planes.v + std::size_t(row / 2) * std::size_t(planes.vStride) + from / 2,
                       planes.vStride,
                       width - from,
                       rows);
    for (int r = 0; r < rows; ++r)
        streamCopy(out + std::size_t(row + r) * stride + std::size_t(from) * 4,
                   scratch + r * scratchStride,
                   rowBytes);
}

#if defined(__x86_64__) || defined(__i386__)
using RowPairFunction = void (*)(const RowPair &rows, std::size_t pixels, int weight);

// The vector code that blends and converts in one, of the chosen kernel's width: it gives
// the same bytes as libyuv's x86 rows. None below AVX2.
RowPairFunction fusedRowPair()
{
    static const RowPairFunction fused = []() -> RowPairFunction {
        if (std::strcmp(bestBlendName(), "avx512") == 0)
            return blendRowPairToPlanesAvx512;
        if (std::strcmp(bestBlendName(), "avx2") == 0)
            return blendRowPairToPlanesAvx2;
        return nullptr;
    }();
    return fused;
}
#endif

} // namespace

Planes planesOf(PlanarBuffer &buffer)
{
    return {buffer.plane(0),
            buffer.stride(0),
            buffer.plane(1),
            buffer.stride(1),
            buffer.plane(2),
            buffer.stride(2)};
}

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
    const std::size_t stride = std::size_t(bytesPerLine);
    const std::size_t scratchStride = (std::size_t(width) * 4 + 63) / 64 * 64;
    std::unique_ptr<uint8_t, FreeDeleter> scratch(
        static_cast<uint8_t *>(std::aligned_alloc(64, 3 * scratchStride)));
    if (!scratch)
        throw std::bad_alloc();
    int wide = 0;
#if defined(__x86_64__) || defined(__i386__)
    const RowPairFunction rowPair = weight > 0 ? fusedRowPair() : nullptr;
    if (rowPair)
        wide = width / 32 * 32;
#endif
    for (int row = 0; row < height; row += 2) {
        const int rows = height - row >= 2 ? 2 : 1;
        int from = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (rows == 2 && wide > 0) {
            const std::size_t at = std::size_t(row) * stride;
            const RowPair pair {
                {camera + at, camera + at + stride},
                {history + at, history + at + stride},
                {out + at, out + at + stride},
                {planes.y + std::size_t(row) * std::size_t(planes.yStride),
                 planes.y + std::size_t(row + 1) * std::size_t(planes.yStride)},
                planes.u + std::size_t(row / 2) * std::size_t(planes.uStride),
                planes.v + std::size_t(row / 2) * std::size_t(planes.vStride),
            };
            rowPair(pair, std::size_t(wide), weight);
            from = wide;
        }
#endif
        if (from < width)
            blendStrip(camera,
                       history,
                       out,
                       stride,
                       from,
                       width,
                       row,
                       rows,
                       weight,
                       planes,
                       scratch.get(),
                       scratchStride);
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

} // namespace media::lowpass