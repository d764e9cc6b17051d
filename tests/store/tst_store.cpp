// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

using namespace objectstore;

namespace {

// The attribute that fetches are sorted and compared by. It has to match the name in the model.
const QString kDate = QStringLiteral("date");

// Looks the instance up at each call, because a test may reset the manager halfway and a stored
// pointer would then be stale.
VTCoreDataManager *manager()
{
    return VTCoreDataManager::sharedDataManager();
}

QString storePath(const TempHome &home)
{
    return home.documents() + QStringLiteral("/Model.sqlite");
}

// The rows the file holds, read by a connection of its own (committed data only).
int rowsInFile(const QString &path)
{
    // A failure of any kind, be it no file or no such table, gives -1, which cannot be taken for
    // the 0 of an empty table. The file is opened without the create flag, so looking for it does
    // not bring it into being.
    sqlite3 *raw = nullptr;
    const int rc
        = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before rc is looked at, because SQLite usually hands out a connection that must be
    // closed even when opening fails.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        return -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM Video", -1, &statement, nullptr)
        != SQLITE_OK)
        return -1;
    // Declared after db and so destroyed first: the statement is finalized before its connection
    // closes.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(statement, 0);
}

// Runs statements on a connection of its own; the connection is returned open when asked.
std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> runSql(const QString &path,
                                                             const QByteArray &sql)
{
    // While the caller keeps the result, the connection keeps its locks and its journal, which the
    // lock test and the foreign journal case rely on. A caller that ignores the result closes the
    // connection at once. A statement that fails is only logged.
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(),
                    &raw,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);
    if (sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qWarning() << "sql failed:" << sqlite3_errmsg(db.get());
    return db;
}

// Makes a record in memory and leaves saving to the caller. The name goes into the comment too, by
// which the tests later recognise the record.
VideoPtr makeVideo(const QString &name, const QDateTime &date)
{
    VideoPtr video = Video::newObject();
    if (!video)
        return nullptr;
    video->setFileUrl(QStringLiteral("Documents/%1.m4v").arg(name));
    video->setComment(name);
    video->setDate(date);
    return video;
}

// Lets what the background context has queued run to its end.
void drainBackground()
{
    // The empty block takes its place behind those already queued, so once it has run, they have
    // run too.
    if (ManagedObjectContext *background = manager()->backgroundManagedObjectContext())
        background->performBlockAndWait([] {});
}

// Gives the 32 bytes of a SHA-256 digest, or an empty array when the file cannot be opened, which
// does not match the digest of a file that could be read.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Turns a load that failed into a null pointer, so the caller needs just one check.
std::shared_ptr<ManagedObjectModel> modelFrom(const QString &resource)
{
    auto model = ManagedObjectModel::fromResource(resource);
    return model ? model.value() : nullptr;
}

// Writes a store with the given model and records, as an earlier version would have.
bool writeStore(const QString &path, const std::shared_ptr<ManagedObjectModel> &model, int count)
{
    // Builds a stack of its own with the model it is given, so the shared manager has no part in
    // it. Coordinator and context are local and are released on return, before the test lets the
    // manager open the same file.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    if (!coordinator->addPersistentStore(StoreType::SQLite, QString(), path, StoreOptions {}))
        return false;
    auto context = ManagedObjectContext::create(ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(coordinator);
    bool saved = false;
    // A context with a private queue is to be used on that queue, so inserts and save happen
    // inside the block. The call waits for the block to end, which is why it may capture locals by
    // reference.
    context->performBlockAndWait([&] {
        for (int i = 0; i < count; ++i) {
            ManagedObjectPtr video = context->insertNewObject(QStringLiteral("Video"));
            video->setValue(QStringLiteral("fileUrl"), QStringLiteral("Documents/%1.m4v").arg(i));
            video->setValue(QStringLiteral("comment"), QStringLiteral("take %1").arg(i));
            // One model used here declares "date" as text, so a date is set only if the type
            // allows it. The check looks at the last attribute, so a model has to list its date
            // last to have it filled. Record i gets 1,000,000 * (i + 1) ms: the third record gets
            // 3,000,000.
            if (model->entityByName(QStringLiteral("Video"))->attributes().back().type
                == AttributeType::Date)
                video->setValue(kDate, QDateTime::fromMSecsSinceEpoch(1'000'000 * (i + 1)));
        }
        saved = context->save().ok();
    });
    return saved;
}

// A temporary home whose store is torn down before the home goes away.
class StoreHome : public TempHome
{
public:
    // A derived destructor's body runs ahead of the base destructor, and that gives the needed
    // order: the store is closed, then ~TempHome() runs.
    ~StoreHome() { VTCoreDataManager::resetSharedDataManagerForTesting(); }
};

} // namespace

