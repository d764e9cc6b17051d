// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/facebook/Session.h"
#include "platform/facebook/SessionOpener.h"
#include "platform/ui/Application.h"

#include <QObject>

#include <memory>

class MainViewController;
class SettingsViewController;

namespace ui {
class NavigationController;
class SidePanelController;
class Window;
} // namespace ui

// The application's delegate: builds the one window with the side-panel container (the
// settings panel on the left, the video list in a navigation controller in the centre),
// installs the theme, and writes the store to its file whenever the application goes to the
// background or terminates. Lives as long as the process; main thread only.
class AppDelegate : public QObject, public ui::ApplicationDelegate, public facebook::SessionOpener
{
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    bool didFinishLaunchingWithOptions(ui::Application *application,
                                       const QVariantMap &launchOptions) override;
    void applicationWillResignActive(ui::Application *application) override;
    void applicationDidBecomeActive(ui::Application *application) override;
    void applicationDidEnterBackground(ui::Application *application) override;
    void applicationWillEnterForeground(ui::Application *application) override;
    void applicationWillTerminate(ui::Application *application) override;

    // Facebook (AppDelegateFacebook.cpp).
    void openFacebookSessionWithCompletionHandler(std::function<void()> completion) override;
    void sessionStateChanged(const facebook::SessionPtr &session,
                             facebook::SessionState state,
                             const std::optional<facebook::Error> &error);
    bool openURL(ui::Application *application,
                 const QUrl &url,
                 const QString &sourceApplication,
                 const QVariant &annotation) override;

    ui::Window *window() const { return m_window.get(); }
    void setWindow(std::unique_ptr<ui::Window> window);
    ui::SidePanelController *viewController() const { return m_viewController; }
    void setViewController(ui::SidePanelController *viewController);

    // The screens built at launch (null before it).
    MainViewController *mainViewController() const { return m_main; }
    SettingsViewController *settingsViewController() const { return m_settings; }
    ui::NavigationController *navigationController() const { return m_navigation; }

private:
    void reopenCachedFacebookLogin();
    void facebookDidBecomeActive();

    std::unique_ptr<ui::Window> m_window;
    ui::SidePanelController *m_viewController = nullptr;
    MainViewController *m_main = nullptr;
    SettingsViewController *m_settings = nullptr;
    ui::NavigationController *m_navigation = nullptr;
};
