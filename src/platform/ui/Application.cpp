// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "platform/foundation/SignalNotifier.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace ui {

namespace {

// Turns Qt's application state, window hiding, save requests and quits into a three-state life
// cycle, told to a delegate and through Qt signals. Until finishLaunching() the inputs are only
// recorded; from then on they pass through updateState() to moveTo(), which walks the states one
// step at a time. terminate() waits for background tasks, and its end and Qt's own quit meet in
// handleAboutToQuit(), which reports termination once. After that m_terminated blocks further
// state changes.
Q_LOGGING_CATEGORY(lcApplication, "vantory.ui.application")

Application *g_shared = nullptr;
// A QPointer turns null when its window is destroyed, so keyWindow() returns null rather than a
// dangling pointer.
QPointer<Window> g_keyWindow;

} // namespace

Application::Application(ApplicationDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{
    if (g_shared)
        qCWarning(lcApplication) << "a second application object replaces the first";
    g_shared = this;
    // The signal connected below reports only later changes, so the present state is read here for
    // finishLaunching() to use.
    m_qtState = QGuiApplication::applicationState();
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui,
                &QGuiApplication::applicationStateChanged,
                this,
                &Application::handleApplicationStateChanged);
        connect(gui, &QGuiApplication::saveStateRequest, this, [this](QSessionManager &) {
            handleSaveStateRequest();
        });
    }
    connect(QCoreApplication::instance(),
            &QCoreApplication::aboutToQuit,
            this,
            &Application::handleAboutToQuit);
}

Application::~Application()
{
    // An object that a later one has replaced must not clear the pointer to its successor.
    if (g_shared == this)
        g_shared = nullptr;
    // The handlers go back to the default first: nothing may reach a half-destroyed object.
    delete m_signals;
}

Application *Application::sharedApplication()
{
    return g_shared;
}

Window *Application::keyWindow() const
{
    return g_keyWindow;
}

void Application::setKeyWindow(Window *window)
{
    g_keyWindow = window;
}

bool Application::finishLaunching(const QVariantMap &launchOptions)
{
    // A repeated launch returns true without asking the delegate, whatever the first answer was.
    if (m_launched)
        return true;
    m_launched = true;
    const bool answer
        = m_delegate ? m_delegate->didFinishLaunchingWithOptions(this, launchOptions) : true;
    // The platform makes a launched application active at once, whatever the focus.
    const bool hidden = m_windowHidden || m_qtState == Qt::ApplicationHidden
        || m_qtState == Qt::ApplicationSuspended;
    moveTo(hidden ? ApplicationState::Background : ApplicationState::Active);
    return answer;
}

void Application::handleApplicationStateChanged(Qt::ApplicationState state)
{
    m_qtState = state;
    updateState();
}

void Application::handleWindowHidden(bool hidden)
{
    m_windowHidden = hidden;
    updateState();
}

void Application::updateState()
{
    // Before launch the inputs stay in m_windowHidden and m_qtState, and finishLaunching() reads
    // them. Afterwards hiding outranks focus: a minimised window means Background even while Qt
    // reports the application as active.
    if (!m_launched || m_terminated)
        return;
    if (m_windowHidden || m_qtState == Qt::ApplicationHidden
        || m_qtState == Qt::ApplicationSuspended)
        moveTo(ApplicationState::Background);
    else if (m_qtState == Qt::ApplicationActive)
        moveTo(ApplicationState::Active);
    else
        moveTo(ApplicationState::Inactive);
}

// Each pass makes one step and assigns m_state before the callbacks, so a delegate that asks
// applicationState() sees the new state. From Active to Background the delegate gets
// applicationWillResignActive, then applicationDidEnterBackground; from Background to Active it
// gets applicationWillEnterForeground, then applicationDidBecomeActive. A target equal to the
// present state reports nothing.
void Application::moveTo(ApplicationState target)
{
    if (m_terminated)
        return;
    while (m_state != target) {
        switch (m_state) {
        case ApplicationState::Active:
            // Active goes to the background only through inactive.
            m_state = ApplicationState::Inactive;
            if (m_delegate)
                m_delegate->applicationWillResignActive(this);
            Q_EMIT willResignActive();
            break;
        case ApplicationState::Inactive:
            if (target == ApplicationState::Active) {
                m_state = ApplicationState::Active;
                if (m_delegate)
                    m_delegate->applicationDidBecomeActive(this);
                Q_EMIT didBecomeActive();
            } else {
                m_state = ApplicationState::Background;
                if (m_delegate)
                    m_delegate->applicationDidEnterBackground(this);
                Q_EMIT didEnterBackground();
            }
            break;
        case ApplicationState::Background:
            m_state = ApplicationState::Inactive;
            if (m_delegate)
                m_delegate->applicationWillEnterForeground(this);
            Q_EMIT willEnterForeground();
            break;
        }
    }
}

