// SPDX-License-Identifier: GPL-3.0-or-later
#include "SidePanelController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace ui {

namespace {

// Slides a centre panel aside to uncover a left panel behind it, by call, by tap or by drag. Every
// move ends in setCenterOffset(), which places the centre, the shadow and the left container from
// one number, m_offset, while m_state holds the place aimed for. Calls go through slideTo(); drags
// arrive through an event filter on the application, follow the pointer directly and hand over to
// slideTo() on release. m_leftAppearing marks a left panel that has begun to appear but not
// finished, so its transitions can be paired. The state is set before updateTapCover() and
// layoutPanels(), which both read it.
constexpr int kDragThresholdPt = 10;
// The shadow lies just left of the centre's edge: with the centre at 256 it covers 248 to 255.
constexpr int kShadowWidthPt = 8;

// The uncovered strip of the centre while the left panel shows: a tap closes the panel.
class TapCover : public QWidget
{
public:
    TapCover(std::function<void()> tapped, QWidget *parent)
        : QWidget(parent)
        , m_tapped(std::move(tapped))
    {
        // Nothing is painted for the cover, so the centre stays visible through it.
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press stops it from going on to the parents and keeps the release coming to
    // this widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A press that is moved off the cover before the release does nothing.
        if (rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped();
    }

private:
    std::function<void()> m_tapped;
};

// The soft edge of the centre panel over the left one.
class EdgeShadow : public QWidget
{
public:
    // Purely decoration: clicks go to what lies under it.
    explicit EdgeShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs from right to left: darkest at the centre's edge, fully clear 8 points
        // further out.
        QLinearGradient gradient(width(), 0, 0, 0);
        gradient.setColorAt(0, QColor(0, 0, 0, 110));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

SidePanelController::SidePanelController(QObject *parent)
    : ViewController(parent)
{ }

SidePanelController::~SidePanelController()
{
    // The filter sits on the application object, which may already be gone when this container is
    // destroyed at exit.
    if (qApp)
        qApp->removeEventFilter(this);
}

SidePanelController *SidePanelController::enclosing(const ViewController *controller)
{
    // The search begins at the parent, so a container asked about itself reports an outer one, not
    // itself.
    for (ViewController *p = controller ? controller->parentViewController() : nullptr; p;
         p = p->parentViewController()) {
        if (auto *container = qobject_cast<SidePanelController *>(p))
            return container;
    }
    return nullptr;
}

void SidePanelController::loadView()
{
    ViewController::loadView();
    QWidget *v = view();
    // Siblings stack in the order they are made: left panel at the bottom, the shadow over it, the
    // centre on top.
    m_leftContainer = new QWidget(v);
    m_leftContainer->setObjectName(QStringLiteral("leftPanelContainer"));
    m_leftContainer->hide();
    m_shadow = new EdgeShadow(v);
    m_shadow->hide();
    m_centerContainer = new QWidget(v);
    m_centerContainer->setObjectName(QStringLiteral("centerPanelContainer"));
    m_tapCover = new TapCover([this] { showCenterPanelAnimated(true); }, m_centerContainer);
    m_tapCover->hide();
    // Panels set before the view existed are put in place here. Changing the parent hides a
    // widget, hence the show() after it.
    if (m_left) {
        m_left->view()->setParent(m_leftContainer);
        m_left->view()->show();
    }
    if (m_center) {
        m_center->view()->setParent(m_centerContainer);
        m_center->view()->show();
    }
    // Mouse events go to the widget under the pointer, deep inside the centre's screen. Filtering
    // on the application lets a drag be seen before that widget gets it.
    qApp->installEventFilter(this);
    layoutPanels();
}

void SidePanelController::setLeftPanel(ViewController *panel)
{
    if (panel == m_left)
        return;
    // The old panel's view is taken out of the container first, so the container no longer owns it
    // as a child widget.
    if (m_left) {
        if (m_left->isViewLoaded())
            m_left->view()->setParent(nullptr);
        m_left->removeFromParentViewController();
    }
    m_left = panel;
    if (!panel)
        return;
    addChildViewController(panel);
    if (isViewLoaded()) {
        panel->view()->setParent(m_leftContainer);
        panel->view()->show();
        layoutPanels();
    }
}

void SidePanelController::setCenterPanel(ViewController *panel)
{
    if (panel == m_center)
        return;
    // A centre replaced while on screen gets its disappearance, and the new one its appearance,
    // each as a begin and end pair without animation. Off screen, neither is sent.
    const bool shown = isVisible();
    if (m_center) {
        if (shown) {
            m_center->beginAppearanceTransition(false, false);
            m_center->endAppearanceTransition();
        }
        if (m_center->isViewLoaded())
            m_center->view()->setParent(nullptr);
        m_center->removeFromParentViewController();
    }
    m_center = panel;
    if (!panel)
        return;
    addChildViewController(panel);
    if (isViewLoaded()) {
        panel->view()->setParent(m_centerContainer);
        panel->view()->show();
        // The new view was added last and so lies above the cover; without the raise it would take
        // the taps meant to close the left panel.
        m_tapCover->raise();
        layoutPanels();
        if (shown) {
            panel->beginAppearanceTransition(true, false);
            panel->endAppearanceTransition();
        }
    }
}

int SidePanelController::leftVisibleWidth() const
{
    // Without a loaded view the width counts as 0, and so does the result. Otherwise it is rounded
    // down: 320 gives 256, and 414 gives 331 from 331.2. The cast is there because view() is
    // called from a const method.
    const int width = isViewLoaded() ? const_cast<SidePanelController *>(this)->view()->width() : 0;
    return int(std::floor(width * kLeftGapPercentage));
}

int SidePanelController::centerPanelOffset() const
{
    return m_offset;
}

bool SidePanelController::isAnimating() const
{
    // The animation deletes itself when it stops, which clears the guarded pointer, so both checks
    // are needed.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void SidePanelController::layoutPanels()
{
    if (!isViewLoaded())
        return;
    const QRect area = bounds(view());
    m_leftContainer->setGeometry(area);
    if (m_left)
        m_left->view()->setGeometry(QRect(QPoint(0, 0), area.size()));
    m_centerContainer->resize(area.size());
    if (m_center)
        m_center->view()->setGeometry(QRect(QPoint(0, 0), area.size()));
    m_tapCover->setGeometry(QRect(QPoint(0, 0), area.size()));
    // At rest the offset is worked out again from the state, so an open panel follows a new width:
    // from 400 to 500 points it goes from 320 to 400. During a slide or a drag the offset is kept,
    // as a jump would break the movement.
    if (!isAnimating() && m_drag != Drag::Moving)
        setCenterOffset(m_state == State::LeftVisible ? leftVisibleWidth() : 0);
    else
        setCenterOffset(m_offset);
}

void SidePanelController::setCenterOffset(int offset)
{
    // Only the lower end is limited here. The bounce must be able to pass the open place by
    // kBouncePt.
    m_offset = qMax(0, offset);
    if (!isViewLoaded())
        return;
    m_centerContainer->move(m_offset, 0);
    // The left panel also stays visible at offset 0 when the state is open, which is how an
    // opening slide starts.
    m_leftContainer->setVisible(m_offset > 0 || m_state == State::LeftVisible);
    // Rings in the panel stay off the part the centre covers.
    setFocusClip(m_leftContainer,
                 QRect(0, 0, m_offset - m_leftContainer->x(), m_leftContainer->height()));
    m_shadow->setGeometry(m_offset - kShadowWidthPt, 0, kShadowWidthPt, view()->height());
    m_shadow->setVisible(m_offset > 0);
    // The shadow is raised first and the centre after it, so the shadow falls on the left panel
    // and never on the centre.
    m_shadow->raise();
    m_centerContainer->raise();
}

void SidePanelController::updateTapCover()
{
    if (!m_tapCover)
        return;
    m_tapCover->setVisible(m_state == State::LeftVisible);
    // Raised each time, since views added to the centre later would lie above it.
    m_tapCover->raise();
    // The covered centre takes no keys: Tab stays in the open panel (the centre's controls
    // lie off the window), and the focus comes back where it was when the panel closes.
    if (!m_center || !m_center->isViewLoaded())
        return;
    QWidget *centre = m_center->view();
    const bool covered = m_state == State::LeftVisible;
    // The focus is noted only on a real change. A second call while covered would find the focus
    // elsewhere and forget the place to return to.
    if (covered == !centre->isEnabled())
        return;
    if (covered) {
        // The focus must be read before the view is disabled, because disabling takes it away.
        // Focus outside the centre is not remembered.
        QWidget *focus = QApplication::focusWidget();
        m_centerFocus = focus && centre->isAncestorOf(focus) ? focus : nullptr;
        centre->setEnabled(false);
    } else {
        centre->setEnabled(true);
        if (m_centerFocus)
            m_centerFocus->setFocus(Qt::OtherFocusReason);
    }
}

void SidePanelController::slideTo(int offset,
                                  bool animated,
                                  bool bounce,
                                  std::function<void()> done)
{
    // stop() does not emit finished(), so the done of an interrupted slide does not run. The new
    // slide starts from wherever the centre stands.
    if (m_animation)
        m_animation->stop();
    // Without animation the offset is set and done runs before this method returns.
    if (!animated || !isViewLoaded()) {
        setCenterOffset(offset);
        if (done)
            done();
        return;
    }
    const int from = m_offset;
    const int full = qMax(1, leftVisibleWidth());
    // The time follows the distance, so a short rest of the way is not slow. With 256 as the full
    // way, 256 points take 200 ms and 128 take 100 ms; 20 points would take 16 ms and are raised
    // to 60.
    const int durationMs
        = qBound(60,
                 int(std::lround(kMaximumAnimationMs * std::abs(offset - from) / double(full))),
                 kMaximumAnimationMs);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    animation->setStartValue(from);
    if (bounce) {
        // Past the resting place and back, in the same time.
        animation->setKeyValueAt(0.7, offset + kBouncePt);
        animation->setEasingCurve(QEasingCurve::Linear);
    } else {
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    animation->setEndValue(offset);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setCenterOffset(value.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, offset, done] {
        // Lands exactly on the target before done runs, whatever the last animated value was.
        setCenterOffset(offset);
        if (done)
            done();
    });
    // Stored before start(), so isAnimating() is already true when the first value calls
    // setCenterOffset().
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SidePanelController::showLeftPanelAnimated(bool animated)
{
    if (!m_left)
        return;
    const bool wasOpen = m_state == State::LeftVisible;
    m_state = State::LeftVisible;
    // Before the view is loaded only the state is kept; layoutPanels() reads it later.
    if (!isViewLoaded())
        return;
    m_leftContainer->show();
    // The appearance begins once: not for a panel already open, and not when a drag has already
    // begun it.
    if (!wasOpen && isVisible() && !m_leftAppearing) {
        m_leftAppearing = true;
        m_left->beginAppearanceTransition(true, animated);
    }
    updateTapCover();
    // done may run after the slide, so it holds a guarded pointer to the container. It ends the
    // appearance only if one is still open.
    QPointer<SidePanelController> self(this);
    slideTo(leftVisibleWidth(), animated, false, [self] {
        if (self && self->m_leftAppearing) {
            self->m_leftAppearing = false;
            if (self->m_left)
                self->m_left->endAppearanceTransition();
        }
    });
}

void SidePanelController::showCenterPanelAnimated(bool animated)
{
    // The offset counts too, since a slide may still be on its way while the state already says
    // closed.
    const bool wasOpen = m_state == State::LeftVisible || m_offset > 0;
    m_state = State::CenterVisible;
    if (!isViewLoaded())
        return;
    // Called before the slide, so the centre takes input and gets its focus back at once, not
    // after the animation.
    updateTapCover();
    if (wasOpen && m_left && isVisible())
        m_left->beginAppearanceTransition(false, animated);
    QPointer<SidePanelController> self(this);
    slideTo(0, animated, false, [self] {
        if (!self)
            return;
        self->m_leftAppearing = false;
        if (self->m_left)
            self->m_left->endAppearanceTransition();
        // Hidden only once the centre covers it; until then the panel shows beside the moving
        // edge.
        self->m_leftContainer->hide();
    });
}

void SidePanelController::toggleLeftPanel()
{
    if (m_state == State::LeftVisible)
        showCenterPanelAnimated(true);
    else
        showLeftPanelAnimated(true);
}

bool SidePanelController::dragAllowed() const
{
    // No drag starts during a slide or under a presented screen. A centre that is a navigation
    // controller must also be resting on its root screen; any other kind of centre can be dragged
    // at all times otherwise.
    if (!m_center || !m_left || isAnimating())
        return false;
    if (m_center->presentedViewController() || presentedViewController())
        return false;
    if (auto *nav = qobject_cast<NavigationController *>(m_center.data()))
        return nav->viewControllers().size() == 1 && !nav->isTransitioning();
    return true;
}

bool SidePanelController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The tap cover is a child of the centre container, so a drag that begins on the cover is
        // handled here as well.
        if (!widget || !m_centerContainer
            || (widget != m_centerContainer && !m_centerContainer->isAncestorOf(widget)))
            break;
        // An event bubbling up to the parents is the same event: look at it once.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A later event can reuse the same address, so type and position are compared too. The
        // repeat gets the answer for the current drag state and does not count as a new movement.
        if (event == m_lastEvent && int(event->type()) == m_lastEventType
            && mouse->globalPosition() == m_lastEventPos)
            return m_drag == Drag::Moving;
        m_lastEvent = event;
        m_lastEventType = int(event->type());
        m_lastEventPos = mouse->globalPosition();
        return handleCenterMouse(event);
    }
    default:
        break;
    }
    return ViewController::eventFilter(watched, event);
}

bool SidePanelController::handleCenterMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The decision is made once per press. A refused press stays refused until the release,
        // and the press itself always goes on, so buttons and rows still work.
        m_drag = dragAllowed() ? Drag::Pending : Drag::Refused;
        m_dragStart = global;
        m_dragStartOffset = m_offset;
        m_lastDx = 0;
        return false;
    case QEvent::MouseMove: {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint delta = global - m_dragStart;
        if (m_drag == Drag::Pending) {
            // Until one axis has moved 10 points this may still be a tap, and the widget below
            // keeps getting the events.
            if (std::abs(delta.x()) < kDragThresholdPt && std::abs(delta.y()) < kDragThresholdPt)
                return false;
            // The sideways part must be more than one and a half times the vertical one: with 8
            // points down, 12 across is refused and 13 is taken.
            const bool horizontal = std::abs(delta.x()) > std::abs(delta.y()) * 3 / 2;
            // Closed, only a rightward drag is ours: a leftward one swipes a row.
            const bool ours = horizontal && (m_state == State::LeftVisible || delta.x() > 0);
            if (!ours) {
                m_drag = Drag::Refused;
                return false;
            }
            m_drag = Drag::Moving;
            if (m_animation)
                m_animation->stop();
            m_leftContainer->show();
            // The left panel begins to appear as soon as the drag uncovers it; the release either
            // completes this or takes it back.
            if (m_state == State::CenterVisible && isVisible() && !m_leftAppearing) {
                m_leftAppearing = true;
                m_left->beginAppearanceTransition(true, true);
            }
        }
        if (m_drag != Drag::Moving)
            return false;
        // Measured against the offset before this event, so it is the step just made: start 0,
        // offset 40, pointer now at 55 gives 15. Beyond the limit it stays positive, as with
        // offset 256 and pointer at 300.
        m_lastDx = delta.x() - (m_offset - m_dragStartOffset);
        setCenterOffset(qBound(0, m_dragStartOffset + delta.x(), leftVisibleWidth()));
        // Taking the event keeps the screen below from scrolling or selecting during the drag.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_drag != Drag::Moving) {
            m_drag = Drag::None;
            return false;
        }
        m_drag = Drag::None;
        // With 256 as the full width and no last movement, 129 opens and 128 closes. A last step
        // to the right opens from any offset.
        const int full = leftVisibleWidth();
        // The last movement decides, then where the panel stands.
        const bool open = m_lastDx > 0 || (m_lastDx == 0 && m_offset > full / 2);
        if (open) {
            m_state = State::LeftVisible;
            updateTapCover();
            QPointer<SidePanelController> self(this);
            slideTo(full, true, true, [self] {
                if (self && self->m_leftAppearing) {
                    self->m_leftAppearing = false;
                    if (self->m_left)
                        self->m_left->endAppearanceTransition();
                }
            });
        } else {
            if (m_leftAppearing && m_left) {
                // It started to appear: it now goes away again.
                m_left->endAppearanceTransition();
                m_leftAppearing = false;
            }
            // The drag may have come back to offset 0 with the state still closed. Marking it open
            // makes showCenterPanelAnimated() begin the disappearance that its done then ends.
            m_state = State::LeftVisible;
            showCenterPanelAnimated(true);
        }
        // The release is taken too, so the tap cover does not read the end of a drag as a tap.
        return true;
    }
    default:
        return false;
    }
}

