// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ManagedObjectModel.h"
#include "Sqlite.h"
#include "platform/foundation/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The store file's tables as the model lays them out, and the inferred migration from one
// layout to the next. Used by the coordinator inside its transactions.
namespace objectstore {

// Entity -> attribute -> type.
using StoreLayout = QMap<QString, QMap<QString, AttributeType>>;

QByteArray columnType(AttributeType type);
QByteArray indexName(const QString &entity, const QString &attribute);

// Inferred migration: the same entities, and every attribute both versions have keeps
// its type. Attributes may be added or removed.
bool isInferable(const StoreLayout &from, const StoreLayout &to);
// Drops the columns the new layout lacks and adds the ones it brings; rows keep the rest.
platform::Result<void> migrateColumns(sqlite3 *db, const StoreLayout &from, const StoreLayout &to);

} // namespace objectstore
