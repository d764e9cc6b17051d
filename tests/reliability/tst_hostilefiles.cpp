// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/foundation/RegularFile.h"
#include "platform/media/mp4/MovieRepair.h"
#include "platform/media/still/Thumbnailer.h"
#include "platform/ui/Image.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The tests open this file themselves with SQLite, beside the application or between its runs, so
// the path has to match the one the application uses under its home.
QString storePath(const TempHome &home)
{
    return home.documents() + QStringLiteral("/Model.sqlite");
}

// Runs statements against the store, or reads one row of texts from it.
QStringList sql(const QString &store, const QByteArray &statement)
{
    // Every failure ends in an empty list: no store yet, a statement that does not compile, or one
    // that yields no row. The open flags leave out SQLITE_OPEN_CREATE, so polling before the
    // application has made its store does not create an empty one in its place.
    sqlite3 *db = nullptr;
    QStringList row;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *prepared = nullptr;
        // One step is enough for both uses. An INSERT runs to its end in it and gives SQLITE_DONE,
        // hence an empty list; a SELECT gives its first row only, so the size of the result counts
        // columns, not matching rows.
        if (sqlite3_prepare_v2(db, statement.constData(), -1, &prepared, nullptr) == SQLITE_OK
            && sqlite3_step(prepared) == SQLITE_ROW) {
            // The texts are copied into QStrings here because SQLite's pointers end with the
            // statement. A NULL column becomes a null QString and still takes its place in the
            // list.
            for (int i = 0; i < sqlite3_column_count(prepared); ++i)
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(prepared, i))));
        }
        // Finalizing a null statement does nothing, so this also serves when the prepare failed.
        sqlite3_finalize(prepared);
    }
    // SQLite usually hands out a handle even when the open fails, so the close stands outside the
    // branch.
    sqlite3_close(db);
    return row;
}

// Gives -1 while the store cannot be read, which keeps "not there yet" apart from a count of 0.
// The waits below poll this and simply go on until the expected number appears.
int recordsWithThumbnail(const QString &store)
{
    const QStringList row = sql(store, "SELECT count(*) FROM Video WHERE thumbnailUrl IS NOT NULL");
    return row.isEmpty() ? -1 : row.first().toInt();
}

// One real run of the application on the demo camera. Use a new one for each launch: output only
// grows, so a line from an earlier run would still be found by said().
struct App
{
    QProcess process;
    QByteArray output;

    void start(const TempHome &home, double recordS, const QString &temporaryFolder = QString())
    {
        process.setProgram(QStringLiteral(VANTORY_APP_PATH));
        process.setArguments({QStringLiteral("--camera"),
                              QStringLiteral("demo"),
                              QStringLiteral("--record"),
                              QString::number(recordS)});
        // The environment set below replaces the child's whole environment, so it starts from the
        // one of this process and only the home, and if asked the temporary folder, is changed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
        if (!temporaryFolder.isEmpty())
            environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        process.setProcessEnvironment(environment);
        // With both channels merged, said() finds a line whichever of the two it was printed on.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }
    // Searches everything read so far, not just the newest piece. A line split over two reads is
    // therefore still found, and one that has been seen stays found.
    bool said(const char *line) { return (output += process.readAll()).contains(line); }
    void stop()
    {
        process.terminate(); // the store is written on the way out
        // Waits up to 20 s for an orderly exit and kills only after that, so a hung application
        // cannot hang the test too.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// QDir::Files without QDir::System passes over FIFOs, so what this lists in Documents are movies
// in regular files or links to them.
QStringList moviesIn(const TempHome &home)
{
    return QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files);
}

} // namespace

// FIFOs where a record, the recovery or the folder scan expects files: none of them may
// hang the list or the recording queue.
class TestHostileFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the slots in this order and calls a slot once for each row of its _data
    // partner, so each kind below gets a fresh home.
    void readers_refuseWhatIsNotARegularFile_withoutWaiting_data();
    void readers_refuseWhatIsNotARegularFile_withoutWaiting();
    void readRegularFile_isBounded();
    void fifos_asThumbnailMovieAndInDocuments_leaveListAndRecordWorking();
    void pathologicalMovie_leavesRecordingWhole_andStaysInPlace();
    void thousandsOfOrphans_leaveRecordingWhole_andAreTakenInOverLaunches();
    void killedRuns_leaveNoArtworkFolderBehind();
};

void TestHostileFiles::readers_refuseWhatIsNotARegularFile_withoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    // This kind is itself the path to read. Unlike a FIFO the device opens at once, but reading it
    // never comes to an end.
    QTest::newRow("character device") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Each reader of a file named by a record: a blocking open would never return here.
