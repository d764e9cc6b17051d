// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CameraSource.h"
#include "platform/media/VideoFrame.h"

#include <QAudioFormat>
#include <QPointer>

#include <memory>
#include <mutex>

class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace media {

// The machine's default camera and default microphone through Qt Multimedia; nothing at
// all when the machine has no camera (the preview stays black). A desktop camera is never
// turned, so its frames come upright in its own shape whatever the hold.
class SystemCamera : public CameraSource
{
    Q_OBJECT
public:
    explicit SystemCamera(CameraPosition position);
    ~SystemCamera() override;

    QString backendName() const override { return QStringLiteral("auto"); }
    QSize frameSize(CaptureOrientation orientation) const override;

protected:
    void startBackend() override;
    void stopBackend() override;
    int microphoneSampleRate() const override;
    int microphoneChannels() const override;
    void openMicrophone() override;
    void closeMicrophone() override;

private:
    void takeFrame(const QVideoFrame &frame);
    void readMicrophone();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QAudioSource> m_microphone;
    QPointer<QIODevice> m_microphoneDevice;
    QAudioFormat m_audioFormat;
    FramePool m_pool;
    std::mutex m_delivering; // held while a frame is taken and delivered
    std::atomic_bool m_running {false};
};

} // namespace media
