// SPDX-License-Identifier: GPL-3.0-or-later
#include "VTCoreDataManager.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NamedThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

#include "Video.h"
#include "platform/foundation/Home.h"

using namespace objectstore;

namespace {

Q_LOGGING_CATEGORY(lcStore, "vantory.store")

// Set on the thread that opens the store in the background: it must not wait for itself.
thread_local bool t_opensStore = false;

// One flag for the whole process, read by each save at the moment it would save.
std::atomic<bool> g_sentinel {false};

std::mutex g_instanceMutex;
std::atomic<VTCoreDataManager *> g_instance {nullptr};
quint64 g_generation = 0; // under g_instanceMutex; tells instances apart across resets

const QString kModelResource = QStringLiteral(":/model/Model.json");
const QString kStoreName = QStringLiteral("Model.sqlite");

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Tries to leave reading and writing to the owner alone, on the database and on those of its -wal
// and -shm files that exist at this moment.
void setCompleteProtection(const QString &path)
{
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix))
            QFile::setPermissions(path + suffix, owner); // an error is ignored
}

// Anything under that name, a link (dangling or not) included.
bool entryExists(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Something under that name that is not a regular file: a folder, a FIFO, a link.
bool isNoFile(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool renameEntry(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A store that failed to open and can only be set aside, never waited for or retried: all
// but a lock held elsewhere, a full disk, a lack of memory and an error of the disk itself.
// A store that needed a migration is set aside when the migration was refused.
bool canBeSetAside(const platform::Error &error)
{
    if (error.code == kStoreErrorIncompatible)
        return true;
    switch (objectstore::sqlite::primaryCode(error)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_INTERRUPT:
        return false;
    default:
        return true;
    }
}

// The pointer is used after the lock is released. That holds because the posted save and the reset
// both run on the main thread, so the instance cannot be deleted in between.
VTCoreDataManager *instanceOfGeneration(quint64 generation)
{
    std::lock_guard lock(g_instanceMutex);
    VTCoreDataManager *instance = g_instance.load();
    return instance && generation == g_generation ? instance : nullptr;
}

} // namespace

VTCoreDataManager *VTCoreDataManager::sharedDataManager()
{
    if (VTCoreDataManager *instance = g_instance.load(std::memory_order_acquire))
        return instance;
    std::lock_guard lock(g_instanceMutex);
    if (VTCoreDataManager *instance = g_instance.load())
        return instance;
    auto *instance = new VTCoreDataManager; // lives until the process ends (or a test reset)
    // Written before the release store below, so a thread that gets the pointer from the acquire
    // load also sees the generation.
    instance->m_generation = ++g_generation;
    g_instance.store(instance, std::memory_order_release);
    return instance;
}

VTCoreDataManager::~VTCoreDataManager()
{
    // The opening thread works on this object's members, so it has to end before they are torn
    // down.
    waitForOpening();
    // The main context goes first: it holds its parent, whose thread is joined after it
    // has run what was scheduled there.
    m_mainContext.reset();
    m_backgroundContext.reset();
    m_coordinator.reset();
}

void VTCoreDataManager::resetSharedDataManagerForTesting()
{
    VTCoreDataManager *instance = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        instance = g_instance.exchange(nullptr);
        // The first instance has generation 1, this makes it 2 and the next instance gets 3, so a
        // posted save that still carries 1 matches none.
        ++g_generation; // drops saves that were handed to the main thread
    }
    if (instance) {
        if (instance->m_backgroundContext)
            instance->m_backgroundContext->performBlockAndWait([] {});
        delete instance;
    }
    g_sentinel = false;
}

void VTCoreDataManager::openStoreInBackground()
{
    if (m_coordinator || m_opening.valid())
        return;
    m_opening = platform::startNamedTask("store open", [this] {
        t_opensStore = true;
        persistentStoreCoordinator();
    });
}

void VTCoreDataManager::waitForOpening()
{
    // The flag is tested first, so the opening thread does not touch m_opening, which the main
    // thread may still be assigning. get() also empties the future, so later calls return at once,
    // and it makes what that thread wrote visible here.
    if (!t_opensStore && m_opening.valid())
        m_opening.get();
}

QString VTCoreDataManager::movedAsideStoreName()
{
    waitForOpening();
    return m_movedAsideTo;
}

std::shared_ptr<ManagedObjectModel> VTCoreDataManager::managedObjectModel()
{
    waitForOpening();
    if (!m_model) {
        platform::Result<std::shared_ptr<ManagedObjectModel>> model
            = ManagedObjectModel::fromResource(kModelResource);
        if (!model)
            return nullptr; // a build without its model: no store, as on a failed add
        m_model = model.value();
        m_model->registerClass(QString::fromLatin1(Video::kEntityName),
                               [] { return std::make_shared<Video>(); });
    }
    return m_model;
}

QString VTCoreDataManager::applicationDocumentsDirectory()
{
    return platform::Home::documentsDirectory();
}

QString VTCoreDataManager::storePath()
{
    return applicationDocumentsDirectory() + u'/' + kStoreName;
}

PersistentStoreCoordinator *VTCoreDataManager::persistentStoreCoordinator()
{
    waitForOpening();
    if (m_coordinator)
        return m_coordinator.get();
    const std::shared_ptr<ManagedObjectModel> model = managedObjectModel();
    if (!model)
        return nullptr;
    // Stored first: adding the store reaches the model through this accessor.
    m_coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    StoreOptions options;
    options.migrateAutomatically = true;
    options.inferMappingAutomatically = true;
    options.readOnly = platform::Home::isReadOnly();
    const QString path = storePath();

    platform::Result<void> added
        = m_coordinator->addPersistentStore(StoreType::SQLite, QString(), path, options);
    if (!added && !options.readOnly && entryExists(path)
        && (isNoFile(path) || canBeSetAside(added.error()))) {
        // Unreadable, damaged, read-only, of a model this one cannot open, another program's
        // database, or not a file at all: set aside whole, and the library is rebuilt from
        // the movies. A lock held elsewhere or a full disk is never a reason, and a library on
        // a read-only disk is only browsed.
        if (moveUnreadableStoreAside(path)) {
            added = m_coordinator->addPersistentStore(StoreType::SQLite, QString(), path, options);
        } else {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            added = platform::Error {added.error().message
                                     + QStringLiteral("; it cannot be set aside: ") + why};
        }
    }
    if (!added) {
        qCWarning(lcStore).noquote() << "running without a store:" << added.error().message;
        m_unavailableReason = added.error().message;
    }
    if (!options.readOnly)
        setCompleteProtection(path);
    return m_coordinator.get();
}

bool VTCoreDataManager::moveUnreadableStoreAside(const QString &path)
{
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; entryExists(target) || entryExists(target + QStringLiteral("-wal")); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    // rename(2) itself: a folder, a FIFO or a link is moved as it is, never followed.
    if (!renameEntry(path, target))
        return false;
    // The journal files stay beside their database, under names SQLite pairs with it.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (entryExists(path + suffix))
            renameEntry(path + suffix, target + suffix);
    qCWarning(lcStore).noquote() << "the store could not be read; moved it aside to"
                                 << QFileInfo(target).fileName();
    m_movedAsideTo = QFileInfo(target).fileName();
    return true;
}

QString VTCoreDataManager::storeUnavailableReason()
{
    waitForOpening();
    return m_unavailableReason;
}

bool VTCoreDataManager::storeIsLockedElsewhere()
{
    return PersistentStoreCoordinator::isLockedByAnotherProcess(storePath());
}

bool VTCoreDataManager::needsDBMigration()
{
    waitForOpening(); // which may move the file aside
    const QString path = storePath();
    if (!QFileInfo::exists(path))
        return false;
    platform::Result<StoreMetadata> metadata
        = PersistentStoreCoordinator::metadataForPersistentStore(StoreType::SQLite, path);
    if (!metadata) {
        // Not a database, damaged, or a database without a table yet: nothing there can
        // be migrated. Other failures (a foreign database, no access) count as not
        // compatible, so that the file is left as it is.
        const int code = objectstore::sqlite::primaryCode(metadata.error());
        return !(code == SQLITE_NOTADB || code == SQLITE_CORRUPT
                 || metadata.error().code == kStoreErrorEmpty
                 || metadata.error().code == kStoreErrorNoMetadata);
    }
    // Asked before the store is open, this call opens it, and persistentStoreCoordinator() comes
    // back here once; that inner call finds the coordinator already set and goes no further. The
    // metadata was read earlier, so the answer describes the file as it was before any migration.
    const PersistentStoreCoordinator *coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return true;
    return !coordinator->managedObjectModel()->isConfigurationCompatibleWithStoreMetadata(
        QString(), metadata.value());
}

ManagedObjectContext *VTCoreDataManager::backgroundManagedObjectContext()
{
    if (m_backgroundContext)
        return m_backgroundContext.get();
    if (!persistentStoreCoordinator())
        return nullptr;
    m_backgroundContext = ManagedObjectContext::create(ConcurrencyType::PrivateQueue);
    m_backgroundContext->setPersistentStoreCoordinator(m_coordinator);
    m_backgroundContext->setMergePolicy(MergePolicy::MergeByPropertyStoreTrump);
    return m_backgroundContext.get();
}

void VTCoreDataManager::setBackgroundManagedObjectContext(
    std::shared_ptr<ManagedObjectContext> context)
{
    // The main context takes its parent only when it is first built, so a context set after that
    // is not the one its changes pass to.
    m_backgroundContext = std::move(context);
}

ManagedObjectContext *VTCoreDataManager::managedObjectContext()
{
    if (m_mainContext)
        return m_mainContext.get();
    m_mainContext = ManagedObjectContext::create(ConcurrencyType::MainQueue);
    // Without a model there is no background context; the main one is still made but gets no
    // parent, and fullSave() then does nothing.
    if (backgroundManagedObjectContext())
        m_mainContext->setParentContext(m_backgroundContext);
    m_mainContext->setMergePolicy(MergePolicy::MergeByPropertyStoreTrump);
    return m_mainContext.get();
}

void VTCoreDataManager::saveContext()
{
    if (g_sentinel)
        return;
    if (!managedObjectContext())
        return;
    if (isMainThread()) {
        asyncSaveContext();
        return;
    }
    platform::runOnMainQueue([generation = m_generation] {
        if (VTCoreDataManager *manager = instanceOfGeneration(generation))
            manager->asyncSaveContext();
    });
}

void VTCoreDataManager::asyncSaveContext()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context || !context->hasChanges())
        return;
    if (!g_sentinel)
        context->save(); // a failure leaves the changes in the main context
    ManagedObjectContext *background = backgroundManagedObjectContext();
    if (!background)
        return;
    // The context runs this before it is destroyed, so the raw pointer stays good.
    background->performBlock([background] {
        // Tested again, since the sentinel may be set while the block waits; the changes then stay
        // in the background context without reaching the file.
        if (!g_sentinel)
            background->save();
    });
}

