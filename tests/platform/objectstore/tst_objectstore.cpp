// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/Sqlite.h"

using namespace objectstore;

namespace {

// Exercises the object store from its data model down to the SQLite file, on files made under a
// TempHome. Most tests build a Stack: records go into the main context, main->save() hands them to
// the background context, and background->save() writes them out. The helpers insert, fetch and
// comments reduce a check to comparing the comment strings that come back, in order. Checks on the
// file itself go round the stack, through a separate read-only connection or a digest of the
// bytes. Several tests close one Stack in an inner scope before opening the next on the same path.
const QString kVideo = QStringLiteral("Video");
const QString kComment = QStringLiteral("comment");
const QString kDate = QStringLiteral("date");
const QString kThumbnail = QStringLiteral("thumbnailUrl");

// A failed load gives a null pointer and drops the Result's error, so a caller that needs to know
// tests the pointer.
std::shared_ptr<ManagedObjectModel> loadModel(const QString &resource)
{
    auto model = ManagedObjectModel::fromResource(resource);
    return model ? model.value() : nullptr;
}

// A background (root) context on a store and a main-queue child above it.
struct Stack
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> background;
    std::shared_ptr<ManagedObjectContext> main;
    // Must stay below coordinator: members are initialised in declaration order, and this one's
    // initialiser calls through that pointer. It keeps the outcome of opening the store, which
    // tests check before they use the contexts.
    platform::Result<void> added;

    // With the default options a store written under another model version is migrated on opening;
    // migration_addsAndDropsAttributes shows that empty options are refused instead.
    Stack(const QString &path,
          const QString &resource = QStringLiteral(":/model/Model.json"),
          const StoreOptions &options = {true, true})
        : coordinator(std::make_shared<PersistentStoreCoordinator>(loadModel(resource)))
        , background(ManagedObjectContext::create(ConcurrencyType::PrivateQueue))
        , main(ManagedObjectContext::create(ConcurrencyType::MainQueue))
        , added(coordinator->addPersistentStore(StoreType::SQLite, QString(), path, options))
    {
        // Only the background context is tied to the coordinator. The main context reaches the
        // file through its parent, which is why one save on it is not enough to write anything to
        // disk.
        background->setPersistentStoreCoordinator(coordinator);
        main->setParentContext(background);
    }
    ~Stack()
    {
        main.reset(); // the child holds its parent
    }

    // Pushes changes through both levels and reports false if either fails. When the second step
    // fails, the first has already happened: the changes have left the main context and wait in
    // the background one.
    bool saveAll()
    {
        if (!main->save())
            return false;
        bool saved = false;
        // The save has to run on the background context's own queue. Waiting for it is what makes
        // it valid to capture the local by reference and to read it on the next line.
        background->performBlockAndWait([&] { saved = background->save().ok(); });
        return saved;
    }
};

// The object is only pending in the given context until that context is saved. The date is in
// milliseconds since the epoch, UTC, so 1000 is one second after it; thumbnailUrl stays unset.
ManagedObjectPtr insert(ManagedObjectContext &context, const QString &comment, qint64 dateMs)
{
    ManagedObjectPtr object = context.insertNewObject(kVideo);
    object->setValue(kComment, comment);
    object->setValue(kDate, QDateTime::fromMSecsSinceEpoch(dateMs, Qt::UTC));
    return object;
}

// Keeps the order of the objects, so one comparison checks both which records came back and how
// they were sorted. A record without a comment contributes an empty string.
QStringList comments(const QList<ManagedObjectPtr> &objects)
{
    QStringList list;
    for (const ManagedObjectPtr &object : objects)
        list.append(object->value(kComment).toString());
    return list;
}

// By default fetches everything, newest first, with unsaved changes included; a limit of 0 means
// no limit. A failed fetch also comes back as an empty list, so a test about errors calls
// executeFetchRequest itself.
QList<ManagedObjectPtr> fetch(ManagedObjectContext &context,
                              QList<SortDescriptor> order = {{kDate, false}},
                              bool includePending = true,
                              std::optional<Predicate> predicate = std::nullopt,
                              int limit = 0)
{
    FetchRequest request(context.entityForName(kVideo));
    request.setFetchLimit(limit);
    request.setSortDescriptors(std::move(order));
    request.setIncludesPendingChanges(includePending);
    request.setPredicate(std::move(predicate));
    // Starts as an error, so the fetch counts as successful only once the block has assigned a
    // successful result.
    platform::Result<QList<ManagedObjectPtr>> result = platform::Error {};
    context.performBlockAndWait([&] { result = context.executeFetchRequest(request); });
    return result ? result.value() : QList<ManagedObjectPtr> {};
}

