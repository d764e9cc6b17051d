// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace media {
class PlanarBuffer;
}

namespace media::lowpass {

// The blend of LowPassKernel.h and the movie's conversion of its output (libyuv's
// ARGBToI420: BT.601, limited range) in one pass over the frame, a pair of rows at a time.
// Where the chosen kernel is avx2 or avx512, the vector code of that width converts the
// blended pixels while they are in its registers (blendRowPairToPlanesAvx2, ...Avx512);
// otherwise, and for the
// columns past the last 32, the rows are blended into a buffer that stays in the core's
// cache, converted from there by libyuv, and streamed to out. The bytes are exactly those
// of blend() followed by ARGBToI420 of out.
// camera, history and out are BGRA with the same bytesPerLine; the planes are written for
// width by height (U and V at half of each, rounded up).
struct Planes
{
    uint8_t *y;
    int yStride;
    uint8_t *u;
    int uStride;
    uint8_t *v;
    int vStride;
};

// The three planes of a buffer, to write into.
Planes planesOf(PlanarBuffer &buffer);

void blendToPlanes(const uint8_t *camera,
                   const uint8_t *history,
                   uint8_t *out,
                   int bytesPerLine,
                   int width,
                   int height,
                   int weight,
                   const Planes &planes);

} // namespace media::lowpass
