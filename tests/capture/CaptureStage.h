// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/VideoViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>

// A window showing a plain screen that presents the capture screen, as the list does.
struct CaptureStage
{
    ui::Window window;
    ui::ViewController root;
    QPointer<VideoViewController> screen;

    CaptureStage()
    {
        window.setRootViewController(&root);
        window.makeKeyAndVisible();
        window.resize(ui::Window::kDefaultSize);
        screen = new VideoViewController;
        root.presentViewController(screen, false);
    }
    QRect bounds() const { return screen->view()->rect(); }
};
