// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanarPicture.h"

namespace media {

// Wraps the shared planes in a YUV 4:2:0 frame whose single buffer owns a share of them, so
// freeing the frame's last reference releases that share.
AVFrameUPtr planarPicture(const std::shared_ptr<const PlanarBuffer> &planes, QSize size)
{
    if (!planes || planes->size() != size)
        return {};
    AVFrameUPtr picture(av_frame_alloc());
    if (!picture)
        return {};
    // On the heap because the free callback receives only a raw pointer.
    auto *hold = new std::shared_ptr<const PlanarBuffer>(planes);
    // One reference for the three planes: they share one allocation.
    picture->buf[0] = av_buffer_create(
        const_cast<uint8_t *>(planes->plane(0)),
        std::size_t(planes->stride(0)) * std::size_t(planes->height()),
        [](void *opaque, uint8_t *) {
            delete static_cast<std::shared_ptr<const PlanarBuffer> *>(opaque);
        },
        hold,
        AV_BUFFER_FLAG_READONLY);
    if (!picture->buf[0]) {
        // Without a buffer the callback never runs, so the share is released here.
        delete hold;
        return {};
    }
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size.width();
    picture->height = size.height();
    for (int i = 0; i < 3; ++i) {
        // The cast permits no writing: the buffer is read-only, so av_frame_make_writable copies
        // first.
        picture->data[i] = const_cast<uint8_t *>(planes->plane(i));
        picture->linesize[i] = planes->stride(i);
    }
    return picture;
}

} // namespace media