// Splits at single spaces, so u"e d" becomes the two strings "e" and "d", ready to compare with
// what comments() returns.
QStringList words(QStringView text)
{
    QStringList list;
    for (const QStringView word : text.split(u' '))
        list.append(word.toString());
    return list;
}

// A file that can't be opened gives an empty array, which differs from the digest of an empty
// file, as that still has 32 bytes.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// The tests share no state: each one makes the models, contexts and temporary home it needs, so
// they can be run singly. The slot ending in _data supplies the rows for the test of the same
// name.
class TestObjectStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void model_versionHashFollowsLayoutOnly();
    void model_refusesUnsafeNames_data();
    void model_refusesUnsafeNames();
    void mainQueue_performBlockIsAlwaysLater();
    void privateQueue_runsInOrderAndWaitsBehindScheduled();
    void child_seesParentsUnsavedChanges();
    void fetch_mergesPendingChangesIntoOrderAndPredicate();
    void fetchLimit_givesTheFirstInOrder_withPendingChangesInEveryContext();
    void save_writesInsertsUpdatesAndDeletes();
    void save_isOneTransaction();
    void migration_addsAndDropsAttributes();
    void migration_refusesChangedTypeAndLeavesFile();
    void unreadableFile_failsWithSqliteCodeAndStaysUntouched();
    void emptyFile_becomesAFreshStore();
    void readOnly_readsTheFileAsItIs_andEverySaveFails();
    void readOnly_neverMakesOrFillsAStore();
};

void TestObjectStore::model_versionHashFollowsLayoutOnly()
{
    const auto current = loadModel(QStringLiteral(":/model/Model.json"));
    const auto older = loadModel(QStringLiteral(":/model/Model-1.json"));
    QVERIFY(current && older);
    // These are the five attributes that the reordered JSON below spells out; adding one to the
    // model resource means changing both places.
    QCOMPARE(current->entityByName(kVideo)->attributes().size(), size_t(5));
    QVERIFY(current->versionHash() != older->versionHash());
    // Order of attributes and flags such as indexing do not change the layout.
    const auto reordered = ManagedObjectModel::fromJson(R"({"entities": [{"name": "Video",
        "attributes": [{"name": "durationMs", "type": "integer64"},
        {"name": "date", "type": "date"}, {"name": "thumbnailUrl", "type": "string"},
        {"name": "comment", "type": "string"}, {"name": "fileUrl", "type": "string"}]}]})");
    QVERIFY(reordered);
    QCOMPARE(reordered.value()->versionHash(), current->versionHash());
}

// Each row is a document that fromJson must refuse. Entity names become table names, as the
// queries on Video further down show, so a quote inside a name could change the SQL built from it.
// An attribute named like a column the store keeps for itself would clash with that column.
void TestObjectStore::model_refusesUnsafeNames_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("quote in entity")
        << QByteArray(R"({"entities": [{"name": "V\"; DROP TABLE x; --", "attributes": []}]})");
    QTest::newRow("store's own column") << QByteArray(
        R"({"entities": [{"name": "Video", "attributes": [{"name": "Z_PK", "type": "string"}]}]})");
    QTest::newRow("unknown type") << QByteArray(
        R"({"entities": [{"name": "Video", "attributes": [{"name": "a", "type": "blob"}]}]})");
    QTest::newRow("not json") << QByteArray("{");
}

// Runs once for each row above. Only the refusal is checked, not which error is given.
void TestObjectStore::model_refusesUnsafeNames()
{
    QFETCH(QByteArray, json);
    QVERIFY(!ManagedObjectModel::fromJson(json).ok());
}

