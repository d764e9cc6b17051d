// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Video.h"

#include <QList>
#include <QObject>

#include <functional>

// Gives the records stored before movie lengths were kept their length: the movies are read
// on the background queue, one after the other, and the records filled in and saved on the
// main thread, so that a row never has to open its movie. Records whose movie cannot be read
// stay without a length.
class DurationBackfill
{
public:
    // Main thread, with the library's records. reloadVideos runs on the main thread once,
    // when any record was filled in, while list is alive.
    static void fillMissingDurations(QObject *list,
                                     const QList<VideoPtr> &videos,
                                     std::function<void()> reloadVideos);
};