QList<ViewController *> SidePanelController::childrenForAppearance() const
{
    QList<ViewController *> children;
    if (m_center)
        children.append(m_center);
    // Chosen by the state, not the offset: a left panel sliding shut is already left out.
    if (m_left && m_state == State::LeftVisible)
        children.append(m_left);
    return children;
}

InterfaceOrientationMask SidePanelController::supportedInterfaceOrientations() const
{
    // The centre alone decides about rotation, even while the left panel is open.
    return m_center ? m_center->supportedInterfaceOrientations()
                    : ViewController::supportedInterfaceOrientations();
}

bool SidePanelController::shouldAutorotate() const
{
    return m_center ? m_center->shouldAutorotate() : true;
}

void SidePanelController::viewWillAppear(bool animated)
{
    // The width may have changed while the container was off screen.
    layoutPanels();
    ViewController::viewWillAppear(animated);
}

void SidePanelController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
}

void SidePanelController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
}

void SidePanelController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
}

void SidePanelController::willAnimateRotationToInterfaceOrientation(
    InterfaceOrientation orientation, double durationS)
{
    layoutPanels();
    ViewController::willAnimateRotationToInterfaceOrientation(orientation, durationS);
}

void SidePanelController::viewDidResize()
{
    layoutPanels();
    ViewController::viewDidResize();
}

bool SidePanelController::goBack()
{
    if (m_state == State::LeftVisible) {
        // Closing the panel uses up the step back; the centre's own screens stay as they are.
        showCenterPanelAnimated(true);
        return true;
    }
    return m_center && m_center->goBack();
}

} // namespace ui
