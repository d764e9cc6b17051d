// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/foundation/UserDefaults.h"

#include <sqlite3.h>

// Points the process at a temporary home and undoes that on destruction. The old value is read in
// the initialisers, before the constructor overwrites the variable, and the standard user defaults
// are reset after each change of home. The free function below inspects a store through its own
// read-only SQLite connection.
TempHome::TempHome()
    : m_previous(qgetenv("VANTORY_HOME"))
    , m_hadPrevious(qEnvironmentVariableIsSet("VANTORY_HOME"))
{
    QDir().mkpath(documents());
    qputenv("VANTORY_HOME", m_dir.path().toUtf8());
    platform::UserDefaults::resetStandardUserDefaults();
}

TempHome::~TempHome()
{
    // An unset variable and an empty one both read as empty bytes, so the flag decides between
    // restoring and unsetting.
    if (m_hadPrevious)
        qputenv("VANTORY_HOME", m_previous);
    else
        qunsetenv("VANTORY_HOME");
    platform::UserDefaults::resetStandardUserDefaults();
}

QString TempHome::writeFile(const QString &relativePath, const QByteArray &bytes) const
{
    const QString target = m_dir.path() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return target;
}

int storedVideoCount(const QString &storePath)
{
    sqlite3 *db = nullptr;
    // Stays -1 unless open, prepare and step all succeed.
    int count = -1;
    if (sqlite3_open_v2(
            QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Video", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // The statement must be finalized before the close, or sqlite3_close reports busy and
        // keeps the connection open.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}
