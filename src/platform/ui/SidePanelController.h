// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/ViewController.h"

#include <QPoint>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace ui {

// A container with a centre panel and a left panel behind it. Showing the left panel slides
// the centre aside until floor(0.8 x width) points of the left are visible; a tap on the
// uncovered strip of the centre slides it back; a horizontal drag on the centre moves it
// between the two places while the centre's navigation controller shows its root screen,
// and a drag that opens ends with a small bounce. Slides take at most 0.2 s.
// Main thread only.
class SidePanelController : public ViewController
{
    Q_OBJECT
public:
    enum class State { CenterVisible, LeftVisible };
    static constexpr double kLeftGapPercentage = 0.8;
    static constexpr int kMaximumAnimationMs = 200;
    static constexpr int kBouncePt = 8;

    explicit SidePanelController(QObject *parent = nullptr);
    ~SidePanelController() override;

    ViewController *leftPanel() const { return m_left; }
    void setLeftPanel(ViewController *panel);
    ViewController *centerPanel() const { return m_center; }
    void setCenterPanel(ViewController *panel);

    void showLeftPanelAnimated(bool animated);
    void showCenterPanelAnimated(bool animated);
    void toggleLeftPanel();
    // Closes an open left panel, else the centre screen goes back.
    bool goBack() override;
    State state() const { return m_state; }

    // How much of the left panel shows when it is open: floor(0.8 x width).
    int leftVisibleWidth() const;
    // Where the centre panel's leading edge is now (0 when closed).
    int centerPanelOffset() const;
    bool isAnimating() const;

    // The nearest side-panel container among the controller's ancestors, or null.
    static SidePanelController *enclosing(const ViewController *controller);

    InterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                   double durationS) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<ViewController *> childrenForAppearance() const override;
    void viewDidResize() override;

private:
    void layoutPanels();
    void slideTo(int offset, bool animated, bool bounce, std::function<void()> done = {});
    void setCenterOffset(int offset);
    bool dragAllowed() const;
    bool handleCenterMouse(QEvent *event);
    void updateTapCover();

    QPointer<ViewController> m_left;
    QPointer<ViewController> m_center;
    QPointer<QWidget> m_centerFocus; // where the focus was when the panel opened
    QWidget *m_leftContainer = nullptr;
    QWidget *m_centerContainer = nullptr;
    QWidget *m_tapCover = nullptr;
    State m_state = State::CenterVisible;
    int m_offset = 0;
    QPointer<QVariantAnimation> m_animation;

    enum class Drag { None, Pending, Moving, Refused };
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    int m_dragStartOffset = 0;
    int m_lastDx = 0;
    bool m_leftAppearing = false;
    QEvent *m_lastEvent = nullptr;
    int m_lastEventType = 0;
    QPointF m_lastEventPos;
    QWidget *m_shadow = nullptr;
};

} // namespace ui
