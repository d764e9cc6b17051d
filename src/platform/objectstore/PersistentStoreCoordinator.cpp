// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersistentStoreCoordinator.h"

#include "StoreSchema.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace objectstore {

using platform::Error;
using platform::Result;
using sqlite::Statement;

namespace {

// Owns the one SQLite connection of a store and moves records between it and the contexts.
// addPersistentStore must succeed before fetchRows or save can work; it inspects the file first,
// then creates or migrates the schema in a single transaction, and publishes the connection in
// m_db as its last act. newObjectID hands out keys from counters that loadLastKeys raises to what
// the tables hold. The public methods that touch members take m_mutex, while the private helpers
// expect their caller to hold it. Failures travel as Result errors carrying a SQLite code or one
// of the kStoreError codes.
const char kStoreTypeName[] = "SQLite";

Error storeError(int code, const QString &message)
{
    return Error {message, code};
}

// Attribute types are written by name instead of enum number, so reordering AttributeType does not
// change what an existing store means. The output for one entity is {"Video":{"date":"date"}}.
QString layoutToJson(const QMap<QString, QMap<QString, AttributeType>> &layout)
{
    QJsonObject entities;
    for (auto entity = layout.cbegin(); entity != layout.cend(); ++entity) {
        QJsonObject attributes;
        for (auto attribute = entity->cbegin(); attribute != entity->cend(); ++attribute)
            attributes.insert(attribute.key(), attributeTypeName(*attribute));
        entities.insert(entity.key(), attributes);
    }
    return QString::fromUtf8(QJsonDocument(entities).toJson(QJsonDocument::Compact));
}

// Never fails: text that is not a JSON object gives an empty layout, which readMetadata then
// reports as incomplete metadata. A type name unknown here becomes Invalid and stays in the map.
QMap<QString, QMap<QString, AttributeType>> layoutFromJson(const QString &json)
{
    QMap<QString, QMap<QString, AttributeType>> layout;
    const QJsonObject entities = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto entity = entities.constBegin(); entity != entities.constEnd(); ++entity) {
        QMap<QString, AttributeType> &attributes = layout[entity.key()];
        const QJsonObject object = entity->toObject();
        for (auto attribute = object.constBegin(); attribute != object.constEnd(); ++attribute)
            attributes.insert(attribute.key(), attributeTypeFromName(attribute->toString()));
    }
    return layout;
}

