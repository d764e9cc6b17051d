// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QPalette>
#include <QVariantAnimation>
#include <QWidget>

namespace ui {

namespace {
Q_LOGGING_CATEGORY(lcViewController, "vantory.ui.viewcontroller")
constexpr int kPresentationMs = 300;
} // namespace

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{ }

// Unhooks this controller from its window, presenter and container before the view goes. The view
// must be deleted last, because window() finds the window through it.
ViewController::~ViewController()
{
    if (m_presented) {
        if (Window *w = m_presented->window())
            w->removePresentationLayer(m_presented);
    }
    if (m_presenting) {
        m_presenting->m_presented = nullptr;
        if (Window *w = window())
            w->removePresentationLayer(this);
    }
    if (m_parent)
        m_parent->m_children.removeAll(this);
    // Children parented to this controller are deleted later, by ~QObject; one with another owner
    // lives on without a container.
    for (const QPointer<ViewController> &child : std::as_const(m_children)) {
        if (child)
            child->m_parent = nullptr;
    }
    // Null when the widget has already been destroyed elsewhere, which makes this a no-op.
    delete m_view.data();
}

QWidget *ViewController::view()
{
    if (!m_view) {
        // While this is set, setView() leaves the event filter to this method, and resizes made
        // during loading don't reach viewDidResize(). A loadView() override must call setView()
        // before anything that calls view(), or it would recurse.
        m_loading = true;
        loadView();
        // An override that set no view gets the plain one.
        if (!m_view)
            ViewController::loadView();
        m_view->installEventFilter(this);
        viewDidLoad();
        m_loading = false;
    }
    return m_view;
}

void ViewController::setView(QWidget *view)
{
    if (m_view == view)
        return;
    // The former view only loses the filter; it is not deleted here.
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (m_view && !m_loading)
        m_view->installEventFilter(this);
}

void ViewController::loadView()
{
    auto *v = new QWidget;
    // The size of the window it will fill, until its container places it.
    QSize size = Window::kDefaultSize;
    if (Application *app = Application::sharedApplication(); app && app->keyWindow())
        size = app->keyWindow()->size();
    v->resize(size);
    setView(v);
}

void ViewController::viewDidLoad() { }

void ViewController::viewWillAppear(bool animated)
{
    // A subclass that overrides this without calling the base cuts the children from
    // childrenForAppearance() off from the transition.
    for (ViewController *child : childrenForAppearance())
        child->beginAppearanceTransition(true, animated);
}

void ViewController::viewDidAppear(bool)
{
    for (ViewController *child : childrenForAppearance())
        child->endAppearanceTransition();
}

void ViewController::viewWillDisappear(bool animated)
{
    for (ViewController *child : childrenForAppearance())
        child->beginAppearanceTransition(false, animated);
}

void ViewController::viewDidDisappear(bool)
{
    for (ViewController *child : childrenForAppearance())
        child->endAppearanceTransition();
}

void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) { }

bool ViewController::shouldAutorotate() const
{
    return true;
}

InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::AllButUpsideDown;
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    // Falls back to the key window while the view is in no window. The window tests its shape
    // against the top screen's mask; the test below uses this screen's own, so a portrait-only
    // screen reports Portrait even in a wide window.
    const Window *w = window();
    if (!w) {
        if (Application *app = Application::sharedApplication())
            w = app->keyWindow();
    }
    InterfaceOrientation orientation
        = w ? w->interfaceOrientation() : InterfaceOrientation::Portrait;
    if (!maskContains(supportedInterfaceOrientations(), orientation))
        orientation = InterfaceOrientation::Portrait;
    return orientation;
}

void ViewController::didReceiveMemoryWarning() { }

void ViewController::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    // Creates the item if there is none yet; m_title is already set by then, so both hold the new
    // title.
    navigationItem()->setTitle(title);
    Q_EMIT titleChanged(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = new NavigationItem(this);
        m_navigationItem->setTitle(m_title);
    }
    return m_navigationItem;
}

QList<ViewController *> ViewController::childViewControllers() const
{
    QList<ViewController *> children;
    for (const QPointer<ViewController> &child : m_children) {
        if (child)
            children.append(child);
    }
    return children;
}

void ViewController::addChildViewController(ViewController *child)
{
    if (!child || child == this || child->m_parent == this)
        return;
    // Leaving the former container first keeps a child in one list at a time. A child already here
    // was turned away above, so there are no duplicates.
    child->removeFromParentViewController();
    if (!child->parent())
        child->setParent(this);
    child->m_parent = this;
    m_children.append(child);
}

