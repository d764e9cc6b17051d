// SPDX-License-Identifier: GPL-3.0-or-later
#include "NavigationController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

#include <QVariantAnimation>
#include <QWidget>

namespace ui {

// Runs a stack of screens beneath a navigation bar and above a toolbar, sliding between the
// outgoing and the incoming screen. A push or pop changes m_stack first, refreshes the bars
// through updateBars(), then hands both screens to transition(), which finishes by hiding the
// outgoing one, laying out and emitting didShowViewController. Stack entries are guarded pointers,
// so a screen deleted elsewhere reads as null and the lookups step over it. One animation runs at
// a time: a new push or pop first drives the running one to its end. The stack may be filled
// before the view loads; viewDidLoad() then attaches the views.
NavigationController::NavigationController(ViewController *rootViewController, QObject *parent)
    : ViewController(parent)
{
    if (rootViewController) {
        addChildViewController(rootViewController);
        m_stack.append(rootViewController);
    }
}

NavigationController::~NavigationController() = default;

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    for (const QPointer<ViewController> &controller : m_stack) {
        if (controller)
            list.append(controller);
    }
    return list;
}

// Searches from the end for the last entry still alive: with the stack [A, null] the answer is A.
// Null means that no live screen is left, and callers have to handle it.
ViewController *NavigationController::topViewController() const
{
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
        if (m_stack.at(i))
            return m_stack.at(i);
    }
    return nullptr;
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    if (!top)
        return nullptr;
    ViewController *shown = top;
    // A presented screen can present another, so the chain is followed to its end.
    while (shown->presentedViewController())
        shown = shown->presentedViewController();
    return shown;
}

// The animation deletes itself when it stops, which clears the guarded pointer, so a null
// m_animation also means that nothing is moving.
bool NavigationController::isTransitioning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void NavigationController::loadView()
{
    ViewController::loadView();
    QWidget *v = view();
    v->setObjectName(QStringLiteral("navigationView"));
    m_navigationBar = new NavigationBar(v);
    m_toolbar = new Toolbar(v);
    m_toolbar->hide();
}

void NavigationController::viewDidLoad()
{
    ViewController::viewDidLoad();
    for (ViewController *controller : viewControllers()) {
        QWidget *child = controller->view();
        child->setParent(view());
        // Visibility is set after setParent(), because reparenting hides a widget. Covered screens
        // stay hidden until a pop brings them back.
        child->setVisible(controller == topViewController());
    }
    // The screens were parented after the bars were created and would otherwise be stacked above
    // them.
    m_navigationBar->raise();
    m_toolbar->raise();
    updateBars();
}

bool NavigationController::toolbarShown() const
{
    if (m_toolbarHidden)
        return false;
    // A screen pushed with the flag set keeps the bottom bar hidden until it is popped.
    for (qsizetype i = 1; i < m_stack.size(); ++i) {
        if (m_stack.at(i) && m_stack.at(i)->hidesBottomBarWhenPushed())
            return false;
    }
    return true;
}

// The area left between the bars, in the view's coordinates. In a 320 by 480 portrait view with
// the navigation bar shown and the toolbar hidden this is (0, 44, 320, 436); with the toolbar
// shown the height drops to 392. The height is held at 0 when the bars need more room than there
// is.
QRect NavigationController::contentFrame() const
{
    if (!isViewLoaded())
        return {};
    const QWidget *v = const_cast<NavigationController *>(this)->view();
    const bool landscapePhone = isLandscape(interfaceOrientation())
        && Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone;
    const int barHeight = landscapePhone ? kBarHeightLandscapePhone : kBarHeight;
    const int top = m_navigationBarHidden ? 0 : barHeight;
    const int bottom = toolbarShown() ? barHeight : 0;
    return QRect(0, top, v->width(), qMax(0, v->height() - top - bottom));
}

// Places the bars and, when no transition runs, the top screen. It can be called at any time:
// before the view is loaded the bars don't exist yet, so it returns, and updateBars() lays out
// again once they do.
void NavigationController::layout()
{
    if (!isViewLoaded())
        return;
    QWidget *v = view();
    const bool landscapePhone = isLandscape(interfaceOrientation())
        && Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone;
    const int barHeight = landscapePhone ? kBarHeightLandscapePhone : kBarHeight;
    m_navigationBar->setLandscape(landscapePhone);
    m_toolbar->setLandscape(landscapePhone);
    m_navigationBar->setGeometry(0, 0, v->width(), barHeight);
    m_navigationBar->setVisible(!m_navigationBarHidden);
    m_toolbar->setGeometry(0, v->height() - barHeight, v->width(), barHeight);
    m_toolbar->setVisible(toolbarShown());
    if (isTransitioning())
        return; // the animation places the screens; it lays them out when it ends
    const QRect frame = contentFrame();
    if (ViewController *top = topViewController())
        top->view()->setGeometry(frame);
}

