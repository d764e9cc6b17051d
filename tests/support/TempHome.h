// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh application home for one test: sets VANTORY_HOME to a temporary directory with
// Documents/ inside, and puts the previous value back when it goes.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    // Writes a file under the home (relative path), creating folders; returns its path.
    QString writeFile(const QString &relativePath, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The Video records in the store file at storePath, read by another connection as an outside
// reader would (a running program may hold it); -1 when it cannot be read.
int storedVideoCount(const QString &storePath);