void VTCoreDataManager::fullSave()
{
    // Saves the background context only: changes still in the main context are not included, so
    // asyncSaveContext() has to run first.
    ManagedObjectContext *parent = managedObjectContext()->parentContext();
    if (!parent)
        return;
    parent->performBlockAndWait([parent] {
        if (!g_sentinel)
            parent->save();
    });
}

void VTCoreDataManager::lockSentinel()
{
    // A single flag, not a count: one unlock ends any number of locks. A save already past its
    // test still runs to its end.
    g_sentinel = true;
}

void VTCoreDataManager::unlockSentinel()
{
    g_sentinel = false;
}

void VTCoreDataManager::objectCreated()
{
    g_sentinel = false;
}

bool VTCoreDataManager::isSentinelLocked()
{
    return g_sentinel;
}

ManagedObjectPtr VTCoreDataManager::addObjectForEntity(const QString &entityName,
                                                       ManagedObjectContext *context)
{
    if (!context)
        context = managedObjectContext();
    ManagedObjectPtr object;
    context->performBlockAndWait([&] { object = context->insertNewObject(entityName); });
    return object;
}

void VTCoreDataManager::deleteObject(const ManagedObjectPtr &record)
{
    ManagedObjectContext *context = record ? record->managedObjectContext() : nullptr;
    if (!context)
        return;
    // performBlock drops the block when the context is gone by its turn.
    context->performBlock([context, record] {
        context->deleteObject(record);
        // For a record of the main context this save reaches the background context only, and the
        // file changes with that one's next save. With the sentinel set the deletion stays unsaved
        // in its context.
        if (!g_sentinel)
            context->save();
    });
}

