// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeletionTrash.h"

#include "platform/foundation/Home.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/VTCoreDataManager.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <mutex>

// Holds the files of deleted recordings so that a deletion can be undone, finished later or
// completed after a restart. moveToTrash() writes a note and then moves the files into a folder of
// their own; the Entry it returns goes to restore(), or to empty() or emptyOnceStored().
// emptyAtLaunch() works from the notes alone, since entries do not outlive the run. A set of
// deleted thumbnail names, shared under one mutex, lets a thread that draws thumbnails find out
// that a deletion overtook it.
Q_LOGGING_CATEGORY(lcTrash, "vantory.library.trash")

namespace {

const QString kNoteName = QStringLiteral("record.json");

// The thumbnails of records deleted in this run and not put back.
std::mutex g_deletedMutex;
// Read and changed only under g_deletedMutex. Emptying a trash folder does not take the name out,
// so a drawing that ends later still finds it; only restore() does.
QSet<QString> g_deletedThumbnails;

QString thumbnailKey(const QString &thumbnailUrl)
{
    // One spelling for each path: "Documents/./a.png" and "Documents/a.png" give the same key.
    return QDir::cleanPath(thumbnailUrl);
}

// Moves a record's file into the folder; true when it is held there.
bool holdFile(const QString &relativePath, const QString &folder)
{
    if (relativePath.isEmpty())
        return false;
    const std::optional<QString> path = platform::Home::resolveInDocuments(relativePath);
    if (!path)
        return false; // never touched: the record's path leaves Documents/
    // exists() follows links and is false for one whose target is gone, so the second test lets
    // such a link be moved too.
    if (!QFileInfo::exists(*path) && !QFileInfo(*path).isSymLink())
        return false;
    if (QFile::rename(*path, folder + u'/' + QFileInfo(*path).fileName()))
        return true;
    qCWarning(lcTrash) << QFileInfo(*path).fileName() << "cannot be moved aside: removed";
    // The file is given up here, and the false result keeps restore() from looking for it in the
    // folder.
    QFile::remove(*path);
    return false;
}

// Finds both ends the way holdFile() did: the place in Documents from the record's path, the held
// file by the same file name in the folder. True only when the file is back in place.
bool putBack(const QString &relativePath, const QString &folder)
{
    const std::optional<QString> path = platform::Home::resolveInDocuments(relativePath);
    if (!path)
        return false;
    const QString held = folder + u'/' + QFileInfo(*path).fileName();
    // rename() would replace a file that took the name meanwhile.
    if (QFileInfo::exists(*path) || !QFile::rename(held, *path)) {
        qCWarning(lcTrash) << QFileInfo(*path).fileName() << "cannot be put back";
        return false;
    }
    return true;
}

} // namespace

QString DeletionTrash::trashDirectory()
{
    return platform::Home::homeDirectory() + QStringLiteral("/Trash");
}

DeletionTrash::Entry DeletionTrash::moveToTrash(const Video &video)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    Entry entry;
    entry.fileUrl = video.fileUrl();
    entry.comment = video.comment();
    entry.thumbnailUrl = video.thumbnailUrl();
    entry.date = video.date();
    entry.durationMs = video.durationMs();
    // A fresh name for each deletion, so files with equal names from two deletions never meet in
    // one folder.
    entry.folder = trashDirectory() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(entry.folder)) {
        qCWarning(lcTrash) << "no trash folder: the files are removed at once";
        for (const QString &relative : {entry.fileUrl, entry.thumbnailUrl}) {
            if (const auto path = platform::Home::resolveInDocuments(relative))
                QFile::remove(*path);
        }
        // An empty folder marks an entry with nothing held: restore() and empty() both return
        // without touching the disk.
        entry.folder.clear();
        return entry;
    }
    QFile::setPermissions(trashDirectory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The note first: a kill after the files moved then always finds what to finish.
    QFile note(entry.folder + u'/' + kNoteName);
    if (note.open(QIODevice::WriteOnly)) {
        const QJsonObject object {{QStringLiteral("fileUrl"), entry.fileUrl},
                                  {QStringLiteral("thumbnailUrl"), entry.thumbnailUrl}};
        note.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        note.close();
    }
    // Held over the insert and both moves. A thumbnail written before this is moved away with the
    // rest; one written afterwards is caught by discardIfDeleted(), which waits for this lock and
    // then finds the name.
    std::lock_guard lock(g_deletedMutex);
    if (!entry.thumbnailUrl.isEmpty())
        g_deletedThumbnails.insert(thumbnailKey(entry.thumbnailUrl));
    entry.movieHeld = holdFile(entry.fileUrl, entry.folder);
    entry.thumbnailHeld = holdFile(entry.thumbnailUrl, entry.folder);
    return entry;
}