void TestObjectStore::mainQueue_performBlockIsAlwaysLater()
{
    auto context = ManagedObjectContext::create(ConcurrencyType::MainQueue);
    std::vector<int> order;
    // Scheduled first but numbered 2: if performBlock ran its block at once, the vector would
    // begin with 2 and the comparison with {1} would fail.
    context->performBlock([&] { order.push_back(2); });
    context->performBlockAndWait([&] { order.push_back(1); }); // at once on the main thread
    QCOMPARE(order, std::vector<int> {1});
    // The QTRY macros run the event loop while they wait, which gives the scheduled block its turn
    // on this thread.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t(2), 5000);
    QCOMPARE(order, (std::vector<int> {1, 2}));

    // From another thread, performBlockAndWait waits for the main thread's turn.
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> done = false;
    std::thread other([&] {
        context->performBlockAndWait([&] { ranOnMain = context->isOnQueue(); });
        done = true;
    });
    // Has to come before join(). The other thread is waiting for a block that runs on this thread,
    // so joining first would stop the event loop and leave both threads waiting for each other.
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    other.join();
    QVERIFY(ranOnMain);

    // A block whose context is gone by its turn does not run.
    bool ran = false;
    context->performBlock([&] { ran = true; });
    // Drops the context while its block is still scheduled. The reset must come before
    // processEvents(), which would otherwise run the block and set the flag.
    context.reset();
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

// Blocks 0 to 49 are scheduled without waiting, then a waiting block adds 50. If the queue keeps
// its order, each number ends up at the index equal to itself, and the return of the wait proves
// that the earlier fifty have run.
void TestObjectStore::privateQueue_runsInOrderAndWaitsBehindScheduled()
{
    auto context = ManagedObjectContext::create(ConcurrencyType::PrivateQueue);
    std::vector<int> order; // written on the context's thread only, read after the wait
    std::atomic<bool> offMain = true;
    for (int i = 0; i < 50; ++i)
        context->performBlock([&, i] {
            // The earlier value is part of the condition, so a single block on the wrong thread
            // leaves the flag false for good.
            offMain = offMain && context->isOnQueue()
                && QThread::currentThread() != QCoreApplication::instance()->thread();
            order.push_back(i);
        });
    // When the nested block runs, the vector holds 51 entries: 0 to 49 from the scheduled blocks
    // and the 50 added just before it. The flag is therefore set only if the nested call ran right
    // there.
    bool nestedRanAtOnce = false;
    context->performBlockAndWait([&] {
        order.push_back(50);
        // On its own queue, a nested wait runs at once instead of deadlocking.
        context->performBlockAndWait([&] { nestedRanAtOnce = order.size() == 51; });
    });
    // Comes before the loop, because QCOMPARE leaves the test on failure and the loop reads up to
    // index 50.
    QCOMPARE(order.size(), size_t(51));
    for (int i = 0; i <= 50; ++i)
        QCOMPARE(order[size_t(i)], i);
    QVERIFY(nestedRanAtOnce);
    QVERIFY(offMain);
}

// Leaves one record at each level: "saved" in the file, "in parent" in the background context, "in
// child" in the main context only. The rising dates make a newest-first fetch list them from the
// child down to the file.
void TestObjectStore::child_seesParentsUnsavedChanges()
{
    TempHome home;
    Stack stack(home.documents() + QStringLiteral("/Model.sqlite"));
    QVERIFY(stack.added);
    insert(*stack.main, QStringLiteral("saved"), 1000);
    QVERIFY(stack.saveAll());

    insert(*stack.main, QStringLiteral("in parent"), 2000);
    QVERIFY(stack.main->save()); // the parent holds it, the file does not
    QVERIFY(!stack.main->hasChanges());
    insert(*stack.main, QStringLiteral("in child"), 3000);

    QCOMPARE(comments(fetch(*stack.main)),
             (QStringList {QStringLiteral("in child"),
                           QStringLiteral("in parent"),
                           QStringLiteral("saved")}));
    // Without pending changes the child still sees its parent as its store.
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, false)),
             (QStringList {QStringLiteral("in parent"), QStringLiteral("saved")}));

    // A second child of the same parent sees what the first passed on, nothing more.
    auto sibling = ManagedObjectContext::create(ConcurrencyType::MainQueue);
    sibling->setParentContext(stack.background);
    QCOMPARE(comments(fetch(*sibling)),
             (QStringList {QStringLiteral("in parent"), QStringLiteral("saved")}));
    sibling.reset();

    // The file still has only what the parent saved.
    auto check
        = sqlite::open(home.documents() + QStringLiteral("/Model.sqlite"), SQLITE_OPEN_READONLY);
    QVERIFY(check);
    // The count arrives as text, hence the comparison with a string. It is 1 because "in parent"
    // got no further than the background context, and a separate connection sees only what has
    // been committed.
    QCOMPARE(sqlite::queryText(check.value().get(), "SELECT count(*) FROM Video").value(),
             QStringLiteral("1"));
}