// Points both bars at the current top of the stack, so it has to run after m_stack has changed.
// The screen below supplies the back button's item and title. It ends in layout(), since a
// different top can also change whether the toolbar is shown.
void NavigationController::updateBars()
{
    if (!isViewLoaded())
        return;
    const QList<ViewController *> stack = viewControllers();
    ViewController *top = stack.isEmpty() ? nullptr : stack.last();
    ViewController *below = stack.size() > 1 ? stack.at(stack.size() - 2) : nullptr;
    QPointer<NavigationController> self(this);
    m_navigationBar->setItems(top ? top->navigationItem() : nullptr,
                              below ? below->navigationItem() : nullptr,
                              below ? below->title() : QString(),
                              [self] {
                                  if (self)
                                      self->popViewControllerAnimated(true);
                              });
    // Drops earlier toolbar connections so that the top is not connected twice. A popped screen is
    // no longer in this list, but a late signal from it does no harm, because the lambda reads the
    // current top instead of the sender.
    for (ViewController *controller : stack)
        disconnect(controller, &ViewController::toolbarItemsChanged, this, nullptr);
    if (top) {
        connect(top, &ViewController::toolbarItemsChanged, this, [this] {
            if (ViewController *current = topViewController())
                m_toolbar->setItems(current->toolbarItems());
        });
        m_toolbar->setItems(top->toolbarItems());
    } else {
        m_toolbar->setItems({});
    }
    layout();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    if (hidden == m_toolbarHidden)
        return;
    m_toolbarHidden = hidden;
    layout();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    if (hidden == m_navigationBarHidden)
        return;
    m_navigationBarHidden = hidden;
    layout();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // A screen can be in the stack once; pushing it again is ignored, as is null.
    if (!controller || m_stack.contains(controller))
        return;
    // Reaching the end time stops the animation and emits finished at once, so the earlier
    // transition's cleanup has run before the stack changes below.
    if (isTransitioning())
        m_animation->setCurrentTime(m_animation->duration()); // finish it: one at a time
    ViewController *from = topViewController();
    addChildViewController(controller);
    m_stack.append(controller);
    if (!isViewLoaded())
        return;
    QWidget *incoming = controller->view();
    incoming->setParent(view());
    // Comes after the append and before contentFrame(), because the new screen's
    // hidesBottomBarWhenPushed() already counts towards the frame it gets.
    updateBars();
    incoming->setGeometry(contentFrame());
    m_navigationBar->raise();
    m_toolbar->raise();
    transition(from, controller, true, animated, {});
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    // The root never leaves the stack through a pop.
    if (m_stack.size() < 2)
        return nullptr;
    if (isTransitioning())
        m_animation->setCurrentTime(m_animation->duration());
    QPointer<ViewController> popped = m_stack.takeLast();
    if (!popped)
        return nullptr;
    ViewController *to = topViewController();
    // With no view there is nothing to slide, so the screen is released right away. The returned
    // pointer stays usable because releasePopped() deletes through the event loop.
    if (!isViewLoaded()) {
        releasePopped(popped);
        return popped;
    }
    if (to) {
        to->view()->setParent(view());
    }
    updateBars();
    if (to)
        to->view()->setGeometry(contentFrame());
    m_navigationBar->raise();
    m_toolbar->raise();
    // The release waits in the callback because the outgoing view must live until the slide ends.
    // Without an animation the callback runs before transition() returns.
    transition(popped, to, false, animated, [this, popped] {
        if (popped)
            releasePopped(popped);
    });
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    QList<ViewController *> popped;
    // The screens between the top and the root leave without a transition of their own.
    while (m_stack.size() > 2) {
        QPointer<ViewController> middle = m_stack.takeAt(m_stack.size() - 2);
        if (!middle)
            continue;
        popped.prepend(middle);
        if (middle->isViewLoaded())
            middle->view()->hide();
        releasePopped(middle);
    }
    if (ViewController *last = popViewControllerAnimated(animated))
        popped.append(last);
    return popped;
}

