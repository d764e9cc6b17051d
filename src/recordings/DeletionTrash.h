// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Video.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Where a deleted recording's files wait while the deletion can still be taken back: a
// folder of its own under <home>/Trash/, on the same file system as Documents/, so moving in
// and out is a rename. The folder also notes what the record held, so that a run ending
// before the deletion stood (a crash, a kill) is finished at the next launch: a confirmed
// deletion always stands. Main thread, unless said otherwise.
class DeletionTrash
{
public:
    struct Entry
    {
        QString folder; // absolute
        QString fileUrl;
        QString comment;
        QString thumbnailUrl;
        QDateTime date;
        std::optional<qint64> durationMs;
        bool movieHeld = false; // the file is in the folder, not gone
        bool thumbnailHeld = false;
    };

    static QString trashDirectory();

    // Moves the record's movie and thumbnail into a new folder of the trash. A file that
    // cannot be moved there is removed instead, as a deletion without undo would; a path
    // leaving Documents/ is left alone.
    static Entry moveToTrash(const Video &video);
    // Puts the files back where they were and removes the folder. A file whose place has
    // been taken meanwhile stays out and goes with the folder; false for a thumbnail that
    // did, so the restored record does not name another record's picture.
    struct Restored
    {
        bool thumbnail = false;
    };
    static Restored restore(const Entry &entry);
    // The deletion stands: the folder and the files in it go, at once.
    static void empty(const Entry &entry);
    // The same, once the store file holds the record's deletion (which the store writes on
    // its own schedule): until then a crash leaves the folder, and its note, for the next
    // launch. Returns at once.
    static void emptyOnceStored(const Entry &entry);
    // What a run left in the trash: each record it names that is still stored is deleted,
    // then the trash is emptied. Run at launch, before the list's first fetch.
    static void emptyAtLaunch();

    // Any thread. For the launch's recovery, which draws missing thumbnails of the records it
    // was given while the user may delete them: whether a record naming this thumbnail
    // ("Documents/...") has been deleted in this run and not put back; and, after drawing
    // one, its removal when that deletion came meanwhile (under the lock the deletion's moves
    // take), so that no picture is left that no record names. True when it was removed.
    static bool isDeleted(const QString &thumbnailUrl);
    static bool discardIfDeleted(const QString &thumbnailUrl);
};