// The file holds b at 2000, d at 4000 and x at 5000. Unsaved changes then add c at 3000, move d to
// 1000 and delete x, so newest first must give c, b, d, although the file alone would give x, d,
// b.
void TestObjectStore::fetch_mergesPendingChangesIntoOrderAndPredicate()
{
    TempHome home;
    Stack stack(home.documents() + QStringLiteral("/Model.sqlite"));
    QVERIFY(stack.added);
    insert(*stack.main, QStringLiteral("b"), 2000);
    ManagedObjectPtr d = insert(*stack.main, QStringLiteral("d"), 4000);
    ManagedObjectPtr gone = insert(*stack.main, QStringLiteral("x"), 5000);
    QVERIFY(stack.saveAll());

    insert(*stack.main, QStringLiteral("c"), 3000); // unsaved, between stored ones
    d->setValue(kDate, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)); // moves to the end
    stack.main->deleteObject(gone);
    QCOMPARE(comments(fetch(*stack.main)),
             (QStringList {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")}));
    QCOMPARE(comments(fetch(*stack.main, {{kDate, true}})),
             (QStringList {QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c")}));

    // The bound is inclusive, so b at exactly 2000 stays. In the file d still has 4000 and would
    // pass; it is left out because the predicate must see its pending date of 1000.
    const auto later = Predicate::compare(kDate,
                                          Predicate::Operator::GreaterThanOrEqualTo,
                                          QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC));
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, true, later)),
             (QStringList {QStringLiteral("c"), QStringLiteral("b")}));
    const auto notB = Predicate::notPredicate(Predicate::equalTo(kComment, QStringLiteral("b")));
    QCOMPARE(comments(fetch(*stack.main, {{kComment, true}}, true, notB)),
             (QStringList {QStringLiteral("c"), QStringLiteral("d")}));
    // A record without a value sorts first ascending.
    ManagedObjectPtr blank = stack.main->insertNewObject(kVideo);
    // Compares the pointers: the fetch must return the very object that was inserted, not another
    // one for the same record.
    QCOMPARE(fetch(*stack.main, {{kDate, true}}).front(), blank);

    // An unknown key is an error, not an empty list.
    FetchRequest bad(stack.main->entityForName(kVideo));
    // Asks the context directly, since the fetch() helper would turn the error into an empty list.
    bad.setSortDescriptors({{QStringLiteral("nope"), true}});
    QVERIFY(!stack.main->executeFetchRequest(bad).ok());
}

void TestObjectStore::fetchLimit_givesTheFirstInOrder_withPendingChangesInEveryContext()
{
    TempHome home;
    Stack stack(home.documents() + QStringLiteral("/Model.sqlite"));
    QVERIFY(stack.added);
    const QStringList stored = words(u"e d c b a");
    // The dates fall as the index rises: e gets 5000, d 4000, c 3000, b 2000 and a 1000. Newest
    // first is therefore the order of the words.
    for (int i = 0; i < stored.size(); ++i)
        insert(*stack.main, stored[i], 5000 - i * 1000);
    QVERIFY(stack.saveAll());
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, true, std::nullopt, 2)), words(u"e d"));
    QCOMPARE(comments(fetch(*stack.main, {{kDate, true}}, true, std::nullopt, 3)), words(u"a b c"));
    // A limit above the number of records returns what there is, here all five.
    QCOMPARE(fetch(*stack.main, {{kDate, false}}, true, std::nullopt, 10).size(), 5);

    // Unsaved changes in the child and in its parent decide which records come first.
    QList<ManagedObjectPtr> all = fetch(*stack.main);
    // The list is newest first, so index 0 is e and index 3 is b. Deleting e and moving b to 9000
    // leaves b, d, c, a.
    stack.main->deleteObject(all[0]); // e
    all[3]->setValue(kDate, QDateTime::fromMSecsSinceEpoch(9000, Qt::UTC)); // b to the top
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, true, std::nullopt, 2)), words(u"b d"));
    QVERIFY(stack.main->save()); // now pending in the parent only
    // The main context has nothing pending now, so the same answer shows that the parent merges
    // its own unsaved changes before the limit takes effect.
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, true, std::nullopt, 2)), words(u"b d"));
    // With a predicate, the limit applies to what passes it.
    const auto notD = Predicate::notPredicate(Predicate::equalTo(kComment, QStringLiteral("d")));
    // Without the predicate the first two are b and d. Had the limit been applied first, removing
    // d would leave only b; instead c moves up to fill the second place.
    QCOMPARE(comments(fetch(*stack.main, {{kDate, false}}, true, notD, 2)), words(u"b c"));
}