// Tells three cases apart by error code: a database without any schema entry (kStoreErrorEmpty),
// one without usable metadata (kStoreErrorNoMetadata), and a plain SQLite failure.
// addPersistentStore depends on this, as it builds a schema only for the first.
Result<StoreMetadata> readMetadata(sqlite3 *db)
{
    // The first read is where a file that is not a database shows itself (SQLITE_NOTADB).
    Result<qint64> tables = sqlite::queryInt(db, "SELECT count(*) FROM sqlite_schema");
    if (!tables)
        return tables.error();
    if (tables.value() == 0)
        return storeError(kStoreErrorEmpty, QStringLiteral("empty database"));
    // Asked before the SELECT below, which would otherwise fail to prepare with a general SQL
    // error in a foreign database.
    Result<qint64> ours = sqlite::queryInt(
        db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'Z_METADATA'");
    if (!ours)
        return ours.error();
    if (ours.value() == 0)
        return storeError(kStoreErrorNoMetadata, QStringLiteral("no store metadata"));

    Result<Statement> statement = Statement::prepare(db, "SELECT key, value FROM Z_METADATA");
    if (!statement)
        return statement.error();
    StoreMetadata metadata;
    for (;;) {
        Result<bool> row = statement.value().step();
        if (!row)
            return row.error();
        if (!row.value())
            break;
        const QString key = statement.value().textAt(0);
        const QString value = statement.value().textAt(1);
        // Keys not listed are skipped, so metadata may gain entries without breaking this reader;
        // modelVersion is written by writeMetadata but not read back.
        if (key == u"storeType")
            metadata.storeType = value;
        else if (key == u"storeUUID")
            metadata.storeUuid = value;
        else if (key == u"versionHash")
            metadata.versionHash = value;
        else if (key == u"entities")
            metadata.entities = layoutFromJson(value);
    }
    // Hash and layout are both needed, one to test compatibility and the other to infer a
    // migration. A missing storeType or UUID is let through here.
    if (metadata.versionHash.isEmpty() || metadata.entities.isEmpty())
        return storeError(kStoreErrorNoMetadata, QStringLiteral("incomplete store metadata"));
    return metadata;
}

// Defines, together with columnValue, how each type is stored; the two must change together or
// saved values read back differently. Dates become milliseconds since the epoch, so one second
// past it is 1000, and booleans become 1 or 0.
Result<void> bindValue(Statement &statement, int index, const QVariant &value, AttributeType type)
{
    if (!value.isValid() || value.isNull())
        return statement.bindNull(index);
    switch (type) {
    case AttributeType::String:
        return statement.bindText(index, value.toString());
    case AttributeType::Date: {
        const QDateTime date = value.toDateTime();
        // A value that does not convert to a date is stored as NULL.
        if (!date.isValid())
            return statement.bindNull(index);
        return statement.bindInt64(index, date.toMSecsSinceEpoch());
    }
    case AttributeType::Integer64:
        return statement.bindInt64(index, value.toLongLong());
    case AttributeType::Double:
        return statement.bindDouble(index, value.toDouble());
    case AttributeType::Boolean:
        return statement.bindInt64(index, value.toBool() ? 1 : 0);
    case AttributeType::Invalid:
        break;
    }
    return statement.bindNull(index);
}

QVariant columnValue(const Statement &statement, int column, AttributeType type)
{
    // Tested before the type, so that an absent value stays an invalid QVariant and is not
    // mistaken for false, 0 or the epoch.
    if (statement.isNull(column))
        return QVariant();
    switch (type) {
    case AttributeType::String:
        return statement.textAt(column);
    case AttributeType::Date:
        // The column holds no time zone, so the date comes back in UTC: the same instant, though
        // perhaps not the zone it was set with.
        return QDateTime::fromMSecsSinceEpoch(statement.int64At(column), Qt::UTC);
    case AttributeType::Integer64:
        return statement.int64At(column);
    case AttributeType::Double:
        return statement.doubleAt(column);
    case AttributeType::Boolean:
        return statement.int64At(column) != 0;
    case AttributeType::Invalid:
        break;
    }
    return QVariant();
}

// Rolls back unless committed, so that every early return leaves no transaction open.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db)
        : m_db(db)
    { }
    ~Transaction()
    {
        if (m_open)
            sqlite::exec(m_db, "ROLLBACK"); // the error that led here is the one reported
    }
    Result<void> begin()
    {
        // IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway
        // through the changes.
        Result<void> begun = sqlite::exec(m_db, "BEGIN IMMEDIATE");
        // After a failed BEGIN there is nothing to roll back, and the destructor stays idle.
        m_open = begun.ok();
        return begun;
    }
    Result<void> commit()
    {
        Result<void> committed = sqlite::exec(m_db, "COMMIT");
        // A failed COMMIT can leave the transaction open, for instance when the database is busy;
        // m_open then stays true and the destructor rolls back.
        if (committed)
            m_open = false;
        return committed;
    }

private:
    sqlite3 *m_db;
    bool m_open = false;
};