void Application::handleSaveStateRequest()
{
    // The session is about to end or be saved: write everything as when going away, but
    // the application stays where it is.
    if (!m_launched || m_terminated || m_state == ApplicationState::Background)
        return;
    // m_state is left alone, so the delegate can get this call while applicationState() is still
    // Active, and again at the next request, with no applicationWillEnterForeground in between.
    if (m_delegate)
        m_delegate->applicationDidEnterBackground(this);
    Q_EMIT didEnterBackground();
}

void Application::handleAboutToQuit()
{
    if (m_terminated)
        return;
    // Set before the callbacks, so a nested or later call returns at once. A quit before launch is
    // marked too, but not reported to the delegate.
    m_terminated = true;
    if (!m_launched)
        return;
    if (m_delegate)
        m_delegate->applicationWillTerminate(this);
    Q_EMIT willTerminate();
}

void Application::terminate()
{
    if (m_terminated)
        return;
    if (m_terminating) {
        qCInfo(lcApplication) << "asked again to quit: not waiting for" << m_tasks.size()
                              << "background tasks";
        finishTermination();
        return;
    }
    // Set before the signal, so that a task ended by one of its slots already schedules an idle
    // check. A slot may also begin a task: the check then finds m_tasks filled and does nothing,
    // and the endBackgroundTask() that empties the set leads to the quit.
    m_terminating = true;
    Q_EMIT terminationRequested();
    // With this as context, the timer is dropped if the object is destroyed first.
    QTimer::singleShot(kTerminationGraceMs, this, [this] {
        if (!m_terminated)
            qCWarning(lcApplication)
                << "quitting with" << m_tasks.size() << "background tasks unfinished";
        finishTermination();
    });
    finishTerminationWhenIdle();
}

int Application::beginBackgroundTask()
{
    const int identifier = m_nextTask++;
    m_tasks.insert(identifier);
    return identifier;
}

void Application::endBackgroundTask(int identifier)
{
    // An unknown or already ended identifier removes nothing and schedules no check.
    if (m_tasks.remove(identifier) && m_terminating)
        finishTerminationWhenIdle();
}

void Application::finishTerminationWhenIdle()
{
    // A later turn: a task that ends as the next one begins, in the same turn, is not idle.
    QTimer::singleShot(0, this, [this] {
        if (m_terminating && m_tasks.isEmpty())
            finishTermination();
    });
}

void Application::finishTermination()
{
    if (m_terminated)
        return;
    // The delegate hears of the end before the loop is told to quit; the aboutToQuit that follows
    // finds m_terminated set.
    handleAboutToQuit();
    QCoreApplication::quit();
}

bool Application::openURL(const QUrl &url,
                          const QString &sourceApplication,
                          const QVariant &annotation)
{
    if (!m_delegate || !url.isValid())
        return false;
    return m_delegate->openURL(this, url, sourceApplication, annotation);
}

void Application::installTerminationSignalHandlers()
{
    if (m_signals)
        return;
#ifdef Q_OS_UNIX
    m_signals = new platform::SignalNotifier({SIGTERM, SIGINT, SIGHUP}, this);
    if (!m_signals->isValid())
        qCWarning(lcApplication) << "no termination signal handling";
    // All three signals act alike, and a second one reaches terminate() as a repeated request,
    // which no longer waits for tasks.
    connect(m_signals, &platform::SignalNotifier::raised, this, [this](int) { terminate(); });
#endif
}

int applicationMain(ApplicationDelegate *delegate, const QVariantMap &launchOptions)
{
    Application application(delegate);
    application.installTerminationSignalHandlers();
    application.finishLaunching(launchOptions);
    const int code = QApplication::exec();
    // Does nothing if termination was already reported while the loop ran.
    application.handleAboutToQuit();
    return code;
}

} // namespace ui
