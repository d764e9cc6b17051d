// SPDX-License-Identifier: GPL-3.0-or-later
#include "Theme.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "util/Avenir.h"

#include <QColor>

// Fills the shared appearance objects for navigation bars, bar buttons and toolbars, and sets the
// message font, from named images and Avenir faces. Button backgrounds are given per bar metrics,
// so the landscape phone layout has its own images, while title fonts and offsets are set once.
void installTheme()
{
    using namespace ui;
    NavigationBarAppearance &bar = Appearance::navigationBar();
    BarButtonItemAppearance &button = Appearance::barButtonItem();

    bar.setBackgroundImage(imageNamed(QStringLiteral("navbg.png")), BarMetrics::Default);
    bar.setBackgroundColor(Qt::transparent);
    bar.setTitleTextAttributes(
        {QColor(Qt::white), fontWithName(QStringLiteral("Avenir-Black"), 20)});

    // The caps keep their size while the middle stretches, so one image fits many widths: a button
    // 60 wide stretches only the 50 between them.
    const EdgeInsets buttonCaps {5, 5, 5, 5};
    button.setBackgroundImage(
        imageNamed(QStringLiteral("navbtn.png")).resizableImageWithCapInsets(buttonCaps),
        ControlState::Normal,
        BarMetrics::Default);
    button.setBackgroundImage(
        imageNamed(QStringLiteral("navbtn-ls.png")).resizableImageWithCapInsets(buttonCaps),
        ControlState::Normal,
        BarMetrics::LandscapePhone);
    button.setTitleTextAttributes(
        {QColor(Qt::white), fontWithName(QStringLiteral("Avenir-Medium"), 14)},
        ControlState::Normal);

    // One inset is 15 here, not 5, so that edge of the back image keeps a wider unstretched strip.
    const EdgeInsets backCaps {5, 15, 5, 5};
    button.setBackButtonBackgroundImage(
        imageNamed(QStringLiteral("navback.png")).resizableImageWithCapInsets(backCaps),
        ControlState::Normal,
        BarMetrics::Default);
    button.setBackButtonBackgroundImage(
        imageNamed(QStringLiteral("navback-ls.png")).resizableImageWithCapInsets(backCaps),
        ControlState::Normal,
        BarMetrics::LandscapePhone);
    // The offsets are opposite: 2 along y for plain titles, -2 for back titles, both for the
    // Default metrics alone.
    button.setTitlePositionAdjustment(QPointF(0, 2), BarMetrics::Default);
    button.setBackButtonTitlePositionAdjustment(QPointF(0, -2), BarMetrics::Default);

    // The application's own alerts and notices speak in its face too.
    Appearance::setMessageFont(fontWithName(QStringLiteral("Avenir-Medium"), 15));

    Appearance::toolbar().setBackgroundImage(
        imageNamed(QStringLiteral("navbg.png")), ToolbarPosition::Any, BarMetrics::Default);
}
