// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Names of new movies in Documents/: the formatted start time, made safe for a file name.
namespace movienaming {

// "/" and NUL cannot stand in a file name: each becomes "-".
QString fileNameSafe(const QString &text);

// "Documents/<text>.m4v" for a file that does not exist yet in documentsDirectory, with
// " 2", " 3"... before ".m4v" when that name is taken by anything, a symbolic link included
// (a recording started within the same second as another one), so an existing movie is never
// replaced and no link is ever written through.
QString uniqueMoviePath(const QString &formattedTime, const QString &documentsDirectory);

} // namespace movienaming