void TestObjectStore::save_writesInsertsUpdatesAndDeletes()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/Model.sqlite");
    {
        // The inner scope closes this stack, so what the reopened one returns must have come from
        // the file.
        Stack stack(path);
        QVERIFY(stack.added);
        ManagedObjectPtr a = insert(*stack.main, QStringLiteral("a"), 1000);
        ManagedObjectPtr b = insert(*stack.main, QStringLiteral("b"), 2000);
        ManagedObjectPtr never = insert(*stack.main, QStringLiteral("never"), 3000);
        stack.main->deleteObject(never); // inserted and deleted before any save
        QVERIFY(stack.saveAll());
        QCOMPARE(fetch(*stack.main).size(), 2);
        QCOMPARE(fetch(*stack.main).front(), b); // one object per record

        // One save now carries both an update of a and the deletion of b.
        a->setValue(kThumbnail, QStringLiteral("Documents/a.png"));
        QVERIFY(a->isUpdated());
        stack.main->deleteObject(b);
        QVERIFY(stack.main->hasChanges());
        QVERIFY(stack.saveAll());
        QVERIFY(!stack.main->hasChanges());
        // Once its deletion is saved, the object belongs to no context, even though the test still
        // holds a pointer to it.
        QVERIFY(!b->managedObjectContext());
    }
    Stack reopened(path);
    QVERIFY(reopened.added);
    const auto objects = fetch(*reopened.main);
    QCOMPARE(comments(objects), QStringList {QStringLiteral("a")});
    QCOMPARE(objects.front()->value(kThumbnail).toString(), QStringLiteral("Documents/a.png"));
    // The expected value is in local time and the inserted one was in UTC. QDateTime compares the
    // moment, not the time zone, so the two are equal.
    QCOMPARE(objects.front()->value(kDate).toDateTime(), QDateTime::fromMSecsSinceEpoch(1000));
    // Keys continue after those in the file.
    ManagedObjectPtr next = reopened.main->insertNewObject(kVideo);
    // A count that restarted with every opening could give a new record the key of a row already
    // in the file.
    QVERIFY(next->objectID().primaryKey > objects.front()->objectID().primaryKey);
}

void TestObjectStore::save_isOneTransaction()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/Model.sqlite");
    Stack first(path);
    QVERIFY(first.added);
    ManagedObjectPtr shared = insert(*first.main, QStringLiteral("shared"), 1000);
    QVERIFY(first.saveAll());

    // A second stack on the same file changes a record the first one then deletes.
    Stack second(path);
    QVERIFY(second.added);
    // Fetched before the first stack deletes the row, so the second stack is left holding an
    // object whose row is about to vanish.
    const QList<ManagedObjectPtr> seen = fetch(*second.main);
    QCOMPARE(seen.size(), 1);
    first.main->deleteObject(shared);
    QVERIFY(first.saveAll());

    // Inserts are written before updates: the insert succeeds, the update finds no row.
    insert(*second.main, QStringLiteral("inserted"), 2000);
    seen.front()->setValue(kComment, QStringLiteral("changed"));
    // The main context's save still succeeds, as it only reaches the parent; it is the write to
    // the file that fails. The check on the background context at the end relies on this.
    QVERIFY(!second.saveAll());

    auto check = sqlite::open(path, SQLITE_OPEN_READONLY);
    QVERIFY(check);
    // The first stack deleted "shared", and "inserted" must be undone together with the failed
    // update. A count of 1 would mean that half of the save had stayed in the file.
    QCOMPARE(sqlite::queryText(check.value().get(), "SELECT count(*) FROM Video").value(),
             QStringLiteral("0"));
    bool kept = false;
    second.background->performBlockAndWait([&] { kept = second.background->hasChanges(); });
    QVERIFY(kept); // a failed save keeps its changes for the next one
}

