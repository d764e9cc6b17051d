// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Activity.h"

namespace ui {

// This platform's own activities of the share sheet: Save to Files (a copy through the
// file dialog), Open With (the desktop's program for the file), Mail (xdg-email with the
// file attached, offered only where it is found) and Copy (the clipboard).
QList<ActivityPtr> makeSystemActivities();

} // namespace ui
