// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace ui {

// The one heads-up display of the application: a dark rounded box in the middle of the
// key window with a spinning indicator and a status, or an error mark with a text that
// goes away by itself. Touches pass through it to the screen underneath. Main thread only.
class ProgressHUD
{
public:
    static void showWithStatus(const QString &status);
    // Replaces what is shown; dismissed after errorDurationMs(status).
    static void showErrorWithStatus(const QString &status);
    static void dismiss();
    static bool isVisible();

    // What is shown now (tests): the text, and whether it is the error mark.
    static QString status();
    static bool isShowingError();
    // Long enough to read: grows with the text, between 1.5 and 5 seconds.
    static int errorDurationMs(const QString &status);
    // The overlay widget, or null when never shown.
    static QWidget *overlay();

    ProgressHUD() = delete;
};

} // namespace ui
