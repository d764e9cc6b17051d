// SPDX-License-Identifier: GPL-3.0-or-later
#include "Home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Locates the application's home, creates it when needed, and decides which record paths may be
// used inside its Documents folder. The other methods build on homeDirectory(), which works the
// path out anew on each call, so a changed VANTORY_HOME takes effect at once. resolveInDocuments()
// checks a path twice, first as text and then with symbolic links resolved.
Q_LOGGING_CATEGORY(lcHome, "vantory.home")

void ensurePrivateDirectory(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QString Home::homeDirectory()
{
    QString home = qEnvironmentVariable("VANTORY_HOME");
    if (home.isEmpty()) {
        home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (home.isEmpty())
            home = QDir::homePath() + QStringLiteral("/.local/share/Vantory");
    }
    home = QDir::cleanPath(QDir(home).absolutePath());
    // Documents/ marks a home that is already set up: once it exists, nothing is created and no
    // permissions are touched.
    if (!QFileInfo::exists(home + QStringLiteral("/Documents"))) {
        ensurePrivateDirectory(home);
        ensurePrivateDirectory(home + QStringLiteral("/Documents"));
    }
    return home;
}

void Home::chooseRuntimeDirectory()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray loginManagers = "/run/user/" + QByteArray::number(::getuid());
    struct stat info = {};
    QByteArray chosen;
    // lstat does not follow a link, so a symbolic link fails the directory test. The mask is octal
    // and covers group and others: mode 0700 gives 0 and passes, 0750 gives 050 and is refused.
    if (::lstat(loginManagers.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) == 0) {
        chosen = loginManagers;
    } else {
        const QString own = homeDirectory() + QStringLiteral("/run");
        ensurePrivateDirectory(own);
        chosen = QFile::encodeName(own);
    }
    qputenv("XDG_RUNTIME_DIR", chosen);
#endif
}

QString Home::documentsDirectory()
{
    return homeDirectory() + QStringLiteral("/Documents");
}

bool Home::isReadOnly()
{
#ifdef Q_OS_UNIX
    struct statvfs info = {};
    // A failed query counts as writable.
    return ::statvfs(QFile::encodeName(homeDirectory()).constData(), &info) == 0
        && (info.f_flag & ST_RDONLY) != 0;
#else
    return false;
#endif
}

std::optional<QString> Home::resolveInDocuments(const QString &relativePath)
{
    const QString documents = documentsDirectory();
    const auto refuse = [] {
        qCWarning(lcHome) << "refused a path outside Documents/";
        return std::nullopt;
    };
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)
        || relativePath.contains(QChar(u'\0')))
        return refuse();

    const QString absolute = QDir::cleanPath(homeDirectory() + u'/' + relativePath);
    // cleanPath has already folded "..", so "Documents/../x" becomes "<home>/x" and fails here.
    // The added slash also refuses "Documents2/x" and Documents itself.
    if (!absolute.startsWith(documents + u'/'))
        return refuse();

    // A symbolic link anywhere on the way may still point out of Documents/.
    const QString canonicalDocuments = QFileInfo(documents).canonicalFilePath();
    const QFileInfo info(absolute);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        if (info.isSymLink())
            return refuse(); // dangling link: its target is not ours to create
        // Not there yet: what decides is the nearest folder on the way that exists, which
        // may itself be a link out (creating the rest would then write outside).
        QString missing = info.fileName();
        QString ancestor = info.absolutePath();
        // Stops at a dangling link as well, which exists() reports as absent; its empty canonical
        // path is then refused below. For "Documents/a/b/c.mov" where only a exists, missing grows
        // from "c.mov" to "b/c.mov" and ancestor ends at a.
        while (!QFileInfo::exists(ancestor) && !QFileInfo(ancestor).isSymLink()) {
            missing.prepend(QFileInfo(ancestor).fileName() + u'/');
            ancestor = QFileInfo(ancestor).absolutePath();
        }
        const QString existing = QFileInfo(ancestor).canonicalFilePath();
        if (existing.isEmpty())
            return refuse();
        canonical = existing + u'/' + missing;
    }
    // Both sides are canonical, because the home itself may be reached through a link; comparing
    // with the plain documents path would then refuse valid files.
    if (!canonical.startsWith(canonicalDocuments + u'/'))
        return refuse();
    return absolute;
}

QString Home::relativeToHome(const QString &absolutePath)
{
    // Keeps only the file name, so a file in a subfolder would lose that folder:
    // "Documents/a/b.mov" gives "Documents/b.mov".
    return QStringLiteral("Documents/") + QFileInfo(absolutePath).fileName();
}

} // namespace platform
