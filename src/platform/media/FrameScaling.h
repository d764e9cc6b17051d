// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

struct AVFrame;

namespace media {

// Whether a decoded picture's pixel format carries transparency.
bool hasAlpha(int format);

// Scales a decoded picture into native-endian ARGB memory (QImage's ARGB32 layout) of the
// given size; false when the picture's format cannot be converted.
bool scaleInto(const AVFrame *frame, uchar *dst, int dstStride, int dstWidth, int dstHeight);

} // namespace media
