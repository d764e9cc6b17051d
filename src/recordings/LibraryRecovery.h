#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Brings into the library, at launch, what a crash, a kill, a power loss or a lost store
// left out of it: movies in Documents/ that no record names are taken in as the intake
// takes a finished recording (dated and captioned by the file's last modification, when
// its recording stopped), a movie cut off mid-fragment first made whole; and a thumbnail
// a record names but that is missing is made again. A record whose movie is gone stays.
//
// Runs after the list's first fetch: the scan and the repairs on the background queue,
// the records on the main thread. The list is reloaded as records arrive.
class LibraryRecovery
{
public:
    // Main thread. reloadVideos runs on the main thread while list is alive.
    static void recoverAtLaunch(QObject *list, std::function<void()> reloadVideos);
};
