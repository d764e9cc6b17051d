#include "VideoViewController.h"

#include "recordings/RecordingSession.h"

#include "platform/foundation/Home.h"
#include "platform/media/SyncedFileOutput.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Notice.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcCapture)

// The capture screen when the camera, the microphone or the storage fails.

namespace {

constexpr int kCameraWatchMs = 250;
constexpr int kCameraQuietMs = 2000; // a camera that gives nothing this long is gone
constexpr int kCameraFirstPictureMs = 5000;
QString noCameraText()
{
    return QCoreApplication::translate("VideoViewController", "No camera was found.");
}

} // namespace

void VideoViewController::startWatchingCamera(const QString &spec)
{
    m_cameraWatch = new QTimer(this);
    m_cameraWatch->setInterval(kCameraWatchMs);
    connect(m_cameraWatch, &QTimer::timeout, this, &VideoViewController::watchCamera);
    m_cameraWatch->start();
    if (spec == u"auto" && !media::CameraSource::hasCamera())
        setPreviewStatus(noCameraText());
}

// The camera is judged by what reaches the preview: no picture for a while is no camera.
void VideoViewController::watchCamera()
{
    if (!m_imageView || !m_session->videoCamera->isCapturing())
        return;
    const int64_t frames = m_imageView->framesReceived();
    if (frames != m_framesSeen) {
        m_framesSeen = frames;
        m_quietMs = 0;
        setPreviewStatus({});
        return;
    }
    m_quietMs += kCameraWatchMs;
    const bool autoCamera = media::CameraSource::defaultSpec() == u"auto";
    if (frames == 0 && autoCamera && !m_isRecording && !movieWriter()
        && m_previewStatus == noCameraText() && media::CameraSource::hasCamera()) {
        useNewCamera(); // one was plugged in since
        return;
    }
    // A camera may take a while to give its first picture.
    if (m_quietMs < (frames == 0 ? kCameraFirstPictureMs : kCameraQuietMs))
        return;
    if (frames == 0)
        setPreviewStatus(autoCamera && !media::CameraSource::hasCamera()
                             ? noCameraText()
                             : tr("The camera gives no picture."));
    else
        setPreviewStatus(tr("The camera is no longer available."));
    // A recording in progress ends as if stopped: what was written is kept.
    if (m_isRecording)
        recordAction();
}

void VideoViewController::setPreviewStatus(const QString &status)
{
    if (status == m_previewStatus)
        return;
    m_previewStatus = status;
    m_statusLabel->setText(status);
    m_statusLabel->setGeometry(m_imageView->rect().adjusted(24, 0, -24, 0));
    m_statusLabel->setVisible(!status.isEmpty());
    m_recordButton->setEnabled(status.isEmpty());
    if (!status.isEmpty())
        qCInfo(lcCapture).noquote() << "preview:" << status;
}

// Only before any recording: the recording steps read the camera on their queue.
void VideoViewController::useNewCamera()
{
    const std::shared_ptr<media::CameraSource> old = m_session->videoCamera;
    old->stopCapture();
    old->removeTarget(m_session->filter.get());
    m_session->videoCamera = std::shared_ptr<media::CameraSource>(
        media::CameraSource::create(media::CameraSource::defaultSpec()).release(),
        [](media::CameraSource *camera) { camera->deleteLater(); });
    media::CameraSource *camera = m_session->videoCamera.get();
    camera->setOutputOrientation(old->outputOrientation());
    camera->setMirroring(false, false);
    camera->addTarget(m_session->filter.get());
    camera->startCapture();
    m_quietMs = 0;
    setPreviewStatus({});
}

// The movie could not be written on: the recording stops as if the user had stopped it,
// which keeps and announces what was complete, and the user is told what was kept once
// the file is finished (also when the failure came while a stop was finishing it).
void VideoViewController::recordingInterrupted(const QString &reason)
{
    if (m_isRecording)
        recordAction();
    runInBackground([session = m_session, reason] {
        std::shared_ptr<media::MovieWriter> writer;
        {
            std::lock_guard lock(session->mutex);
            writer = session->movieWriter;
        }
        // After the stop step: the same summary it had.
        const media::MovieSummary summary = writer ? writer->finish() : media::MovieSummary {};
        runOnMainQueue([reason, summary] {
            auto *alert = new ui::AlertView(
                tr("Recording stopped"), cutShortMessage(reason, summary), tr("OK"));
            alert->show();
        });
    });
}

QString VideoViewController::cutShortMessage(const QString &reason,
                                             const media::MovieSummary &summary)
{
    // The reason (a detail of the writer's, as it reported it) stays as it came.
    const QString what = reason.contains(media::kStorageFull)
        ? tr("The storage is full.")
        : tr("The movie could not be written further (%1).").arg(reason);
    QString kept;
    const int seconds = int(summary.durationUs / 1'000'000);
    if (!summary.hasContent)
        kept = tr("Nothing of this recording could be kept.");
    else if (seconds < 1)
        kept = tr("Less than a second of the recording was saved to your videos.");
    else if (seconds == 1)
        kept = tr("The first second of the recording was saved to your videos.");
    else
        kept = tr("The first %n seconds of the recording were saved to your videos.", "", seconds);
    return what + u' ' + kept;
}

// What the user should know as a recording starts; it starts all the same.
void VideoViewController::tellBeforeRecording()
{
    QStringList told;
    if (!m_session->videoCamera->hasMicrophone())
        told << tr("Recording without sound: no microphone was found.");
    const qint64 free = m_freeSpace
        ? m_freeSpace()
        : QStorageInfo(platform::Home::documentsDirectory()).bytesAvailable();
    if (free >= 0 && free < kMinuteOfRecordingBytes)
        told << tr("Storage is almost full: less than a minute of recording fits.");
    if (!told.isEmpty())
        ui::Notice::show(told.join(u' '), view());
}
