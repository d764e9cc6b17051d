// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screens.h"

#include "capture/VideoViewController.h"
#include "sharing/FacebookVideoActivity.h"
#include "sharing/FacebookVideoProvider.h"

namespace screens {

// Builds what app/ passes to the library as plain functions: each call makes a new capture screen
// or a fresh set of share-sheet extras.
ui::ViewController *makeCaptureScreen()
{
    return new VideoViewController;
}

ShareSheetExtras facebookShareSheetExtras()
{
    return {{std::make_shared<FacebookVideoProvider>()},
            {std::make_shared<FacebookVideoActivity>()}};
}

} // namespace screens
