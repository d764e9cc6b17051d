// SPDX-License-Identifier: GPL-3.0-or-later
#include "CameraSource.h"

#include "platform/media/MediaClock.h"

#include <QMetaObject>

namespace media {

int64_t captureClockUs()
{
    return mediaClock().nowUs();
}

CameraSource::CameraSource(QObject *parent)
    : QObject(parent)
{ }

CameraSource::~CameraSource() = default;

void CameraSource::setOutputOrientation(CaptureOrientation orientation)
{
    m_orientation = orientation;
}

void CameraSource::setMirroring(bool frontCamera, bool backCamera)
{
    m_mirrorFront = frontCamera;
    m_mirrorBack = backCamera;
}

void CameraSource::startCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    startBackend();
}

void CameraSource::stopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    stopBackend();
}

void CameraSource::setAudioTarget(AudioTarget *target)
{
    bool open = false;
    {
        std::lock_guard lock(m_audioMutex);
        if (target == m_audioTarget)
            return;
        m_audioTarget = target;
        const int rate = microphoneSampleRate();
        if (target && rate > 0)
            target->setAudioFormat(rate, microphoneChannels());
        open = target && rate > 0;
    }
    // The microphone belongs to the camera's thread (the main thread for Qt's devices): a
    // call to the object's own thread, at once when already on it, which runOnMainQueue
    // would always defer.
    QMetaObject::invokeMethod(
        this,
        [this, open] {
            if (open)
                openMicrophone();
            else
                closeMicrophone();
        },
        Qt::AutoConnection);
}

void CameraSource::deliverAudio(const AudioBuffer &buffer)
{
    std::lock_guard lock(m_audioMutex);
    if (m_audioTarget)
        m_audioTarget->newAudio(buffer);
}

} // namespace media
