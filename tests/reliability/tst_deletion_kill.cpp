// SPDX-License-Identifier: GPL-3.0-or-later
// A deletion whose Undo notice was still showing when the application was killed stands:
// the next launch finishes it, with the trash emptied. Real processes of the application.
#include "TempHome.h"

#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

namespace {

// Seeds a home with two recordings, runs the real application on it twice, and checks the files
// and the store. The first run deletes the top row and is killed with the files still in the
// trash; the second gets no arguments and has to finish the deletion by itself. The processes
// share state only through the home on disk, so the test writes out and drops its own data manager
// before the first launch and reads the store again only after the second has quit.
QStringList entriesOf(const QString &path)
{
    // Hidden entries count too. A folder that does not exist gives an empty list, so a missing
    // Trash passes as emptied.
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void startApp(QProcess &app, const TempHome &home, const QStringList &arguments)
{
    app.setProgram(QStringLiteral(VANTORY_APP_PATH));
    app.setArguments(arguments);
    // The environment set on a process replaces the inherited one entirely, so the home is added
    // to a copy of the current one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
}

} // namespace

class TestDeletionKill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killDuringUndoNotice_nextLaunchFinishesTheDeletion();
};

void TestDeletionKill::killDuringUndoNotice_nextLaunchFinishesTheDeletion()
{
    TempHome home;
    const QString trash = home.path() + QStringLiteral("/Trash");
    {
        VideoPtr kept = Video::newObject();
        kept->setComment(QStringLiteral("Kept"));
        kept->setFileUrl(QStringLiteral("Documents/kept.m4v"));
        kept->setThumbnailUrl(QStringLiteral("Documents/kept.png"));
        // Ten minutes older than the other recording, so that "Doomed" is the newest and the one
        // expected in the top row.
        kept->setDate(QDateTime::currentDateTimeUtc().addSecs(-600));
        VideoPtr doomed = Video::newObject();
        doomed->setComment(QStringLiteral("Doomed"));
        doomed->setFileUrl(QStringLiteral("Documents/doomed.m4v"));
        doomed->setThumbnailUrl(QStringLiteral("Documents/doomed.png"));
        doomed->setDate(QDateTime::currentDateTimeUtc());
        for (const char *name : {"kept.m4v", "kept.png", "doomed.m4v", "doomed.png"})
            home.writeFile(QStringLiteral("Documents/") + QLatin1String(name), name);
        VTCoreDataManager::sharedDataManager()->saveContext();
        // The records have to be on disk before the launch, since the application is another
        // process and cannot see this one's memory.
        VTCoreDataManager::sharedDataManager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();
    }

    QProcess first;
    // A failed check returns early from the test; the guard still ends the process then. After a
    // normal end it has nothing left to kill.
    const auto stopFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    startApp(first, home, {QStringLiteral("--delete-top-row")});
    QVERIFY(first.waitForStarted(10000));
    QByteArray said;
    // Each read takes only what has arrived so far, so the pieces are joined in case the message
    // comes split.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (said += first.readAll()).contains("automation: deleted"), said.constData(), 30000);
    // Killed while the notice shows: the files are in the trash, not yet gone.
    QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/doomed.m4v")));
    // The deletion is expected as one entry, although it covers a movie and a thumbnail.
    QCOMPARE(entriesOf(trash).size(), 1);
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(10000));
    // SIGKILL cannot be caught, so no code of the application ran at its end; Qt reports such a
    // death as a crash.
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    QCOMPARE(entriesOf(trash).size(), 1);

    QProcess second;
    startApp(second, home, {});
    QVERIFY(second.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(entriesOf(trash).isEmpty(), 30000);
    second.terminate(); // quits as the user would, writing the store
    QVERIFY(second.waitForFinished(20000));
    QVERIFY2(second.exitStatus() == QProcess::NormalExit, second.readAll().constData());

    // The deletion stands: its files and its record are gone, the other recording is whole.
    QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/doomed.m4v")));
    QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/doomed.png")));
    QVERIFY(QFileInfo::exists(home.documents() + QStringLiteral("/kept.m4v")));
    QVERIFY(QFileInfo::exists(home.documents() + QStringLiteral("/kept.png")));
    QVERIFY(entriesOf(trash).isEmpty());
    // Opens the store anew in this process, after the application has written it.
    const auto stored = Video::all();
    QVERIFY(stored);
    QCOMPARE(stored->size(), 1);
    QCOMPARE(stored->first()->comment(), QStringLiteral("Kept"));
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

QTEST_GUILESS_MAIN(TestDeletionKill)
#include "tst_deletion_kill.moc"
