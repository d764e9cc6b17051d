// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace media {

// Bilinear scaling of 32-bit pixels (any channel order; the four bytes are filtered alike),
// pixel centres aligned and the edges clamped, for the preview's one scale a frame. On
// processors with AVX2 the vector code here, six bits of position in each direction (a
// 64th of a pixel); elsewhere, and for pictures less than two pixels across or high,
// libyuv's bilinear scale. libyuv's own x86 column filter costs several times the
// blend of the frame (bench/record), which made the scale the idle screen's largest cost.
// Reuses its tables and its row between calls of one size: one scaler per thread.
class ArgbScaler
{
public:
    void scale(const uint8_t *src,
               int srcStride,
               int srcWidth,
               int srcHeight,
               uint8_t *dst,
               int dstStride,
               int dstWidth,
               int dstHeight);

    // Which code scale() runs on this processor: "avx2" or "libyuv".
    static const char *method();

    // One source coordinate for each destination coordinate: the first of the two source
    // pixels it falls between, and how far toward the second it lies, in 64ths. Public for
    // the tests: the mapping is what keeps the picture from shifting.
    struct Tap
    {
        int first;
        int fraction;
    };
    static Tap tap(int at, int srcSize, int dstSize);

private:
    void prepareColumns(int srcWidth, int dstWidth);

    int m_srcWidth = 0;
    int m_dstWidth = 0;
    std::vector<int32_t> m_columns; // byte offsets of the first pixel of each tap
    std::vector<int32_t> m_groups; // how each group of eight columns fetches its pixels
    std::vector<uint8_t> m_weights; // eight bytes a column: (64 − f, f) for each channel
    std::vector<uint8_t> m_row; // the two source rows blended, before the columns
};

} // namespace media
