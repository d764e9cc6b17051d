// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieNaming.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace movienaming {

namespace {

// Taken by anything at all: a link, dangling or not, is never looked through.
bool nameIsTaken(const QString &path)
{
    struct stat status = {};
    // Only ENOENT makes a name free; any other error, such as EACCES, counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 || errno != ENOENT;
}

} // namespace

QString fileNameSafe(const QString &text)
{
    QString safe = text;
    safe.replace(u'/', u'-');
    safe.replace(QChar(u'\0'), u'-');
    // Empty text would otherwise yield the bare name ".m4v".
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        safe = QStringLiteral("Movie");
    return safe;
}

QString uniqueMoviePath(const QString &formattedTime, const QString &documentsDirectory)
{
    const QString base = fileNameSafe(formattedTime);
    QString name = base + QStringLiteral(".m4v");
    // The name is tested again after each change: with "A.m4v" and "A 2.m4v" present, the result
    // is "A 3.m4v".
    for (int n = 2; nameIsTaken(documentsDirectory + u'/' + name); ++n)
        name = base + u' ' + QString::number(n) + QStringLiteral(".m4v");
    // Relative to the home directory, against which makeMovie resolves it.
    return QStringLiteral("Documents/") + name;
}

} // namespace movienaming
