// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppDelegate.h"

#include "Screens.h"
#include "app/Theme.h"
#include "library/MainViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/Window.h"
#include "settings/SettingsViewController.h"
#include "store/VTCoreDataManager.h"

// Creates the window and its screens at launch, then turns later application callbacks into store
// saves and Facebook session calls. The launch works from the inside out: the list and settings
// screens come first, then the container that takes them as panels, then the window that shows it.
// The screens are kept as plain pointers, while the window is owned and released first.
AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The window goes first, while the screens it shows still exist.
    m_window.reset();
}

// Takes ownership; a window set earlier is destroyed by the assignment.
void AppDelegate::setWindow(std::unique_ptr<ui::Window> window)
{
    m_window = std::move(window);
}

void AppDelegate::setViewController(ui::SidePanelController *viewController)
{
    // A plain pointer: setting another container deletes nothing.
    m_viewController = viewController;
}

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application *, const QVariantMap &)
{
    auto window = std::make_unique<ui::Window>();
    ui::setBackgroundColor(window.get(), Qt::white);
    setWindow(std::move(window));

    m_main = new MainViewController;
    m_main->setCaptureScreenFactory(&screens::makeCaptureScreen);
    m_main->setShareSheetExtras(&screens::facebookShareSheetExtras);
    m_navigation = new ui::NavigationController(m_main, this);
    m_settings = new SettingsViewController;

    auto *container = new ui::SidePanelController(this);
    setViewController(container);
    container->setLeftPanel(m_settings);
    container->setCenterPanel(m_navigation);

    installTheme();

    m_window->setRootViewController(container);
    m_window->makeKeyAndVisible();

    // The reopening itself runs in a callback once the session is known, so the launch returns
    // true without depending on its outcome.
    reopenCachedFacebookLogin();
    return true;
}

void AppDelegate::applicationWillResignActive(ui::Application *) { }

void AppDelegate::applicationDidBecomeActive(ui::Application *)
{
    facebookDidBecomeActive();
}

void AppDelegate::applicationDidEnterBackground(ui::Application *)
{
    VTCoreDataManager::sharedDataManager()->fullSave();
}

void AppDelegate::applicationWillEnterForeground(ui::Application *) { }

void AppDelegate::applicationWillTerminate(ui::Application *)
{
    VTCoreDataManager::sharedDataManager()->fullSave();
}
