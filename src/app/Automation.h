// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppDelegate;

// For automation (the soak test drives the real application with it): once the list is on
// screen, opens the camera with the list's camera button action, starts a recording with
// the capture screen's record button, and stops it with the same button seconds later.
// With pauseAfterSeconds (> 0) the recording is paused that long after its start, with the
// capture screen's pause button, and stays paused until the stop.
// Each step is written to stderr as "automation: ..." with the monotonic time in ms.
namespace automation {

void recordAfterLaunch(AppDelegate *delegate, double seconds, double pauseAfterSeconds = -1);

// Once the list shows its rows, deletes the top one through its delete button, as a swipe
// would, and says "deleted" once the files are in the trash and the Undo notice shows.
void deleteTopRowAfterLaunch(AppDelegate *delegate);

} // namespace automation