// A store on a read-only disk. Its journal, where a killed run left one, holds records
// the file does not, and SQLite reads it when its index file is there too; without a
// journal the file is opened as immutable, since SQLite would otherwise want to make that
// index beside it.
Result<sqlite::DatabasePtr> openReadOnly(const QString &path)
{
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        Result<sqlite::DatabasePtr> opened = sqlite::open(path, SQLITE_OPEN_READONLY);
        // SQLite may open a file without touching its contents, so a real read is what proves that
        // the journal can be used. If it fails, the immutable way below is tried.
        if (opened && sqlite::queryInt(opened.value().get(), "SELECT count(*) FROM sqlite_schema"))
            return opened;
    }
    // The path is percent-encoded so that a question mark in a file name does not start the query
    // part: "a?b" becomes "a%3Fb", followed by the real "?immutable=1". SQLITE_OPEN_URI makes
    // SQLite parse it as a URI.
    return sqlite::open(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded() + "?immutable=1"),
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
{ }

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::hasPersistentStore() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

QString PersistentStoreCoordinator::persistentStorePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

// Works on a connection of its own that closes on return, so it needs neither an added store nor
// the mutex.
Result<StoreMetadata> PersistentStoreCoordinator::metadataForPersistentStore(StoreType,
                                                                             const QString &path)
{
    if (!QFileInfo(path).isFile())
        return storeError(SQLITE_CANTOPEN, QStringLiteral("no store file"));
    Result<sqlite::DatabasePtr> db = sqlite::open(path, SQLITE_OPEN_READWRITE);
    if (!db)
        return db.error();
    sqlite3_busy_timeout(db.value().get(), 0); // a lock elsewhere answers at once
    // Set before the first read, so that closing this short-lived connection leaves the journal
    // files in place.
    if (Result<void> kept = sqlite::setPersistentWal(db.value().get(), true); !kept)
        return kept.error();
    return readMetadata(db.value().get());
}

// Answers true only for SQLITE_BUSY. A missing file, a damaged one or another failure gives false,
// so false does not mean that the store can be opened.
bool PersistentStoreCoordinator::isLockedByAnotherProcess(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    Result<sqlite::DatabasePtr> db = sqlite::open(path, SQLITE_OPEN_READWRITE);
    if (!db)
        return sqlite::primaryCode(db.error()) == SQLITE_BUSY;
    sqlite3 *raw = db.value().get();
    // No waiting: with a timeout the answer would be held back for as long as the lock lasts.
    sqlite3_busy_timeout(raw, 0);
    if (Result<void> kept = sqlite::setPersistentWal(raw, true); !kept)
        return false;
    // A write transaction taken and given back: nothing is written.
    Result<void> begun = sqlite::exec(raw, "BEGIN IMMEDIATE");
    if (!begun)
        return sqlite::primaryCode(begun.error()) == SQLITE_BUSY;
    sqlite::exec(raw, "ROLLBACK");
    return false;
}