void VTCoreDataManager::rl_syncDeleteObject(const ManagedObjectPtr &record)
{
    ManagedObjectContext *context = record ? record->managedObjectContext() : nullptr;
    if (!context)
        return;
    context->performBlockAndWait([context, &record] {
        context->deleteObject(record);
        if (!g_sentinel)
            context->save();
    });
}

FetchRequest VTCoreDataManager::fetchRequestForEntity(const QString &entityName,
                                                      ManagedObjectContext *)
{
    return FetchRequest(managedObjectContext()->entityForName(entityName));
}

VTCoreDataManager::Records VTCoreDataManager::arrayForEntity(const QString &entityName)
{
    return arrayForEntity(entityName, managedObjectContext());
}

namespace {

VTCoreDataManager::Records execute(ManagedObjectContext *context, const FetchRequest &request)
{
    // Starts as an error because the block fills it in later; capturing by reference is fine as
    // the call waits for the block.
    platform::Result<QList<ManagedObjectPtr>> result = platform::Error {};
    context->performBlockAndWait([&] { result = context->executeFetchRequest(request); });
    // A failed fetch gives std::nullopt, which is not the same as an empty list, the answer when
    // nothing matches.
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

} // namespace

VTCoreDataManager::Records VTCoreDataManager::arrayForEntity(const QString &entityName,
                                                             ManagedObjectContext *context)
{
    if (!context)
        context = managedObjectContext();
    FetchRequest request = fetchRequestForEntity(entityName, managedObjectContext());
    // Records inserted or changed but not yet saved are to be found too.
    request.setIncludesPendingChanges(true);
    return execute(context, request);
}

VTCoreDataManager::Records VTCoreDataManager::arrayForEntity(const QString &entityName,
                                                             const Predicate &predicate)
{
    FetchRequest request = fetchRequestForEntity(entityName, managedObjectContext());
    request.setPredicate(predicate);
    return execute(managedObjectContext(), request);
}

VTCoreDataManager::Records
VTCoreDataManager::sortedArrayForEntity(const QString &entityName,
                                        const std::optional<Predicate> &predicate,
                                        const QList<SortDescriptor> &sortDescriptors)
{
    FetchRequest request = fetchRequestForEntity(entityName, managedObjectContext());
    request.setPredicate(predicate);
    request.setSortDescriptors(sortDescriptors);
    return execute(managedObjectContext(), request);
}

VTCoreDataManager::Records VTCoreDataManager::sortedArrayForEntity(const QString &entityName,
                                                                   const QString &key,
                                                                   bool ascending,
                                                                   int fetchLimit)
{
    FetchRequest request = fetchRequestForEntity(entityName, managedObjectContext());
    // With ascending false and a limit of 1, this gives the one record with the highest value of
    // key.
    request.setSortDescriptors({SortDescriptor {key, ascending}});
    request.setFetchLimit(fetchLimit);
    return execute(managedObjectContext(), request);
}
