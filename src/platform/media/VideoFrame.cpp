#include "VideoFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace media {

namespace {
constexpr int kAlignment = 64;
}

FrameBuffer::FrameBuffer(int width, int height)
    : m_width(width > 0 ? width : 0)
    , m_height(height > 0 ? height : 0)
    , m_bytesPerLine((m_width * 4 + kAlignment - 1) / kAlignment * kAlignment)
{
    const std::size_t bytes = std::max<std::size_t>(sizeBytes(), kAlignment);
    m_data = static_cast<uint8_t *>(std::aligned_alloc(kAlignment, bytes));
    if (!m_data)
        throw std::bad_alloc();
}

FrameBuffer::~FrameBuffer()
{
    std::free(m_data);
}

QImage VideoFrame::toImage() const
{
    if (!m_buffer)
        return {};
    // QImage's cleanup hook owns a copy of the reference until the image goes.
    auto *hold = new std::shared_ptr<const FrameBuffer>(m_buffer);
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
    std::unique_ptr<FrameBuffer> buffer;
    {
        std::lock_guard lock(m_shared->mutex);
        auto &free = m_shared->free;
        for (auto it = free.begin(); it != free.end(); ++it) {
            if ((*it)->width() == width && (*it)->height() == height) {
                buffer = std::move(*it);
                free.erase(it);
                break;
            }
        }
    }
    if (!buffer)
        buffer = std::make_unique<FrameBuffer>(width, height);
    std::weak_ptr<Shared> pool = m_shared;
    return std::shared_ptr<FrameBuffer>(buffer.release(), [pool](FrameBuffer *released) {
        std::unique_ptr<FrameBuffer> owned(released);
        if (auto shared = pool.lock()) {
            std::lock_guard lock(shared->mutex);
            if (shared->free.size() >= shared->maxFree)
                shared->free.erase(shared->free.begin());
            shared->free.push_back(std::move(owned));
        }
    });
}

} // namespace media
