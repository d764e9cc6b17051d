// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sqlite.h"

#include <QFile>

#include <optional>

namespace objectstore::sqlite {

using platform::Error;
using platform::Result;

// Turns SQLite calls into Results that carry SQLite's code and message. open() yields the owning
// connection, while a Statement owns its prepared statement but keeps only a plain pointer to the
// connection, which it needs for error messages. A statement is prepared, bound and stepped;
// columns are read after a step that returned true, and reset() readies it for new values. exec(),
// queryText() and queryInt() wrap that cycle for one-off SQL.
Error error(sqlite3 *db, int rc, const char *what)
{
    // sqlite3_errmsg() describes the latest call on the connection, so error() must run before
    // another call replaces the message. Without a connection only the general text for rc is
    // available.
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Error {QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(message)),
                  rc};
}

Result<DatabasePtr> open(const QString &path, int flags)
{
    sqlite3 *raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    DatabasePtr db(raw); // closed on every path, also when the open failed
    if (rc != SQLITE_OK)
        return error(db.get(), rc, "open");
    // Later codes then carry the detail, and primaryCode() strips it again: SQLITE_BUSY_SNAPSHOT,
    // 517, masked with 0xff gives 5, SQLITE_BUSY.
    if (const int codes = sqlite3_extended_result_codes(db.get(), 1); codes != SQLITE_OK)
        return error(db.get(), codes, "extended result codes");
    // A call that meets a lock retries for up to 5000 ms before it fails with SQLITE_BUSY.
    if (const int busy = sqlite3_busy_timeout(db.get(), 5000); busy != SQLITE_OK)
        return error(db.get(), busy, "busy timeout");
    return Result<DatabasePtr>(std::move(db));
}

Result<void> setPersistentWal(sqlite3 *db, bool persistent)
{
    int value = persistent ? 1 : 0;
    const int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &value);
    if (rc != SQLITE_OK)
        return error(db, rc, "persistent WAL");
    return {};
}

QByteArray quoteIdentifier(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    // A quote inside the name is doubled so that it cannot end the identifier: a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

Statement::Statement(sqlite3 *db, StatementPtr statement)
    : m_db(db)
    , m_statement(std::move(statement))
{ }

Result<Statement> Statement::prepare(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr);
    StatementPtr statement(raw);
    if (rc != SQLITE_OK)
        return error(db, rc, "prepare");
    // SQLite reports success with a null handle for text that is blank or only a comment. Making
    // that an error keeps a Statement from being built around null.
    if (!statement)
        return Error {QStringLiteral("prepare: empty statement"), SQLITE_MISUSE};
    return Statement(db, std::move(statement));
}

Result<void> Statement::check(int rc, const char *what)
{
    if (rc != SQLITE_OK)
        return error(m_db, rc, what);
    return {};
}

// Parameter indexes count from 1, but the column indexes of the read methods count from 0.
Result<void> Statement::bindNull(int index)
{
    return check(sqlite3_bind_null(m_statement.get(), index), "bind");
}

Result<void> Statement::bindInt64(int index, qint64 value)
{
    return check(sqlite3_bind_int64(m_statement.get(), index, value), "bind");
}

Result<void> Statement::bindDouble(int index, double value)
{
    return check(sqlite3_bind_double(m_statement.get(), index, value), "bind");
}

Result<void> Statement::bindText(int index, const QString &text)
{
    // A null string is stored as NULL, an empty one as a text of length zero, and textAt() keeps
    // the two apart on reading.
    if (text.isNull())
        return bindNull(index);
    // utf8 ends with this function, before the statement is stepped, so SQLITE_TRANSIENT makes
    // SQLite take its own copy.
    const QByteArray utf8 = text.toUtf8();
    return check(sqlite3_bind_text64(m_statement.get(),
                                     index,
                                     utf8.constData(),
                                     sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT,
                                     SQLITE_UTF8),
                 "bind");
}

Result<bool> Statement::step()
{
    const int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return error(m_db, rc, "step");
}

Result<void> Statement::run()
{
    for (;;) {
        Result<bool> row = step();
        // Two separate tests: a Result without a value is a failure, while a value of false means
        // the statement is done.
        if (!row)
            return row.error();
        if (!row.value())
            return {};
    }
}

void Statement::reset()
{
    // The error of the last step was already reported by step(); reset repeats it.
    sqlite3_reset(m_statement.get());
    // sqlite3_reset() keeps the bindings. Clearing them makes a parameter that is not bound again
    // NULL instead of the previous row's value.
    sqlite3_clear_bindings(m_statement.get());
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL;
}

// A NULL column reads as 0 here and in doubleAt(); only isNull() tells it from a stored zero.
qint64 Statement::int64At(int column) const
{
    return sqlite3_column_int64(m_statement.get(), column);
}

double Statement::doubleAt(int column) const
{
    return sqlite3_column_double(m_statement.get(), column);
}

QString Statement::textAt(int column) const
{
    // The text is fetched before its length, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted form.
    const auto *text
        = reinterpret_cast<const char *>(sqlite3_column_text(m_statement.get(), column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement.get(), column));
}

Result<void> exec(sqlite3 *db, const QByteArray &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    // SQLite allocates the message, so sqlite3_free() must release it. Its text is not used, as
    // error() reads the message from the connection.
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
    if (rc != SQLITE_OK)
        return error(db, rc, "exec");
    return {};
}

namespace {

// A statement of ours stepped to its first row; empty when it returns none.
Result<std::optional<Statement>> firstRow(sqlite3 *db, const QByteArray &sql)
{
    Result<Statement> statement = Statement::prepare(db, sql);
    if (!statement)
        return statement.error();
    Result<bool> row = statement.value().step();
    if (!row)
        return row.error();
    if (!row.value())
        return std::optional<Statement>();
    // The statement moves out still standing on its row, so the caller can read the columns for as
    // long as it holds it.
    return std::optional<Statement>(std::move(statement).value());
}

} // namespace

Result<QString> queryText(sqlite3 *db, const QByteArray &sql)
{
    Result<std::optional<Statement>> row = firstRow(db, sql);
    if (!row)
        return row.error();
    // A null string stands both for no row and for a NULL in the first column.
    return row.value() ? row.value()->textAt(0) : QString();
}

Result<qint64> queryInt(sqlite3 *db, const QByteArray &sql)
{
    Result<std::optional<Statement>> row = firstRow(db, sql);
    if (!row)
        return row.error();
    return row.value() ? row.value()->int64At(0) : qint64(0);
}

} // namespace objectstore::sqlite