// Exercises the stack behind the shared data manager. New records live in the main context;
// saveContext() passes them to the background context and schedules the write to the file, while
// fullSave() has them in the file when it returns. rowsInFile() looks at the file from outside, so
// tests can tell what is in memory from what is on disk. The later tests put an old, damaged,
// foreign or locked file in the store's place and check what the manager makes of it.
class TestStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void sharedDataManager_isOneInstanceUnderConcurrentFirstCalls();
    void firstUse_createsPrivateStoreInDocuments();
    void fetches_includeUnsavedRecords_newestFirst();
    void records_areUniquePerContext();
    void saveContext_withoutMainChanges_writesNothing();
    void saveContext_offMainThread_returnsFirstThenSavesOnMain();
    void deleteObject_thenSaveContext_deletesOnLaterTurn();
    void sentinel_stopsEverySave();
    void sentinel_stopsBackgroundSaveAlreadyScheduled();
    void fullSave_survivesSigkill();
    void olderModelVersion_migratesAndKeepsRecords();
    void incompatibleStore_isSetAsideUntouched_andAFreshOneWorks();
    void storeThatIsNoFile_isMovedAside_andAFreshOneWorks_data();
    void storeThatIsNoFile_isMovedAside_andAFreshOneWorks();
    void storeThatCannotBeMadeAnew_saysWhy_data();
    void storeThatCannotBeMadeAnew_saysWhy();
    void unreadableStore_isMovedAsideAndFreshStoreWorks_data();
    void unreadableStore_isMovedAsideAndFreshStoreWorks();
    void unusableStore_isMovedAsideWhole_andAFreshOneWorks_data();
    void unusableStore_isMovedAsideWhole_andAFreshOneWorks();
    void lockedStore_isLeftAlone_withoutWaiting();
};

void TestStore::cleanup()
{
    // Also runs after a test that failed.
    // sharedDataManager_isOneInstanceUnderConcurrentFirstCalls() has no StoreHome, so this is what
    // takes its manager down.
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

void TestStore::sharedDataManager_isOneInstanceUnderConcurrentFirstCalls()
{
    // Without this an instance might exist already, and the threads would not be making the first
    // call.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    std::atomic<bool> go = false;
    std::vector<VTCoreDataManager *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // The threads spin until all eight have been started, so that their calls fall
            // together and not one after another.
            while (!go)
                std::this_thread::yield();
            // Each thread writes only its own element of a vector whose size is fixed, and the
            // elements are read after the joins, so no lock is needed.
            seen[i] = VTCoreDataManager::sharedDataManager();
        });
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    for (VTCoreDataManager *instance : seen)
        QCOMPARE(instance, seen.front());
    QCOMPARE(manager(), seen.front());
}

