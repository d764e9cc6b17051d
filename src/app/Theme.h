// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The look of every navigation bar, bar button, back button and toolbar of the
// application, installed once at launch before the window shows.
void installTheme();
