/*
 * Turns a formatted time into a movie path whose name is not yet taken in the given directory.
 */
#include "MovieNaming.h"

#include <QFileInfo>

namespace movienaming {

QString fileNameSafe(const QString &text)
{
    QString safe = text;
    safe.replace(u'/', u'-');
    safe.replace(QChar(u'\0'), u'-');
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        safe = QStringLiteral("Movie");
    return safe;
}

QString uniqueMoviePath(const QString &formattedTime, const QString &documentsDirectory)
{
    const QString base = fileNameSafe(formattedTime);
    QString name = base + QStringLiteral(".m4v");
    // With "a.m4v" and "a 2.m4v" present, base "a" gives "Documents/a 3.m4v"; the first repeat is
    // numbered 2.
    for (int n = 2; QFileInfo::exists(documentsDirectory + u'/' + name); ++n)
        name = base + u' ' + QString::number(n) + QStringLiteral(".m4v");
    return QStringLiteral("Documents/") + name;
}

} // namespace movienaming
