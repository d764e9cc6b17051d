// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// Each start names its home and its runtime folder, so the same library can be opened once through
// its real path and once through the read-only mount.
QProcessEnvironment appEnvironment(const QString &home, const QString &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VANTORY_TOKEN_STORE"), QStringLiteral("memory"));
    return environment;
}

// Returns at once; the caller waits for the start and for the output.
void startApp(QProcess &app, const QProcessEnvironment &environment)
{
    app.setProgram(QStringLiteral(VANTORY_EXECUTABLE));
    app.setArguments({QStringLiteral("--camera"),
                      QStringLiteral("demo"),
                      QStringLiteral("--record"),
                      QStringLiteral("1")});
    app.setProcessEnvironment(environment);
    // Standard output and standard error arrive as one stream, so the checks need not know which
    // one a message was written to.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
}

// Every entry under the folder with its size and time: what a write would change.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included, so a leftover journal, lock or socket shows up as
    // well. Linked folders are not entered.
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The path is cut to what follows the root: under /tmp/a the file /tmp/a/x gives "/x". A
        // folder gets -1 in place of a size, as that depends on the file system; its time still
        // changes when an entry is added or removed.
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(info.filePath().mid(root.size()))
                           .arg(info.isDir() ? -1 : info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // The iterator promises no order, and two lists are only comparable when sorted alike.
    entries.sort();
    return entries;
}

} // namespace

class TestReadOnlyLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readOnlyLibrary_opensForBrowsing_withRecordingOff_data();
    void readOnlyLibrary_opensForBrowsing_withRecordingOff();
};

void TestReadOnlyLibrary::readOnlyLibrary_opensForBrowsing_withRecordingOff_data()
{
    QTest::addColumn<bool>("journal");
    // The two rows decide whether the record has to be read from the store file alone or from the
    // -wal file beside it.
    QTest::newRow("all in the store file") << false;
    QTest::newRow("records in the journal a kill left") << true;
}

// A first process records one movie into a writable home and is killed. That home is then mounted
// read-only at a second place, where two more starts run against it, and a listing from before and
// after shows whether anything changed.
void TestReadOnlyLibrary::readOnlyLibrary_opensForBrowsing_withRecordingOff()
{
    QFETCH(bool, journal);
    TempHome home;
    QTemporaryDir runtime;
    QTemporaryDir mountPoint;
    QVERIFY(home.isValid() && runtime.isValid() && mountPoint.isValid());

    // A library with one recording, written while the disk could be written.
    const QString store = home.documents() + QStringLiteral("/Model.sqlite");
    {
        QProcess first;
        startApp(first, appEnvironment(home.path(), runtime.path()));
        QVERIFY(first.waitForStarted(10000));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("recording stopped"), 60000);
        // The record and the picture may come after the message, so both are awaited. A kill
        // before that would leave a library without the recording the rest of the test counts on.
        QTRY_COMPARE_WITH_TIMEOUT(storedVideoCount(store), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(home.documents()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(),
            30000);
        // SIGKILL leaves no time to close the database, so the journal stays on disk. The row with
        // the journal depends on that.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
    }
    if (!journal) {
        // The journal folded into the file, and gone with the last connection.
        sqlite3 *db = nullptr;
        // This connection finds the journal of the killed process and writes its content into the
        // store file.
        QCOMPARE(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    // Makes sure that the row has set up the case it is named for, as otherwise both rows could
    // test the same thing.
    QCOMPARE(QFileInfo::exists(store + QStringLiteral("-wal")), journal);
    // What a writable launch would take in and draw: a movie no record names.
    const QStringList movies
        = QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files);
    QCOMPARE(movies.size(), 1);
    // There are now two movie files but one record. The listing of one video further down shows
    // that the copy was not taken in.
    QVERIFY(QFile::copy(home.documents() + u'/' + movies.first(),
                        home.documents() + QStringLiteral("/orphan.m4v")));
    // The first start's lock file and socket must not help the next one, which can create neither
    // on a read-only disk.
    QFile::remove(home.path() + QStringLiteral("/instance.lock"));
    QFile::remove(home.path() + QStringLiteral("/instance.sock"));

    // The same folder again, read-only: as root, only the mount stops a write.
    const QByteArray source = QFile::encodeName(home.path());
    const QByteArray target = QFile::encodeName(mountPoint.path());
    if (::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("cannot make a bind mount here (%1): needs root with "
                                        "CAP_SYS_ADMIN")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // Declared after the temporary folders and so run before they are removed; otherwise removing
    // mountPoint would reach into the mounted library. MNT_DETACH works even while something still
    // uses the mount.
    const auto unmount = qScopeGuard([&target] { ::umount2(target.constData(), MNT_DETACH); });
    // Linux ignores the read-only flag on the call that creates a bind mount, so it takes this
    // second call. The home stays writable at its original path.
    QCOMPARE(
        ::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
        0);
    // Taken after the last change made on purpose, so any later difference comes from the starts
    // below.
    const QStringList before = snapshot(mountPoint.path());

    QProcess app;
    startApp(app, appEnvironment(mountPoint.path(), runtime.path()));
    QVERIFY(app.waitForStarted(10000));
    // Declared after the unmount guard, so on an early return the process is gone before the mount
    // is.
    const auto stop = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished(10000);
    });
    QByteArray output;
    // Until it has said both, which come in either order, or ends: a start that cannot use
    // the library ends at once.
    QTRY_VERIFY_WITH_TIMEOUT(((output += app.readAll()).contains("automation: not recording")
                              && output.contains("alert: Read-Only Library"))
                                 || app.state() != QProcess::Running,
                             60000);
    // Gathers what came in since the last read, so that a failure below prints all the output
    // there is.
    output += app.readAll();
    QVERIFY2(output.contains("automation: not recording"), output.constData());
    QVERIFY2(output.contains("automation: recording is off, 1 videos listed"), output.constData());
    QVERIFY2(output.contains("alert: Read-Only Library"), output.constData());
    QVERIFY2(!output.contains("cannot lock the library"), output.constData());
    QVERIFY2(!output.contains("running without a store"), output.constData());
    // The wait above also ends when the process does, so it has to be checked that it is still
    // running.
    QVERIFY2(app.state() == QProcess::Running, output.constData());

    // Two of them stay apart on a read-only disk too: the second never owns the library.
    QProcess second;
    startApp(second, appEnvironment(mountPoint.path(), runtime.path()));
    // The first process is still up at this point, so the second has to notice it and end by
    // itself.
    QVERIFY(second.waitForFinished(30000));
    const QByteArray secondOutput = second.readAll();
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(secondOutput.contains("is in use by another Vantory"), secondOutput.constData());

    app.terminate();
    QVERIFY(app.waitForFinished(30000));
    // Both processes have ended by now, so writes made on the way out would show as well.
    QCOMPARE(snapshot(mountPoint.path()), before);
}

QTEST_MAIN(TestReadOnlyLibrary)
#include "tst_read_only_library.moc"
