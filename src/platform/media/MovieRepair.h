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
    int completeFragments = 0; // of a fragmented movie, before the repair
    int64_t keptBytes = 0; // the part of the old file that was kept
    bool timedOut = false; // the deadline came first: Invalid, and the file untouched
};

// The movie's top-level boxes, read without FFmpeg: whether it is a fragmented movie that
// was never finished (no fragment index at its end, or a box cut off), and where its last
// complete fragment ends. Only a regular file is read. Any thread.
MovieRepairOutcome inspectMovie(const QString &path,
                                QDeadlineTimer deadline = QDeadlineTimer::Forever);

// A movie that inspectMovie finds unfinished is remuxed, stream by stream and packet by
// packet, up to its last complete fragment into a plain (unfragmented) movie beside it,
// which every player opens with its full length. The new file is synced and then renamed
// over the old one, keeping its modification time (when the recording stopped), so a kill
// at any moment leaves either the old file or the new one. Past the deadline the old file
// is left as it was. Any thread; blocks.
platform::Result<MovieRepairOutcome> repairMovie(const QString &path,
                                                 QDeadlineTimer deadline = QDeadlineTimer::Forever);

// Suffix of the file a repair writes before it replaces the movie: ".<name>.repairing".
QString repairScratchPath(const QString &moviePath);

} // namespace media
