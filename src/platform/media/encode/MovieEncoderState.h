// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the encoder's files share: its FFmpeg state and its constants.

#include "MovieEncoder.h"
#include "platform/media/FFmpegHandles.h"
#include "platform/media/SyncedFileOutput.h"

#include <QLoggingCategory>

#include <deque>
#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcEncoder)

namespace media {

inline constexpr AVRational kVideoTimeBase {1, 90000};
inline constexpr int64_t kKeyIntervalTicks = 90000; // one second: one fragment each
inline constexpr int kAudioBitRate = 64000;
// Sound waits for the picture of its time at most this long (a camera that stalls must not
// make it pile up in memory).
inline constexpr int64_t kMaxHeldSoundTicks = 90000;

// Everything FFmpeg; made by open(), used on the writer's thread afterwards.
struct MovieEncoder::State
{
    SyncedFileOutput file;
    AVOutputFormatContextUPtr format;
    AVCodecContextUPtr video;
    AVCodecContextUPtr audio;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrameUPtr picture;
    AVFrameUPtr sound;
    AVPacketUPtr packet;
    SwrContextUPtr resampler;
    AVAudioFifoUPtr fifo;
    std::unique_ptr<FrameBuffer> scaled;
    std::vector<float> converted;
    int64_t frameTicks = 3000;
    int64_t lastVideoPts = -1;
    int64_t nextKeyPts = 0;
    int64_t audioNextPts = -1; // the first sample of the FIFO, in samples
    int64_t lastVideoEndPts = 0;
    int64_t videoPacketsWritten = 0;
    int64_t videoWrittenEndPts = 0; // the end of the picture in the file so far
    // Sound packets ahead of the picture in the file, in order, times in the stream's.
    std::deque<AVPacketUPtr> heldSound;
    bool videoDrained = false; // the H.264 encoder has given out all it had (a pause)
    int64_t headerEnd = 0; // where the first fragment begins
    // Every complete point of the file: its offset and the end of the picture before it,
    // so that a movie cut back to one is said to last what it keeps.
    struct Checkpoint
    {
        int64_t offset;
        int64_t videoEndPts;
    };
    std::vector<Checkpoint> checkpoints;

    // What the muxer has written becomes a complete point of the file (SyncedFileOutput).
    bool checkpoint()
    {
        if (!file.checkpoint())
            return false;
        checkpoints.push_back({file.checkpointOffset(), videoWrittenEndPts});
        return true;
    }
    // The end of the picture in the file as it stands at its last complete point.
    int64_t keptVideoEndPts() const
    {
        int64_t end = 0;
        for (const Checkpoint &point : checkpoints) {
            if (point.offset <= file.checkpointOffset())
                end = point.videoEndPts;
        }
        return end;
    }
};

} // namespace media
