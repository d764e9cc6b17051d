// SPDX-License-Identifier: GPL-3.0-or-later
#include "Window.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace ui {

namespace {
const QString kGeometryKey = QStringLiteral("window_geometry");
}

Window::Window(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Vantory"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setBackgroundColor(this, Qt::white);
    const Image icon = Image::named(QStringLiteral("AppIcon.png"));
    if (!icon.isNull())
        setWindowIcon(icon.icon());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Window::saveGeometryToDefaults);
    // The desktop's ways of closing the application's one window.
    for (const QKeySequence::StandardKey key : {QKeySequence::Quit, QKeySequence::Close}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // Alt+Left is the desktop's Back whatever has the focus (a button would take the arrow).
    auto *back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, &Window::goBack);
    installAccessibility();
    new FocusRing(this);
}

// The top screen goes back; a finished share sheet, whose activity's screen leaves first,
// leaves it to the screen below.
bool Window::goBack()
{
    QList<ViewController *> layers = presentedViewControllers();
    for (ViewController *layer : std::as_const(layers)) {
        if (layer->isBeingDismissed()) {
            m_backWaiting = true; // once, however many presses came meanwhile
            return true;
        }
    }
    if (m_root)
        layers.prepend(m_root);
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        if (layers.at(i)->goBack())
            return true;
    }
    return false;
}

// A key no control took: Escape goes back from the top screen.
void Window::keyPressEvent(QKeyEvent *event)
{
    const bool back = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (back && topViewController()) {
        // After the key's own delivery has ended: going back may delete what it went to.
        platform::runOnMainQueue(this, [this] { goBack(); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Window::~Window()
{
    if (Application *app = Application::sharedApplication(); app && app->keyWindow() == this)
        app->setKeyWindow(nullptr);
    // Controllers outlive their views here only when something else owns them.
    for (const QPointer<ViewController> &presented : std::as_const(m_presented)) {
        if (presented && presented->isViewLoaded())
            presented->view()->setParent(nullptr);
    }
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setParent(nullptr);
}

void Window::setRootViewController(ViewController *controller)
{
    if (controller == m_root)
        return;
    if (m_root) {
        if (isVisible()) {
            m_root->beginAppearanceTransition(false, false);
            m_root->endAppearanceTransition();
        }
        if (m_root->isViewLoaded()) {
            m_root->view()->hide();
            m_root->view()->setParent(nullptr);
        }
    }
    m_root = controller;
    if (!controller)
        return;
    QWidget *v = controller->view();
    v->setParent(this);
    v->setGeometry(rect());
    v->lower();
    v->show();
    if (isVisible()) {
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible()
{
    restoreGeometryFromDefaults();
    if (Application *app = Application::sharedApplication())
        app->setKeyWindow(this);
    if (m_root)
        m_root->beginAppearanceTransition(true, false);
    show();
    raise();
    activateWindow();
    if (m_root)
        m_root->endAppearanceTransition();
}

InterfaceOrientation Window::interfaceOrientation() const
{
    // The window is the screen: a window wider than tall is a device held sideways.
    const InterfaceOrientation shape = width() > height() ? InterfaceOrientation::LandscapeRight
                                                          : InterfaceOrientation::Portrait;
    if (const ViewController *top = topViewController()) {
        if (!maskContains(top->supportedInterfaceOrientations(), shape))
            return InterfaceOrientation::Portrait;
    }
    return shape;
}

QList<ViewController *> Window::presentedViewControllers() const
{
    QList<ViewController *> list;
    for (const QPointer<ViewController> &presented : m_presented) {
        if (presented)
            list.append(presented);
    }
    return list;
}

ViewController *Window::topViewController() const
{
    const QList<ViewController *> layers = presentedViewControllers();
    return layers.isEmpty() ? m_root.data() : layers.last();
}

QWidget *Window::addPresentationLayer(ViewController *presented)
{
    m_presented.removeAll(nullptr);
    if (!m_presented.contains(presented))
        m_presented.append(presented);
    QWidget *layer = presented->view();
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->raise();
    layer->show();
    if (layer->focusPolicy() != Qt::NoFocus)
        layer->setFocus();
    return layer;
}

void Window::removePresentationLayer(ViewController *presented)
{
    m_presented.removeAll(presented);
    m_presented.removeAll(nullptr);
    if (presented && presented->isViewLoaded()) {
        QWidget *layer = presented->view();
        layer->hide();
        layer->setParent(nullptr);
    }
    if (m_backWaiting) {
        const QList<ViewController *> layers = presentedViewControllers();
        if (std::none_of(layers.begin(), layers.end(), [](ViewController *layer) {
                return layer->isBeingDismissed();
            })) {
            m_backWaiting = false;
            // After the dismissal's own completion, which may put the next screen away.
            platform::runOnMainQueue(this, [this] { goBack(); });
        }
    }
}

Window *Window::windowForView(const QWidget *view)
{
    return view ? qobject_cast<Window *>(view->window()) : nullptr;
}

void Window::layoutLayers()
{
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    for (const QPointer<ViewController> &presented : std::as_const(m_presented)) {
        if (presented && presented->isViewLoaded())
            presented->view()->setGeometry(rect());
    }
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutLayers();
    // Again once the desktop has put its frame around the window.
    if (m_restored)
        QTimer::singleShot(0, this, &Window::fitToScreen);
}

void Window::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (Application *app = Application::sharedApplication())
            app->handleWindowHidden(isMinimized());
    }
}

void Window::closeEvent(QCloseEvent *event)
{
    saveGeometryToDefaults();
    // Closing the one window quits; the application ends once what it must keep is kept.
    Application *app = Application::sharedApplication();
    if (app && app->keyWindow() == this && !app->isTerminated()) {
        event->ignore();
        hide();
        app->terminate();
        return;
    }
    event->accept();
}

void Window::saveGeometryToDefaults() const
{
    if (!isVisible() && !m_restored)
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(saveGeometry(), kGeometryKey);
    defaults.synchronize();
}

void Window::restoreGeometryFromDefaults()
{
    if (m_restored)
        return;
    m_restored = true;
    const QByteArray saved
        = platform::UserDefaults::standardUserDefaults().objectForKey(kGeometryKey).toByteArray();
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        resize(kDefaultSize);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), kDefaultSize);
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    fitToScreen();
}

// A phone's shape on a small or scaled screen (1024 pixels at a scale of 2 are 512 points),
// or a place remembered from a larger screen: the window shrinks and moves into the
// screen's available area, its bars on screen.
void Window::fitToScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (available.isEmpty())
        return;
    // Room for the frame and title bar the desktop adds around the window, once known.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(),
                         inner.top() - outer.top(),
                         outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize room = available.size().shrunkBy(frame);
    const QSize fitted = size().boundedTo(room);
    setMinimumSize(kMinimumSize.boundedTo(room));
    resize(fitted);
    // move() places the frame.
    QRect placed(outer.topLeft(), fitted.grownBy(frame));
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    move(placed.topLeft());
}

QWidget *hostWindow(QWidget *over)
{
    if (over)
        return over->window();
    if (Application *app = Application::sharedApplication(); app && app->keyWindow())
        return app->keyWindow();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && qobject_cast<Window *>(top))
            return top;
    }
    return nullptr;
}

} // namespace ui