void TestHostileFiles::readers_refuseWhatIsNotARegularFile_withoutWaiting()
{
    QFETCH(QString, kind);
    TempHome home;
    QString path = home.documents() + QStringLiteral("/thing.m4v");
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
    else
        path = kind;
    QVERIFY(!platform::RegularFile::open(path));
    QVERIFY(!platform::readRegularFile(path, 1024));
    QVERIFY(ui::Image::withContentsOfFile(path).isNull());
    QCOMPARE(media::inspectMovie(path).condition, media::MovieCondition::Invalid);
    // Either answer is right: no outcome at all, or one that calls the file Invalid. The second
    // call is made only if the first gave an outcome.
    QVERIFY(!media::repairMovie(path)
            || media::repairMovie(path)->condition == media::MovieCondition::Invalid);
    QVERIFY(!media::Thumbnailer(path)
                 .thumbnailImageAtTime(0, media::MovieTimeOption::NearestKeyFrame)
                 .ok());
}

void TestHostileFiles::readRegularFile_isBounded()
{
    TempHome home;
    const QString path = home.writeFile(QStringLiteral("Documents/a.png"), QByteArray(100, 'a'));
    // The limit is inclusive: 100 bytes pass a limit of 100. With 99 the file is refused as a
    // whole, not cut to its first 99 bytes.
    QCOMPARE(platform::readRegularFile(path, 100).value(), QByteArray(100, 'a'));
    QVERIFY(!platform::readRegularFile(path, 99));
    // Through a link to a regular file: what counts is what it names.
    const QString link = home.documents() + QStringLiteral("/link.png");
    QVERIFY(QFile::link(path, link));
    QCOMPARE(platform::readRegularFile(link, 100).value().size(), 100);
}

void TestHostileFiles::fifos_asThumbnailMovieAndInDocuments_leaveListAndRecordWorking()
{
    TempHome home;
    {
        App first;
        first.start(home, 1);
        // A failing check returns from the test function at once, so the stop hangs on the scope.
        // In the good case it runs at the closing brace, and the store is written out before the
        // statements below change it.
        const auto stop = qScopeGuard([&first] { first.stop(); });
        QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), 1, 60000);
    }
    const QStringList record = sql(storePath(home), "SELECT fileUrl, thumbnailUrl FROM Video");
    QCOMPARE(record.size(), 2);
    const QString thumbnail = home.path() + u'/' + record.at(1);
    // mkfifo fails on a name that exists, so the real thumbnail has to go before a FIFO can take
    // its place.
    QVERIFY(QFile::remove(thumbnail));
    const QString fifoMovie = home.documents() + QStringLiteral("/fifo-movie.m4v");
    const QString fifoOrphan = home.documents() + QStringLiteral("/fifo-orphan.m4v");
    for (const QString &fifo : {thumbnail, fifoMovie, fifoOrphan})
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A record whose intake was cut off before its thumbnail, its movie a FIFO.
    sql(storePath(home),
        "INSERT INTO Video (fileUrl, comment, date) SELECT 'Documents/fifo-movie.m4v', "
        "comment || ' (2)', date FROM Video");
    // Only the first run's recording is in here, as the FIFOs are not listed. Whatever is left
    // after taking these names away below is the second run's.
    const QStringList before = moviesIn(home);

    App second;
    second.start(home, 2);
    const auto stop = qScopeGuard([&second] { second.stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(second.said("automation: recording stopped"), 60000);
    // The new recording is taken in behind the FIFOs: recording, intake and list went on.
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), 2, 60000);
    QStringList recorded = moviesIn(home);
    for (const QString &name : before)
        recorded.removeOne(name);
    QCOMPARE(recorded.size(), 1);
    const MovieInfo info = movieprobe::probe(home.documents() + u'/' + recorded.first());
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.lastVideoS > 1.2, qPrintable(QString::number(info.lastVideoS)));
    QVERIFY2(second.process.state() == QProcess::Running, second.output.constData());
    // lstat looks at the name without opening it, so this check cannot block. All three must still
    // be FIFOs: nothing was removed, replaced or written over.
    for (const QString &fifo : {thumbnail, fifoMovie, fifoOrphan}) {
        struct stat status = {};
        QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &status) == 0
                && S_ISFIFO(status.st_mode));
    }
}

