// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingsInFlight.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace {

std::mutex g_mutex;

// Callers hold g_mutex while they use the returned reference.
QSet<QString> &paths()
{
    static QSet<QString> set;
    return set;
}

QString key(const QString &moviePath)
{
    // Links are not resolved: add() runs before the file exists, when canonicalFilePath() would
    // return an empty string. "/a/../b.m4v" and "/b.m4v" give one key.
    return QDir::cleanPath(QFileInfo(moviePath).absoluteFilePath());
}

} // namespace

void RecordingsInFlight::add(const QString &moviePath)
{
    const QString k = key(moviePath);
    std::lock_guard lock(g_mutex);
    paths().insert(k);
}

bool RecordingsInFlight::contains(const QString &moviePath)
{
    const QString k = key(moviePath);
    std::lock_guard lock(g_mutex);
    return paths().contains(k);
}
