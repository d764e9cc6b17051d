// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

namespace platform {
class SignalNotifier;
}

namespace ui {

class Application;
class Window;

// The application's life, as the platform tells it:
//
//   launch -> Active <-> Inactive -> Background -> (Inactive) -> Active ...
//                                        \-> terminate (once, from any state)
//
// Active: in front with the user's focus. Inactive: in front, focus elsewhere. Background:
// hidden (minimised, or the platform hid it); a session manager's request to save counts as
// entering it.
enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// What the application does at each step. Every call comes on the main thread.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application *application,
                                               const QVariantMap &launchOptions)
        = 0;
    virtual void applicationWillResignActive(Application *) { }
    virtual void applicationDidBecomeActive(Application *) { }
    virtual void applicationDidEnterBackground(Application *) { }
    virtual void applicationWillEnterForeground(Application *) { }
    virtual void applicationWillTerminate(Application *) { }
    // A URL handed to the application (the login reply on the application's own scheme).
    virtual bool openURL(Application *,
                         const QUrl &,
                         const QString & /*sourceApplication*/,
                         const QVariant & /*annotation*/)
    {
        return false;
    }
};

// The one application object, over the Qt application's states and its quit. Created by
// applicationMain, or by a test on top of its own QApplication. Main thread only.
class Application : public QObject
{
    Q_OBJECT
public:
    // Needs a QApplication. The delegate is not owned and must outlive this object.
    explicit Application(ApplicationDelegate *delegate, QObject *parent = nullptr);
    ~Application() override;

    static Application *sharedApplication(); // null when there is none

    ApplicationDelegate *delegate() const { return m_delegate; }
    ApplicationState applicationState() const { return m_state; }
    bool isTerminated() const { return m_terminated; }

    // The window made key last (Window::makeKeyAndVisible).
    Window *keyWindow() const;
    void setKeyWindow(Window *window);

    // Calls the delegate's launch, then reports the state Qt is in.
    bool finishLaunching(const QVariantMap &launchOptions = {});

    // Ends the application. Work begun as a background task (a recording being finished and
    // taken into the library) is waited for, up to kTerminationGraceMs, in the event loop;
    // then will terminate (once), and the loop quits. A second request ends it at once.
    void terminate();
    bool isTerminating() const { return m_terminating; }
    static constexpr int kTerminationGraceMs = 15000;

    // Work that must not be cut off by a quit; every identifier begun is ended exactly once.
    int beginBackgroundTask();
    void endBackgroundTask(int identifier);

    // Hands a URL to the delegate, as the platform does when one is opened with the app.
    bool openURL(const QUrl &url,
                 const QString &sourceApplication = {},
                 const QVariant &annotation = {});

    // What the platform reports; public so that tests can drive the life cycle.
    void handleApplicationStateChanged(Qt::ApplicationState state);
    void handleWindowHidden(bool hidden); // minimised or restored
    void handleSaveStateRequest();
    void handleAboutToQuit();

    // Terminates on SIGTERM, SIGINT and SIGHUP, from the event loop (the handler itself only
    // writes a byte).
    void installTerminationSignalHandlers();

Q_SIGNALS:
    void didBecomeActive();
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    // A quit was asked for: stop what is under way (a recording) so that it can be kept.
    void terminationRequested();
    void willTerminate();

private:
    void finishTerminationWhenIdle();
    void finishTermination();
    void moveTo(ApplicationState target);
    void updateState();

    ApplicationDelegate *m_delegate;
    ApplicationState m_state = ApplicationState::Inactive;
    Qt::ApplicationState m_qtState = Qt::ApplicationInactive;
    bool m_windowHidden = false;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_terminating = false;
    int m_nextTask = 1;
    QSet<int> m_tasks;
    platform::SignalNotifier *m_signals = nullptr;
};

// Runs the application: creates the Application over the existing QApplication, installs
// the termination handlers, launches the delegate and runs the event loop until it quits.
// Returns the loop's exit code.
int applicationMain(ApplicationDelegate *delegate, const QVariantMap &launchOptions = {});

} // namespace ui
