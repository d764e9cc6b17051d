// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/Result.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>

namespace media {

// What a movie file was found to be, before and after repairMovie.
enum class MovieCondition {
    Invalid, // not a QuickTime/MP4 movie at all: left alone
    Whole, // complete as it is
    Repaired, // cut off (a crash, a kill, a power loss) and made whole
    Empty, // a fragmented movie without one complete fragment: nothing in it can play
};

struct MovieRepairOutcome
{
    MovieCondition condition = MovieCondition::Invalid;
    bool fragmented = false; // before the repair
    int completeFragments = 0; // of a fragmented movie, before the repair
    int64_t keptBytes = 0; // the part of the old file that was kept
    bool timedOut = false; // the deadline came first: Invalid, and the file untouched
    uint32_t majorBrand = 0; // of the ftyp box, as four characters big-endian; 0 without one
    // The file is a fragmented movie's ftyp and moov and nothing else: not one sample was
    // written after the header.
    bool headerOnly = false;
};

// The major brand FFmpeg's "mov" muxer, which writes every recording, gives a movie.
constexpr uint32_t kRecordingBrand
    = uint32_t('q') << 24 | uint32_t('t') << 16 | uint32_t(' ') << 8 | uint32_t(' ');

// The movie's top-level boxes, read without FFmpeg: whether it is a fragmented movie that
// was never finished (no fragment index at its end, or a box cut off), and where its last
// complete fragment ends. Only a regular file is read. Any thread.
MovieRepairOutcome inspectMovie(const QString &path,
                                QDeadlineTimer deadline = QDeadlineTimer::Forever);

// A movie that inspectMovie finds unfinished, or complete but still fragmented (a finish
// cut off), becomes a regular movie of its complete fragments through makeProgressive,
// keeping its modification time (when the recording stopped); a kill at any moment leaves
// either the old file or the new one. Past the deadline (which bounds the inspection) the
// old file is left as it was. Any thread; blocks.
platform::Result<MovieRepairOutcome> repairMovie(const QString &path,
                                                 QDeadlineTimer deadline = QDeadlineTimer::Forever);

// Suffix of the file a repair writes before it replaces the movie: ".<name>.repairing".
QString repairScratchPath(const QString &moviePath);

} // namespace media
