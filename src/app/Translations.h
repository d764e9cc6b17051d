// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Loads the application's translations and Qt's own for the system's languages (the
// first of them there is a translation for). VANTORY_TRANSLATIONS names a folder of .qm
// files to take the application's from instead of the built-in ones.
void installTranslations(QCoreApplication &application);
