// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoViewController.h"

#include "VirtualDevice.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "util/Dispatch.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QStorageInfo>
#include <QThread>

namespace {

constexpr double kRotationDurationS = 0.25;

} // namespace

VideoViewController::VideoViewController(QObject *parent)
    : ui::ViewController(parent)
    , m_session(std::make_shared<RecordingSession>())
    , m_controls(m_session)
    , m_watch(m_session, m_controls, this)
{
    m_session->recordingInterrupted = [screen = QPointer(this)](const QString &reason) {
        if (screen)
            screen->m_watch.recordingInterrupted(reason);
    };
}

VideoViewController::~VideoViewController()
{
    m_rotationObserver.remove();
    if (m_generatingOrientation)
        ui::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
    if (m_session->videoCamera)
        m_session->videoCamera->stopCapture();
}

float VideoViewController::strengthForLevel(float level)
{
    return AppSettings::strengthForLevel(level);
}

void VideoViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    QWidget *root = view();
    ui::setBackgroundColor(root, Qt::black);

    AppSettings::applyDeviceChoices(); // `--camera` still picks the source itself
    // The camera is deleted on the main thread, whoever holds it last.
    const QString spec = media::CameraSource::defaultSpec();
    if (spec == u"auto")
        m_watch.tellAboutMissingDevices();
    m_session->videoCamera = std::shared_ptr<media::CameraSource>(
        media::CameraSource::create(spec).release(),
        [](media::CameraSource *camera) { camera->deleteLater(); });
    media::CameraSource *camera = m_session->videoCamera.get();
    camera->setOutputOrientation(media::CaptureOrientation::Portrait);
    camera->setMirroring(false, false);

    m_imageView = new media::PreviewView(root);
    m_imageView->setGeometry(ui::bounds(root));
    m_imageView->setFillMode(media::FillMode::AspectFill);
    m_imageView->setMirrored(AppSettings::mirrorsPreview());

    const float level = AppSettings::drunkennessLevel();
    m_session->filter = std::make_shared<media::LowPassFilter>();
    m_session->filter->setStrength(strengthForLevel(level));
    camera->addTarget(m_session->filter.get());
    m_session->filter->addTarget(m_imageView);
    m_imageView->setDetachHook(
        [filter = std::weak_ptr<media::LowPassFilter>(m_session->filter), preview = m_imageView] {
            if (auto stage = filter.lock())
                stage->removeTarget(preview);
        });
    m_imageView->show();

    const auto freeBytes = [this] {
        return m_freeSpace ? m_freeSpace()
                           : QStorageInfo(platform::Home::documentsDirectory()).bytesAvailable();
    };
    CaptureControls::Actions actions;
    actions.recordingStarted = [this] {
        startRecording();
        m_watch.tellBeforeRecording();
    };
    actions.recordingStopped = [this] {
        stopRecording();
    };
    actions.closeRequested = [this] {
        closeAction();
    };
    actions.freeBytes = freeBytes;
    m_controls.build(root, level, std::move(actions));
    m_layout.attach(this, root, m_imageView, m_controls.hosts());
    installKeys();

    auto formatter = std::make_shared<platform::DateFormatter>();
    formatter->setDateStyle(platform::DateFormatterStyle::Medium);
    formatter->setTimeStyle(platform::DateFormatterStyle::Medium);
    m_session->dateFormatter = std::move(formatter);

    // Only now that every view exists may a turn reach the layout: a sensor reports its
    // first reading as soon as it starts, and the virtual device sets its hold here too.
    m_rotationObserver = platform::NotificationCenter::defaultCenter().addObserver(
        ui::kDeviceOrientationDidChangeNotification,
        platform::NotificationQueue::Main,
        [self = QPointer<VideoViewController>(this)](const platform::Notification &n) {
            if (self)
                self->rotationDidChange(n);
        });
    ui::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    m_generatingOrientation = true;
    // A quit while recording keeps the movie: it is stopped as by the button, and the quit
    // waits for the stop steps (stopRecording holds a background task).
    if (ui::Application *app = ui::Application::sharedApplication()) {
        connect(app, &ui::Application::terminationRequested, this, [this] {
            if (m_controls.isRecording())
                m_controls.recordAction();
        });
    }
    if (camera->backendName() == u"demo")
        virtualdevice::install();

    m_watch.attach(root, m_imageView, freeBytes);

    // The hold the device is in already, from the first frame on.
    relayout(0);
    camera->startCapture();
    // The encoder's settings are measured once, on a thread of their own, while the user
    // frames the first shot.
    media::MovieWriter::prepare(camera->frameSize(camera->outputOrientation()));

    m_watch.start(spec);
}

