// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace media {

namespace {
// Serves as both the row alignment and the allocation alignment. aligned_alloc needs a power of
// two here and a size that is a multiple of it, which the rounded strides provide.
constexpr int kAlignment = 64;
}

// Negative sizes become 0. A width of 100 needs 400 bytes a row, rounded up to a stride of 448.
FrameBuffer::FrameBuffer(int width, int height)
    : m_width(width > 0 ? width : 0)
    , m_height(height > 0 ? height : 0)
    , m_bytesPerLine((m_width * 4 + kAlignment - 1) / kAlignment * kAlignment)
{
    // An empty picture still asks for 64 bytes, since a request for none may return null and would
    // pass for a failed allocation.
    const std::size_t bytes = std::max<std::size_t>(sizeBytes(), kAlignment);
    m_data = static_cast<uint8_t *>(std::aligned_alloc(kAlignment, bytes));
    if (!m_data)
        throw std::bad_alloc();
}

FrameBuffer::~FrameBuffer()
{
    std::free(m_data);
}

namespace {

int alignedStride(int bytes)
{
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

// Takes a free buffer of that size from the list, under the pool's lock, or makes one; the
// buffer goes back to the list when its last holder lets go.
template<typename Buffer, typename Shared>
std::shared_ptr<Buffer> recycled(const std::shared_ptr<Shared> &shared,
                                 std::vector<std::unique_ptr<Buffer>> Shared::*list,
                                 int width,
                                 int height)
{
    std::unique_ptr<Buffer> buffer;
    {
        std::lock_guard lock(shared->mutex);
        auto &free = (*shared).*list;
        // Only an exact match in width and height is reused; buffers of other sizes stay in the
        // list.
        for (auto it = free.begin(); it != free.end(); ++it) {
            if ((*it)->width() == width && (*it)->height() == height) {
                buffer = std::move(*it);
                free.erase(it);
                break;
            }
        }
    }
    // Allocates after the lock is released, so that other threads need not wait for it.
    if (!buffer)
        buffer = std::make_unique<Buffer>(width, height);
    // A weak reference, so that a buffer still in use does not keep the pool's lists alive.
    std::weak_ptr<Shared> pool = shared;
    return std::shared_ptr<Buffer>(buffer.release(), [pool, list](Buffer *released) {
        // Owned again from here on: if the pool is gone, the buffer is deleted on return.
        std::unique_ptr<Buffer> owned(released);
        if (auto alive = pool.lock()) {
            std::lock_guard lock(alive->mutex);
            auto &free = (*alive).*list;
            if (free.size() >= alive->maxFree)
                free.erase(free.begin());
            free.push_back(std::move(owned));
        }
    });
}

} // namespace

PlanarBuffer::PlanarBuffer(int width, int height)
    : m_width(width > 0 ? width : 0)
    , m_height(height > 0 ? height : 0)
{
    // Rounded up so that odd edges keep their chroma: 5 by 3 pixels give 3 by 2.
    const int chromaWidth = (m_width + 1) / 2, chromaHeight = (m_height + 1) / 2;
    m_strides[0] = alignedStride(m_width);
    m_strides[1] = m_strides[2] = alignedStride(chromaWidth);
    // Both plane sizes are multiples of 64, so each plane starts aligned. For 100 by 50, Y takes
    // 128 × 50 = 6400 bytes and U and V 64 × 25 = 1600 each: U starts at 6400, V at 8000, 9600 in
    // all.
    const std::size_t luma = std::size_t(m_strides[0]) * std::size_t(m_height);
    const std::size_t chroma = std::size_t(m_strides[1]) * std::size_t(chromaHeight);
    m_data = static_cast<uint8_t *>(
        std::aligned_alloc(kAlignment, std::max<std::size_t>(luma + 2 * chroma, kAlignment)));
    if (!m_data)
        throw std::bad_alloc();
    m_planes[0] = m_data;
    m_planes[1] = m_data + luma;
    m_planes[2] = m_data + luma + chroma;
}

PlanarBuffer::~PlanarBuffer()
{
    std::free(m_data);
}

QImage VideoFrame::toImage() const
{
    if (!m_buffer)
        return {};
    // QImage's cleanup hook owns a copy of the reference until the image goes.
    auto *hold = new std::shared_ptr<const FrameBuffer>(m_buffer);
    // The const pixel pointer selects QImage's read-only constructor: writing to the image
    // detaches it first, leaving the shared frame unchanged.
    return QImage(
        m_buffer->bits(),
        m_buffer->width(),
        m_buffer->height(),
        m_buffer->bytesPerLine(),
        QImage::Format_RGB32,
        [](void *info) { delete static_cast<std::shared_ptr<const FrameBuffer> *>(info); },
        hold);
}

VideoFrame VideoFrame::fromImage(const QImage &image, int64_t timestampUs)
{
    if (image.isNull())
        return {};
    const QImage source
        = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    auto buffer = std::make_shared<FrameBuffer>(source.width(), source.height());
    const std::size_t rowBytes = std::size_t(source.width()) * 4;
    // Row by row, because the strides can differ: 17 pixels fill 68 bytes, but the buffer's rows
    // are 128 apart.
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(buffer->scanLine(y), source.constScanLine(y), rowBytes);
    return VideoFrame(std::move(buffer), timestampUs);
}

FramePool::FramePool(std::size_t maxFree)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->maxFree = maxFree;
}

FramePool::~FramePool() = default;

std::shared_ptr<FrameBuffer> FramePool::acquire(int width, int height)
{
    // A recycled buffer still holds its former picture, so the caller must overwrite every pixel.
    return recycled(m_shared, &Shared::free, width, height);
}

std::shared_ptr<PlanarBuffer> FramePool::acquirePlanes(int width, int height)
{
    return recycled(m_shared, &Shared::freePlanes, width, height);
}

} // namespace media