DeletionTrash::Restored DeletionTrash::restore(const Entry &entry)
{
    Restored restored;
    if (entry.folder.isEmpty())
        return restored;
    {
        std::lock_guard lock(g_deletedMutex);
        if (entry.movieHeld)
            putBack(entry.fileUrl, entry.folder);
        if (entry.thumbnailHeld)
            restored.thumbnail = putBack(entry.thumbnailUrl, entry.folder);
        // Under the same lock as the move back. Otherwise discardIfDeleted() could run between the
        // two, still find the name listed, and remove the picture just restored.
        if (!entry.thumbnailUrl.isEmpty())
            g_deletedThumbnails.remove(thumbnailKey(entry.thumbnailUrl));
    }
    QDir(entry.folder).removeRecursively();
    return restored;
}

void DeletionTrash::empty(const Entry &entry)
{
    if (!entry.folder.isEmpty())
        QDir(entry.folder).removeRecursively();
}

void DeletionTrash::emptyOnceStored(const Entry &entry)
{
    // Behind the deletion's own turn on the main queue, then behind its save into the
    // background context, which writes the file.
    runOnMainQueue([entry] {
        VTCoreDataManager *manager = VTCoreDataManager::sharedDataManager();
        objectstore::ManagedObjectContext *background = manager->backgroundManagedObjectContext();
        if (!background || VTCoreDataManager::isSentinelLocked())
            return; // not written now: the next launch finishes it
        background->performBlock([background, entry] {
            // After a failed save the folder and its note stay, so emptyAtLaunch() can still
            // finish the deletion.
            if (!background->save())
                return;
            runOnMainQueue([entry] { empty(entry); });
        });
    });
}

void DeletionTrash::emptyAtLaunch()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QDir trash(trashDirectory());
    if (!trash.exists())
        return;
    const QStringList folders = trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    bool deleted = false;
    for (const QString &name : folders) {
        QFile note(trash.filePath(name) + u'/' + kNoteName);
        if (note.open(QIODevice::ReadOnly)) {
            // A missing, damaged or oversized note yields an empty fileUrl. No record is touched
            // then, but the folder is still removed below.
            const QString fileUrl = QJsonDocument::fromJson(note.read(64 * 1024))
                                        .object()
                                        .value(u"fileUrl")
                                        .toString();
            const auto movie = platform::Home::resolveInDocuments(fileUrl);
            // Still stored when the run ended before its deletion reached the file; unless
            // its movie is back in its place, the deletion is finished now.
            if (!fileUrl.isEmpty() && movie && !QFileInfo::exists(*movie)) {
                // Matches by the movie's path, so if several records name the same movie, all of
                // them are deleted. A failed fetch counts as no records.
                const auto records = Video::allWithPredicate(
                    objectstore::Predicate::equalTo(QStringLiteral("fileUrl"), fileUrl));
                for (const VideoPtr &record : records.value_or(QList<VideoPtr>())) {
                    VTCoreDataManager::sharedDataManager()->rl_syncDeleteObject(record);
                    deleted = true;
                }
            }
        }
        // The note goes only once the file holds the deletion; rare enough to wait for.
        if (deleted)
            VTCoreDataManager::sharedDataManager()->fullSave();
        QDir(trash.filePath(name)).removeRecursively();
    }
    qCInfo(lcTrash) << "emptied" << folders.size() << "deletion(s) left by the last run";
}

bool DeletionTrash::isDeleted(const QString &thumbnailUrl)
{
    // The answer holds only for this moment, as a deletion may follow at once. A caller that draws
    // on the strength of it has to call discardIfDeleted() afterwards.
    std::lock_guard lock(g_deletedMutex);
    return g_deletedThumbnails.contains(thumbnailKey(thumbnailUrl));
}

bool DeletionTrash::discardIfDeleted(const QString &thumbnailUrl)
{
    std::lock_guard lock(g_deletedMutex);
    if (!g_deletedThumbnails.contains(thumbnailKey(thumbnailUrl)))
        return false;
    const auto path = platform::Home::resolveInDocuments(thumbnailUrl);
    // False also when the name is listed but there is no file to remove, so false alone does not
    // mean that the record still stands.
    return path && QFile::remove(*path);
}
