// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/VideoViewerViewController.h"

namespace ui {
class ViewController;
}

// What app/ hands the screens so that no screen reaches into another: the capture screen
// the list presents, and the application's part of the viewer's share sheet.
namespace screens {

ui::ViewController *makeCaptureScreen();
// The Facebook activity first, with the item provider it reads the movie from.
ShareSheetExtras facebookShareSheetExtras();

} // namespace screens
