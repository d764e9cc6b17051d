// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaTargets.h"
#include "platform/media/VideoFrame.h"
#include "platform/media/mp4/ProgressiveMovie.h"

#include "platform/foundation/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct AVFrame;

namespace media {

struct MovieEncoderSettings
{
    QString path;
    QSize size; // even, at least 2 by 2
    // libx264's speed preset; empty: the best this machine keeps in real time
    // (chooseX264Preset).
    QByteArray x264Preset;
    // libx264's constant rate factor; 0: its default, the quality every recording has
    // (the quality bench sweeps it).
    int x264Crf = 0;
    int nominalFps = 30;
    int audioRate = 0; // 0: no sound track
    int audioChannels = 0;
    // Called before every sync of the file to disk (tests stand in slow storage with it).
    std::function<void()> beforeSync;
    // Called at each point of turning the finished fragments into a regular movie.
    std::function<void(FinishStage)> finishStage;
};

// How a movie ended, as the encoder saw it.
struct MovieEncoderResult
{
    bool hasContent = false; // false: not one frame was written and the file is gone
    bool writeFailed = false; // cut short; the file ends at its last complete fragment
    int64_t durationUs = 0;
    QString error; // why it was cut short
};

// The FFmpeg side of a movie: the file, the mov muxer, H.264 and (when a sound format is
// given) AAC. open() may run on any thread and takes no lock of the writer's; after it,
// the encoding calls and finish() belong to the writer's thread. Once any FFmpeg call or
// the file has failed, nothing more is encoded, and finish() keeps the complete fragments.
class MovieEncoder
{
public:
    MovieEncoder();
    virtual ~MovieEncoder();
    MovieEncoder(const MovieEncoder &) = delete;
    MovieEncoder &operator=(const MovieEncoder &) = delete;

    enum class VideoOutcome { Encoded, Skipped, Failed };

    // Creates the file, the encoders and the header, and syncs the header to disk. On an
    // error no file is left behind.
    platform::Result<void> open(const MovieEncoderSettings &settings);

    // Times are capture times; originUs is the movie's time zero on the same clock.
    VideoOutcome encodeVideo(const VideoFrame &frame, int64_t originUs);
    // afterGap: sound was dropped just before this buffer, so it is placed by its time
    // again rather than after the samples before it. False once writing has ended.
    bool encodeAudio(const AudioBuffer &buffer, int64_t originUs, bool afterGap);

    // Writes out what the muxer holds as a complete fragment and syncs it (a pause); the
    // next picture is a key frame, so the fragment after it starts on one as well.
    bool flushFragment();

    // Drains both encoders and completes the file; after a failure, cuts it back to the
    // last complete fragment (or removes it when there is none). The fragments then become
    // a regular movie (makeProgressive); where that cannot be done they stay, complete.
    MovieEncoderResult finish();

    bool hasFailed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    int64_t audioSamplesEncoded() const { return m_audioSamplesEncoded; }
    // The preset the H.264 encoder was opened with (after open).
    QByteArray preset() const { return m_preset; }

protected:
    // The one door of pictures into the video encoder: avcodec_send_frame's result.
    virtual int sendVideoFrame(AVFrame *picture);

private:
    struct State;

    bool openVideo();
    bool openVideoEncoder();
    bool drainVideo();
    bool writeHeldSound(bool all);
    bool openAudio();
    bool encodeAudioFromFifo(bool drainAll);
    bool writePackets(bool isVideo);
    void makeRegular();
    bool fail(const QString &what, int code);
    bool fail(const QString &what);

    MovieEncoderSettings m_settings;
    std::unique_ptr<State> m_state;
    QString m_error;
    QByteArray m_preset;
    int64_t m_audioSamplesEncoded = 0;
    bool m_finished = false;
};

} // namespace media