// Deletes a controller only if this object is its QObject parent; one with another owner is merely
// detached and hidden. Ownership is read before the removal, in case detaching changes the parent.
void NavigationController::releasePopped(ViewController *controller)
{
    if (!controller)
        return;
    if (controller->isViewLoaded())
        controller->view()->hide();
    const bool owned = controller->parent() == this;
    controller->removeFromParentViewController();
    if (owned)
        controller->deleteLater();
}

// Switches from one screen to the other, with or without a slide. Appearance calls are made in
// begin and end pairs, and only if this controller was visible at the start; that answer is kept
// in shown so the pair still matches if visibility changes meanwhile. Either screen may be null.
void NavigationController::transition(
    ViewController *from, ViewController *to, bool push, bool animated, std::function<void()> done)
{
    QPointer<ViewController> guardFrom(from);
    QPointer<ViewController> guardTo(to);
    const bool shown = isVisible();
    if (shown) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    if (to)
        to->view()->show();
    // Shared ending for both paths. The outgoing screen gets its end-of-appearance call before
    // done() releases it, and the signal comes last, when the stack and the views have settled.
    const auto finish = [this, guardFrom, guardTo, shown, done] {
        if (guardFrom && guardFrom != guardTo && guardFrom->isViewLoaded())
            guardFrom->view()->hide();
        layout();
        if (shown) {
            if (guardFrom)
                guardFrom->endAppearanceTransition();
            if (guardTo)
                guardTo->endAppearanceTransition();
        }
        if (done)
            done();
        if (guardTo)
            Q_EMIT didShowViewController(guardTo);
    };
    if (!animated || !shown || !from || !to) {
        finish();
        return;
    }

    const int width = view()->width();
    QWidget *fromView = from->view();
    QWidget *toView = to->view();
    const int fromY = fromView->y();
    const int toY = toView->y();
    // The incoming screen slides over the outgoing one, which moves a third as far.
    if (push)
        toView->raise();
    else
        fromView->raise();
    m_navigationBar->raise();
    m_toolbar->raise();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kTransitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> guardFromView(fromView);
    QPointer<QWidget> guardToView(toView);
    // Positions both views for progress t, which already has the easing applied. With a width of
    // 300 and t at 0.5, a push has the incoming view at x 150 and the outgoing one at -50; a pop
    // uses the same places with the roles swapped.
    const auto place = [=](const QVariant &value) {
        const double t = value.toDouble();
        if (push) {
            if (guardToView)
                guardToView->move(qRound(width * (1.0 - t)), toY);
            if (guardFromView)
                guardFromView->move(qRound(-width * t / 3.0), fromY);
        } else {
            if (guardFromView)
                guardFromView->move(qRound(width * t), fromY);
            if (guardToView)
                guardToView->move(qRound(-width * (1.0 - t) / 3.0), toY);
        }
    };
    // Sets the starting positions before the first tick, so the incoming screen isn't seen at its
    // final place for a moment.
    place(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, place);
    connect(animation, &QVariantAnimation::finished, this, [guardFromView, fromY, finish] {
        // The slide left this view off to one side; x is reset so that it sits in place when shown
        // again.
        if (guardFromView)
            guardFromView->move(0, fromY);
        finish();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const
{
    const ViewController *top = topViewController();
    return top ? top->supportedInterfaceOrientations()
               : ViewController::supportedInterfaceOrientations();
}

bool NavigationController::shouldAutorotate() const
{
    const ViewController *top = topViewController();
    return top ? top->shouldAutorotate() : true;
}

// Only the top screen is offered, as the ones beneath it are hidden.
QList<ViewController *> NavigationController::childrenForAppearance() const
{
    ViewController *top = topViewController();
    return top ? QList<ViewController *> {top} : QList<ViewController *> {};
}

void NavigationController::viewWillAppear(bool animated)
{
    layout();
    ViewController::viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
}

void NavigationController::willAnimateRotationToInterfaceOrientation(
    InterfaceOrientation orientation, double durationS)
{
    layout();
    ViewController::willAnimateRotationToInterfaceOrientation(orientation, durationS);
}

void NavigationController::viewDidResize()
{
    layout();
    ViewController::viewDidResize();
}

// The top screen gets the first chance to handle going back, then the stack pops, and at the root
// the base class decides.
bool NavigationController::goBack()
{
    if (ViewController *top = topViewController(); top && top->goBack())
        return true;
    if (viewControllers().size() > 1) {
        popViewControllerAnimated(true);
        return true;
    }
    return ViewController::goBack();
}

} // namespace ui