void VideoViewController::viewWillDisappear(bool animated)
{
    if (m_session->videoCamera)
        m_session->videoCamera->stopCapture();
    ui::ViewController::viewWillDisappear(animated);
}

void VideoViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation,
                                                                    double durationS)
{
    if (!m_controls.hosts().record)
        return;
    m_layout.fitRecordButton();
    if (m_controls.isRecording()) {
        m_imageView->setGeometry(ui::bounds(view()));
        return;
    }
    relayout(durationS);
}

void VideoViewController::rotationDidChange(const platform::Notification &)
{
    relayout(kRotationDurationS);
}

void VideoViewController::relayout(double durationS)
{
    if (m_controls.isRecording())
        return; // layout and camera hold never change during a recording
    m_layout.relayout(durationS, m_session->videoCamera.get());
}

// Space starts and stops, P pauses and resumes; Escape (through goBack(), from the window)
// closes unless a recording runs; Return on a focused button presses it.
void VideoViewController::installKeys()
{
    const auto bind = [this](QKeySequence key, void (CaptureControls::*action)()) {
        auto *shortcut = new QShortcut(key, view());
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] { (m_controls.*action)(); });
    };
    bind(QKeySequence(Qt::Key_Space), &CaptureControls::recordAction);
    bind(QKeySequence(Qt::Key_P), &CaptureControls::pauseAction);
    // The hosts take the focus for their buttons (ui::setAccessibleStandIn); a key sent to
    // a button itself still acts on it.
    for (ui::Button *button :
         {m_controls.recordButton(), m_controls.pauseButton(), m_controls.closeButton()})
        button->installEventFilter(this);
}

bool VideoViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *button = qobject_cast<ui::Button *>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return ui::ViewController::eventFilter(watched, event);
}

bool VideoViewController::goBack()
{
    if (!m_controls.isRecording())
        closeAction();
    return true;
}

void VideoViewController::closeAction()
{
    m_controls.cancelCountdown();
    if (m_controls.isRecording())
        m_controls.recordAction();
    m_session->videoCamera->stopCapture();
    dismissViewController(true);
}

void VideoViewController::startRecording()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The hold is read here, at the tap: the device belongs to the main thread.
    const ui::DeviceOrientation orientation = ui::Device::currentDevice()->orientation();
    const bool landscape = orientation == ui::DeviceOrientation::LandscapeLeft
        || orientation == ui::DeviceOrientation::LandscapeRight;
    QSize size = landscape ? QSize(1280, 720) : QSize(720, 1280);
    // The camera's own frames for the hold it was given: the layout may have kept an
    // older hold (a turn during a recording is ignored), and a movie is never stretched
    // out of its aspect.
    media::CameraSource *camera = m_session->videoCamera.get();
    const QSize delivered = camera->frameSize(camera->outputOrientation());
    if (delivered.isValid() && !delivered.isEmpty())
        size = delivered;
    runInBackground([session = m_session, size] { session->makeMovie(size); });
}

void VideoViewController::stopRecording()
{
    Q_ASSERT(QThread::currentThread() == thread());
    ui::Application *app = ui::Application::sharedApplication();
    const int task = app ? app->beginBackgroundTask() : 0;
    runInBackground([session = m_session, task] {
        session->finishMovie();
        // Queued behind the announcement, whose observers take over with tasks of their own.
        runOnMainQueue([task] {
            if (ui::Application *shared = ui::Application::sharedApplication(); shared && task)
                shared->endBackgroundTask(task);
        });
    });
}

media::CameraSource *VideoViewController::videoCamera() const
{
    return m_session->videoCamera.get();
}

media::PreviewView *VideoViewController::imageView() const
{
    return m_imageView;
}

media::LowPassFilter *VideoViewController::filter() const
{
    return m_session->filter.get();
}

platform::DateFormatter *VideoViewController::dateFormatter() const
{
    return m_session->dateFormatter.get();
}

std::shared_ptr<media::MovieWriter> VideoViewController::movieWriter() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->movieWriter;
}

QString VideoViewController::currentMovieUrl() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->currentMovieUrl;
}

QString VideoViewController::currentMoviePath() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->currentMoviePath;
}
