/*
 * Builds a camera backend from a spec string and holds the state that backends share: orientation,
 * mirror flags, the capturing flag and the audio target. Starting and stopping change the flag and
 * then call the backend's virtual hooks. Sound goes through deliverAudio under the mutex that
 * setAudioTarget also takes, so a replaced target gets no further buffer once that call has
 * returned.
 */
#include "CameraSource.h"

#include "DemoCamera.h"
#include "MovieFileCamera.h"
#include "SystemCamera.h"

#include <QCameraDevice>
#include <QFileInfo>
#include <QHash>
#include <QMediaDevices>
#include <QMetaObject>

#include <chrono>

namespace media {

namespace {
QString &chosenSpec()
{
    static QString spec;
    return spec;
}
QHash<QString, CameraSource::Factory> &registeredBackends()
{
    static QHash<QString, CameraSource::Factory> backends;
    return backends;
}
} // namespace

void CameraSource::registerBackend(const QString &spec, Factory factory)
{
    if (factory)
        registeredBackends().insert(spec, std::move(factory));
    else
        registeredBackends().remove(spec);
}

int64_t captureClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<CameraSource>
CameraSource::create(const QString &spec, CapturePreset preset, CameraPosition position)
{
    Q_UNUSED(preset); // the one preset every backend delivers
    // Registered specs are looked up first, so a backend registered as "demo" or "auto" takes the
    // place of the built-in one. A spec that matches nothing is not refused here but taken as a
    // movie path.
    if (const auto found = registeredBackends().constFind(spec);
        found != registeredBackends().cend())
        return (*found)();
    if (spec == u"demo")
        return std::make_unique<DemoCamera>();
    if (spec.isEmpty() || spec == u"auto")
        return std::make_unique<SystemCamera>(position);
    return std::make_unique<MovieFileCamera>(spec);
}

QString CameraSource::defaultSpec()
{
    if (!chosenSpec().isEmpty())
        return chosenSpec();
    const QString fromEnvironment = qEnvironmentVariable("VANTORY_CAMERA");
    return fromEnvironment.isEmpty() ? QStringLiteral("auto") : fromEnvironment;
}

void CameraSource::setDefaultSpec(const QString &spec)
{
    chosenSpec() = spec;
}

bool CameraSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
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
    // Set before the hook runs, so isCapturing() is already true inside startBackend().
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
        // Told while the lock is still held: deliverAudio waits for it, so no buffer can overtake
        // the format.
        if (target && rate > 0)
            target->setAudioFormat(rate, microphoneChannels());
        open = target && rate > 0;
    }
    // The microphone belongs to the camera's thread (the main thread for Qt's devices).
    QMetaObject::invokeMethod(
        this,
        [this, open] {
            // Runs at once when the caller is on the camera's thread and is queued from any other,
            // where setAudioTarget returns before the microphone has changed. The mutex is already
            // released here, so a backend may deliver sound while opening.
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
