// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class SidePanelController;
class Window;

enum class ModalTransitionStyle {
    CoverVertical = 0, // slides up from the bottom
    FlipHorizontal = 1, // shown here as a cross-dissolve
    CrossDissolve = 2,
    PartialCurl = 3, // shown here as cover-vertical
};

enum class ModalPresentationStyle {
    FullScreen = 0, // covers the window; the screens below disappear
    OverFullScreen = 5, // a layer over the window through which the screens below still show
};

// A screen: owns its view (built on first use, by loadView then viewDidLoad) and is told
// when the view appears, disappears and is laid out again. Ownership: a controller handed
// to a container (pushed, presented, set as a panel) without a QObject parent becomes a
// child of that container and is deleted when it leaves it (popped, dismissed); one that
// has a parent stays its parent's. Main thread only.
class ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    // The view, built on the first call: loadView(), then viewDidLoad() once.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    // Life cycle, for subclasses to extend (call the base first).
    virtual void loadView(); // the base makes a plain view
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // Called on a rotation and whenever the view's bounds change (the window is resized)
    // while the view is shown: screens lay themselves out again here.
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                           double durationS);
    virtual bool shouldAutorotate() const;
    virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
    InterfaceOrientation interfaceOrientation() const;
    virtual void didReceiveMemoryWarning();
    // Escape or Alt+Left on the top screen: goes back from it (a presented screen is
    // dismissed, a container hands it to its top screen). Screens with a close of their
    // own override it. True when something went back.
    virtual bool goBack();

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    NavigationItem *navigationItem();

    // The hierarchy.
    ViewController *parentViewController() const { return m_parent; }
    QList<ViewController *> childViewControllers() const;
    void addChildViewController(ViewController *child);
    void removeFromParentViewController();
    NavigationController *navigationController() const; // nearest enclosing one, or null
    SidePanelController *sidePanelController() const; // nearest enclosing one, or null
    Window *window() const; // the window showing the view, or null

    // What the navigation controller's toolbar shows while this screen is on top. Items
    // without a parent become this controller's.
    QList<BarButtonItem *> toolbarItems() const;
    void setToolbarItems(const QList<BarButtonItem *> &items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBar = hides; }

    // Modal presentation: a layer over the whole window (never a second OS window).
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    // The completion runs once the transition has ended. Refused (and logged) while this
    // controller already presents one.
    void presentViewController(ViewController *controller,
                               bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents; called on the presented one, it dismisses
    // itself.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController *presentingViewController() const { return m_presenting; }
    ViewController *presentedViewController() const { return m_presented; }
    bool isBeingPresented() const { return !m_presenting.isNull(); }
    // From the start of its dismissal until it has gone: it takes no more keys.
    bool isBeingDismissed() const { return m_dismissing; }

    // Appearance transitions, sent by containers, the window and presentations. Repeated
    // calls in the same direction are ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppearing() const { return m_appearance == Appearance::Appearing; }
    bool hasAppeared() const { return m_appearance == Appearance::Appeared; }
    bool isVisible() const
    {
        return m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    }

Q_SIGNALS:
    void titleChanged(const QString &title);
    void toolbarItemsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setView(QWidget *view);
    // Containers decide which children follow their appearance; the base sends none.
    virtual QList<ViewController *> childrenForAppearance() const { return {}; }
    // The view's size changed. The base lays the screen out again (through the rotation
    // callback) while it is shown; containers place their children first.
    virtual void viewDidResize();

private:
    friend class Window;
    void runPresentation(ViewController *presented,
                         bool animated,
                         bool presenting,
                         std::function<void()> done);

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    QPointer<QWidget> m_view;
    bool m_loading = false;
    QString m_title;
    NavigationItem *m_navigationItem = nullptr;
    QPointer<ViewController> m_parent;
    QList<QPointer<ViewController>> m_children;
    QList<QPointer<BarButtonItem>> m_toolbarItems;
    bool m_hidesBottomBar = false;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    QPointer<ViewController> m_presenting;
    QPointer<ViewController> m_presented;
    bool m_ownedByPresenter = false;
    bool m_transitioning = false;
    bool m_dismissing = false;
    QPointer<QVariantAnimation> m_arrival; // while this screen slides or fades in
    Appearance m_appearance = Appearance::Disappeared;
    bool m_transitionAnimated = false;
};

} // namespace ui