void TestStore::firstUse_createsPrivateStoreInDocuments()
{
    StoreHome home;
    QCOMPARE(manager()->applicationDocumentsDirectory(), home.documents());
    QVERIFY(!manager()->needsDBMigration());
    // Asking for the folder or about a migration must not create the file. The call for the
    // context below is what builds the store.
    QVERIFY(!QFileInfo::exists(storePath(home))); // nothing built yet

    QVERIFY(manager()->managedObjectContext());
    QVERIFY(QFileInfo::exists(storePath(home)));
    QVERIFY(makeVideo(QStringLiteral("a"), QDateTime::currentDateTimeUtc()));
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);

    // The journal holds records as well, so it and its index need the same private mode as the
    // database. They are looked at while the stack is open, because SQLite normally removes both
    // when the last connection closes.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString path = storePath(home) + suffix;
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // st_mode holds the file type too; the mask leaves only the permission bits.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    // A store found with a wider mode is narrowed when the stack is built.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    QVERIFY(QFile::setPermissions(storePath(home),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadOther));
    // This fetch is what builds the stack again, so the mode is read after it.
    QCOMPARE(Video::all()->size(), 1);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(storePath(home)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestStore::fetches_includeUnsavedRecords_newestFirst()
{
    StoreHome home;
    QCOMPARE(Video::entityName(), QStringLiteral("Video"));
    auto empty = Video::all();
    QVERIFY(empty);
    QVERIFY(empty->isEmpty());

    const QDateTime base = QDateTime::currentDateTimeUtc();
    // The middle one is made and saved first, so the order expected below matches neither the
    // order of creation nor saved ahead of unsaved.
    makeVideo(QStringLiteral("middle"), base.addSecs(10));
    manager()->saveContext();
    manager()->fullSave();
    makeVideo(QStringLiteral("oldest"), base);
    makeVideo(QStringLiteral("newest"), base.addSecs(20)); // both unsaved

    auto sorted = Video::allSortedByKey(kDate, false);
    QVERIFY(sorted);
    QCOMPARE(sorted->size(), 3);
    QCOMPARE(sorted->at(0)->comment(), QStringLiteral("newest"));
    QCOMPARE(sorted->at(1)->comment(), QStringLiteral("middle"));
    QCOMPARE(sorted->at(2)->comment(), QStringLiteral("oldest"));
    QVERIFY(sorted->at(0)->thumbnailUrl().isNull());
    QCOMPARE(Video::all()->size(), 3);
    // Only "middle" is on disk, so the other two came out of memory.
    QCOMPARE(rowsInFile(storePath(home)), 1);

    // Dates 10 and 20 seconds after the base lie beyond the limit of 5, the base itself does not.
    // So 2 match, one from the file and one unsaved.
    auto matching = Video::allWithPredicate(
        Predicate::compare(kDate, Predicate::Operator::GreaterThan, base.addSecs(5)));
    QVERIFY(matching);
    QCOMPARE(matching->size(), 2);
}

void TestStore::records_areUniquePerContext()
{
    StoreHome home;
    VideoPtr video = makeVideo(QStringLiteral("one"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    auto first = Video::all();
    auto second = Video::allSortedByKey(kDate, true);
    QCOMPARE(first->size(), 1);
    // Compared as pointers: a fetch has to return the very object the test holds. With an equal
    // copy, a change made through one would not show in the other.
    QCOMPARE(first->front().get(), video.get());
    QCOMPARE(second->front().get(), video.get());

    // A change made in memory shows in the next fetch, saved or not.
    video->setThumbnailUrl(QStringLiteral("Documents/x.png"));
    QCOMPARE(Video::all()->front()->thumbnailUrl(), QStringLiteral("Documents/x.png"));
}

void TestStore::saveContext_withoutMainChanges_writesNothing()
{
    StoreHome home;
    makeVideo(QStringLiteral("a"), QDateTime::currentDateTimeUtc());
    ManagedObjectContext *main = manager()->managedObjectContext();
    QVERIFY(main->save()); // into the background context, in memory only
    QVERIFY(!main->hasChanges());

    // The background context has something to write, but saveContext() goes by the main context,
    // which has no changes, and so must not schedule a save.
    manager()->saveContext();
    // Both queues get their turn here, so a save scheduled by mistake would have reached the file
    // before the count.
    QCoreApplication::processEvents();
    drainBackground();
    QCOMPARE(rowsInFile(storePath(home)), 0);
    bool backgroundHasChanges = false;
    // The background context belongs to its own queue, so it is asked there and the answer is
    // carried out by reference.
    manager()->backgroundManagedObjectContext()->performBlockAndWait(
        [&] { backgroundHasChanges = manager()->backgroundManagedObjectContext()->hasChanges(); });
    QVERIFY(backgroundHasChanges);

    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);
}

void TestStore::saveContext_offMainThread_returnsFirstThenSavesOnMain()
{
    StoreHome home;
    makeVideo(QStringLiteral("a"), QDateTime::currentDateTimeUtc());
    ManagedObjectContext *main = manager()->managedObjectContext();
    std::thread other([] { manager()->saveContext(); });
    // The main thread is held here and runs no events. If saveContext() waited for it, this join
    // would not end.
    other.join();
    // The main thread has not had a turn yet: nothing is saved.
    QVERIFY(main->hasChanges());
    QCOMPARE(rowsInFile(storePath(home)), 0);

    // Two waits for two steps: the main context hands its changes over first, and the background
    // context writes the file after that.
    QTRY_VERIFY_WITH_TIMEOUT(!main->hasChanges(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rowsInFile(storePath(home)), 1, 5000);
}

void TestStore::deleteObject_thenSaveContext_deletesOnLaterTurn()
{
    StoreHome home;
    VideoPtr keep = makeVideo(QStringLiteral("keep"), QDateTime::currentDateTimeUtc());
    VideoPtr gone = makeVideo(QStringLiteral("gone"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 2);

    manager()->deleteObject(gone);
    manager()->saveContext(); // finds no changes yet
    QVERIFY(!gone->isDeleted());
    QCOMPARE(Video::all()->size(), 2);

    // The deletion takes place in a later turn of the event loop, which this wait provides. The
    // save that follows a deletion belongs to it, as the check on hasChanges() shows.
    QTRY_VERIFY_WITH_TIMEOUT(gone->isDeleted(), 5000);
    QCOMPARE(Video::all()->size(), 1);
    QCOMPARE(Video::all()->front().get(), keep.get());
    QVERIFY(!manager()->managedObjectContext()->hasChanges()); // saved into the background
    drainBackground();
    QCOMPARE(rowsInFile(storePath(home)), 2); // the file learns it at the next background save
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);

    // Unlike deleteObject(), this has done its work when it returns, so nothing needs to be waited
    // for.
    keep->rl_syncDeleteObject();
    QVERIFY(keep->isDeleted());
    QVERIFY(Video::all()->isEmpty());

    // A record outlives its stack harmlessly: it still reads, and deleting it does nothing.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    QCOMPARE(keep->comment(), QStringLiteral("keep"));
    QVERIFY(!keep->managedObjectContext());
    // The reset means that manager() makes a new instance here, to which the record does not
    // belong.
    manager()->deleteObject(keep);
    // Lets anything the call may have queued run now, within this test.
    QCoreApplication::processEvents();
}

// A locked sentinel holds back saves, not changes: records can still be made, deleted and fetched
// in memory while the file keeps its last state.
void TestStore::sentinel_stopsEverySave()
{
    StoreHome home;
    VideoPtr saved = makeVideo(QStringLiteral("saved"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    ManagedObjectContext *main = manager()->managedObjectContext();

    manager()->lockSentinel();
    manager()->lockSentinel(); // twice is once
    QVERIFY(makeVideo(QStringLiteral("new"), QDateTime::currentDateTimeUtc()));
    manager()->saveContext();
    QCoreApplication::processEvents();
    QVERIFY(main->hasChanges());
    saved->rl_syncDeleteObject();
    QVERIFY(saved->isDeleted());
    // The one record left is "new", which has not been saved.
    QCOMPARE(Video::all()->size(), 1); // deleted in memory, fetches go on
    manager()->fullSave();
    // The one row is still "saved": neither its deletion nor the new record got through.
    QCOMPARE(rowsInFile(storePath(home)), 1);

    manager()->objectCreated(); // clears it, like unlockSentinel
    QVERIFY(!VTCoreDataManager::isSentinelLocked());
    manager()->saveContext();
    QVERIFY(!main->hasChanges());
    manager()->fullSave();
    // One row again, but another one: "saved" has been deleted from the file and "new" written to
    // it.
    QCOMPARE(rowsInFile(storePath(home)), 1);
    QCOMPARE(Video::all()->front()->comment(), QStringLiteral("new"));
}

// Checks that a background save looks at the sentinel when it runs and not only when it is
// scheduled. For that the save has to be held in the queue while the sentinel is locked.
void TestStore::sentinel_stopsBackgroundSaveAlreadyScheduled()
{
    StoreHome home;
    ManagedObjectContext *background = manager()->backgroundManagedObjectContext();
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> armed = true;
    // The main context's save makes the record in the background context through the
    // record class; right then, a block is put on the background queue that holds it, so
    // that the background save scheduled next waits behind it.
    manager()->managedObjectModel()->registerClass(QStringLiteral("Video"), [&] {
        // The factory can also be called for a record made in the main context, so it acts only on
        // the background queue. exchange(false) lets it queue the holding block just once.
        if (background->isOnQueue() && armed.exchange(false))
            background->performBlock([&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return go; });
            });
        return std::make_shared<Video>();
    });
    makeVideo(QStringLiteral("a"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    // Shows that the factory did run on the background queue. Had it not, no block would hold the
    // save and the test would prove nothing.
    QVERIFY(!armed);
    manager()->lockSentinel(); // the background save is scheduled and has not run
    {
        // go is changed under the mutex, so the waiting block cannot miss the change between its
        // check and its sleep.
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_one();
    // Waits behind the held block and the scheduled save, so the count below is taken after the
    // save had its turn.
    drainBackground();
    QCOMPARE(rowsInFile(storePath(home)), 0);

    manager()->unlockSentinel();
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);
}

void TestStore::fullSave_survivesSigkill()
{
    StoreHome home;
    // posix_spawn rather than QProcess: the thread sanitizer refuses QProcess's fork.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray marker = QFile::encodeName(home.path() + QStringLiteral("/saved"));
    // argv for the child, ended by a null pointer as posix_spawn() requires. The entries point
    // into program and marker, which must live until the call; the casts are there only because
    // the parameter is not const.
    std::vector<char *> arguments = {const_cast<char *>(program.constData()),
                                     const_cast<char *>("--save-and-wait"),
                                     const_cast<char *>("25"),
                                     const_cast<char *>(marker.constData()),
                                     nullptr};
    pid_t child = 0;
    // The child gets this process's environment, because its arguments carry only the count and
    // the marker and it still has to find the same store.
    QCOMPARE(posix_spawn(&child, program.constData(), nullptr, nullptr, arguments.data(), environ),
             0);
    // The child makes the marker after its fullSave() has returned, so the kill cannot come before
    // the records are saved.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QFile::decodeName(marker)), 20000);
    QCOMPARE(::kill(child, SIGKILL), 0); // no clean shutdown, no checkpoint
    int status = 0;
    // Also makes sure that the child is gone before its store is opened here.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QVERIFY(QFileInfo(storePath(home) + QStringLiteral("-wal")).size() > 0); // not checkpointed

    QCOMPARE(rowsInFile(storePath(home)), 25);
    auto videos = Video::allSortedByKey(kDate, false);
    QVERIFY(videos);
    QCOMPARE(videos->size(), 25);
    // The child dates record i at i seconds past a fixed start, so the newest of 25 is "24".
    QCOMPARE(videos->front()->comment(), QStringLiteral("24"));
}

void TestStore::olderModelVersion_migratesAndKeepsRecords()
{
    StoreHome home;
    const auto older = modelFrom(QStringLiteral(":/model/Model-1.json"));
    QVERIFY(older);
    QVERIFY(writeStore(storePath(home), older, 3));
    QVERIFY(manager()->needsDBMigration());

    auto videos = Video::allSortedByKey(kDate, false);
    QVERIFY(videos);
    QCOMPARE(videos->size(), 3);
    // The dates rise with the number, so the last of the records 0 to 2 comes first. Its date is
    // 1,000,000 * 3 ms.
    QCOMPARE(videos->front()->comment(), QStringLiteral("take 2"));
    QCOMPARE(videos->front()->fileUrl(), QStringLiteral("Documents/2.m4v"));
    QCOMPARE(videos->front()->date(), QDateTime::fromMSecsSinceEpoch(3'000'000));
    QVERIFY(videos->front()->thumbnailUrl().isNull());
    QVERIFY(!manager()->needsDBMigration());

    // The new attribute is stored like the others.
    videos->front()->setThumbnailUrl(QStringLiteral("Documents/t.png"));
    videos->front()->save();
    manager()->fullSave();
    // Drops the stack, so that the value below has to come out of the file and not out of memory.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    QCOMPARE(Video::allSortedByKey(kDate, false)->front()->thumbnailUrl(),
             QStringLiteral("Documents/t.png"));
}

void TestStore::incompatibleStore_isSetAsideUntouched_andAFreshOneWorks()
{
    StoreHome home;
    // "date" as text: no inferred mapping turns text into dates.
    const auto other = ManagedObjectModel::fromJson(R"({"version": 9, "entities": [
        {"name": "Video", "attributes": [{"name": "fileUrl", "type": "string"},
         {"name": "comment", "type": "string"}, {"name": "date", "type": "string"}]}]})");
    QVERIFY(other);
    QVERIFY(writeStore(storePath(home), other.value(), 2));
    // Taken before the manager first looks at the file, so that a write during the check or the
    // attempt to open it would show.
    const QByteArray before = fileDigest(storePath(home));

    // The file was made with another model, so a migration is reported. That none is possible
    // comes out only when the coordinator is asked for and the store is opened.
    QVERIFY(manager()->needsDBMigration());
    QVERIFY(manager()->persistentStoreCoordinator());
    // Was a silent run without a store: every recording of it went unlisted.
    QVERIFY(manager()->persistentStoreCoordinator()->hasPersistentStore());
    QVERIFY(manager()->storeUnavailableReason().isEmpty());
    const QString aside = manager()->movedAsideStoreName();
    QVERIFY2(aside.startsWith(QStringLiteral("Model.sqlite.unreadable-")), qPrintable(aside));
    // Kept as it was, never migrated nor written.
    QCOMPARE(fileDigest(home.documents() + u'/' + aside), before);
    auto videos = Video::all();
    QVERIFY(videos);
    QVERIFY(videos->isEmpty());
    makeVideo(QStringLiteral("kept"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);
}

void TestStore::storeThatIsNoFile_isMovedAside_andAFreshOneWorks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("dangling link") << QStringLiteral("dangling link");
}

void TestStore::storeThatIsNoFile_isMovedAside_andAFreshOneWorks()
{
    QFETCH(QString, kind);
    StoreHome home;
    const QString path = storePath(home);
    // Nothing exists under this path, so the link made to it below dangles.
    const QString outside = home.path() + QStringLiteral("/elsewhere.sqlite");
    if (kind == u"folder")
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(outside, path));

    // A FIFO opened only for reading waits until a writer comes, so getting past this line also
    // shows that the manager does not hang on one.
    QVERIFY(manager()->persistentStoreCoordinator());
    QVERIFY(manager()->persistentStoreCoordinator()->hasPersistentStore());
    QVERIFY(manager()->storeUnavailableReason().isEmpty());
    const QString aside = home.documents() + u'/' + manager()->movedAsideStoreName();
    QVERIFY2(
        manager()->movedAsideStoreName().startsWith(QStringLiteral("Model.sqlite.unreadable-")),
        qPrintable(aside));
    // Moved as it is: the folder with what is in it, the FIFO, the link itself.
    struct stat status = {};
    // lstat() looks at the entry itself. stat() would follow the dangling link and fail.
    QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &status), 0);
    if (kind == u"folder")
        QVERIFY(QFileInfo(aside + QStringLiteral("/inside")).isDir());
    else if (kind == u"fifo")
        QVERIFY(S_ISFIFO(status.st_mode));
    else
        QCOMPARE(QFileInfo(aside).symLinkTarget(), outside);
    QVERIFY(!QFileInfo::exists(outside)); // nothing was made at the link's target

    makeVideo(QStringLiteral("kept"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(path), 1);
    // isFile() follows links, so it would also be true for a link to a file; hence the second
    // question.
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
}

