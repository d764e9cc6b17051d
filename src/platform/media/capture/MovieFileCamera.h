// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CameraSource.h"
#include "PacedThread.h"
#include "platform/media/VideoFrame.h"

#include "platform/foundation/Result.h"

struct AVFrame;
struct SwrContext;

namespace media {

// A movie file played as if it were the camera: its frames at its own pace, from the
// start again when it ends, and its sound as the microphone. Frames come upright as the
// movie has them, whatever the hold, scaled at decode to fit the capture size (an 8K movie
// would otherwise cost gigabytes of frames). A file that cannot be read gives no frames.
class MovieFileCamera : public CameraSource
{
    Q_OBJECT
public:
    explicit MovieFileCamera(const QString &path);
    ~MovieFileCamera() override;

    // Whether the file can serve as the camera: a regular file holding a picture that can
    // be decoded. Its frame size, or the reason in a user's words. Never blocks on a FIFO.
    static platform::Result<QSize> check(const QString &path);

    QString backendName() const override { return QStringLiteral("file"); }
    QSize frameSize(CaptureOrientation orientation) const override;
    bool isReadable() const { return m_size.isValid(); }

    // The movie's size fitted inside 1280 by 720 (720 by 1280 for a portrait movie), its
    // aspect kept, never enlarged; the width a multiple of 8 and the height even, as the
    // scaler and the encoder want them.
    static QSize captureSizeFor(QSize movieSize);

protected:
    void startBackend() override;
    void stopBackend() override;
    int microphoneSampleRate() const override { return m_sampleRate; }
    int microphoneChannels() const override { return 1; }
    void openMicrophone() override { setMicrophoneOpen(true); }
    void closeMicrophone() override { setMicrophoneOpen(false); }

private:
    // Where the rounds of the file stand on the capture clock.
    struct LoopClock
    {
        int64_t originUs = 0; // the first round's start
        int64_t offsetUs = 0; // this round's start
        int64_t samplesPlaced = 0; // of sound since originUs, heard or not
    };

    void run();
    // Plays the file once; false when it must stop (asked to, or unreadable).
    bool playOnce(LoopClock &clock);
    // One decoded sound frame, inRound samples after the round's start, into the sound
    // since the first round: what overlaps the sound before it or runs past the round's
    // picture is cut, a gap before it is filled with silence.
    void placeSound(LoopClock &clock,
                    int64_t inRound,
                    int64_t roundSamples,
                    int rate,
                    SwrContext *resampler,
                    const AVFrame *frame);
    bool waitUntil(int64_t clockUs);

    QString m_path;
    QSize m_size;
    int m_sampleRate = 0;
    PacedThread m_thread {"movie camera"};
    FramePool m_pool;
};

} // namespace media
