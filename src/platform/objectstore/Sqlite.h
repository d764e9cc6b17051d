// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <memory>

#include "platform/foundation/Result.h"

// A thin RAII layer over the SQLite C API: every handle lives in a unique_ptr, every
// return code is checked and turned into a platform::Error whose code is SQLite's
// extended result code. Values only ever reach SQL as bound parameters.
namespace objectstore::sqlite {

struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

platform::Error error(sqlite3 *db, int rc, const char *what);
inline int primaryCode(const platform::Error &error)
{
    return error.code & 0xff;
}

// Opens an existing file (flags as sqlite3_open_v2) with extended result codes on.
platform::Result<DatabasePtr> open(const QString &path, int flags);

// Keeps the -wal and -shm files when the connection closes. On while a file is only being
// looked at, so that a journal beside a file that turns out unreadable is not removed.
platform::Result<void> setPersistentWal(sqlite3 *db, bool persistent);

// "name" quoted as an SQL identifier. Only for names from the data model, never values.
QByteArray quoteIdentifier(const QString &name);

class Statement
{
public:
    static platform::Result<Statement> prepare(sqlite3 *db, const QByteArray &sql);

    platform::Result<void> bindNull(int index);
    platform::Result<void> bindInt64(int index, qint64 value);
    platform::Result<void> bindDouble(int index, double value);
    platform::Result<void> bindText(int index, const QString &text);

    // true when a row is ready, false when the statement is done.
    platform::Result<bool> step();
    // Runs to completion, for statements that return no rows.
    platform::Result<void> run();
    void reset();

    bool isNull(int column) const;
    qint64 int64At(int column) const;
    double doubleAt(int column) const;
    QString textAt(int column) const;

    sqlite3_stmt *handle() const { return m_statement.get(); }

private:
    Statement(sqlite3 *db, StatementPtr statement);
    platform::Result<void> check(int rc, const char *what);

    sqlite3 *m_db;
    StatementPtr m_statement;
};

// Runs fixed SQL of ours (schema, pragmas, transactions), which takes no values.
platform::Result<void> exec(sqlite3 *db, const QByteArray &sql);

// The single text result of a statement such as "PRAGMA journal_mode=WAL".
platform::Result<QString> queryText(sqlite3 *db, const QByteArray &sql);

// The single integer result of a statement such as "SELECT count(*) ...", 0 when it
// returns no row.
platform::Result<qint64> queryInt(sqlite3 *db, const QByteArray &sql);

} // namespace objectstore::sqlite