void TestStore::storeThatCannotBeMadeAnew_saysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("immutable store") << QStringLiteral("immutable");
    QTest::newRow("Documents is not a folder") << QStringLiteral("no folder");
}

void TestStore::storeThatCannotBeMadeAnew_saysWhy()
{
    QFETCH(QString, kind);
    StoreHome home;
    const QString path = storePath(home);
    // Returns chattr's exit code, or a negative number when the program cannot be started, so a
    // comparison with 0 covers both.
    auto immutable = [&path](bool on) {
        return QProcess::execute(QStringLiteral("chattr"),
                                 {on ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    };
    // Declared after home, so it runs before the temporary home goes, and also when a check or the
    // skip leaves the function early. An immutable file could not be removed with its folder.
    const auto mutableAgain = qScopeGuard([&] {
        if (kind == u"immutable")
            immutable(false);
    });
    if (kind == u"immutable") {
        makeVideo(QStringLiteral("before"), QDateTime::currentDateTimeUtc());
        manager()->saveContext();
        manager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();
        if (immutable(true) != 0)
            QSKIP("chattr +i is not permitted here");
    } else {
        // With a plain file in the folder's place there is nothing to set aside and nowhere to
        // create a store.
        QVERIFY(QDir(home.documents()).removeRecursively());
        home.writeFile(QStringLiteral("Documents"), "a file where the folder was");
    }

    QVERIFY(manager()->persistentStoreCoordinator());
    // A coordinator without a store, not a null pointer, is how this state shows, so callers have
    // to ask for the store itself.
    QVERIFY(!manager()->persistentStoreCoordinator()->hasPersistentStore());
    QVERIFY(manager()->movedAsideStoreName().isEmpty());
    // Told, so that the list can say so before anything is recorded.
    QVERIFY(!manager()->storeUnavailableReason().isEmpty());
    if (kind == u"immutable") {
        // An immutable file can be neither written nor renamed, so here moving it away fails too
        // and the reason has to mention that.
        QVERIFY2(manager()->storeUnavailableReason().contains(QStringLiteral("set aside")),
                 qPrintable(manager()->storeUnavailableReason()));
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QCOMPARE(immutable(false), 0);
        QCOMPARE(rowsInFile(path), 1); // untouched
    }
}

void TestStore::unreadableStore_isMovedAsideAndFreshStoreWorks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("withWal");
    QTest::addColumn<bool>("inBackground"); // as at a launch
    const QByteArray text = QByteArray("these are not the bytes of a database\n").repeated(200);
    QTest::newRow("text") << text << false << false;
    QTest::newRow("text, opened in the background") << text << false << true;
    // The length 16 is given so that the closing zero byte, which belongs to the header, is kept.
    // With the 4080 filler bytes the file is 4096 bytes long.
    QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("damaged header, stale wal")
        << header + QByteArray(4080, '\xee') << true << false;
    // Empty: a store of this very model whose last pages were overwritten. Its metadata
    // still reads as compatible; the check when it is opened finds the damage.
    QTest::newRow("our store, damaged pages") << QByteArray() << false << false;
    QTest::newRow("our store, damaged pages, opened in the background")
        << QByteArray() << false << true;
}

void TestStore::unreadableStore_isMovedAsideAndFreshStoreWorks()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, withWal);
    QFETCH(bool, inBackground);
    StoreHome home;
    if (content.isEmpty()) {
        // 400 records, each comment repeated 20 times ("399 " gives 80 characters), make a file
        // that is large enough for the check on its size below.
        for (int i = 0; i < 400; ++i)
            makeVideo(QStringLiteral("%1 ").arg(i).repeated(20), QDateTime::currentDateTimeUtc());
        manager()->saveContext();
        manager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting(); // closes, checkpoints the WAL
        QFile file(storePath(home));
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        const qsizetype pageSize = 4096;
        QVERIFY(content.size() >= 8 * pageSize);
        // Overwrites the last 3 * 4096 = 12,288 bytes. The file has at least 32,768, so its first
        // pages, with the header, stay as they were.
        content.replace(
            content.size() - 3 * pageSize, 3 * pageSize, QByteArray(3 * pageSize, '\xff'));
    }
    home.writeFile(QStringLiteral("Documents/Model.sqlite"), content);
    const auto metadata = PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite,
                                                                                 storePath(home));
    // The row names are part of the test: metadata has to be readable for exactly those rows whose
    // name starts with "our store". A new row must be named to match.
    QCOMPARE(metadata.ok(), QByteArray(QTest::currentDataTag()).startsWith("our store"));
    if (withWal)
        home.writeFile(QStringLiteral("Documents/Model.sqlite-wal"), QByteArray(64, 'w'));
    // Nothing waits for the opening to end, so the calls below must give the same results whether
    // it is still under way or done.
    if (inBackground)
        manager()->openStoreInBackground();

    QVERIFY(!manager()->needsDBMigration());
    auto videos = Video::all();
    QVERIFY(videos);
    QVERIFY(videos->isEmpty());

    // Sorted by name, so the database comes ahead of its own name with "-wal" added, and front()
    // is the database.
    const QStringList aside
        = QDir(home.documents())
              .entryList({QStringLiteral("Model.sqlite.unreadable-*")}, QDir::Files, QDir::Name);
    QVERIFY(!aside.isEmpty());
    // The ending is a UTC time stamp: eight digits, T, six digits and Z.
    QVERIFY(aside.front().contains(
        QRegularExpression(QStringLiteral("^Model\\.sqlite\\.unreadable-\\d{8}T\\d{6}Z$"))));
    QFile moved(home.documents() + u'/' + aside.front());
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), content);
    if (withWal) {
        // The journal goes along, under the name that pairs it with its database.
        QVERIFY(aside.contains(aside.front() + QStringLiteral("-wal")));
        QFile wal(home.documents() + u'/' + aside.front() + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::ReadOnly));
        QCOMPARE(wal.readAll(), QByteArray(64, 'w'));
    }

    makeVideo(QStringLiteral("after"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(storePath(home)), 1);
}

