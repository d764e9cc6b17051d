// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreSchema.h"

namespace objectstore {

using platform::Result;

// Alters a store's tables from one attribute layout to another. isInferable() decides whether
// adding and dropping columns is enough, and migrateColumns() relies on that answer, since it
// looks up every entity of the new layout in the old one. It opens no transaction itself and stops
// at the first error, so the caller's transaction has to undo the statements that already ran.
QByteArray indexName(const QString &entity, const QString &attribute)
{
    return sqlite::quoteIdentifier(QStringLiteral("Z_%1_%2_INDEX").arg(entity, attribute));
}

QByteArray columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Double:
        return "REAL";
    case AttributeType::Date:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Invalid:
        break;
    }
    return "INTEGER";
}

bool isInferable(const StoreLayout &from, const StoreLayout &to)
{
    // Both layouts must have the same entities; an added, removed or renamed one is refused, as
    // migrateColumns() neither creates nor drops tables.
    if (from.keys() != to.keys())
        return false;
    for (auto entity = to.cbegin(); entity != to.cend(); ++entity) {
        const QMap<QString, AttributeType> &old = from[entity.key()];
        for (auto attribute = entity->cbegin(); attribute != entity->cend(); ++attribute) {
            const auto previous = old.constFind(attribute.key());
            // Only an attribute present on both sides with another type blocks the migration.
            // Replacing year by rating passes; turning year from Integer64 into String does not.
            if (previous != old.cend() && *previous != *attribute)
                return false;
        }
    }
    return true;
}

Result<void> migrateColumns(sqlite3 *db, const StoreLayout &from, const StoreLayout &layout)
{
    for (auto entity = layout.cbegin(); entity != layout.cend(); ++entity) {
        const QByteArray table = sqlite::quoteIdentifier(entity.key());
        const QMap<QString, AttributeType> &old = from[entity.key()];
        // Attributes are matched by name alone, so a renamed one is dropped here with its values
        // and added below as a new column.
        for (auto attribute = old.cbegin(); attribute != old.cend(); ++attribute) {
            if (entity->contains(attribute.key()))
                continue;
            // An index on the column would stop SQLite from dropping it.
            Result<void> unindexed = sqlite::exec(
                db, "DROP INDEX IF EXISTS " + indexName(entity.key(), attribute.key()));
            if (!unindexed)
                return unindexed;
            Result<void> dropped = sqlite::exec(db,
                                                "ALTER TABLE " + table + " DROP COLUMN "
                                                    + sqlite::quoteIdentifier(attribute.key()));
            if (!dropped)
                return dropped;
        }
        for (auto attribute = entity->cbegin(); attribute != entity->cend(); ++attribute) {
            if (old.contains(attribute.key()))
                continue;
            // SQLite appends the column at the end of the table and existing rows read NULL in it.
            // Column order can thus differ from the layout's, which makes access by name
            // necessary.
            Result<void> added = sqlite::exec(db,
                                              "ALTER TABLE " + table + " ADD COLUMN "
                                                  + sqlite::quoteIdentifier(attribute.key()) + ' '
                                                  + columnType(*attribute));
            if (!added)
                return added;
        }
    }
    return {};
}

} // namespace objectstore
