// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace media {

// FFmpeg's AAC encoder puts this many samples of priming before the sound; our fragments
// carry them from time zero, and the regular movie moves them before it.
constexpr int kAacPrimingSamples = 1024;

// Points of turning a fragmented movie into a regular one, in order (tests kill there).
enum class FinishStage {
    Invalid,
    FragmentsComplete, // the fragmented movie is complete on disk
    CopyHalfway, // half of the samples are in the copy beside it
    CopySynced, // the copy is complete and on disk, not yet in place
    Replaced, // renamed over the fragmented movie
};

struct ProgressiveOptions
{
    // Only samples that lie wholly before this offset of the source are kept (-1: all).
    int64_t keepBytes = -1;
    // Samples at the start of each AAC track that are the encoder's priming: placed before
    // time zero, where the edit list skips them, so sound starts with the picture.
    int aacPrimingSamples = kAacPrimingSamples;
    // The source's modification time is kept (a repair: when the recording stopped).
    bool keepModificationTime = false;
    std::function<void(FinishStage)> stageReached;
    // Called before every sync of the copy (tests stand in slow storage with it).
    std::function<void()> beforeSync;
};

// Replaces a fragmented movie by a regular progressive one: full sample tables in a
// `moov` before the media data, durations in every header, no fragment left. The copy is
// written beside the movie as repairScratchPath(path) (MovieRepair.h), with mode 0600, synced,
// renamed over it and the folder synced, so a crash at any instant leaves either the old file or
// the new one, whole; the disk needs one more copy while it runs. On an error the movie is
// untouched and the copy removed. Any thread; blocks.
platform::Result<void> makeProgressive(const QString &path, const ProgressiveOptions &options);

} // namespace media