void TestStore::unusableStore_isMovedAsideWhole_andAFreshOneWorks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << QStringLiteral("read-only");
    QTest::newRow("another program's database") << QStringLiteral("foreign");
    QTest::newRow("another database's journal beside ours") << QStringLiteral("foreign wal");
    QTest::newRow("ours with its table gone") << QStringLiteral("missing table");
}

// Each was a silent run without a store before.
void TestStore::unusableStore_isMovedAsideWhole_andAFreshOneWorks()
{
    QFETCH(QString, kind);
    StoreHome home;
    const QString path = storePath(home);
    if (kind == u"foreign") {
        // A sound SQLite database, but with no Video table in it. The result is dropped, so the
        // connection is closed before the manager opens the file.
        runSql(path, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');");
    } else {
        makeVideo(QStringLiteral("before"), QDateTime::currentDateTimeUtc());
        manager()->saveContext();
        manager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();
        if (kind == u"read-only") {
            // File modes do not hold root back, so the case cannot be set up there.
            if (geteuid() == 0)
                QSKIP("root writes a read-only file all the same");
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        } else if (kind == u"missing table") {
            // Only this table goes. Whatever else the file says about itself still fits our model,
            // so the damage is found only by looking for the table.
            runSql(path, "DROP TABLE Video");
        } else {
            // A journal of another database, left under our store's name and applied to it.
            const QString other = home.documents() + QStringLiteral("/other.db");
            // The connection is kept in writer because closing it would checkpoint the journal and
            // remove it before it could be copied.
            auto writer = runSql(other,
                                 "PRAGMA journal_mode=WAL; CREATE TABLE notes (body TEXT);"
                                 "INSERT INTO notes VALUES ('theirs');");
            QVERIFY(QFileInfo(other + QStringLiteral("-wal")).size() > 0);
            QVERIFY(QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
    }
    const QByteArray before = fileDigest(path);

    QVERIFY(!manager()->needsDBMigration());
    QVERIFY(Video::all());
    const QString aside = manager()->movedAsideStoreName();
    QVERIFY2(aside.startsWith(QStringLiteral("Model.sqlite.unreadable-")), qPrintable(aside));
    if (kind != u"foreign wal") // the journal went along with it
        QCOMPARE(fileDigest(home.documents() + u'/' + aside), before);

    makeVideo(QStringLiteral("after"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    QCOMPARE(rowsInFile(path), 1);
    // Matters for the read-only row: the fresh store must not take over the mode of the file it
    // replaces.
    QVERIFY(QFileInfo(path).isWritable());
}

// A store that is busy is not a broken one. It must be neither moved nor written, since another
// program is at work on it, and this run goes on without a store.
void TestStore::lockedStore_isLeftAlone_withoutWaiting()
{
    StoreHome home;
    const QString path = storePath(home);
    makeVideo(QStringLiteral("kept"), QDateTime::currentDateTimeUtc());
    manager()->saveContext();
    manager()->fullSave();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    // Shows that the answer is no before the lock is taken, so the yes below is due to the other
    // connection.
    QVERIFY(!manager()->storeIsLockedElsewhere());

    // Another program in the middle of writing the file.
    auto other = runSql(path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;");
    QVERIFY(manager()->storeIsLockedElsewhere());
    const QByteArray before = fileDigest(path);
    QVERIFY(manager()->persistentStoreCoordinator());
    QVERIFY(!manager()->persistentStoreCoordinator()->hasPersistentStore());
    QVERIFY(manager()->movedAsideStoreName().isEmpty());
    QCOMPARE(fileDigest(path), before);
    // Gives up the lock; rowsInFile() needs to read the store after this.
    other.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    QCOMPARE(rowsInFile(path), 1);
}

namespace {

// The child of fullSave_survivesSigkill: saves records, says so, and waits to be killed.
int saveAndWait(int count, const QString &marker)
{
    // A fixed start with one second between records gives a definite order, which the parent
    // checks by the newest comment.
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    for (int i = 0; i < count; ++i)
        makeVideo(QString::number(i), base.addSecs(i));
    manager()->saveContext();
    manager()->fullSave();
    QFile(marker).open(QIODevice::WriteOnly); // the parent waits for it, then kills
    // The loop keeps the process and its store open. A return would end the process in the
    // ordinary way, and the parent is after the state left by a kill.
    return QCoreApplication::exec(); // until SIGKILL
}

} // namespace

// Written out in place of QTEST_MAIN because the program also serves as its own child process in
// fullSave_survivesSigkill().
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program name and three arguments make 4. This is checked ahead of qExec(), which does
    // not know the option and would refuse it.
    if (argc == 4 && QByteArray(argv[1]) == "--save-and-wait")
        return saveAndWait(QByteArray(argv[2]).toInt(), QFile::decodeName(argv[3]));
    TestStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store.moc"
