// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CameraSource.h"
#include "PacedThread.h"
#include "platform/media/VideoFrame.h"

#include <QImage>

namespace media {

// A camera for machines without one: a sensor like a phone's back camera (1280 by 720,
// turned to 720 by 1280 for the portrait holds, as is for the landscape ones) filming
// bright shapes crossing a dark ground, with a one-frame white flash every four seconds,
// and a microphone hearing a soft tone. Paced at 30 frames a second of the media clock on
// its own thread.
class DemoCamera : public CameraSource
{
    Q_OBJECT
public:
    static constexpr int kFps = 30;
    static constexpr int kSensorWidth = 1280;
    static constexpr int kSensorHeight = 720;
    static constexpr int kSampleRate = 48000;
    static constexpr int kFlashEveryFrames = 4 * kFps;

    DemoCamera();
    ~DemoCamera() override;

    QString backendName() const override { return QStringLiteral("demo"); }
    QSize frameSize(CaptureOrientation orientation) const override;

    // The sensor's picture for frame n (landscape, before any turn).
    static void drawScene(QImage &sensor, int64_t frameIndex);

protected:
    void startBackend() override;
    void stopBackend() override;
    int microphoneSampleRate() const override { return kSampleRate; }
    void openMicrophone() override { setMicrophoneOpen(true); }
    void closeMicrophone() override { setMicrophoneOpen(false); }

private:
    void run();

    PacedThread m_thread {"demo camera"};
    FramePool m_pool;
};

} // namespace media