// Runs in stages: open, read metadata, decide, check, and only then write. Until m_db is set near
// the end, each error return closes the connection through its owner and leaves the coordinator
// without a store, so a later call may try again.
Result<void> PersistentStoreCoordinator::addPersistentStore(StoreType,
                                                            const QString &configuration,
                                                            const QString &path,
                                                            const StoreOptions &options)
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        return storeError(kStoreErrorAlreadyAdded, QStringLiteral("a store is already added"));
    if (!configuration.isEmpty())
        return storeError(kStoreErrorIncompatible, QStringLiteral("unknown configuration"));

    if (!QFileInfo::exists(path) && options.readOnly)
        return storeError(kStoreErrorCannotCreate, QStringLiteral("no store on a read-only disk"));
    if (!QFileInfo::exists(path)) {
        // Created by us with mode 0600 before SQLite sees it: SQLite gives the -wal and
        // -shm files the mode of the database file.
        QFile file(path);
        // NewOnly makes the open fail if the file appeared since the check above, so a file made
        // by somebody else is not taken over. The result is an empty file, which readMetadata
        // reports as kStoreErrorEmpty, and so it takes the fresh path.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return storeError(kStoreErrorCannotCreate,
                              QStringLiteral("cannot create the store: ") + file.errorString());
    }

    Result<sqlite::DatabasePtr> opened
        = options.readOnly ? openReadOnly(path) : sqlite::open(path, SQLITE_OPEN_READWRITE);
    if (!opened)
        return opened.error();
    sqlite3 *db = opened.value().get();
    // Opened read-only when the file is write-protected: no save would ever succeed.
    if (!options.readOnly && sqlite3_db_readonly(db, "main") == 1)
        return storeError(SQLITE_READONLY, QStringLiteral("the store file is read-only"));
    // The store is added on the main thread: a lock held elsewhere is answered at once.
    sqlite3_busy_timeout(db, 0);
    // Keeps the journal files if the store is refused and the connection closed; switched off
    // again once the store is accepted.
    if (!options.readOnly) {
        if (Result<void> kept = sqlite::setPersistentWal(db, true); !kept)
            return kept.error();
    }

    // Decide what to do before anything is written, so that a refused file stays as it is.
    bool fresh = false;
    bool migrate = false;
    Result<StoreMetadata> metadata = readMetadata(db);
    if (!metadata) {
        // Only an empty database may be filled. Foreign data, a missing metadata table or a lock
        // ends here with the file's content unchanged.
        if (metadata.error().code != kStoreErrorEmpty)
            return metadata.error();
        fresh = true;
    } else if (!m_model->isConfigurationCompatibleWithStoreMetadata(configuration,
                                                                    metadata.value())) {
        // Migration needs both options, a store of our type and a layout difference that
        // isInferable accepts. One missing condition is enough to refuse the store.
        if (!options.migrateAutomatically || !options.inferMappingAutomatically
            || metadata.value().storeType != QLatin1String(kStoreTypeName)
            || !isInferable(metadata.value().entities, m_model->storeLayout()))
            return storeError(kStoreErrorIncompatible,
                              QStringLiteral("the store was written by an incompatible model"));
        migrate = true;
    }
    if (!fresh) {
        Result<QString> check = sqlite::queryText(db, "PRAGMA quick_check(1)");
        if (!check)
            return check.error();
        if (check.value() != u"ok")
            return storeError(SQLITE_CORRUPT, QStringLiteral("the store is damaged"));
        // Our metadata over someone else's tables (or ours dropped) is no store of ours.
        for (auto entity = metadata.value().entities.cbegin();
             entity != metadata.value().entities.cend();
             ++entity) {
            Result<Statement> table = Statement::prepare(
                db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1");
            if (!table)
                return table.error();
            // The name comes from the file's metadata and has not passed the model's identifier
            // check, so it is bound as a parameter and kept out of the SQL text.
            if (Result<void> bound = table.value().bindText(1, entity.key()); !bound)
                return bound.error();
            Result<bool> row = table.value().step();
            if (!row)
                return row.error();
            if (!row.value() || table.value().int64At(0) == 0)
                return storeError(SQLITE_CORRUPT,
                                  QStringLiteral("a table of the store is missing"));
        }
    }

    if (options.readOnly) {
        // Nothing to read in a store never written, and a migration would write.
        if (fresh)
            return storeError(kStoreErrorEmpty, QStringLiteral("the store is empty"));
        if (migrate)
            return storeError(kStoreErrorIncompatible,
                              QStringLiteral("the store needs a migration, on a read-only disk"));
        // Reached only with a matching hash, so the tables queried for the model's entities are
        // those just checked.
        if (Result<void> keys = loadLastKeys(db); !keys)
            return keys.error();
        m_db = std::move(opened.value());
        m_path = path;
        // Makes save refuse at once, before it tries to begin a transaction.
        m_readOnly = true;
        return {};
    }

    Result<QString> journal = sqlite::queryText(db, "PRAGMA journal_mode=WAL");
    if (!journal)
        return journal.error();
    if (journal.value().compare(u"wal", Qt::CaseInsensitive) != 0)
        return storeError(SQLITE_IOERR, QStringLiteral("WAL journal not available"));
    if (Result<void> sync = sqlite::exec(db, "PRAGMA synchronous=FULL"); !sync)
        return sync.error();

    // Schema, migration, metadata and indexes commit together: a failure or a killed process
    // leaves the earlier store, not tables whose metadata describes another layout. Declared after
    // the connection, so the rollback runs before the connection closes.
    Transaction transaction(db);
    if (Result<void> begun = transaction.begin(); !begun)
        return begun.error();
    if (fresh) {
        if (Result<void> created = createSchema(db); !created)
            return created.error();
    } else if (migrate) {
        if (Result<void> migrated
            = migrateColumns(db, metadata.value().entities, m_model->storeLayout());
            !migrated)
            return migrated.error();
        // The store keeps its UUID through a migration while hash and layout are replaced, so the
        // next open finds it compatible.
        if (Result<void> written = writeMetadata(db, metadata.value().storeUuid); !written)
            return written.error();
    }
    // Runs for compatible stores too: marking an attribute as indexed does not change the version
    // hash, so no migration would add the index.
    if (Result<void> indexed = createIndexes(db); !indexed)
        return indexed.error();
    if (Result<void> committed = transaction.commit(); !committed)
        return committed.error();

    // Must follow the commit stage, as it queries a table for each entity of the model, including
    // those just created.
    if (Result<void> keys = loadLastKeys(db); !keys)
        return keys.error();
    // From here on the background context alone writes; with one owner per library a wait
    // is short, and it is never the main thread's.
    sqlite3_busy_timeout(db, 5000);
    // Accepted: from here on the journal files go away at a clean close, as usual.
    if (Result<void> tidy = sqlite::setPersistentWal(db, false); !tidy)
        return tidy.error();
    // From here other methods see the store. The raw pointer db stays valid, since only ownership
    // moves.
    m_db = std::move(opened.value());
    m_path = path;
    return {};
}

