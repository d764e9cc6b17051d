#include "VideoViewController.h"

#include "CaptureOverlay.h"
#include "TurnedHost.h"
#include "VirtualDevice.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/media/SyncedFileOutput.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Notice.h"
#include "platform/ui/Slider.h"
#include "util/Avenir.h"
#include "util/ButtonBlock.h"
#include "util/Dispatch.h"

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QSlider>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>

Q_LOGGING_CATEGORY(lcCapture, "vantory.capture")

namespace {

constexpr QSize kRecordButtonSize {150, 94};
constexpr QSize kToolsSize {210, 30};
constexpr QSize kCloseButtonSize {80, 53};
constexpr double kRotationDurationS = 0.25;
constexpr QSize kPauseButtonSize {64, 64};
constexpr int kTimeTop = 60; // below the close button and the tools strip
constexpr int kClockIntervalMs = 100;

// The relayout table: what a device hold turns the controls to.
struct Placement
{
    QRect closeFrame;
    QRect toolsFrame;
    int quarterTurns; // clockwise on the screen
    media::CaptureOrientation hold;
};

Placement placementFor(ui::DeviceOrientation orientation, int w, int h, int tw, int th)
{
    switch (orientation) {
    case ui::DeviceOrientation::LandscapeRight: // home button on the left
        return {QRect(0, h - 80, 53, 80),
                QRect(10, w - 135, tw, th),
                3,
                media::CaptureOrientation::LandscapeLeft};
    case ui::DeviceOrientation::LandscapeLeft: // home button on the right
        return {QRect(w - 53, 0, 53, 80),
                QRect(w - tw - 5, h - tw - 5, tw, th),
                1,
                media::CaptureOrientation::LandscapeRight};
    default:
        return {QRect(0, 0, 80, 53),
                QRect(w - 220, 10, tw, th),
                0,
                media::CaptureOrientation::Portrait};
    }
}

// A frame given to a turned view: its centre moves to the frame's centre and its own
// size becomes the frame's, exchanged for a quarter turn.
QSize ownSizeFor(const QRect &frame, int quarterTurns)
{
    return quarterTurns % 2 ? frame.size().transposed() : frame.size();
}

QPointF centreOf(const QRect &frame)
{
    return QRectF(frame).center();
}

// A point of the user's upright screen (turned with the controls) in the portrait root
// view's coordinates, for a root view w wide and h high.
QPointF fromUserPoint(QPointF user, int quarterTurns, int w, int h)
{
    switch (quarterTurns) {
    case 1:
        return {w - user.y(), user.x()};
    case 3:
        return {user.y(), h - user.x()};
    default:
        return user;
    }
}

} // namespace

