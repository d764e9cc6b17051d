// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <future>
#include <memory>
#include <optional>

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/Predicate.h"

// Owns the application's object store: the model, the coordinator with the one file
// "Model.sqlite" in Documents/, a background context that alone writes the file on its
// own thread, and the main context above it in which the screens keep their records.
// Nothing is built until first used; then the stack lives until the process ends.
//
// Errors of the store are dropped, as the screens expect: a failed fetch gives nothing
// (std::nullopt), a failed save leaves its changes in memory. A store file that cannot be
// used (not a database, damaged, read-only, another program's database, ours with a table
// missing, of a model this one cannot migrate, or not a file at all) is moved aside to
// "Model.sqlite.unreadable-<UTC time>" with its -wal and -shm files and a fresh store is
// made; a store locked by another program is left untouched and the run goes on without a
// store, as it does when not even that works (storeUnavailableReason says why).
class VTCoreDataManager
{
public:
    static VTCoreDataManager *sharedDataManager();

    std::shared_ptr<objectstore::ManagedObjectModel> managedObjectModel();
    objectstore::PersistentStoreCoordinator *persistentStoreCoordinator();
    // Opens the store (reading and checking the whole file) on a thread of its own, so that
    // it overlaps the building of the screens; every use of the store waits for it as
    // needed. Main thread, once the library is known to be this process's.
    void openStoreInBackground();
    objectstore::ManagedObjectContext *backgroundManagedObjectContext();
    void
    setBackgroundManagedObjectContext(std::shared_ptr<objectstore::ManagedObjectContext> context);
    objectstore::ManagedObjectContext *managedObjectContext();

    QString applicationDocumentsDirectory();
    QString storePath();
    bool needsDBMigration();

    void saveContext(); // any thread; returns at once, the save runs on the main thread
    void asyncSaveContext(); // main thread; the file is written on the background queue
    void fullSave(); // blocks until the background context has written the file

    // The process-wide sentinel: while set, nothing saves. Any thread.
    void lockSentinel();
    void unlockSentinel();
    void objectCreated();
    static bool isSentinelLocked();

    // Inserted on the context's queue, not saved; the main context when context is null.
    objectstore::ManagedObjectPtr addObjectForEntity(const QString &entityName,
                                                     objectstore::ManagedObjectContext *context);
    void deleteObject(const objectstore::ManagedObjectPtr &record); // later, on its queue
    void rl_syncDeleteObject(const objectstore::ManagedObjectPtr &record); // before returning

    objectstore::FetchRequest fetchRequestForEntity(const QString &entityName,
                                                    objectstore::ManagedObjectContext *context);
    using Records = std::optional<QList<objectstore::ManagedObjectPtr>>;
    Records arrayForEntity(const QString &entityName);
    Records arrayForEntity(const QString &entityName, objectstore::ManagedObjectContext *context);
    Records arrayForEntity(const QString &entityName, const objectstore::Predicate &predicate);
    Records sortedArrayForEntity(const QString &entityName,
                                 const std::optional<objectstore::Predicate> &predicate,
                                 const QList<objectstore::SortDescriptor> &sortDescriptors);
    // fetchLimit: the first records in that order only, 0 for all.
    Records sortedArrayForEntity(const QString &entityName,
                                 const QString &key,
                                 bool ascending,
                                 int fetchLimit = 0);

    // Value checks for code that fills records from loosely typed sources. No value is an
    // invalid QVariant (nil); the null object is QVariant::fromValue(nullptr) (NSNull).
    // Both give no value back, silently; a value of another kind gives no value and a
    // console message with the call stack. Subclasses pass for QObject pointer types.
    static QVariant safeAssignTo(QMetaType expectedClass, const QVariant &value);
    static QVariant safeAssignFromString(const QVariant &value); // QString
    static QVariant safeAssignFromFloat(const QVariant &value); // a number or text -> float
    static QVariant safeAssignFromInt(const QVariant &value); // a number or text -> int
    // Every double quotation mark replaced by a single one.
    static QString sanitizedString(const QString &string);

    // Tests only: waits for pending background work, tears the stack and the shared
    // instance down (and clears the sentinel) so that the next sharedDataManager()
    // builds anew from the current VANTORY_HOME. Main thread.
    static void resetSharedDataManagerForTesting();

    // The name the store was moved aside to at this launch (empty when it was not), so the
    // user can be told their library is being rebuilt.
    QString movedAsideStoreName();

    // Why this run has no store, when it has none (the store could not be opened nor set aside
    // and made anew, say in a folder that cannot be written): recordings are kept as files but
    // not listed. Empty when the store is open.
    QString storeUnavailableReason();

    // Whether another program holds the store file locked; asks without waiting.
    bool storeIsLockedElsewhere();

    ~VTCoreDataManager();

private:
    VTCoreDataManager() = default;
    VTCoreDataManager(const VTCoreDataManager &) = delete;
    VTCoreDataManager &operator=(const VTCoreDataManager &) = delete;

    bool moveUnreadableStoreAside(const QString &path);
    void waitForOpening();

    std::shared_ptr<objectstore::ManagedObjectModel> m_model;
    std::shared_ptr<objectstore::PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<objectstore::ManagedObjectContext> m_backgroundContext;
    std::shared_ptr<objectstore::ManagedObjectContext> m_mainContext;
    quint64 m_generation = 0;
    QString m_movedAsideTo;
    QString m_unavailableReason;
    std::future<void> m_opening; // main thread only
};
