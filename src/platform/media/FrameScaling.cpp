// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameScaling.h"

#include "FFmpegHandles.h"

#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

namespace media {

// Looks the format up in FFmpeg's descriptor table. A number with no entry yields a null
// descriptor and so counts as having no alpha, instead of being dereferenced.
bool hasAlpha(int format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

namespace {

// An unknown format gives false here as well, so scaleInto() would treat it as YUV; formats the
// scaler cannot read are turned away before that question is asked.
bool isRgb(int format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

const libyuv::YuvConstants *yuvConstants(const AVFrame *frame)
{
    // YUVJ420P means full range by its format alone, so it counts as full even when color_range
    // was left unset.
    const bool full
        = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    default: // unspecified is taken as BT.601, as the scaler does
        return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

// The common 8-bit 4:2:0 picture: shrunk by box filtering in YUV, then converted, straight
// into the destination. libyuv writes no pixel past a line's width and needs no setup, where
// the scaler's setup alone costs as much as decoding a small picture.
bool scaleI420Into(const AVFrame *frame, uchar *dst, int dstStride, int dstWidth, int dstHeight)
{
    // The decoded planes themselves, or at another size their box-filtered copy.
    const uint8_t *y = frame->data[0];
    const uint8_t *u = frame->data[1];
    const uint8_t *v = frame->data[2];
    int yStride = frame->linesize[0];
    int uStride = frame->linesize[1];
    int vStride = frame->linesize[2];
    std::vector<uint8_t> scaled;
    // At an unchanged size this block is skipped and the conversion reads the frame's own planes,
    // with no intermediate copy.
    if (dstWidth != frame->width || dstHeight != frame->height) {
        // Chroma has half the resolution, rounded up so that an odd last column or row keeps its
        // sample. For 5 × 3 the chroma planes are 3 × 2, and the buffer holds 15 + 6 + 6 = 27
        // bytes.
        const int chromaWidth = (dstWidth + 1) / 2;
        const int chromaHeight = (dstHeight + 1) / 2;
        const std::size_t lumaSize = std::size_t(dstWidth) * std::size_t(dstHeight);
        const std::size_t chromaSize = std::size_t(chromaWidth) * std::size_t(chromaHeight);
        // One allocation holds Y, U and V back to back without line padding, so each plane's
        // stride is its width. It is declared outside the block because y, u and v still point
        // into it during the conversion below.
        scaled.resize(lumaSize + 2 * chromaSize);
        uint8_t *scaledY = scaled.data();
        uint8_t *scaledU = scaledY + lumaSize;
        uint8_t *scaledV = scaledU + chromaSize;
        if (libyuv::I420Scale(frame->data[0],
                              frame->linesize[0],
                              frame->data[1],
                              frame->linesize[1],
                              frame->data[2],
                              frame->linesize[2],
                              frame->width,
                              frame->height,
                              scaledY,
                              dstWidth,
                              scaledU,
                              chromaWidth,
                              scaledV,
                              chromaWidth,
                              dstWidth,
                              dstHeight,
                              libyuv::kFilterBox)
            != 0)
            return false;
        // Pointers and strides must change together: the frame's linesize may include padding that
        // these packed planes lack.
        y = scaledY;
        u = scaledU;
        v = scaledV;
        yStride = dstWidth;
        uStride = vStride = chromaWidth;
    }
    // The matrix is chosen from the source frame, since resizing leaves the colour space and range
    // as they were.
    return libyuv::I420ToARGBMatrix(y,
                                    yStride,
                                    u,
                                    uStride,
                                    v,
                                    vStride,
                                    dst,
                                    dstStride,
                                    yuvConstants(frame),
                                    dstWidth,
                                    dstHeight)
        == 0;
}

} // namespace

// Scales the frame into native-endian ARGB memory (QImage's ARGB32 layout).
bool scaleInto(const AVFrame *frame, uchar *dst, int dstStride, int dstWidth, int dstHeight)
{
    const auto srcFormat = static_cast<AVPixelFormat>(frame->format);
    // Checked before either path, because the sizes are later cast to std::size_t, where a
    // negative value would become an enormous allocation.
    if (frame->width <= 0 || frame->height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    // These two formats never reach the scaler: if libyuv reports an error, the caller gets false
    // and no second attempt is made.
    if (srcFormat == AV_PIX_FMT_YUV420P || srcFormat == AV_PIX_FMT_YUVJ420P)
        return scaleI420Into(frame, dst, dstStride, dstWidth, dstHeight);
    if (!sws_isSupportedInput(srcFormat))
        return false;
    SwsContextUPtr sws(sws_getContext(frame->width,
                                      frame->height,
                                      srcFormat,
                                      dstWidth,
                                      dstHeight,
                                      AV_PIX_FMT_RGB32,
                                      SWS_BILINEAR,
                                      nullptr,
                                      nullptr,
                                      nullptr));
    if (!sws)
        return false;
    // RGB input needs no YUV matrix, so the scaler's defaults stay. For the rest, the source's
    // matrix and range are set, with full-range output, brightness 0, and contrast and saturation
    // of 1.0 in 16.16 fixed point (1 << 16).
    if (!isRgb(srcFormat)) {
        const int space
            = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(sws.get(),
                                 sws_getCoefficients(space),
                                 fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT),
                                 1,
                                 0,
                                 1 << 16,
                                 1 << 16);
    }
    // The scaler's SIMD paths write whole blocks of pixels, past the end of a line and of
    // the last line: into a padded scratch buffer, then only the rect is copied out.
    const int scratchStride = FFALIGN(dstWidth * 4, 64) + 64;
    // For a width of 100 the stride is 400 bytes rounded up to 448, plus 64, giving 512. The
    // additional row takes what is written past the last line, so a height of 50 allocates 512 ×
    // 51 bytes.
    std::vector<uint8_t> scratch(std::size_t(scratchStride) * std::size_t(dstHeight + 1));
    uint8_t *planes[4] = {scratch.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scratchStride, 0, 0, 0};
    // The return value is the number of lines written. On a short result dst has not been touched
    // yet, as copying starts only afterwards.
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides)
        != dstHeight)
        return false;
    // The two strides differ, so rows are copied one at a time; bytes between the end of a row and
    // dstStride keep their contents.
    for (int y = 0; y < dstHeight; ++y)
        std::memcpy(dst + std::ptrdiff_t(y) * dstStride,
                    scratch.data() + std::ptrdiff_t(y) * scratchStride,
                    std::size_t(dstWidth) * 4);
    return true;
}

} // namespace media
