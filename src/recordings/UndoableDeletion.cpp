// SPDX-License-Identifier: GPL-3.0-or-later
#include "UndoableDeletion.h"

#include "store/VTCoreDataManager.h"

UndoableDeletion::UndoableDeletion() = default;

UndoableDeletion::~UndoableDeletion() = default;

void UndoableDeletion::remove(const VideoPtr &video, int row)
{
    stand();
    // They wait in the trash, where the next launch finishes what a crash left.
    m_pending = Pending {DeletionTrash::moveToTrash(*video), row};
    VTCoreDataManager *manager = VTCoreDataManager::sharedDataManager();
    manager->deleteObject(video);
    manager->saveContext();
}

void UndoableDeletion::stand()
{
    if (!m_pending)
        return;
    const DeletionTrash::Entry trash = m_pending->trash;
    m_pending.reset();
    DeletionTrash::emptyOnceStored(trash);
}

std::optional<UndoableDeletion::Restored> UndoableDeletion::undo()
{
    if (!m_pending)
        return std::nullopt;
    const Pending pending = *m_pending;
    m_pending.reset();
    const DeletionTrash::Restored restored = DeletionTrash::restore(pending.trash);
    VideoPtr video = Video::newObject();
    if (!video)
        return std::nullopt;
    video->setFileUrl(pending.trash.fileUrl);
    video->setComment(pending.trash.comment);
    // A thumbnail whose name was taken meanwhile stays out; the recovery draws a new one.
    if (restored.thumbnail)
        video->setThumbnailUrl(pending.trash.thumbnailUrl);
    video->setDate(pending.trash.date);
    if (pending.trash.durationMs)
        video->setDurationMs(*pending.trash.durationMs);
    video->save();
    return Restored {video, pending.row};
}
