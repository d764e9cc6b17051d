// SPDX-License-Identifier: GPL-3.0-or-later
// A deletion that can be taken back, without a screen: what it does to the files and the
// store while pending, when undone, when it stands, and when the run ends before either.
#include "TempHome.h"

#include "recordings/DeletionTrash.h"
#include "recordings/UndoableDeletion.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Writes a movie and a thumbnail under the given home and saves a record pointing at them. The
// name "kept" gives Documents/kept.m4v, Documents/kept.png and the caption "KEPT", so a test can
// tell from a caption which record it got back.
VideoPtr storedVideo(const TempHome &home, const QString &name, int minutesAgo)
{
    VideoPtr video = Video::newObject();
    video->setComment(name.toUpper());
    video->setFileUrl(QStringLiteral("Documents/") + name + QStringLiteral(".m4v"));
    video->setThumbnailUrl(QStringLiteral("Documents/") + name + QStringLiteral(".png"));
    video->setDate(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
    video->setDurationMs(61'000);
    // The text differs by name and by kind, so a restored file with the wrong contents shows up in
    // a comparison.
    home.writeFile(video->fileUrl(), "movie of " + name.toUtf8());
    home.writeFile(video->thumbnailUrl(), "picture of " + name.toUtf8());
    video->save();
    VTCoreDataManager::sharedDataManager()->saveContext();
    return video;
}

// What a fetch finds; a deletion saved on the main context reaches it a few turns later.
QStringList storedCaptions()
{
    QStringList captions;
    const auto stored = Video::allSortedByKey(QStringLiteral("date"), false);
    // A fetch that yields no value reads as an empty list, the same as a store without videos.
    for (const VideoPtr &video : stored.value_or(QList<VideoPtr>()))
        captions << video->comment();
    return captions;
}

// A file that cannot be opened gives an empty array, so comparing with non-empty text also checks
// that the file exists.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A trash directory that does not exist counts as empty. Hidden entries and subdirectories are
// listed too, so nothing left behind escapes the comparison with an empty list.
QStringList trashContents()
{
    QDir trash(DeletionTrash::trashDirectory());
    return trash.exists() ? trash.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                          : QStringList();
}

} // namespace

class TestUndoableDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, even a failed one, so the next test does not
    // inherit a shared manager set up for an earlier temporary home.
    void cleanup() { VTCoreDataManager::resetSharedDataManagerForTesting(); }

    void undo_putsFilesAndRecordBack_withTheRowItWasShownAt()
    {
        TempHome home;
        const VideoPtr video = storedVideo(home, QStringLiteral("kept"), 5);
        // Read before the removal, so the later comparison does not depend on an object whose
        // record has been deleted.
        const QDateTime date = video->date();
        UndoableDeletion deletion;
        // Row 3 is deliberately not where a lone video would be listed: undo() has to hand back
        // the number it was given, not one worked out from the store.
        deletion.remove(video, 3);
        QVERIFY(deletion.isPending());
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/kept.m4v")));
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/kept.png")));
        // The files are gone as soon as remove() returns, but the store is polled because the
        // deletion reaches a fetch later.
        QTRY_COMPARE_WITH_TIMEOUT(storedCaptions(), QStringList(), 30000);

        const std::optional<UndoableDeletion::Restored> restored = deletion.undo();
        QVERIFY(restored);
        QVERIFY(!deletion.isPending());
        QCOMPARE(restored->row, 3);
        QCOMPARE(restored->video->comment(), QStringLiteral("KEPT"));
        QCOMPARE(restored->video->fileUrl(), QStringLiteral("Documents/kept.m4v"));
        QCOMPARE(restored->video->thumbnailUrl(), QStringLiteral("Documents/kept.png"));
        QCOMPARE(restored->video->date(), date);
        QCOMPARE(restored->video->durationMs(), std::optional<qint64>(61'000));
        QCOMPARE(contentsOf(home.documents() + QStringLiteral("/kept.m4v")),
                 QByteArray("movie of kept"));
        QCOMPARE(contentsOf(home.documents() + QStringLiteral("/kept.png")),
                 QByteArray("picture of kept"));
        // Compared without waiting, unlike after the removal: the record has to be fetchable and
        // the trash empty by the time undo() returns.
        QCOMPARE(storedCaptions(), QStringList {QStringLiteral("KEPT")});
        QCOMPARE(trashContents(), QStringList());
        // Taken back once: a second undo has nothing to give.
        QVERIFY(!deletion.undo());
        // Still one caption, so the refused undo did not insert the record a second time.
        QCOMPARE(storedCaptions(), QStringList {QStringLiteral("KEPT")});
    }

    void stand_emptiesTheTrash_onceTheStoreHoldsTheDeletion()
    {
        TempHome home;
        UndoableDeletion deletion;
        deletion.remove(storedVideo(home, QStringLiteral("gone"), 5), 0);
        QVERIFY(!trashContents().isEmpty());
        deletion.stand();
        QVERIFY(!deletion.isPending());
        // Once the deletion stands, undo() returns an empty optional even though the trash may not
        // have been emptied yet.
        QVERIFY(!deletion.undo());
        // Emptying follows the store's save, so it is waited for rather than expected at once.
        QTRY_COMPARE_WITH_TIMEOUT(trashContents(), QStringList(), 30000);
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/gone.m4v")));
        // Saving fully and then dropping the shared manager makes the next fetch go through a new
        // one, so the deletion must have been persisted and not just held in memory.
        VTCoreDataManager::sharedDataManager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QCOMPARE(storedCaptions(), QStringList());
    }

    void remove_ofAnother_makesThePendingOneStand()
    {
        TempHome home;
        const VideoPtr first = storedVideo(home, QStringLiteral("first"), 10);
        const VideoPtr second = storedVideo(home, QStringLiteral("second"), 5);
        UndoableDeletion deletion;
        deletion.remove(first, 1);
        // One object holds one pending deletion at a time. Removing the second video settles the
        // first, so undo() afterwards returns "SECOND" with row 0, not "FIRST" with row 1.
        deletion.remove(second, 0);
        const std::optional<UndoableDeletion::Restored> restored = deletion.undo();
        QVERIFY(restored);
        QCOMPARE(restored->video->comment(), QStringLiteral("SECOND"));
        QCOMPARE(restored->row, 0);
        // The second record is back already; the wait is for the first one's deletion to reach the
        // fetch and for its files to leave the trash.
        QTRY_COMPARE_WITH_TIMEOUT(storedCaptions(), QStringList {QStringLiteral("SECOND")}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(trashContents(), QStringList(), 30000);
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/first.m4v")));
        QVERIFY(QFileInfo::exists(home.documents() + QStringLiteral("/second.m4v")));
    }

    void endedWhilePending_theNextLaunchFinishesIt()
    {
        TempHome home;
        {
            // The inner scope destroys the object while its deletion is pending, standing in for a
            // run that ends. Its destructor must leave the files in the trash, as the check after
            // the scope expects.
            UndoableDeletion deletion;
            deletion.remove(storedVideo(home, QStringLiteral("left"), 5), 0);
        }
        // Neither stood nor undone: the files wait in the trash.
        QVERIFY(!trashContents().isEmpty());
        // Persists the record's removal and drops the manager, so what follows starts from the
        // disk as a new launch would.
        VTCoreDataManager::sharedDataManager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();

        // No polling follows, so the trash has to be empty when this call returns. The files must
        // be gone from Documents as well, not moved back there.
        DeletionTrash::emptyAtLaunch();
        QCOMPARE(trashContents(), QStringList());
        QCOMPARE(storedCaptions(), QStringList());
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/left.m4v")));
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/left.png")));
    }
};

// No widgets are needed, but the core application this creates provides the event loop that the
// polling checks above run while they wait.
QTEST_GUILESS_MAIN(TestUndoableDeletion)
#include "tst_undoabledeletion.moc"
