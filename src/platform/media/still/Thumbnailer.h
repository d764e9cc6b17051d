// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct AVFormatContext;
struct AVFrame;

namespace media {

enum class MovieTimeOption {
    NearestKeyFrame, // the key frame at or before the time: one decode, fast
    Exact, // decodes on from that key frame up to the time
};

// Bounds for reading a movie that may be truncated or hostile.
struct ThumbnailLimits
{
    int deadlineMs = 5000; // the whole open, seek and decode
    qint64 probeSizeBytes = 1 << 20;
    int maxPackets = 2000;
    qint64 maxPixels = 7680LL * 4320; // the largest frame the decoder may allocate
};

// A decoded picture kept in the decoder's own format, so that drawing it scales straight
// from it. Move-only; owns its frame.
class StillFrame
{
public:
    StillFrame();
    StillFrame(StillFrame &&) noexcept;
    StillFrame &operator=(StillFrame &&) noexcept;
    ~StillFrame();

    bool isNull() const { return !m_frame; }
    // As the movie is shown: its track rotation applied.
    QSize size() const;
    double timeS() const { return m_timeS; }

    // Draws the picture stretched over rect of an ARGB32_Premultiplied (or RGB32) bitmap,
    // composed over what is there (an opaque picture replaces it). Nothing outside rect is
    // touched. False when the picture cannot be converted.
    bool drawInRect(QImage &bitmap, const QRect &rect) const;
    QImage toImage() const;

private:
    friend class Thumbnailer;
    struct FrameDeleter
    {
        void operator()(AVFrame *frame) const;
    };
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    int m_rotationDeg = 0; // clockwise, 0, 90, 180 or 270
    double m_timeS = 0;
};

// Takes still frames out of a movie file over FFmpeg. Any thread; one call at a time per
// object. The file is only ever read as a QuickTime/MP4 movie through the file protocol,
// with external references off and every step bounded by ThumbnailLimits, so a damaged or
// hostile file gives an error, never a hang.
class Thumbnailer
{
public:
    explicit Thumbnailer(QString filePath, ThumbnailLimits limits = {});

    platform::Result<StillFrame> thumbnailImageAtTime(double timeS, MovieTimeOption option);

    // The frame at 0.0 s (nearest key frame) and the movie's length, from one open: lengthS
    // is set whenever the file opens as a movie, even when no frame can be taken.
    platform::Result<StillFrame> firstFrameAndLength(std::optional<double> *lengthS);

private:
    platform::Result<StillFrame> readStill(AVFormatContext *format,
                                           std::chrono::steady_clock::time_point end,
                                           double timeS,
                                           MovieTimeOption option);

    QString m_filePath;
    ThumbnailLimits m_limits;
};

// The movie's length as its container gives it, every fragment counted (the media backend
// reports only some fragments of a fragmented movie); 0 when the container does not say. An
// error when the file does not open as a movie under the same bounds as a still frame.
platform::Result<double> movieDurationS(const QString &filePath, ThumbnailLimits limits = {});

// A fresh bitmap of the thumbnail's buffer format: premultiplied ARGB, 4 bytes a pixel, every
// pixel transparent black.
QImage newThumbnailBitmap(const QSize &sizePx);

// The frame at 0.0 s (nearest key frame) of a movie stretched over a bitmap of sizePx; the
// untouched bitmap when no frame can be taken.
QImage renderThumbnail(const QString &moviePath, const QSize &sizePx, ThumbnailLimits limits = {});

// What the intake keeps of a recording, from one open of the file under one deadline: the
// thumbnail as renderThumbnail draws it, and the length as movieDurationS gives it.
struct ThumbnailAndLength
{
    QImage bitmap;
    std::optional<double> lengthS; // none when the file does not open as a movie
};
ThumbnailAndLength renderThumbnailAndLength(const QString &moviePath,
                                            const QSize &sizePx,
                                            ThumbnailLimits limits = {});

// Writes the image as PNG through a temporary file renamed into place, so a partly written
// file never replaces an existing one.
platform::Result<void> writePngAtomically(const QImage &image, const QString &path);

} // namespace media
