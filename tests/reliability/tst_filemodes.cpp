// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the application writes in its home is private (mode 0600): recordings,
// repaired movies, thumbnails, the store and the settings.
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

namespace {

// Every regular file under the folder that anyone but its owner may read or write, or
// its owner may run.
QStringList notPrivate(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder,
                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if ((status.st_mode & 0777) != 0600)
            found.append(QStringLiteral("%1 %2")
                             .arg(QDir(folder).relativeFilePath(path))
                             .arg(status.st_mode & 0777, 0, 8));
    }
    return found;
}

} // namespace

class TestFileModes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void application_writesOnlyPrivateFilesInItsHome();
};

void TestFileModes::application_writesOnlyPrivateFilesInItsHome()
{
#ifndef VANTORY_APP_PATH
    QSKIP("built without the application");
#else
    TempHome home;
    // A recording a kill cut off, left by an earlier run with the mode of a careless
    // copy: the launch repairs it into a new file of its own.
    const QString killed = home.documents() + QStringLiteral("/killed.m4v");
    QVERIFY(synthetic::writeFragmentedMovie(killed, QSize(160, 120), 75).ok());
    QVERIFY(QFile::resize(killed, QFileInfo(killed).size() - 500));
    QVERIFY(QFile::setPermissions(
        killed, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        // Left by an earlier run: the launch leaves a movie written moments ago alone.
        QFile file(killed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    }

    QProcess app;
    app.setProgram(QStringLiteral(VANTORY_APP_PATH));
    app.setArguments({QStringLiteral("--camera"),
                      QStringLiteral("demo"),
                      QStringLiteral("--record"),
                      QStringLiteral("2")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
    QVERIFY(app.waitForStarted(10000));
    const auto stop = qScopeGuard([&app] {
        app.terminate();
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished(10000);
        }
    });

    // The recording and the repaired movie are both taken in, each with its thumbnail.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(home.documents()).entryList({QStringLiteral("*.png")}, QDir::Files).size() == 2,
        40000);
    QCOMPARE(QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files).size(), 2);
    QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
    app.terminate(); // the store and the settings are written out at quit
    QVERIFY(app.waitForFinished(20000));

    const QStringList exposed = notPrivate(home.path());
    QVERIFY2(exposed.isEmpty(), qPrintable(exposed.join(QStringLiteral(", "))));
    QVERIFY(QFileInfo::exists(home.path() + QStringLiteral("/Documents/Model.sqlite")));
#endif
}

QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"
