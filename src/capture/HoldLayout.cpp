// SPDX-License-Identifier: GPL-3.0-or-later
#include "HoldLayout.h"

#include "CaptureOverlay.h"
#include "TurnedHost.h"

#include "platform/media/capture/CameraSource.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"

#include <QVariantAnimation>
#include <QWidget>

namespace {

constexpr QSize kRecordButtonSize = CaptureControls::kRecordButtonSize;
constexpr QSize kPauseButtonSize = CaptureControls::kPauseButtonSize;
constexpr int kTimeTop = 60; // below the close button and the tools strip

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

QRect shownGeometry(const TurnedHost *host)
{
    return host && host->isVisible() ? host->geometry() : QRect();
}

} // namespace

HoldLayout::HoldLayout() = default;

// The animation holds the hosts' poses and this layout: it goes first.
HoldLayout::~HoldLayout()
{
    delete m_animation.data();
}

void HoldLayout::attach(QObject *owner,
                        QWidget *root,
                        media::PreviewView *preview,
                        CaptureControls::Hosts hosts)
{
    m_owner = owner;
    m_root = root;
    m_preview = preview;
    m_hosts = hosts;
    const int w = root->width();
    m_closeFrame = QRect(QPoint(0, 0), CaptureControls::kCloseButtonSize);
    m_toolsFrame = QRect(
        w - 220, 10, CaptureControls::kToolsSize.width(), CaptureControls::kToolsSize.height());
    fitRecordButton();
}

void HoldLayout::fitRecordButton()
{
    if (!m_root)
        return;
    const QRect root = ui::bounds(m_root);
    m_recordFrame = QRect(int((root.width() - 150) * 0.5),
                          root.height() - 100,
                          kRecordButtonSize.width(),
                          kRecordButtonSize.height());
}

void HoldLayout::relayout(double durationS, media::CameraSource *camera)
{
    if (!m_preview || !m_hosts.close)
        return;
    const QRect root = ui::bounds(m_root);
    const Placement p = placementFor(ui::Device::currentDevice()->orientation(),
                                     root.width(),
                                     root.height(),
                                     m_toolsFrame.width(),
                                     m_toolsFrame.height());
    // The camera is told first, before the controls move.
    camera->setOutputOrientation(p.hold);
    m_quarterTurns = p.quarterTurns;
    m_closeFrame = p.closeFrame;
    m_toolsFrame = p.toolsFrame;
    apply(durationS);
}

// The indicators follow a relayout at once: they are hidden or small, and never animate.
void HoldLayout::placeIndicators(double angle)
{
    const QRect bounds = ui::bounds(m_root);
    const QRect pauseFrame(m_recordFrame.x() + m_recordFrame.width() + 4,
                           m_recordFrame.center().y() - kPauseButtonSize.height() / 2,
                           kPauseButtonSize.width(),
                           kPauseButtonSize.height());
    m_hosts.pause->place({centreOf(pauseFrame), QSizeF(kPauseButtonSize), angle});
    const int userWidth = m_quarterTurns % 2 ? bounds.height() : bounds.width();
    const QPointF timeCentre(userWidth / 2.0, kTimeTop + RecordingTimeView::kSize.height() / 2.0);
    m_hosts.time->place({fromUserPoint(timeCentre, m_quarterTurns, bounds.width(), bounds.height()),
                         QSizeF(RecordingTimeView::kSize),
                         angle});
    m_hosts.countdown->place({QRectF(bounds).center(), QSizeF(CountdownView::kSize), angle});
}

void HoldLayout::apply(double durationS)
{
    const double angle = 90.0 * m_quarterTurns;
    placeIndicators(angle);
    const TurnedHost::Pose record {centreOf(m_recordFrame), QSizeF(kRecordButtonSize), angle};
    const TurnedHost::Pose close {
        centreOf(m_closeFrame), QSizeF(ownSizeFor(m_closeFrame, m_quarterTurns)), angle};
    const TurnedHost::Pose tools {
        centreOf(m_toolsFrame), QSizeF(ownSizeFor(m_toolsFrame, m_quarterTurns)), angle};
    m_preview->setQuarterTurns(m_quarterTurns);
    m_preview->setGeometry(ui::bounds(m_root));
    if (m_animation)
        m_animation->stop();
    const CaptureControls::Hosts hosts = m_hosts;
    if (durationS <= 0 || !m_root->isVisible()) {
        hosts.record->place(record);
        hosts.close->place(close);
        hosts.tools->place(tools);
        return;
    }
    // The animation is the screen's child: it runs with the screen and goes with it.
    auto *animation = new QVariantAnimation(m_owner);
    animation->setDuration(int(durationS * 1000));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const TurnedHost::Pose recordFrom = hosts.record->pose();
    const TurnedHost::Pose closeFrom = hosts.close->pose();
    const TurnedHost::Pose toolsFrom = hosts.tools->pose();
    QObject::connect(
        animation, &QVariantAnimation::valueChanged, animation, [=](const QVariant &value) {
            const double t = value.toDouble();
            hosts.record->place(TurnedHost::between(recordFrom, record, t));
            hosts.close->place(TurnedHost::between(closeFrom, close, t));
            hosts.tools->place(TurnedHost::between(toolsFrom, tools, t));
        });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [=] {
        hosts.record->place(record);
        hosts.close->place(close);
        hosts.tools->place(tools);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRect HoldLayout::closeButtonScreenRect() const
{
    return m_hosts.close ? m_hosts.close->geometry() : QRect();
}

QRect HoldLayout::toolsViewScreenRect() const
{
    return m_hosts.tools ? m_hosts.tools->geometry() : QRect();
}

QRect HoldLayout::recordButtonScreenRect() const
{
    return m_hosts.record ? m_hosts.record->geometry() : QRect();
}

QRect HoldLayout::pauseButtonScreenRect() const
{
    return shownGeometry(m_hosts.pause);
}

QRect HoldLayout::recordingTimeScreenRect() const
{
    return shownGeometry(m_hosts.time);
}

QRect HoldLayout::countdownScreenRect() const
{
    return shownGeometry(m_hosts.countdown);
}
