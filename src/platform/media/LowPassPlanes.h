#pragma once

#include <cstdint>

namespace media::lowpass {

// The blend of LowPassKernel.h and the movie's conversion of its output (libyuv's
// ARGBToI420: BT.601, limited range) in one pass over the frame: each pair of rows is
// blended into a buffer that stays in the core's cache, converted from there, and then
// streamed to out. The bytes are exactly those of blend() followed by ARGBToI420 of out.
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

void blendToPlanes(const uint8_t *camera,
                   const uint8_t *history,
                   uint8_t *out,
                   int bytesPerLine,
                   int width,
                   int height,
                   int weight,
                   const Planes &planes);

} // namespace media::lowpass
