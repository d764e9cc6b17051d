// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagedObjectContext.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"

namespace objectstore {

using platform::Error;
using platform::Result;

namespace {

// Tracks the records one queue works with, collects their unsaved inserts, updates and deletes,
// and passes them on one level at a time: to the parent context if there is one, otherwise to the
// coordinator. Fetches run the other way: rows come up from the store through the parents, pending
// changes are laid over them, and the executing context filters, sorts, cuts and turns them into
// objects. The registry holds weak references, so an ID leads back to its living object, while the
// pending tables hold strong ones. Without a private queue, the main thread is the context's
// queue.
bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

// The context has to be owned by a shared_ptr: performBlock() and makeObject() call
// weak_from_this(), which is empty for an object without such an owner.
std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(ConcurrencyType type)
{
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(type));
}

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_type(type)
{
    // For the other type m_thread stays null, and that null is what the queue methods test to
    // choose the main thread.
    if (m_type == ConcurrencyType::PrivateQueue)
        m_thread = std::make_unique<platform::SerialQueue>("store");
}

ManagedObjectContext::~ManagedObjectContext()
{
    m_thread.reset(); // runs what is still scheduled, while every member still exists
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    m_coordinator = std::move(coordinator);
}

void ManagedObjectContext::setParentContext(std::shared_ptr<ManagedObjectContext> parent)
{
    m_parent = std::move(parent);
}

// Takes the context's own coordinator first, then climbs the parents, so a child without one still
// finds the model and the source of new keys.
PersistentStoreCoordinator *ManagedObjectContext::persistentStoreCoordinator() const
{
    if (m_coordinator)
        return m_coordinator.get();
    return m_parent ? m_parent->persistentStoreCoordinator() : nullptr;
}

void ManagedObjectContext::performBlock(std::function<void()> block)
{
    if (m_thread) {
        // This path has no liveness check: blocks left on a private queue still run, during the
        // destructor.
        m_thread->post(std::move(block));
        return;
    }
    // A block scheduled on a context that is gone by its turn is dropped.
    platform::runOnMainQueue([context = weak_from_this(), block = std::move(block)] {
        if (const auto alive = context.lock())
            block();
    });
}

void ManagedObjectContext::performBlockAndWait(const std::function<void()> &block)
{
    if (m_thread) {
        m_thread->postAndWait(block);
        return;
    }
    // Waits for the main thread's turn; the caller must not be what the main thread waits
    // for.
    platform::runOnMainQueueAndWait(block);
}

bool ManagedObjectContext::isOnQueue() const
{
    return m_thread ? m_thread->isCurrent() : isMainThread();
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

// Null also when no coordinator or model can be reached; insertNewObject() and
// executeFetchRequest() then treat the entity as unknown.
const EntityDescription *ManagedObjectContext::entityForName(const QString &entityName) const
{
    const PersistentStoreCoordinator *coordinator = persistentStoreCoordinator();
    if (!coordinator || !coordinator->managedObjectModel())
        return nullptr;
    return coordinator->managedObjectModel()->entityByName(entityName);
}

// Null both for an ID that is not registered and for one whose object has died; callers then build
// a new object.
ManagedObjectPtr ManagedObjectContext::registeredObject(const ObjectID &id) const
{
    const auto found = m_registered.constFind(id);
    return found == m_registered.cend() ? nullptr : found->lock();
}

// Builds and registers the in-memory object for an ID, replacing an expired entry. Callers first
// make sure that no living object has this ID, or two copies of one record would drift apart. A
// coordinator with a model must be reachable.
ManagedObjectPtr ManagedObjectContext::makeObject(const ObjectID &id, QVariantList values)
{
    const std::shared_ptr<const ManagedObjectModel> &model
        = persistentStoreCoordinator()->managedObjectModel();
    ManagedObjectPtr object = model->makeObject(*id.entity);
    object->m_model = model;
    object->m_entity = id.entity;
    object->m_primaryKey = id.primaryKey;
    object->m_context = weak_from_this();
    // Gives every attribute a slot: an empty list for an entity of three attributes becomes three
    // invalid QVariants. setValue() and absorbChildChanges() index the list by attribute and rely
    // on this.
    values.resize(qsizetype(id.entity->attributes().size()));
    object->m_values = std::move(values);
    m_registered.insert(id, object);
    return object;
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString &entityName)
{
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext", "used off its queue");
    const EntityDescription *entity = entityForName(entityName);
    if (!entity)
        return nullptr;
    const ObjectID id = persistentStoreCoordinator()->newObjectID(*entity);
    ManagedObjectPtr object = makeObject(id, QVariantList());
    object->m_inserted = true;
    // This strong reference keeps the new record alive until the save, even if the caller drops
    // it; the registration alone would not.
    m_inserted.insert(id, object);
    return object;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext", "used off its queue");
    if (!object || object->m_deleted || object->managedObjectContext() != this)
        return;
    const ObjectID id = object->objectID();
    object->m_deleted = true;
    // Left in m_updated, the record would go out both as an update and as a delete.
    m_updated.remove(id);
    if (object->m_inserted) {
        // Never passed on: forgetting it is the whole deletion.
        m_inserted.remove(id);
        m_registered.remove(id);
        object->m_context.reset();
        return;
    }
    m_deleted.insert(id, object);
}

void ManagedObjectContext::objectDidChange(ManagedObject &object)
{
    // An inserted object is passed on with all its values anyway, and a deleted one with none, so
    // neither belongs in m_updated.
    if (object.m_inserted || object.m_deleted)
        return;
    m_updated.insert(object.objectID(), object.shared_from_this());
}

// Copies the changes into plain values, so a parent can take them in on its own queue without
// touching this context's objects. An update carries all values beside its mask, because a
// receiver that does not have the object builds it from the full list.
std::vector<StoreChange> ManagedObjectContext::pendingChanges() const
{
    std::vector<StoreChange> changes;
    changes.reserve(size_t(m_inserted.size() + m_updated.size() + m_deleted.size()));
    for (const ManagedObjectPtr &object : m_inserted)
        changes.push_back({StoreChange::Kind::Insert, object->objectID(), object->m_values, 0});
    for (const ManagedObjectPtr &object : m_updated)
        changes.push_back({StoreChange::Kind::Update,
                           object->objectID(),
                           object->m_values,
                           object->m_changedMask});
    for (const ManagedObjectPtr &object : m_deleted)
        changes.push_back({StoreChange::Kind::Delete, object->objectID(), {}, 0});
    return changes;
}

Result<void> ManagedObjectContext::save()
{
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext", "used off its queue");
    if (!hasChanges())
        return {};
    const std::vector<StoreChange> changes = pendingChanges();
    if (m_parent) {
        // Waiting lets the block use the local list by reference and lets didSave() follow at
        // once. The changes reach only the parent's memory here; the parent needs a save() of its
        // own to pass them on.
        m_parent->performBlockAndWait([&] { m_parent->absorbChildChanges(changes); });
    } else if (m_coordinator) {
        if (Result<void> saved = m_coordinator->save(changes); !saved)
            return saved; // the changes stay here, for the next save
    } else {
        return Error {QStringLiteral("the context has neither a store nor a parent"),
                      kStoreErrorNoStore};
    }
    didSave();
    return {};
}

void ManagedObjectContext::didSave()
{
    for (const ManagedObjectPtr &object : std::as_const(m_inserted))
        object->m_inserted = false;
    for (const ManagedObjectPtr &object : std::as_const(m_updated))
        object->m_changedMask = 0;
    // Unregistering and detaching a deleted object keeps later lookups from returning it, and
    // makes managedObjectContext() null for whoever still holds it.
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        m_registered.remove(object->objectID());
        object->m_context.reset();
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

// Runs on the parent's queue while a child saves, and turns the child's changes into pending
// changes of this context. It writes the members directly instead of calling setValue(), since
// insertions, deletions and masks have to be carried over as well as values.
void ManagedObjectContext::absorbChildChanges(const std::vector<StoreChange> &changes)
{
    for (const StoreChange &change : changes) {
        ManagedObjectPtr object = registeredObject(change.id);
        switch (change.kind) {
        case StoreChange::Kind::Insert:
            if (!object)
                object = makeObject(change.id, change.values);
            object->m_inserted = true;
            m_inserted.insert(change.id, object);
            break;
        case StoreChange::Kind::Update:
            if (!object) {
                object = makeObject(change.id, change.values);
            } else {
                // Takes only what the child changed, so other edits made here survive: with mask 5
                // (binary 101), attributes 0 and 2 are copied and 1 stays.
                for (qsizetype i = 0; i < change.values.size(); ++i)
                    if (change.changedMask & (quint64(1) << i))
                        object->m_values[i] = change.values.at(i);
            }
            // A deletion pending here wins: the child's update must not put the record back into
            // m_updated.
            if (object->m_deleted)
                break;
            // The masks add up: 1 from here and 4 from the child give 5, so the next level
            // receives both edits.
            object->m_changedMask |= change.changedMask;
            if (!object->m_inserted)
                m_updated.insert(change.id, object);
            break;
        case StoreChange::Kind::Delete:
            // A delete passes on nothing but the ID, so an object without values is enough.
            if (!object)
                object = makeObject(change.id, QVariantList());
            object->m_deleted = true;
            m_updated.remove(change.id);
            if (object->m_inserted) {
                m_inserted.remove(change.id);
                m_registered.remove(change.id);
                object->m_context.reset();
            } else {
                m_deleted.insert(change.id, object);
            }
            break;
        }
    }
}

Result<ManagedObjectContext::RowSet>
ManagedObjectContext::visibleRows(const EntityDescription &entity,
                                  const QList<SortDescriptor> &order,
                                  bool includePendingChanges,
                                  int limit)
{
    // Pending changes can remove or reorder rows, so a cut made below could lose some. With a
    // limit of 10 and 3 of the first 10 rows deleted here, only 7 would remain although the store
    // may hold more. The caller cuts afterwards.
    if (includePendingChanges && hasChanges())
        limit = 0;
    RowSet set;
    if (m_parent) {
        Result<RowSet> below = Error {};
        m_parent->performBlockAndWait([&] {
            // The parent's unsaved changes count even when the request leaves out this context's
            // own. The parent applies the same limit rule to its own pending changes.
            below = m_parent->visibleRows(entity, order, /*includePendingChanges=*/true, limit);
        });
        if (!below)
            return below.error();
        set = std::move(below).value();
    } else if (m_coordinator && m_coordinator->hasPersistentStore()) {
        Result<std::vector<StoredRow>> stored = m_coordinator->fetchRows(entity, order, limit);
        if (!stored)
            return stored.error();
        set.rows = std::move(stored).value();
    }
    if (includePendingChanges)
        overlayPendingChanges(entity, set);
    return set;
}

// Edits the rows from below to match this context: deleted ones drop out, updated ones take the
// values in memory, and inserted ones go to the end. Clearing the ordered flag makes
// executeFetchRequest() sort again; deletions alone leave the order intact.
void ManagedObjectContext::overlayPendingChanges(const EntityDescription &entity, RowSet &set) const
{
    if (!hasChanges())
        return;
    const auto isOfEntity = [&entity](const ManagedObjectPtr &object) {
        return object->entity() == &entity;
    };
    if (!m_deleted.isEmpty() || !m_updated.isEmpty()) {
        // Closes the gaps in one pass: with rows 1, 2, 3 and 2 deleted, row 3 moves into the
        // second place and the last place is erased. The check before the move avoids moving a row
        // onto itself.
        auto kept = set.rows.begin();
        for (auto row = set.rows.begin(); row != set.rows.end(); ++row) {
            const ObjectID id {&entity, row->primaryKey};
            if (m_deleted.contains(id))
                continue;
            if (const auto updated = m_updated.constFind(id); updated != m_updated.cend()) {
                row->values = (*updated)->m_values;
                set.ordered = false;
            }
            if (kept != row)
                *kept = std::move(*row);
            ++kept;
        }
        set.rows.erase(kept, set.rows.end());
    }
    for (const ManagedObjectPtr &object : m_inserted) {
        if (!isOfEntity(object))
            continue;
        set.rows.push_back(StoredRow {object->m_primaryKey, object->m_values});
        set.ordered = false;
    }
}

// Validates the entity, predicate and sort keys before any row is read, then filters, sorts and
// cuts, in that order. Objects are made last, so rows that were filtered out or cut off never get
// one.
Result<QList<ManagedObjectPtr>>
ManagedObjectContext::executeFetchRequest(const FetchRequest &request)
{
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext", "used off its queue");
    const EntityDescription *entity = request.entity();
    if (!entity || entityForName(entity->name()) != entity)
        return Error {QStringLiteral("fetch: the entity is not of this model"), SQLITE_ERROR};
    const std::optional<Predicate> &predicate = request.predicate();
    if (predicate && !predicate->isValidFor(*entity))
        return Error {QStringLiteral("fetch: the predicate names an unknown key"), SQLITE_ERROR};
    const QList<SortDescriptor> &order = request.sortDescriptors();
    std::vector<int> orderIndexes;
    for (const SortDescriptor &descriptor : order) {
        const int index = entity->indexOfAttribute(descriptor.key);
        if (index < 0)
            return Error {QStringLiteral("fetch: unknown sort key"), SQLITE_ERROR};
        orderIndexes.push_back(index);
    }

    // The limit reaches the file only where no filter runs after it.
    const int limit = request.fetchLimit();
    // With a limit of 5 and a predicate, the first 5 rows might hold only 2 matches, so all rows
    // are fetched and the cut below does the limiting. The same goes for a request without sort
    // descriptors.
    Result<RowSet> visible = visibleRows(
        *entity, order, request.includesPendingChanges(), predicate || order.isEmpty() ? 0 : limit);
    if (!visible)
        return visible.error();
    std::vector<StoredRow> &rows = visible.value().rows;

    if (predicate) {
        const auto rejected = [&](const StoredRow &row) {
            return !predicate->evaluate(*entity,
                                        [&row](int index) { return row.values.value(index); });
        };
        rows.erase(std::remove_if(rows.begin(), rows.end(), rejected), rows.end());
    }
    if (!visible.value().ordered && !order.isEmpty()) {
        // The first descriptor that tells two rows apart decides, and later ones only break ties.
        // Rows equal in all of them keep their relative order, so stored rows stay ahead of newly
        // inserted ones.
        std::stable_sort(rows.begin(), rows.end(), [&](const StoredRow &a, const StoredRow &b) {
            for (qsizetype i = 0; i < order.size(); ++i) {
                const int index = orderIndexes[size_t(i)];
                const int compared = compareValues(a.values.value(index), b.values.value(index));
                if (compared != 0)
                    return order[i].ascending ? compared < 0 : compared > 0;
            }
            return false;
        });
    }

    if (limit > 0 && rows.size() > size_t(limit))
        rows.resize(size_t(limit));

    QList<ManagedObjectPtr> objects;
    objects.reserve(qsizetype(rows.size()));
    for (StoredRow &row : rows) {
        const ObjectID id {entity, row.primaryKey};
        ManagedObjectPtr object = registeredObject(id);
        if (!object) {
            // Stored rows become objects only here, when no living one is registered. An object
            // with unsaved changes keeps all its values, and the fetched row is ignored.
            object = makeObject(id, std::move(row.values));
        } else if (!object->m_inserted && !object->m_deleted && object->m_changedMask == 0) {
            object->m_values = std::move(row.values); // nothing of ours to keep: take the news
        }
        objects.append(std::move(object));
    }
    // Runs once the results are held in the list, so none of their entries can be expired.
    purgeRegistrations();
    return objects;
}

// Drops the entries of dead objects, but scans the table only once it has reached the threshold.
// The next threshold is twice the survivors and at least 1024: 300 left give 1024, 900 give 1800.
// The cost of a scan is thus spread over many new registrations.
void ManagedObjectContext::purgeRegistrations()
{
    if (m_registered.size() < m_purgeThreshold)
        return;
    m_registered.removeIf([](const auto &entry) { return entry.value().expired(); });
    m_purgeThreshold = std::max<qsizetype>(1024, m_registered.size() * 2);
}

} // namespace objectstore