// The header of a fragmented movie, then countless empty boxes: reading every box header
// took about a minute per 256 MB, on the queue the recording steps wait on, and the file
// was then deleted as holding no complete second.
void TestHostileFiles::pathologicalMovie_leavesRecordingWhole_andStaysInPlace()
{
    TempHome home;
    // A box is a 4-byte big-endian size, a 4-byte type and the body, and the size counts its own 8
    // bytes. An empty "free" box is thus 00 00 00 08 and the type; an mvhd with 100 bytes of body
    // says 108.
    const auto box = [](const char *type, const QByteArray &body) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size() + 8), bytes.data());
        return bytes + type + body;
    };
    // The explicit length of 16 is needed because the brand data holds zero bytes, at which a
    // plain C string would end.
    QByteArray movie = box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16))
        + box("moov", box("mvhd", QByteArray(100, '\0')) + box("mvex", {}));
    movie += box("free", {}).repeated(8 * 1024 * 1024); // 64 MB of 8-byte boxes
    const QString path = home.writeFile(QStringLiteral("Documents/boxes.m4v"), movie);
    {
        QFile file(path);
        // setFileTime needs an open file, and ReadWrite opens it without truncating it. An hour's
        // age makes it look left behind, not like a file still being written.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    // Read back from the disk instead of reusing the time set above, so that rounding by the file
    // system cannot fail the comparison at the end.
    const QDateTime modified = QFileInfo(path).lastModified();

    constexpr double kRecordS = 2;
    App app;
    app.start(home, kRecordS);
    const auto stop = qScopeGuard([&app] { app.stop(); });
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), 1, 90000);
    const QStringList row = sql(storePath(home), "SELECT fileUrl FROM Video");
    QCOMPARE(row.size(), 1);
    const MovieInfo info = movieprobe::probe(home.path() + u'/' + row.first());
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.lastVideoS > kRecordS - 0.8, qPrintable(QString::number(info.lastVideoS)));
    // Same size and same time: the file was neither deleted nor repaired in place.
    QCOMPARE(QFileInfo(path).size(), movie.size());
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void TestHostileFiles::thousandsOfOrphans_leaveRecordingWhole_andAreTakenInOverLaunches()
{
    TempHome home;
    const QString first = home.documents() + QStringLiteral("/orphan-0000.m4v");
    // 30 frames at 30 a second, one second of movie: small enough to copy 149 times, yet a real
    // movie that can be taken in.
    QVERIFY(synthetic::writeMovie(first, QSize(64, 48), 30, 30, false).ok());
    constexpr int kMovies = 150; // more than one launch takes in
    constexpr int kJunk = 2000;
    // Starts at 1 because orphan-0000 is the original. Numbers are padded to four digits, so 7
    // gives orphan-0007.m4v.
    for (int i = 1; i < kMovies; ++i)
        QVERIFY(QFile::copy(
            first, home.documents() + QStringLiteral("/orphan-%1.m4v").arg(i, 4, 10, QChar(u'0'))));
    for (int i = 0; i < kJunk; ++i)
        home.writeFile(QStringLiteral("Documents/junk-%1.m4v").arg(i), QByteArray(64, 'j'));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
    for (const QFileInfo &file : QDir(home.documents()).entryInfoList(QDir::Files)) {
        QFile handle(file.filePath());
        QVERIFY(handle.open(QIODevice::ReadWrite));
        QVERIFY(handle.setFileTime(old, QFileDevice::FileModificationTime));
    }

    constexpr double kRecordS = 2;
    {
        App app;
        app.start(home, kRecordS);
        const auto stop = qScopeGuard([&app] { app.stop(); });
        QTRY_VERIFY_WITH_TIMEOUT(app.said("automation: recording stopped"), 90000);
        // The recording, and one launch's share of the orphans.
        QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), 101, 120000);
        const QStringList recorded
            = sql(storePath(home),
                  "SELECT fileUrl FROM Video WHERE fileUrl NOT LIKE 'Documents/orphan-%'");
        QCOMPARE(recorded.size(), 1);
        const MovieInfo info = movieprobe::probe(home.path() + u'/' + recorded.first());
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(info.lastVideoS > kRecordS - 0.8, qPrintable(QString::number(info.lastVideoS)));
    }
    // The next launch takes in the rest; the junk stays where it is.
    App next;
    next.start(home, 0.5);
    const auto stop = qScopeGuard([&next] { next.stop(); });
    // 150 orphans and the recordings of the two launches make 152. The first launch reached 101,
    // so 50 orphans and its own recording are left for this one.
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), kMovies + 2, 120000);
    QCOMPARE(QDir(home.documents()).entryList({QStringLiteral("junk-*.m4v")}).size(), kJunk);
}

void TestHostileFiles::killedRuns_leaveNoArtworkFolderBehind()
{
    TempHome home;
    QTemporaryDir temporary;
    // Lists the folder anew at each call, so every run is judged by what is on the disk then.
    const auto artworkFolders = [&home] {
        return QDir(home.path() + QStringLiteral("/Caches"))
            .entryList({QStringLiteral("artwork-*")}, QDir::Dirs);
    };
    // The second run is the one that tells: had it not cleared away what the first left, two
    // folders would be counted.
    for (int run = 0; run < 2; ++run) {
        App app;
        // 30 s of recording outlast the wait for its start, so the kill lands in the middle of it.
        app.start(home, 30, temporary.path());
        QTRY_VERIFY_WITH_TIMEOUT(app.said("automation: recording started"), 60000);
        // A kill cannot be caught, so nothing the application does on its way out can tidy up
        // here.
        app.process.kill();
        app.process.waitForFinished();
        // Nothing in the shared temporary folder; one folder in the home, the last run's.
        QVERIFY(QDir(temporary.path()).entryList({QStringLiteral("*artwork*")}).isEmpty());
        QCOMPARE(artworkFolders().size(), 1);
    }
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