void TestObjectStore::migration_addsAndDropsAttributes()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/Model.sqlite");
    {
        Stack older(path, QStringLiteral(":/model/Model-1.json"));
        QVERIFY(older.added);
        insert(*older.main, QStringLiteral("kept"), 1000);
        QVERIFY(older.saveAll());
    }
    const auto current = loadModel(QStringLiteral(":/model/Model.json"));
    // Reads the metadata without adding the store to a coordinator, so the file is still in the
    // older layout for the checks that follow.
    auto before = PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite, path);
    QVERIFY(before);
    QVERIFY(!current->isConfigurationCompatibleWithStoreMetadata(QString(), before.value()));
    {
        // Both options are needed to migrate.
        PersistentStoreCoordinator strict(current);
        QCOMPARE(strict.addPersistentStore(StoreType::SQLite, QString(), path, {}).error().code,
                 int(kStoreErrorIncompatible));
    }
    {
        Stack newer(path);
        QVERIFY2(newer.added, qPrintable(newer.added.error().message));
        const auto objects = fetch(*newer.main);
        QCOMPARE(comments(objects), QStringList {QStringLiteral("kept")});
        // For a record from before the migration the added attribute is unset: an invalid
        // QVariant, not an empty string.
        QVERIFY(!objects.front()->value(kThumbnail).isValid());
        objects.front()->setValue(kThumbnail, QStringLiteral("Documents/k.png"));
        QVERIFY(newer.saveAll());
    }
    auto after = PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite, path);
    QVERIFY(current->isConfigurationCompatibleWithStoreMetadata(QString(), after.value()));
    // The unchanged UUID shows that a migrated file still counts as the same store.
    QCOMPARE(after.value().storeUuid, before.value().storeUuid);

    // Back to the older version: the attribute is dropped, the record stays.
    Stack older(path, QStringLiteral(":/model/Model-1.json"));
    QVERIFY2(older.added, qPrintable(older.added.error().message));
    QCOMPARE(comments(fetch(*older.main)), QStringList {QStringLiteral("kept")});
}

// One model turns comment from a string into an integer, the other has the entity Clip in place of
// Video. Both are tried with the options that allow migration, so the refusal is due to the change
// itself.
void TestObjectStore::migration_refusesChangedTypeAndLeavesFile()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/Model.sqlite");
    {
        Stack current(path);
        QVERIFY(current.added);
        insert(*current.main, QStringLiteral("a"), 1000);
        QVERIFY(current.saveAll());
    }
    // Taken after the scope above has closed the store. The single comparison at the end covers
    // both refused attempts.
    const QByteArray before = digest(path);
    const auto retyped = ManagedObjectModel::fromJson(R"({"entities": [{"name": "Video",
        "attributes": [{"name": "comment", "type": "integer64"}, {"name": "date", "type": "date"}]}]})");
    const auto renamed = ManagedObjectModel::fromJson(R"({"entities": [{"name": "Clip",
        "attributes": [{"name": "comment", "type": "string"}]}]})");
    for (const auto &model : {retyped.value(), renamed.value()}) {
        PersistentStoreCoordinator coordinator(model);
        const auto added
            = coordinator.addPersistentStore(StoreType::SQLite, QString(), path, {true, true});
        QCOMPARE(added.error().code, int(kStoreErrorIncompatible));
        QVERIFY(!coordinator.hasPersistentStore());
    }
    QCOMPARE(digest(path), before);
}