VideoViewController::VideoViewController(QObject *parent)
    : ui::ViewController(parent)
    , m_session(std::make_shared<RecordingSession>())
{
    m_session->recordingInterrupted = [screen = QPointer(this)](const QString &reason) {
        if (screen)
            screen->recordingInterrupted(reason);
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
    const int w = root->width();
    const int h = root->height();

    AppSettings::applyDeviceChoices(); // `--camera` still picks the source itself
    // The camera is deleted on the main thread, whoever holds it last.
    const QString spec = media::CameraSource::defaultSpec();
    if (spec == u"auto")
        tellAboutMissingDevices();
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

    QPointer<VideoViewController> weakSelf(this);
    m_recordButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_off.png")),
                                       ui::ControlState::Normal);
    m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_on.png")),
                                       ui::ControlState::Highlighted);
    setAction(m_recordButton, QStringLiteral("TouchInside"), [weakSelf] {
        if (weakSelf)
            weakSelf->recordAction();
    });
    m_recordFrame = QRect(
        int((w - 150) * 0.5), h - 100, kRecordButtonSize.width(), kRecordButtonSize.height());
    m_recordHost = new TurnedHost(m_recordButton, kRecordButtonSize, root);
    ui::addSubview(root, m_recordHost);
    ui::setAccessibleStandIn(m_recordHost, m_recordButton);
    setRecordName();

    m_toolsView = new QWidget;
    m_toolsView->setAttribute(Qt::WA_TranslucentBackground);
    auto *fullGlass
        = new ui::ImageView(ui::imageNamed(QStringLiteral("beer_full.png")), m_toolsView);
    fullGlass->setFrame(QRect(QPoint(0, 0), fullGlass->image().size()));
    m_drunkennessSlider = new ui::Slider(QRect(35, 5, 140, 14), m_toolsView);
    m_drunkennessSlider->setValue(level);
    m_drunkennessSlider->setMinimumTrackTintColor(Qt::darkGray);
    m_drunkennessSlider->setAccessibilityLabel(tr("Drunkenness"));
    m_drunkennessSlider->setAction([weakSelf](ui::Slider *slider) {
        if (weakSelf)
            weakSelf->drunkennessSlider(slider);
    });
    auto *emptyGlass
        = new ui::ImageView(ui::imageNamed(QStringLiteral("beer_empty.png")), m_toolsView);
    emptyGlass->setFrame(QRect(QPoint(180, 0), emptyGlass->image().size()));
    m_toolsFrame = QRect(w - 220, 10, kToolsSize.width(), kToolsSize.height());
    m_toolsHost = new TurnedHost(m_toolsView, kToolsSize, root);
    ui::setAccessibleStandIn(m_toolsHost, m_drunkennessSlider->track());
    // The strip itself is clear, so its alpha is its three parts' alpha of 0.6.
    m_toolsView->graphicsProxyWidget()->setOpacity(0.6);
    ui::addSubview(root, m_toolsHost);

    m_closeButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_closeButton->setBackgroundImage(ui::imageNamed(QStringLiteral("close_off.png")),
                                      ui::ControlState::Normal);
    setAction(m_closeButton, QStringLiteral("TouchInside"), [weakSelf] {
        if (weakSelf)
            weakSelf->closeAction();
    });
    m_closeFrame = QRect(QPoint(0, 0), kCloseButtonSize);
    m_closeHost = new TurnedHost(m_closeButton, kCloseButtonSize, root);
    ui::addSubview(root, m_closeHost);
    m_closeHost->setAccessibleName(tr("Close camera"));
    ui::setAccessibleStandIn(m_closeHost, m_closeButton);
    m_closeHost->setToolTip(ui::withShortcut(tr("Close camera"), tr("Escape")));
    // Reading order: close (top left), the slider (top right), record (bottom).
    QWidget::setTabOrder(m_closeHost, m_toolsHost);
    QWidget::setTabOrder(m_toolsHost, m_recordHost);

    // Beside Record while recording.
    m_pauseButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_pauseButton->setBackgroundImage(ui::imageNamed(QStringLiteral("pause_off.png")),
                                      ui::ControlState::Normal);
    setAction(m_pauseButton, QStringLiteral("TouchInside"), [weakSelf] {
        if (weakSelf)
            weakSelf->pauseAction();
    });
    m_pauseHost = new TurnedHost(m_pauseButton, kPauseButtonSize, root);
    ui::addSubview(root, m_pauseHost);
    ui::setAccessibleStandIn(m_pauseHost, m_pauseButton);
    setPauseName();
    QWidget::setTabOrder(m_recordHost, m_pauseHost);
    m_pauseHost->hide();

    // The new indicators go above the four controls, where none of them is drawn.
    m_timeView = new RecordingTimeView;
    m_timeHost = new TurnedHost(m_timeView, RecordingTimeView::kSize, root);
    ui::addSubview(root, m_timeHost);
    m_timeHost->setFocusPolicy(Qt::NoFocus); // shows, takes nothing
    m_timeHost->hide();
    m_countdownView = new CountdownView;
    m_countdownHost = new TurnedHost(m_countdownView, CountdownView::kSize, root);
    ui::addSubview(root, m_countdownHost);
    m_countdownHost->setFocusPolicy(Qt::NoFocus);
    ui::setAccessibleRole(m_countdownHost, QAccessible::AlertMessage);
    m_countdownHost->hide();
    m_clock = new QTimer(this);
    m_clock->setInterval(kClockIntervalMs);
    connect(m_clock, &QTimer::timeout, this, &VideoViewController::updateRecordingTime);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &VideoViewController::countdownTick);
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
            if (m_isRecording)
                recordAction();
        });
    }
    if (camera->backendName() == u"demo")
        virtualdevice::install();

    // Over the picture, under the controls: what the preview says when there is none.
    m_statusLabel = new QLabel(m_imageView);
    m_statusLabel->setObjectName(QStringLiteral("previewStatus"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setFont(fontWithName(QStringLiteral("Avenir-Medium"), 17));
    m_statusLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_statusLabel->hide();

    // The hold the device is in already, from the first frame on.
    relayout(0);
    camera->startCapture();
    // The encoder's settings are measured once, on a thread of their own, while the user
    // frames the first shot.
    media::MovieWriter::prepare(camera->frameSize(camera->outputOrientation()));

    startWatchingCamera(spec);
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
    if (!m_recordHost)
        return;
    const QRect root = ui::bounds(view());
    m_recordFrame = QRect(int((root.width() - 150) * 0.5),
                          root.height() - 100,
                          kRecordButtonSize.width(),
                          kRecordButtonSize.height());
    if (m_isRecording) {
        m_imageView->setGeometry(root);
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
    if (m_isRecording || !m_imageView || !m_closeHost)
        return; // layout and camera hold never change during a recording
    const QRect root = ui::bounds(view());
    const Placement p = placementFor(ui::Device::currentDevice()->orientation(),
                                     root.width(),
                                     root.height(),
                                     m_toolsFrame.width(),
                                     m_toolsFrame.height());
    // The camera is told first, before the controls move.
    m_session->videoCamera->setOutputOrientation(p.hold);
    m_quarterTurns = p.quarterTurns;
    m_closeFrame = p.closeFrame;
    m_toolsFrame = p.toolsFrame;
    applyLayout(durationS);
}

// The indicators follow a relayout at once: they are hidden or small, and never animate.
// (A turn told while the screen is still being built comes before they exist.)
void VideoViewController::placeIndicators(double angle)
{
    const QRect bounds = ui::bounds(view());
    const QRect pauseFrame(m_recordFrame.x() + m_recordFrame.width() + 4,
                           m_recordFrame.center().y() - kPauseButtonSize.height() / 2,
                           kPauseButtonSize.width(),
                           kPauseButtonSize.height());
    m_pauseHost->place({centreOf(pauseFrame), QSizeF(kPauseButtonSize), angle});
    const int userWidth = m_quarterTurns % 2 ? bounds.height() : bounds.width();
    const QPointF timeCentre(userWidth / 2.0, kTimeTop + RecordingTimeView::kSize.height() / 2.0);
    m_timeHost->place({fromUserPoint(timeCentre, m_quarterTurns, bounds.width(), bounds.height()),
                       QSizeF(RecordingTimeView::kSize),
                       angle});
    m_countdownHost->place({QRectF(bounds).center(), QSizeF(CountdownView::kSize), angle});
}

void VideoViewController::applyLayout(double durationS)
{
    const double angle = 90.0 * m_quarterTurns;
    if (m_pauseHost && m_timeHost && m_countdownHost)
        placeIndicators(angle);
    const TurnedHost::Pose record {centreOf(m_recordFrame), QSizeF(kRecordButtonSize), angle};
    const TurnedHost::Pose close {
        centreOf(m_closeFrame), QSizeF(ownSizeFor(m_closeFrame, m_quarterTurns)), angle};
    const TurnedHost::Pose tools {
        centreOf(m_toolsFrame), QSizeF(ownSizeFor(m_toolsFrame, m_quarterTurns)), angle};
    m_imageView->setQuarterTurns(m_quarterTurns);
    m_imageView->setGeometry(ui::bounds(view()));
    if (m_animation)
        m_animation->stop();
    if (durationS <= 0 || !view()->isVisible()) {
        m_recordHost->place(record);
        m_closeHost->place(close);
        m_toolsHost->place(tools);
        return;
    }
    // The animation is the screen's child: it runs with the screen and goes with it.
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(durationS * 1000));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const TurnedHost::Pose recordFrom = m_recordHost->pose();
    const TurnedHost::Pose closeFrom = m_closeHost->pose();
    const TurnedHost::Pose toolsFrom = m_toolsHost->pose();
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const double t = value.toDouble();
        m_recordHost->place(TurnedHost::between(recordFrom, record, t));
        m_closeHost->place(TurnedHost::between(closeFrom, close, t));
        m_toolsHost->place(TurnedHost::between(toolsFrom, tools, t));
    });
    connect(animation, &QVariantAnimation::finished, this, [=, this] {
        m_recordHost->place(record);
        m_closeHost->place(close);
        m_toolsHost->place(tools);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VideoViewController::drunkennessSlider(ui::Slider *slider)
{
    const float v = slider->value();
    m_session->filter->setStrength(strengthForLevel(v));
    AppSettings::setDrunkennessLevel(v);
}

bool VideoViewController::goBack()
{
    escapeAction();
    return true;
}

void VideoViewController::closeAction()
{
    cancelCountdown();
    if (m_isRecording)
        toggleRecording();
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
    runInBackground([session = m_session, size] { session->startRecording(size); });
}

void VideoViewController::stopRecording()
{
    Q_ASSERT(QThread::currentThread() == thread());
    ui::Application *app = ui::Application::sharedApplication();
    const int task = app ? app->beginBackgroundTask() : 0;
    runInBackground([session = m_session, task] {
        session->stopRecording();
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

QRect VideoViewController::closeButtonScreenRect() const
{
    return m_closeHost ? m_closeHost->geometry() : QRect();
}

QRect VideoViewController::toolsViewScreenRect() const
{
    return m_toolsHost ? m_toolsHost->geometry() : QRect();
}

QRect VideoViewController::pauseButtonScreenRect() const
{
    return m_pauseHost && m_pauseHost->isVisible() ? m_pauseHost->geometry() : QRect();
}

QRect VideoViewController::recordingTimeScreenRect() const
{
    return m_timeHost && m_timeHost->isVisible() ? m_timeHost->geometry() : QRect();
}

QRect VideoViewController::countdownScreenRect() const
{
    return m_countdownHost && m_countdownHost->isVisible() ? m_countdownHost->geometry() : QRect();
}

QRect VideoViewController::recordButtonScreenRect() const
{
    return m_recordHost ? m_recordHost->geometry() : QRect();
}

media::PreviewView *VideoViewController::imageView() const
{
    return m_imageView;
}
