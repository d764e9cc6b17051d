// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

// Pixel storage of one frame: 8-bit BGRA (QImage::Format_RGB32/ARGB32 byte order on
// little-endian machines, libyuv's "ARGB"), rows 64-byte aligned.
class FrameBuffer
{
public:
    FrameBuffer(int width, int height);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerLine() const { return m_bytesPerLine; }
    std::size_t sizeBytes() const { return std::size_t(m_bytesPerLine) * std::size_t(m_height); }
    uint8_t *bits() { return m_data; }
    const uint8_t *bits() const { return m_data; }
    uint8_t *scanLine(int y) { return m_data + std::size_t(y) * std::size_t(m_bytesPerLine); }
    const uint8_t *scanLine(int y) const
    {
        return m_data + std::size_t(y) * std::size_t(m_bytesPerLine);
    }

private:
    int m_width;
    int m_height;
    int m_bytesPerLine;
    uint8_t *m_data;
};

// The same picture as the movie stores it: 8-bit Y at full size, U and V at half the width
// and height (rounded up), BT.601 limited range, rows 64-byte aligned, in one allocation.
class PlanarBuffer
{
public:
    PlanarBuffer(int width, int height);
    ~PlanarBuffer();
    PlanarBuffer(const PlanarBuffer &) = delete;
    PlanarBuffer &operator=(const PlanarBuffer &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    QSize size() const { return {m_width, m_height}; }
    // 0: Y, 1: U, 2: V.
    uint8_t *plane(int i) { return m_planes[i]; }
    const uint8_t *plane(int i) const { return m_planes[i]; }
    int stride(int i) const { return m_strides[i]; }

private:
    int m_width;
    int m_height;
    int m_strides[3];
    uint8_t *m_planes[3];
    uint8_t *m_data;
};

// One picture with its capture time. Immutable once made and shared between the
// targets of a stage by reference count, so it is never copied on its way from the
// filter to the preview and the writer. Any thread.
class VideoFrame
{
public:
    VideoFrame() = default;
    VideoFrame(std::shared_ptr<const FrameBuffer> buffer, int64_t timestampUs)
        : m_buffer(std::move(buffer))
        , m_timestampUs(timestampUs)
    { }

    bool isValid() const { return m_buffer != nullptr; }
    int width() const { return m_buffer ? m_buffer->width() : 0; }
    int height() const { return m_buffer ? m_buffer->height() : 0; }
    QSize size() const { return {width(), height()}; }
    int bytesPerLine() const { return m_buffer ? m_buffer->bytesPerLine() : 0; }
    const uint8_t *bits() const { return m_buffer ? m_buffer->bits() : nullptr; }
    int64_t timestampUs() const { return m_timestampUs; }
    const std::shared_ptr<const FrameBuffer> &buffer() const { return m_buffer; }
    // The picture converted for the movie, when the stage that made it did that on the way
    // (LowPassFilter while a writer takes its frames); empty otherwise.
    const std::shared_ptr<const PlanarBuffer> &planes() const { return m_planes; }
    void setPlanes(std::shared_ptr<const PlanarBuffer> planes) { m_planes = std::move(planes); }

    // A QImage over the same pixels (no copy); it keeps the frame alive while it lives.
    QImage toImage() const;
    // A frame holding a copy of the image's pixels (converted to RGB32 if needed).
    static VideoFrame fromImage(const QImage &image, int64_t timestampUs);

private:
    std::shared_ptr<const FrameBuffer> m_buffer;
    std::shared_ptr<const PlanarBuffer> m_planes;
    int64_t m_timestampUs = 0;
};

// Recycles frame buffers of one size so a steady stream allocates nothing. A buffer
// handed out returns to the pool when its last holder lets go, from whichever thread
// that is; the pool may be destroyed before its buffers. Thread-safe.
class FramePool
{
public:
    explicit FramePool(std::size_t maxFree = 8);
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // A writable buffer of that size; the caller fills it, then wraps it in a VideoFrame.
    std::shared_ptr<FrameBuffer> acquire(int width, int height);
    std::shared_ptr<PlanarBuffer> acquirePlanes(int width, int height);

private:
    struct Shared
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<FrameBuffer>> free;
        std::vector<std::unique_ptr<PlanarBuffer>> freePlanes;
        std::size_t maxFree;
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace media