void TestObjectStore::unreadableFile_failsWithSqliteCodeAndStaysUntouched()
{
    TempHome home;
    // The 26 characters repeated 300 times make 7800 bytes, well over SQLite's 100-byte file
    // header, so the content is rejected as no database instead of being taken for a new, empty
    // one.
    const QByteArray junk = QByteArray("not a database, only text\n").repeated(300);
    const QString path = home.writeFile(QStringLiteral("Documents/Model.sqlite"), junk);
    PersistentStoreCoordinator coordinator(loadModel(QStringLiteral(":/model/Model.json")));
    const auto added
        = coordinator.addPersistentStore(StoreType::SQLite, QString(), path, {true, true});
    QVERIFY(!added);
    QCOMPARE(sqlite::primaryCode(added.error()), SQLITE_NOTADB);
    const auto metadata
        = PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite, path);
    QCOMPARE(sqlite::primaryCode(metadata.error()), SQLITE_NOTADB);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), junk);
    // SQLite puts its write-ahead log beside the database under this suffix, so the failed attempt
    // must not have left one either.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

void TestObjectStore::emptyFile_becomesAFreshStore()
{
    TempHome home;
    // What a crash between creating the file and writing its schema leaves behind.
    const QString path = home.writeFile(QStringLiteral("Documents/Model.sqlite"), QByteArray());
    // An empty file has an error code of its own, apart from the SQLite code for a file that isn't
    // a database. Opening it for writing then succeeds, while readOnly_neverMakesOrFillsAStore
    // expects the same code from a read-only open.
    QCOMPARE(PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite, path)
                 .error()
                 .code,
             int(kStoreErrorEmpty));
    Stack stack(path);
    QVERIFY2(stack.added, qPrintable(stack.added.error().message));
    insert(*stack.main, QStringLiteral("a"), 1000);
    QVERIFY(stack.saveAll());
    QCOMPARE(comments(fetch(*stack.main)), QStringList {QStringLiteral("a")});
}

void TestObjectStore::readOnly_readsTheFileAsItIs_andEverySaveFails()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/Model.sqlite");
    {
        Stack writable(path);
        QVERIFY(writable.added);
        insert(*writable.main, QStringLiteral("a"), 1000);
        QVERIFY(writable.saveAll());
    }
    const QByteArray before = digest(path);
    // SQLite can add companion files next to a database without touching the database itself, so
    // the directory listing is compared as well as the digest.
    const QStringList files = QDir(home.documents()).entryList(QDir::Files | QDir::Hidden);
    {
        StoreOptions options;
        options.readOnly = true;
        Stack stack(path, QStringLiteral(":/model/Model.json"), options);
        QVERIFY2(stack.added, qPrintable(stack.added.error().message));
        QCOMPARE(comments(fetch(*stack.main)), QStringList {QStringLiteral("a")});
        insert(*stack.main, QStringLiteral("b"), 2000);
        // Inserting into a context is still possible on a read-only store; the refusal comes with
        // the save.
        QVERIFY(!stack.saveAll());
        // Checked here while the store is open and again after the scope, because companion files
        // can come and go with the connection.
        QCOMPARE(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), files);
    }
    QCOMPARE(digest(path), before);
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), files);
}

void TestObjectStore::readOnly_neverMakesOrFillsAStore()
{
    TempHome home;
    StoreOptions options;
    options.readOnly = true;
    const QString missing = home.documents() + QStringLiteral("/Model.sqlite");
    // Serves both attempts, so the last check shows that neither the missing nor the empty file
    // left a store attached.
    PersistentStoreCoordinator coordinator(loadModel(QStringLiteral(":/model/Model.json")));
    QVERIFY(!coordinator.addPersistentStore(StoreType::SQLite, QString(), missing, options));
    QVERIFY(!QFileInfo::exists(missing));

    const QString empty = home.writeFile(QStringLiteral("Documents/Empty.sqlite"), QByteArray());
    QCOMPARE(
        coordinator.addPersistentStore(StoreType::SQLite, QString(), empty, options).error().code,
        int(kStoreErrorEmpty));
    QCOMPARE(QFileInfo(empty).size(), 0);
    QVERIFY(!coordinator.hasPersistentStore());
}

// Creates a QCoreApplication without any GUI. The main-queue tests need it for its event loop and
// to tell which thread is the main one.
QTEST_GUILESS_MAIN(TestObjectStore)
#include "tst_objectstore.moc"
