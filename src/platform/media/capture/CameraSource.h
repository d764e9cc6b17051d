// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaTargets.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace media {

// The hold for which the camera delivers upright frames.
enum class CaptureOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3, // home button on the right
    LandscapeLeft = 4, // home button on the left
};

enum class CapturePreset {
    Hd1280x720, // the sensor's 1280 by 720 (720 by 1280 when held upright)
};

enum class CameraPosition { Back, Front };

// A camera: frames (and, while an audio target is set, the microphone's sound) to its
// targets, on its own thread. Backends: the machine's default camera ("auto"), a moving
// scene with a tone ("demo"), or a movie file played as the camera (its path).
// Created, started and stopped on the main thread; targets may be set from any thread.
class CameraSource : public QObject
{
    Q_OBJECT
public:
    // spec: "auto", "demo" or the path of a movie file.
    static std::unique_ptr<CameraSource> create(const QString &spec,
                                                CapturePreset preset = CapturePreset::Hd1280x720,
                                                CameraPosition position = CameraPosition::Back);
    // What --camera chose; VANTORY_CAMERA when the application set none; else "auto".
    static QString defaultSpec();
    static void setDefaultSpec(const QString &spec);
    // Whether the machine has a camera for "auto".
    static bool hasCamera();
    // A backend of the caller's under a spec of its own (a camera that cannot exist on
    // this machine: one that stops delivering, say). A null factory removes it.
    using Factory = std::function<std::unique_ptr<CameraSource>()>;
    static void registerBackend(const QString &spec, Factory factory);

    ~CameraSource() override;

    virtual QString backendName() const = 0;

    void addTarget(FrameTarget *target) { m_targets.addTarget(target); }
    void removeTarget(FrameTarget *target) { m_targets.removeTarget(target); }

    void setOutputOrientation(CaptureOrientation orientation);
    CaptureOrientation outputOrientation() const { return m_orientation.load(); }
    // Frames are never mirrored here: the flags are kept for the caller's sake.
    void setMirroring(bool frontCamera, bool backCamera);
    bool mirrorsFrontCamera() const { return m_mirrorFront; }
    bool mirrorsBackCamera() const { return m_mirrorBack; }

    // Stopping a stopped camera does nothing.
    void startCapture();
    void stopCapture();
    bool isCapturing() const { return m_capturing; }

    // With a target the microphone is opened and its sound goes there (the target hears
    // its format first); with null it is closed. Any thread.
    void setAudioTarget(AudioTarget *target);
    bool isMicrophoneOpen() const { return m_microphoneOpen.load(); }

    // The size of the frames for a hold.
    virtual QSize frameSize(CaptureOrientation orientation) const = 0;
    // Whether a recording will have sound.
    bool hasMicrophone() const { return microphoneSampleRate() > 0; }

protected:
    explicit CameraSource(QObject *parent = nullptr);

    virtual void startBackend() = 0;
    virtual void stopBackend() = 0; // returns once no frame is delivered any more
    // The sound format the microphone will give, or 0 when there is no microphone.
    virtual int microphoneSampleRate() const = 0;
    virtual int microphoneChannels() const { return 1; }
    virtual void openMicrophone() { }
    virtual void closeMicrophone() { }

    void deliverFrame(const VideoFrame &frame) { m_targets.deliver(frame); }
    void deliverAudio(const AudioBuffer &buffer);
    void setMicrophoneOpen(bool open) { m_microphoneOpen = open; }

private:
    FrameTargets m_targets;
    std::atomic<CaptureOrientation> m_orientation {CaptureOrientation::Portrait};
    bool m_mirrorFront = false;
    bool m_mirrorBack = false;
    bool m_capturing = false;
    std::mutex m_audioMutex;
    AudioTarget *m_audioTarget = nullptr;
    std::atomic_bool m_microphoneOpen {false};
};

int64_t captureClockUs(); // now on the media clock, which all capture times are on

} // namespace media
