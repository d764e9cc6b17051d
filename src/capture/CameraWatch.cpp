// SPDX-License-Identifier: GPL-3.0-or-later
#include "CameraWatch.h"

#include "CaptureControls.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"

#include "platform/media/SyncedFileOutput.h"
#include "platform/media/capture/CaptureDevices.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Notice.h"
#include "util/Avenir.h"
#include "util/Dispatch.h"

#include <QLabel>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCapture, "vantory.capture")

namespace {

constexpr int kCameraWatchMs = 250;
constexpr int kCameraQuietMs = 2000; // a camera that gives nothing this long is gone
constexpr int kCameraFirstPictureMs = 5000;

QString noCameraText()
{
    return QCoreApplication::translate("VideoViewController", "No camera was found.");
}

} // namespace

CameraWatch::CameraWatch(std::shared_ptr<RecordingSession> session,
                         CaptureControls &controls,
                         QObject *owner)
    : m_session(std::move(session))
    , m_controls(controls)
    , m_owner(owner)
{
    m_timer.setInterval(kCameraWatchMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { watchCamera(); });
}

CameraWatch::~CameraWatch() = default;

void CameraWatch::attach(QWidget *view,
                         media::PreviewView *preview,
                         std::function<qint64()> freeBytes)
{
    m_view = view;
    m_preview = preview;
    m_freeBytes = std::move(freeBytes);
    // Over the picture, under the controls: what the preview says when there is none.
    m_statusLabel = new QLabel(preview);
    m_statusLabel->setObjectName(QStringLiteral("previewStatus"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setFont(fontWithName(QStringLiteral("Avenir-Medium"), 17));
    m_statusLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_statusLabel->hide();
}

void CameraWatch::start(const QString &spec)
{
    m_timer.start();
    if (spec == u"auto" && !media::CameraSource::hasCamera())
        setPreviewStatus(noCameraText());
}

// The camera is judged by what reaches the preview: no picture for a while is no camera.
void CameraWatch::watchCamera()
{
    if (!m_preview || !m_session->videoCamera->isCapturing())
        return;
    const int64_t frames = m_preview->framesReceived();
    if (frames != m_framesSeen) {
        m_framesSeen = frames;
        m_quietMs = 0;
        setPreviewStatus({});
        return;
    }
    m_quietMs += kCameraWatchMs;
    const bool autoCamera = media::CameraSource::defaultSpec() == u"auto";
    bool hasWriter = false;
    {
        std::lock_guard lock(m_session->mutex);
        hasWriter = m_session->movieWriter != nullptr;
    }
    if (frames == 0 && autoCamera && !m_controls.isRecording() && !hasWriter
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
    if (m_controls.isRecording())
        m_controls.recordAction();
}

void CameraWatch::setPreviewStatus(const QString &status)
{
    if (status == m_previewStatus)
        return;
    m_previewStatus = status;
    m_statusLabel->setText(status);
    m_statusLabel->setGeometry(m_preview->rect().adjusted(24, 0, -24, 0));
    m_statusLabel->setVisible(!status.isEmpty());
    m_controls.setRecordEnabled(status.isEmpty());
    if (!status.isEmpty())
        qCInfo(lcCapture).noquote() << "preview:" << status;
}

// Only before any recording: the recording steps read the camera on their queue.
void CameraWatch::useNewCamera()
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

// Stopping keeps and announces what was complete; the user is told once the file is
// finished (also when the failure came while a stop was finishing it).
void CameraWatch::recordingInterrupted(const QString &reason)
{
    if (m_controls.isRecording())
        m_controls.recordAction();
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

QString CameraWatch::cutShortMessage(const QString &reason, const media::MovieSummary &summary)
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

void CameraWatch::tellBeforeRecording()
{
    QStringList told;
    if (!m_session->videoCamera->hasMicrophone())
        told << tr("Recording without sound: no microphone was found.");
    const qint64 free = m_freeBytes();
    if (free >= 0 && free < kMinuteOfRecordingBytes)
        told << tr("Storage is almost full: less than a minute of recording fits.");
    if (!told.isEmpty())
        ui::Notice::show(told.join(u' '), m_view);
}

void CameraWatch::tellAboutMissingDevices()
{
    const auto absent = [](const QList<media::CaptureDevice> &list, const QByteArray &id) {
        return !id.isEmpty() && std::none_of(list.begin(), list.end(), [&](const auto &device) {
            return device.id == id;
        });
    };
    auto &devices = media::CaptureDevices::shared();
    const bool camera = absent(devices.cameras(), AppSettings::cameraDevice());
    const bool microphone = absent(devices.microphones(), AppSettings::microphoneDevice());
    // Whole sentences: the languages decline the words apart.
    if (camera && microphone)
        tellUser(tr("Device not found"),
                 tr("The chosen camera and microphone are not connected; the defaults are used "
                    "instead."));
    else if (camera)
        tellUser(tr("Device not found"),
                 tr("The chosen camera is not connected; the default is used instead."));
    else if (microphone)
        tellUser(tr("Device not found"),
                 tr("The chosen microphone is not connected; the default is used instead."));
}

// The one door of the screen's notices about its devices.
void CameraWatch::tellUser(const QString &title, const QString &text)
{
    m_lastNotice = text;
    auto *alert = new ui::AlertView(title, text, tr("OK"), {}, m_owner);
    alert->show();
}
