// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <vector>

#include "ManagedObject.h"
#include "ManagedObjectModel.h"
#include "Predicate.h"
#include "Sqlite.h"
#include "platform/foundation/Result.h"

namespace objectstore {

enum class StoreType { SQLite };

struct StoreOptions
{
    bool migrateAutomatically = false; // open a store of an older model version
    bool inferMappingAutomatically = false; // by adding and dropping attributes
    // A library on a read-only disk: the file is read as it is and never written, not even
    // its journal; every save fails.
    bool readOnly = false;
};

// Error codes of ours, beside SQLite's own result codes (which are below 0x10000).
enum StoreErrorCode : int {
    kStoreErrorIncompatible = 0x10001, // written by a model this one cannot open
    kStoreErrorNoMetadata, // a database, but not one of our stores
    kStoreErrorEmpty, // a database without any table: nothing to read yet
    kStoreErrorAlreadyAdded,
    kStoreErrorNoStore,
    kStoreErrorCannotCreate,
};

// A record as the store holds it, values in the entity's attribute order.
struct StoredRow
{
    qint64 primaryKey = 0;
    QVariantList values;
};

// One change a root context writes in its save.
struct StoreChange
{
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    ObjectID id;
    QVariantList values; // Insert: every attribute; Update: read at the changed bits
    quint64 changedMask = 0;
};

// Holds the model and at most one SQLite store. The file layout: one table per entity
// named like it, with an integer key Z_PK and one column per attribute (strings as TEXT,
// dates as INTEGER UTC milliseconds, booleans as INTEGER), and a table Z_METADATA with
// the model's version hash and the attribute layout the tables were made for. Journal
// WAL, synchronous FULL: a save returns once it is on disk.
//
// Thread-safe: one mutex guards the connection; contexts call in from their own queues.
class PersistentStoreCoordinator
{
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator &) = delete;
    PersistentStoreCoordinator &operator=(const PersistentStoreCoordinator &) = delete;

    const std::shared_ptr<const ManagedObjectModel> &managedObjectModel() const { return m_model; }

    // Opens the store at path, creating it (mode 0600) when absent. A store of another
    // model version is migrated in one transaction when both options are set and the
    // versions differ only by added or removed attributes; otherwise it is refused and
    // the file is not changed. A store that cannot be read fails with SQLite's code
    // (SQLITE_NOTADB, SQLITE_CORRUPT, ...) and is not changed either.
    platform::Result<void> addPersistentStore(StoreType type,
                                              const QString &configuration,
                                              const QString &path,
                                              const StoreOptions &options);
    bool hasPersistentStore() const;
    QString persistentStorePath() const;

    // Reads a store's metadata without changing the file, and without waiting on a lock.
    static platform::Result<StoreMetadata> metadataForPersistentStore(StoreType type,
                                                                      const QString &path);

    // Whether another process holds a lock on the store file that keeps us from writing
    // it. Asks without waiting.
    static bool isLockedByAnotherProcess(const QString &path);

    // For contexts. Keys are never reused within a run, also when an insert is not saved.
    ObjectID newObjectID(const EntityDescription &entity);
    // limit: the first rows in that order only, 0 for all.
    platform::Result<std::vector<StoredRow>>
    fetchRows(const EntityDescription &entity, const QList<SortDescriptor> &order, int limit = 0);
    platform::Result<void> save(const std::vector<StoreChange> &changes);

private:
    platform::Result<void> createSchema(sqlite3 *db);
    platform::Result<void> writeMetadata(sqlite3 *db, const QString &uuid);
    platform::Result<void> createIndexes(sqlite3 *db);
    platform::Result<void> loadLastKeys(sqlite3 *db);
    platform::Result<void> apply(sqlite3 *db, const StoreChange &change);

    std::shared_ptr<const ManagedObjectModel> m_model;
    mutable std::mutex m_mutex;
    sqlite::DatabasePtr m_db;
    QString m_path;
    bool m_readOnly = false;
    QHash<const EntityDescription *, qint64> m_lastKeys;
};

} // namespace objectstore
