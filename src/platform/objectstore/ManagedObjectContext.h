// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "FetchRequest.h"
#include "ManagedObject.h"
#include "PersistentStoreCoordinator.h"
#include "platform/foundation/Result.h"

namespace platform {
class SerialQueue;
}

namespace objectstore {

enum class ConcurrencyType {
    MainQueue, // the main thread's event loop
    PrivateQueue, // a serial thread of the context's own
};

// How a save settles a value changed both here and below. Every store has a single root
// context in this stack and changes travel upwards one save at a time, so the policy is
// kept as a setting; changes pass attribute by attribute either way.
enum class MergePolicy { Error, MergeByPropertyStoreTrump, MergeByPropertyObjectTrump };

// A scratch pad of records. A root context is attached to a coordinator and its save
// writes the store in one transaction; a child context has a parent context and its save
// moves its changes into the parent, in memory. Every operation except performBlock and
// performBlockAndWait must run on the context's queue.
//
// Queues: a main-queue context's performBlock always runs on a later turn of the main
// event loop, even when called on the main thread; its performBlockAndWait called on the
// main thread runs at once. A private-queue context runs blocks one at a time, in the
// order scheduled, on its own thread; performBlockAndWait waits behind what is already
// scheduled, and runs at once when called on that thread.
//
// Records are unique per context: a record fetched twice is the same object, as long as
// somebody holds it (the context itself holds only records with unsaved changes).
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext>
{
public:
    static std::shared_ptr<ManagedObjectContext> create(ConcurrencyType type);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext &) = delete;
    ManagedObjectContext &operator=(const ManagedObjectContext &) = delete;

    ConcurrencyType concurrencyType() const { return m_type; }

    // Set once, before use: either a coordinator or a parent.
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    void setParentContext(std::shared_ptr<ManagedObjectContext> parent);
    // The coordinator of this context or of its root.
    PersistentStoreCoordinator *persistentStoreCoordinator() const;
    ManagedObjectContext *parentContext() const { return m_parent.get(); }

    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }

    void performBlock(std::function<void()> block);
    void performBlockAndWait(const std::function<void()> &block);
    bool isOnQueue() const;

    bool hasChanges() const;
    platform::Result<void> save();

    const EntityDescription *entityForName(const QString &entityName) const;
    // Null when the model has no such entity.
    ManagedObjectPtr insertNewObject(const QString &entityName);
    void deleteObject(const ManagedObjectPtr &object);
    platform::Result<QList<ManagedObjectPtr>> executeFetchRequest(const FetchRequest &request);

    QList<ManagedObjectPtr> insertedObjects() const { return m_inserted.values(); }
    QList<ManagedObjectPtr> updatedObjects() const { return m_updated.values(); }
    QList<ManagedObjectPtr> deletedObjects() const { return m_deleted.values(); }

private:
    friend class ManagedObject;
    explicit ManagedObjectContext(ConcurrencyType type);

    struct RowSet
    {
        std::vector<StoredRow> rows;
        bool ordered = true; // already in the order that was asked for
    };

    void objectDidChange(ManagedObject &object);
    ManagedObjectPtr registeredObject(const ObjectID &id) const;
    ManagedObjectPtr makeObject(const ObjectID &id, QVariantList values);
    // With a limit, at least the first limit rows in that order (all of them wherever
    // pending changes could change which rows come first).
    platform::Result<RowSet> visibleRows(const EntityDescription &entity,
                                         const QList<SortDescriptor> &order,
                                         bool includePendingChanges,
                                         int limit = 0);
    void overlayPendingChanges(const EntityDescription &entity, RowSet &set) const;
    std::vector<StoreChange> pendingChanges() const;
    void absorbChildChanges(const std::vector<StoreChange> &changes);
    void didSave();
    void purgeRegistrations();

    const ConcurrencyType m_type;
    MergePolicy m_mergePolicy = MergePolicy::Error;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<ManagedObjectContext> m_parent;
    QHash<ObjectID, std::weak_ptr<ManagedObject>> m_registered;
    qsizetype m_purgeThreshold = 1024;
    // Strong: a record with unsaved changes stays alive until it is saved.
    QHash<ObjectID, ManagedObjectPtr> m_inserted;
    QHash<ObjectID, ManagedObjectPtr> m_updated;
    QHash<ObjectID, ManagedObjectPtr> m_deleted;
    // Last, so that it is stopped first: its pending blocks may still use the members.
    std::unique_ptr<platform::SerialQueue> m_thread;
};

} // namespace objectstore