// Needs an open transaction, which the caller provides, and an empty database: without IF NOT
// EXISTS an existing table is an error.
Result<void> PersistentStoreCoordinator::createSchema(sqlite3 *db)
{
    Result<void> created = sqlite::exec(
        db, "CREATE TABLE Z_METADATA (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    if (!created)
        return created;
    for (const auto &entity : m_model->entities()) {
        // Z_PK, as INTEGER PRIMARY KEY, is SQLite's own row id, so lookups by key need no further
        // index. Names are quoted because a plain identifier such as "order" can be an SQL
        // keyword.
        QByteArray sql = "CREATE TABLE " + sqlite::quoteIdentifier(entity->name())
            + " (Z_PK INTEGER PRIMARY KEY";
        for (const AttributeDescription &attribute : entity->attributes())
            sql += ", " + sqlite::quoteIdentifier(attribute.name) + ' '
                + columnType(attribute.type);
        sql += ')';
        if (Result<void> table = sqlite::exec(db, sql); !table)
            return table;
    }
    return writeMetadata(db, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Serves new and migrated stores alike: OR REPLACE overwrites the row of an existing key. The keys
// must match those readMetadata looks for.
Result<void> PersistentStoreCoordinator::writeMetadata(sqlite3 *db, const QString &uuid)
{
    Result<Statement> statement
        = Statement::prepare(db, "INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES (?1, ?2)");
    if (!statement)
        return statement.error();
    const QList<std::pair<QString, QString>> entries = {
        {QStringLiteral("storeType"), QLatin1String(kStoreTypeName)},
        {QStringLiteral("storeUUID"), uuid},
        {QStringLiteral("versionHash"), m_model->versionHash()},
        {QStringLiteral("modelVersion"), QString::number(m_model->version())},
        {QStringLiteral("entities"), layoutToJson(m_model->storeLayout())},
    };
    for (const auto &[key, value] : entries) {
        // A statement that has run must be reset before SQLite accepts new bindings.
        statement.value().reset();
        if (Result<void> bound = statement.value().bindText(1, key); !bound)
            return bound;
        if (Result<void> bound = statement.value().bindText(2, value); !bound)
            return bound;
        if (Result<void> done = statement.value().run(); !done)
            return done;
    }
    return {};
}

// IF NOT EXISTS makes repeated opens cheap. The index name is derived from entity and attribute,
// which is how an existing one is recognised.
Result<void> PersistentStoreCoordinator::createIndexes(sqlite3 *db)
{
    for (const auto &entity : m_model->entities()) {
        for (const AttributeDescription &attribute : entity->attributes()) {
            if (!attribute.indexed)
                continue;
            Result<void> created = sqlite::exec(
                db,
                "CREATE INDEX IF NOT EXISTS " + indexName(entity->name(), attribute.name) + " ON "
                    + sqlite::quoteIdentifier(entity->name()) + " ("
                    + sqlite::quoteIdentifier(attribute.name) + ')');
            if (!created)
                return created;
        }
    }
    return {};
}

Result<void> PersistentStoreCoordinator::loadLastKeys(sqlite3 *db)
{
    for (const auto &entity : m_model->entities()) {
        // max over an empty table is NULL, which coalesce turns into 0, so its first key is 1.
        // With 41 as the highest stored key, the next one is 42.
        Result<qint64> last = sqlite::queryInt(
            db, "SELECT coalesce(max(Z_PK), 0) FROM " + sqlite::quoteIdentifier(entity->name()));
        if (!last)
            return last.error();
        // Keys handed out before the store was added stay unique.
        m_lastKeys[entity.get()] = std::max(m_lastKeys.value(entity.get()), last.value());
    }
    return {};
}

// Needs no store and writes nothing; a key whose record is never saved is simply skipped. Counters
// are kept by the entity's address, so the entity must be the one owned by this coordinator's
// model, or it would count separately from loadLastKeys.
ObjectID PersistentStoreCoordinator::newObjectID(const EntityDescription &entity)
{
    std::lock_guard lock(m_mutex);
    return ObjectID {&entity, ++m_lastKeys[&entity]};
}

// Reads the saved state of one entity. The lock is held until the last row is copied out, so a
// save through this coordinator cannot fall between two rows. An error midway drops the rows read
// so far.
Result<std::vector<StoredRow>> PersistentStoreCoordinator::fetchRows(
    const EntityDescription &entity, const QList<SortDescriptor> &order, int limit)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return storeError(kStoreErrorNoStore, QStringLiteral("no store"));
    const auto &attributes = entity.attributes();
    // The column order is fixed here and relied on below: key in column 0, attribute i in column i
    // + 1.
    QByteArray sql = "SELECT Z_PK";
    for (const AttributeDescription &attribute : attributes)
        sql += ", " + sqlite::quoteIdentifier(attribute.name);
    sql += " FROM " + sqlite::quoteIdentifier(entity.name());
    for (qsizetype i = 0; i < order.size(); ++i) {
        // A sort key ends up in the SQL text, so it is accepted only if the entity has an
        // attribute of that name.
        if (entity.indexOfAttribute(order[i].key) < 0)
            return storeError(SQLITE_ERROR, QStringLiteral("unknown sort key"));
        // Several descriptors sort in list order: date descending, then title ascending, gives
        // ORDER BY date DESC, title ASC with the names quoted.
        sql += (i == 0 ? " ORDER BY " : ", ") + sqlite::quoteIdentifier(order[i].key)
            + (order[i].ascending ? " ASC" : " DESC");
    }
    // Without an order, "the first rows" has no meaning, so the limit is ignored and the whole
    // table is returned. Zero or less means no limit.
    if (limit > 0 && !order.isEmpty())
        sql += " LIMIT " + QByteArray::number(limit);

    Result<Statement> statement = Statement::prepare(m_db.get(), sql);
    if (!statement)
        return statement.error();
    std::vector<StoredRow> rows;
    for (;;) {
        Result<bool> row = statement.value().step();
        if (!row)
            return row.error();
        if (!row.value())
            break;
        StoredRow stored;
        stored.primaryKey = statement.value().int64At(0);
        stored.values.reserve(qsizetype(attributes.size()));
        for (size_t i = 0; i < attributes.size(); ++i)
            stored.values.append(columnValue(statement.value(), int(i) + 1, attributes[i].type));
        rows.push_back(std::move(stored));
    }
    return rows;
}

// All or nothing: the first change that fails ends the loop, and the transaction's destructor
// undoes those applied before it. Changes are applied in the order given.
Result<void> PersistentStoreCoordinator::save(const std::vector<StoreChange> &changes)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return storeError(kStoreErrorNoStore, QStringLiteral("no store"));
    if (m_readOnly)
        return storeError(SQLITE_READONLY, QStringLiteral("the store is on a read-only disk"));
    Transaction transaction(m_db.get());
    if (Result<void> begun = transaction.begin(); !begun)
        return begun;
    for (const StoreChange &change : changes)
        if (Result<void> applied = apply(m_db.get(), change); !applied)
            return applied;
    return transaction.commit();
}

// Writes one change and leaves the transaction to save. In all three statements the key is
// parameter 1 and the attribute at bound[p] is parameter p + 2, which lets one loop bind them all.
Result<void> PersistentStoreCoordinator::apply(sqlite3 *db, const StoreChange &change)
{
    const EntityDescription &entity = *change.id.entity;
    const auto &attributes = entity.attributes();
    const QByteArray table = sqlite::quoteIdentifier(entity.name());
    QByteArray sql;
    std::vector<int> bound; // attribute indexes, in parameter order after the key
    switch (change.kind) {
    case StoreChange::Kind::Insert: {
        QByteArray columns = "Z_PK";
        QByteArray parameters = "?";
        for (size_t i = 0; i < attributes.size(); ++i) {
            columns += ", " + sqlite::quoteIdentifier(attributes[i].name);
            parameters += ", ?";
            bound.push_back(int(i));
        }
        sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + parameters + ')';
        break;
    }
    case StoreChange::Kind::Update: {
        QByteArray assignments;
        for (size_t i = 0; i < attributes.size(); ++i) {
            // The 1 is widened before the shift, since an int could not reach bits 32 to 63.
            if (!(change.changedMask & (quint64(1) << i)))
                continue;
            bound.push_back(int(i));
            // The index is already in bound, so the first assignment is ?2. With mask binary 101,
            // bound is {0, 2} and the text sets attribute 0 to ?2 and attribute 2 to ?3.
            assignments += (assignments.isEmpty() ? "" : ", ")
                + sqlite::quoteIdentifier(attributes[i].name) + " = ?"
                + QByteArray::number(bound.size() + 1);
        }
        // An update without changed attributes would be invalid SQL, so it counts as done; whether
        // the record exists is not checked then.
        if (assignments.isEmpty())
            return {};
        // Parameter 1 is the key, as in the other statements.
        sql = "UPDATE " + table + " SET " + assignments + " WHERE Z_PK = ?1";
        break;
    }
    case StoreChange::Kind::Delete:
        sql = "DELETE FROM " + table + " WHERE Z_PK = ?";
        break;
    }
    Result<Statement> statement = Statement::prepare(db, sql);
    if (!statement)
        return statement.error();
    if (Result<void> key = statement.value().bindInt64(1, change.id.primaryKey); !key)
        return key;
    // For a delete, bound is empty and only the key is bound.
    for (size_t p = 0; p < bound.size(); ++p) {
        const int index = bound[p];
        Result<void> value = bindValue(statement.value(),
                                       int(p) + 2,
                                       change.values.value(index),
                                       attributes[size_t(index)].type);
        if (!value)
            return value;
    }
    const Result<void> done = statement.value().run();
    if (!done)
        return done;
    // An UPDATE that matches no row is a success to SQLite, so a vanished record shows only in the
    // count, and the error makes save roll back. Deleting a record that is already gone is
    // accepted, as the outcome is the same.
    if (change.kind != StoreChange::Kind::Delete && sqlite3_changes(db) != 1)
        return storeError(SQLITE_NOTFOUND, QStringLiteral("the record is not in the store"));
    return {};
}

} // namespace objectstore
