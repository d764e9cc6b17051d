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
// main thread. The list is reloaded as records arrive. Nothing is ever deleted: a file that
// cannot be made playable stays where it is, listed nowhere. Each file has a time bound and
// the whole recovery another; a movie modified in the last few seconds is left for the next
// launch (someone may still be writing it).
class LibraryRecovery
{
public:
    // Main thread, with the library's records. reloadVideos runs on the main thread while
    // list is alive.
    static void recoverAtLaunch(QObject *list,
                                const QList<VideoPtr> &videos,
                                std::function<void()> reloadVideos);

    // block runs on the main thread once the recovery's queue has done what was handed to it
    // so far (for tests).
    static void runAfterPendingWork(std::function<void()> block);
};
