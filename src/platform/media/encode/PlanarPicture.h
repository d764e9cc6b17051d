// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/FFmpegHandles.h"
#include "platform/media/VideoFrame.h"

#include <QSize>

#include <memory>

namespace media {

// An encoder's input picture over planes converted elsewhere, without a copy: it holds
// them until FFmpeg lets go of its last reference. Empty when there are none, when they
// are not of that size, or when FFmpeg cannot take them; the caller converts then.
AVFrameUPtr planarPicture(const std::shared_ptr<const PlanarBuffer> &planes, QSize size);

} // namespace media
