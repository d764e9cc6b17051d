// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recordings/DeletionTrash.h"
#include "store/Video.h"

#include <optional>

// The deletion of a recording while the user can still take it back: its files wait in the
// trash and its record is gone from the store, until the deletion either stands (the files
// go once the store file holds it) or is undone (files and record come back). One at a
// time: a new deletion makes the one before stand. One neither standing nor undone when
// this goes stays in the trash, and the next launch finishes it. Main thread.
class UndoableDeletion
{
public:
    UndoableDeletion();
    ~UndoableDeletion();
    UndoableDeletion(const UndoableDeletion &) = delete;
    UndoableDeletion &operator=(const UndoableDeletion &) = delete;

    // Deletes the record shown at row, its files first: an interruption then leaves a
    // record without files, which the list still shows and can delete, never files that no
    // record names.
    void remove(const VideoPtr &video, int row);
    bool isPending() const { return m_pending.has_value(); }
    // The pending deletion stands.
    void stand();

    // A record put back, and the row it was shown at.
    struct Restored
    {
        VideoPtr video;
        int row = 0;
    };
    // Puts the pending deletion's files and record back; nothing when none is pending or
    // the store cannot make the record.
    std::optional<Restored> undo();

private:
    struct Pending
    {
        DeletionTrash::Entry trash;
        int row = 0;
    };
    std::optional<Pending> m_pending;
};
