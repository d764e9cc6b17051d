// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemCamera.h"

#include "CaptureDevices.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>
#include <vector>

// Feeds frames and sound from Qt Multimedia devices into the capture pipeline. The constructor
// picks the devices and wires up the session, but nothing runs until startBackend or
// openMicrophone is called. Each video frame is copied into a pooled buffer on the thread that
// emits it, under m_delivering, which stopBackend also takes to shut delivery off. Sound is pulled
// whenever the microphone has bytes ready, turned into floats and stamped on the same capture
// clock as the frames.
Q_LOGGING_CATEGORY(lcSystemCamera, "vantory.media.camera")

namespace media {

namespace {

QCameraDevice chooseDevice(CameraPosition position)
{
    // The camera the user chose, when it is there.
    const QByteArray chosen = CaptureDevices::shared().preferredCamera();
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (!chosen.isEmpty() && device.id() == chosen)
            return device;
    }
    // A camera that reports no position matches neither face and is reached only through the
    // default below.
    const auto wanted
        = position == CameraPosition::Front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.position() == wanted)
            return device;
    }
    return QMediaDevices::defaultVideoInput();
}

// The format closest to the size asked for (1280 by 720 unless the user chose another)
// that the device offers.
QCameraFormat chooseFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    int bestScore = INT_MAX;
    const QSize wanted = CaptureDevices::shared().preferredFrameSize();
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        // Distance in width plus height, with 2000 added for slow formats. With 1280 by 720
        // wanted, 1920 by 1080 at 30 fps scores 640 + 360 = 1000 and beats an exact 1280 by 720 at
        // 15 fps, which scores 2000. On a tie the format listed first stays; with no formats the
        // result is null.
        const int score = std::abs(size.width() - wanted.width())
            + std::abs(size.height() - wanted.height()) + (format.maxFrameRate() < 24 ? 2000 : 0);
        if (score < bestScore) {
            bestScore = score;
            best = format;
        }
    }
    return best;
}

QAudioDevice chooseMicrophone()
{
    const QByteArray chosen = CaptureDevices::shared().preferredMicrophone();
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (!chosen.isEmpty() && device.id() == chosen)
            return device;
    }
    return QMediaDevices::defaultAudioInput();
}

} // namespace

SystemCamera::SystemCamera(CameraPosition position)
    : m_pool(6)
{
    const QCameraDevice device = chooseDevice(position);
    // m_camera then stays null, which the other methods test for; the microphone is still set up.
    if (device.isNull()) {
        qCInfo(lcSystemCamera) << "no camera on this machine";
    } else {
        m_camera = std::make_unique<QCamera>(device);
        const QCameraFormat format = chooseFormat(device);
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_session = std::make_unique<QMediaCaptureSession>();
        m_sink = std::make_unique<QVideoSink>();
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        // The sink may call from the media framework's thread: take the frame there.
        connect(
            m_sink.get(),
            &QVideoSink::videoFrameChanged,
            this,
            [this](const QVideoFrame &frame) { takeFrame(frame); },
            Qt::DirectConnection);
        connect(
            m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
                qCWarning(lcSystemCamera) << "camera:" << text;
            });
    }
    const QAudioDevice input = chooseMicrophone();
    if (!input.isNull()) {
        m_audioFormat = input.preferredFormat();
        // Float at the device's own rate and channel count if it takes that, otherwise its
        // preferred format unchanged; readMicrophone converts either one.
        m_audioFormat.setSampleFormat(QAudioFormat::Float);
        if (!input.isFormatSupported(m_audioFormat))
            m_audioFormat = input.preferredFormat();
    }
}

SystemCamera::~SystemCamera()
{
    // Done here, while this class's overrides and members still exist; the base destructor could
    // no longer reach them.
    closeMicrophone();
    stopCapture();
}

QSize SystemCamera::frameSize(CaptureOrientation) const
{
    if (!m_camera)
        return {};
    return m_camera->cameraFormat().resolution();
}

void SystemCamera::startBackend()
{
    // Set before the camera starts, or takeFrame would drop the first frames.
    m_running = true;
    if (m_camera)
        m_camera->start();
}

void SystemCamera::stopBackend()
{
    {
        // Waits for a frame in flight on the media framework's thread: once this returns,
        // no frame reaches the pool or the targets.
        std::lock_guard lock(m_delivering);
        m_running = false;
    }
    // Outside the lock, so a callback waiting for it can get in, see m_running false and return.
    if (m_camera)
        m_camera->stop();
}

void SystemCamera::takeFrame(const QVideoFrame &frame)
{
    // Held until deliverFrame returns. The mutex is not recursive, so nothing called from there
    // may enter stopBackend on the same thread.
    std::lock_guard lock(m_delivering);
    if (!m_running || !frame.isValid())
        return;
    const QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return;
    auto buffer = m_pool.acquire(image.width(), image.height());
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    // Row by row, because the two images may pad their rows differently.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(buffer->scanLine(y), image.constScanLine(y), rowBytes);
    deliverFrame(VideoFrame(std::move(buffer), captureClockUs()));
}

int SystemCamera::microphoneSampleRate() const
{
    return m_audioFormat.isValid() ? m_audioFormat.sampleRate() : 0;
}

int SystemCamera::microphoneChannels() const
{
    return m_audioFormat.isValid() ? m_audioFormat.channelCount() : 1;
}

void SystemCamera::openMicrophone()
{
    if (m_microphone || !m_audioFormat.isValid())
        return;
    m_microphone = std::make_unique<QAudioSource>(chooseMicrophone(), m_audioFormat);
    m_microphoneDevice = m_microphone->start();
    // The source is dropped again, so a later call can retry.
    if (!m_microphoneDevice) {
        qCWarning(lcSystemCamera) << "microphone did not open";
        m_microphone.reset();
        return;
    }
    connect(m_microphoneDevice, &QIODevice::readyRead, this, [this] { readMicrophone(); });
    setMicrophoneOpen(true);
}

void SystemCamera::closeMicrophone()
{
    if (!m_microphone)
        return;
    m_microphone->stop();
    m_microphone.reset();
    setMicrophoneOpen(false);
}

void SystemCamera::readMicrophone()
{
    // The QPointer turns null once the device is destroyed.
    if (!m_microphoneDevice)
        return;
    const QByteArray bytes = m_microphoneDevice->readAll();
    const int channels = std::max(1, m_audioFormat.channelCount());
    const int bytesPerSample = m_audioFormat.bytesPerSample();
    if (bytes.isEmpty() || bytesPerSample <= 0)
        return;
    // Counts single values across all channels; an incomplete one at the end is dropped.
    const qsizetype count = bytes.size() / bytesPerSample;
    auto samples = std::make_shared<std::vector<float>>(std::size_t(count));
    const char *data = bytes.constData();
    for (qsizetype i = 0; i < count; ++i)
        (*samples)[std::size_t(i)] = m_audioFormat.normalizedSampleValue(data + i * bytesPerSample);
    AudioBuffer sound;
    sound.channels = channels;
    sound.sampleRate = m_audioFormat.sampleRate();
    // 960 values in stereo at 48000 Hz are 480 per channel, so 10000 us. The read happens after
    // the sound was recorded, hence the subtraction from the clock.
    const int64_t lengthUs = int64_t(count / channels) * 1000000 / std::max(1, sound.sampleRate);
    sound.timestampUs = captureClockUs() - lengthUs; // the first sample's time
    sound.samples = std::move(samples);
    deliverAudio(sound);
}

} // namespace media
