// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QVariantAnimation;

namespace ui {

class NavigationBar;
class Toolbar;

// A stack of screens under a navigation bar, with a toolbar at the bottom that shows the
// top screen's toolbar items. Pushing slides the new screen in from the trailing edge,
// popping slides it back out. Main thread only.
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 44;
    static constexpr int kBarHeightLandscapePhone = 32;
    static constexpr int kTransitionMs = 300;

    explicit NavigationController(ViewController *rootViewController, QObject *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // The popped controller, valid until the event loop runs again; null at the root.
    ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    bool goBack() override;
    ViewController *visibleViewController() const; // what the top screen presents, or it

    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    NavigationBar *navigationBar() const { return m_navigationBar; }
    Toolbar *toolbar() const { return m_toolbar; }
    bool isTransitioning() const;

    InterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                   double durationS) override;

Q_SIGNALS:
    void didShowViewController(ui::ViewController *controller);

protected:
    QList<ViewController *> childrenForAppearance() const override;
    void viewDidResize() override;

private:
    void layout();
    QRect contentFrame() const;
    bool toolbarShown() const;
    void updateBars();
    void transition(ViewController *from,
                    ViewController *to,
                    bool push,
                    bool animated,
                    std::function<void()> done);
    void releasePopped(ViewController *controller);

    QList<QPointer<ViewController>> m_stack;
    NavigationBar *m_navigationBar = nullptr;
    Toolbar *m_toolbar = nullptr;
    bool m_toolbarHidden = true;
    bool m_navigationBarHidden = false;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace ui