void ViewController::removeFromParentViewController()
{
    if (!m_parent)
        return;
    // Only the hierarchy link is cut. The QObject parent, and with it the ownership, stays as it
    // was.
    m_parent->m_children.removeAll(this);
    m_parent = nullptr;
}

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller gets the one around it, not
    // itself.
    for (ViewController *p = m_parent; p; p = p->m_parent) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

SidePanelController *ViewController::sidePanelController() const
{
    return SidePanelController::enclosing(this);
}

Window *ViewController::window() const
{
    return Window::windowForView(m_view);
}

QList<BarButtonItem *> ViewController::toolbarItems() const
{
    QList<BarButtonItem *> items;
    for (const QPointer<BarButtonItem> &item : m_toolbarItems) {
        if (item)
            items.append(item);
    }
    return items;
}

void ViewController::setToolbarItems(const QList<BarButtonItem *> &items, bool)
{
    // Items dropped here are not deleted; those with a parent stay with it.
    m_toolbarItems.clear();
    for (BarButtonItem *item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        m_toolbarItems.append(item);
    }
    Q_EMIT toolbarItemsChanged();
}

// The state changes before any callback runs, so a repeated call from inside one is ignored. A
// transition may be reversed midway: begin(true), begin(false), end gives viewWillAppear,
// viewWillDisappear, viewDidDisappear, with no viewDidAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        // Builds the view now, so that viewDidLoad() comes before viewWillAppear().
        view();
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearanceTransition()
{
    // The direction and the animated flag come from the last begin. An end without a begin does
    // nothing.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    }
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed: the base filter returns false, so the view still handles it.
    if (watched == m_view && event->type() == QEvent::Resize && !m_loading)
        viewDidResize();
    return QObject::eventFilter(watched, event);
}

void ViewController::viewDidResize()
{
    if (isVisible())
        willAnimateRotationToInterfaceOrientation(interfaceOrientation(), 0.0);
}

void ViewController::presentViewController(ViewController *controller,
                                           bool animated,
                                           std::function<void()> completion)
{
    if (!controller || controller == this)
        return;
    if (m_presented || controller->m_presenting) {
        qCWarning(lcViewController) << "refused a presentation: one is already on screen";
        // An unparented controller would have become ours, so a refusal disposes of it, unless
        // another presenter is showing it. The completion does not run on a refusal.
        if (!controller->parent() && !controller->m_presenting)
            controller->deleteLater();
        return;
    }
    Window *w = window();
    if (!w) {
        if (Application *app = Application::sharedApplication())
            w = app->keyWindow();
    }
    if (!w) {
        qCWarning(lcViewController) << "refused a presentation: no window";
        if (!controller->parent())
            controller->deleteLater();
        return;
    }
    if (!controller->parent()) {
        controller->setParent(this);
        // Tells the dismissal to delete the controller; one that came with a parent is left to
        // that parent.
        controller->m_ownedByPresenter = true;
    }
    controller->m_presenting = this;
    m_presented = controller;

    // Read before the layer is added; afterwards the top would be the new controller itself.
    ViewController *below = w->topViewController();
    const bool covers = controller->modalPresentationStyle() == ModalPresentationStyle::FullScreen;
    w->addPresentationLayer(controller);
    if (covers && below)
        below->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    QPointer<ViewController> guardBelow(below);
    QPointer<ViewController> guardPresented(controller);
    // Runs on the presented controller, so that the animation is its child and m_arrival is its
    // own. The guards matter because either screen may be deleted before the animation ends.
    controller->runPresentation(
        controller, animated, true, [guardBelow, guardPresented, covers, completion] {
            if (guardPresented)
                guardPresented->endAppearanceTransition();
            if (covers && guardBelow) {
                guardBelow->endAppearanceTransition();
                // Nothing to paint under a full-window layer.
                if (guardBelow->isViewLoaded())
                    guardBelow->view()->hide();
            }
            if (completion)
                completion();
        });
}

