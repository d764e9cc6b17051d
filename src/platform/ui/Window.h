// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace ui {

// The application's one window. Holds the root view controller's view, filling it, and the
// screens presented modally as full-window layers above it. 414 by 736 points by default,
// at least 320 by 480, resizable; it remembers its size and place in the user defaults.
// Main thread only.
class Window : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize {414, 736};
    static constexpr QSize kMinimumSize {320, 480};

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // The root controller is not owned: the application delegate keeps it.
    void setRootViewController(ViewController *controller);
    ViewController *rootViewController() const { return m_root; }

    // Restores the remembered place, shows the window, and makes it the key window.
    void makeKeyAndVisible();

    // The interface orientation the window gives its screens: the device's where it turns,
    // otherwise from the window's shape (wider than tall is landscape), kept to what the
    // top screen supports.
    InterfaceOrientation interfaceOrientation() const;

    // Presentation layers, bottom to top (ViewController::presentViewController uses these).
    QList<ViewController *> presentedViewControllers() const;
    ViewController *topViewController() const; // the top layer, or the root
    // Escape and Alt+Left: the top screen goes back. While a screen is leaving, Back waits
    // until it has gone, so that it reaches the screen that shows next.
    bool goBack();
    QWidget *addPresentationLayer(ViewController *presented);
    void removePresentationLayer(ViewController *presented);

    // The window that shows the given view, or null.
    static Window *windowForView(const QWidget *view);

    void saveGeometryToDefaults() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutLayers();
    void restoreGeometryFromDefaults();
    // Shrinks and moves the window into its screen's available area.
    void fitToScreen();

    QPointer<ViewController> m_root;
    QList<QPointer<ViewController>> m_presented;
    bool m_restored = false;
    bool m_backWaiting = false;
};

// The window a view standing over the screens (an alert, a notice) goes in: over's window when
// given, else the key window, the active one, or the first visible Window; null when there is
// none. Main thread only.
QWidget *hostWindow(QWidget *over = nullptr);

} // namespace ui
