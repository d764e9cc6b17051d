// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Video.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// Brings into the library, at launch, what a crash, a kill, a power loss or a lost store
// left out of it: movies in Documents/ that no record names are taken in as the intake
// takes a finished recording (dated and captioned by the file's last modification, when
// its recording stopped), a movie cut off mid-fragment first made whole; and a thumbnail
// a record names but that is missing is made again. A record whose movie is gone stays.
//
// Runs after the list's first fetch: the scan, the repairs and the recovered thumbnails on
// a queue of the recovery's own, so that Record never waits behind it; the records on the
// main thread. The list is reloaded as records arrive. A movie is listed only when its first
// frame decodes; one that cannot be made playable stays where it is, listed nowhere. Nothing
// is deleted but a recording killed before its first frame (our header and nothing after
// it). Each file has a time bound and the whole recovery another. While this process owns
// the library nobody else can be writing in it, and every movie no recording of this run
// claims is taken at once; otherwise one modified in the last few seconds is looked at again,
// in the same run, once it has been left alone for that long.
class LibraryRecovery
{
public:
    // Main thread, with the library's records. reloadVideos runs on the main thread while
    // list is alive.
    static void recoverAtLaunch(QObject *list,
                                const QList<VideoPtr> &videos,
                                std::function<void()> reloadVideos);

    // Main thread, before the recovery: this process holds the library's lock.
    static void setLibraryLockHeld(bool held);

    // block runs on the main thread once the recovery's queue has done what was handed to it
    // so far (for tests).
    static void runAfterPendingWork(std::function<void()> block);
};