bool ViewController::goBack()
{
    // False lets Window::goBack() try the next layer down.
    if (!m_presenting)
        return false;
    dismissViewController(true);
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // With A presenting B and B presenting C, a call on B dismisses C, and a call on C is passed
    // to B with the same result. With nothing to dismiss, the completion runs at once.
    if (!m_presented) {
        if (m_presenting)
            m_presenting->dismissViewController(animated, std::move(completion));
        else if (completion)
            completion();
        return;
    }
    QPointer<ViewController> target = m_presented.data();
    // A screen still coming in arrives first, so that what its arrival does (hiding what it
    // covers) never lands after it has begun to leave.
    if (target->m_arrival) {
        // Jumping to the end emits finished before this returns, so the arrival's completion runs
        // here. That may itself dismiss or delete the target, hence the check that follows.
        target->m_arrival->setCurrentTime(target->m_arrival->duration());
        if (!target || m_presented != target) {
            if (completion)
                completion();
            return;
        }
    }
    // From here Window::goBack() holds back further presses until the layer has been removed.
    target->m_dismissing = true;
    // Whatever the dismissed screen presents goes with it, at once.
    if (target->m_presented)
        target->dismissViewController(false);

    Window *w = target->window();
    if (!w) {
        m_presented = nullptr;
        target->m_presenting = nullptr;
        if (completion)
            completion();
        return;
    }
    // Read after any nested dismissal, which was unanimated and has already taken its layer off.
    // With layers [A, B], dismissing B uncovers A (index 1 - 1), and dismissing A at index 0
    // uncovers the root.
    const QList<ViewController *> layers = w->presentedViewControllers();
    const qsizetype index = layers.indexOf(target);
    ViewController *below = index > 0 ? layers.at(index - 1) : w->rootViewController();
    const bool covers = target->modalPresentationStyle() == ModalPresentationStyle::FullScreen;
    if (covers && below) {
        // Undoes the hide() made once the target had covered it; it has to be showing before the
        // target starts to move away.
        below->view()->show();
        below->view()->lower();
        below->beginAppearanceTransition(true, animated);
    }
    target->beginAppearanceTransition(false, animated);
    QPointer<ViewController> self(this);
    QPointer<ViewController> guardBelow(below);
    target->runPresentation(target, animated, false, [=] {
        if (target) {
            // Looked up first, since removing the layer detaches the view and window() would then
            // be null.
            if (Window *window = target->window())
                window->removePresentationLayer(target);
            target->endAppearanceTransition();
            target->m_presenting = nullptr;
            target->m_dismissing = false;
        }
        // Cleared before the completion, so that the completion can present another screen.
        if (self && self->m_presented == target)
            self->m_presented = nullptr;
        if (covers && guardBelow)
            guardBelow->endAppearanceTransition();
        // Deletion waits for the event loop, so the target still exists while the completion runs.
        if (target && target->m_ownedByPresenter)
            target->deleteLater();
        if (completion)
            completion();
    });
}

void ViewController::runPresentation(ViewController *presented,
                                     bool animated,
                                     bool presenting,
                                     std::function<void()> done)
{
    QWidget *layer = presented->view();
    // Here done runs before the call returns, so callers must have their state ready beforehand.
    if (!animated || !layer->parentWidget()) {
        done();
        return;
    }
    m_transitioning = true;
    auto *animation = new QVariantAnimation(this);
    if (presenting)
        m_arrival = animation;
    animation->setDuration(kPresentationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    const ModalTransitionStyle style = presented->modalTransitionStyle();
    // The other two styles slide.
    const bool dissolve = style == ModalTransitionStyle::CrossDissolve
        || style == ModalTransitionStyle::FlipHorizontal;
    QPointer<QWidget> guardLayer(layer);
    QGraphicsOpacityEffect *effect = nullptr;
    if (dissolve) {
        effect = new QGraphicsOpacityEffect(layer);
        effect->setOpacity(presenting ? 0.0 : 1.0);
        // The layer takes ownership of the effect and deletes it when it is replaced. The step
        // therefore asks the layer for it each time instead of keeping the pointer.
        layer->setGraphicsEffect(effect);
    }
    const int height = layer->parentWidget()->height();
    const auto step = [=](const QVariant &value) {
        if (!guardLayer)
            return;
        const double t = value.toDouble();
        // Share of the layer in view. At t = 0.25 and a height of 600, an arriving layer has 0.25
        // shown and sits at y = 450; a leaving one has 0.75 shown and sits at y = 150.
        const double shown = presenting ? t : 1.0 - t;
        if (dissolve) {
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(guardLayer->graphicsEffect()))
                e->setOpacity(shown);
        } else {
            guardLayer->move(0, qRound(height * (1.0 - shown)));
        }
    };
    // The layer is already shown at its final place, so it is put at the starting position before
    // the first frame can paint it there.
    step(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, step);
    connect(animation, &QVariantAnimation::finished, this, [this, guardLayer, dissolve, done] {
        m_transitioning = false;
        if (guardLayer) {
            if (dissolve)
                guardLayer->setGraphicsEffect(nullptr);
            // Also after a dismissal, so a view that is kept does not stay shifted down.
            guardLayer->move(0, 0);
        }
        // Last, because it may detach the layer and run the caller's completion.
        done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace ui
