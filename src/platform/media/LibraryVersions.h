// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace media {

// The media libraries this process runs with, one line each ("libavcodec 59.37.100",
// "x264 core 164"), as loaded, not as built against: a user's report names what ran.
QStringList libraryVersions();

} // namespace media
