/*
 * Puts FIFOs, a device and a folder where movies and thumbnails are expected, and checks that
 * readers turn them down at once and that the real application keeps recording beside them. Two
 * tests call the readers directly. The third runs the application twice on one home, changes the
 * files and the store between the runs, and follows progress through the program's output and by
 * polling its SQLite store. The first run must have ended before those changes, because it writes
 * the store on its way out.
 */
#include "MovieProbe.h"
#include "TempHome.h"

#include "platform/foundation/RegularFile.h"
#include "platform/media/MovieRepair.h"
#include "platform/media/Thumbnailer.h"
#include "platform/ui/Image.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

QString storePath(const TempHome &home)
{
    return home.documents() + QStringLiteral("/Model.sqlite");
}

// Runs statements against the store, or reads one row of texts from it.
QStringList sql(const QString &store, const QByteArray &statement)
{
    sqlite3 *db = nullptr;
    QStringList row;
    // Without SQLITE_OPEN_CREATE a missing store is an error instead of a new, empty database.
    // Every failure ends in an empty list, which callers take as "nothing to read yet".
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *prepared = nullptr;
        // A single step is enough for both uses: it fetches the first row of a SELECT, and runs an
        // INSERT to its end, which gives no row.
        if (sqlite3_prepare_v2(db, statement.constData(), -1, &prepared, nullptr) == SQLITE_OK
            && sqlite3_step(prepared) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(prepared); ++i)
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(prepared, i))));
        }
        sqlite3_finalize(prepared);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return row;
}

// Gives -1 while the store cannot be read, so polling simply goes on until the application has
// created it, and 0 keeps its meaning of no thumbnails.
int recordsWithThumbnail(const QString &store)
{
    const QStringList row = sql(store, "SELECT count(*) FROM Video WHERE thumbnailUrl IS NOT NULL");
    return row.isEmpty() ? -1 : row.first().toInt();
}

struct App
{
    QProcess process;
    QByteArray output;

    void start(const TempHome &home, double recordS)
    {
        process.setProgram(QStringLiteral(VANTORY_APP_PATH));
        process.setArguments({QStringLiteral("--camera"),
                              QStringLiteral("demo"),
                              QStringLiteral("--record"),
                              QString::number(recordS)});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }
    // Keeps all output so far, so a line is found even if it came in pieces or before an earlier
    // call.
    bool said(const char *line) { return (output += process.readAll()).contains(line); }
    void stop()
    {
        process.terminate(); // the store is written on the way out
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// QDir::Files without QDir::System leaves FIFOs out, so the planted ones never count as movies
// here.
QStringList moviesIn(const TempHome &home)
{
    return QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files);
}

} // namespace

// FIFOs where a record, the recovery or the folder scan expects files: none of them may
// hang the list or the recording queue.
class TestFifo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_refuseWhatIsNotARegularFile_withoutWaiting_data();
    void readers_refuseWhatIsNotARegularFile_withoutWaiting();
    void readRegularFile_isBounded();
    void fifos_asThumbnailMovieAndInDocuments_leaveListAndRecordWorking();
};

void TestFifo::readers_refuseWhatIsNotARegularFile_withoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    // Used as the path itself. It opens at once but never ends, so here it is the reading that
    // would not return.
    QTest::newRow("character device") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Each reader of a file named by a record: a blocking open would never return here.
void TestFifo::readers_refuseWhatIsNotARegularFile_withoutWaiting()
{
    QFETCH(QString, kind);
    TempHome home;
    QString path = home.documents() + QStringLiteral("/thing.m4v");
    // The owner may read and write the FIFO, so a refusal cannot come from its permissions.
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
    // Repair may refuse in either of two ways, by giving no result or by reporting the movie as
    // invalid.
    QVERIFY(!media::repairMovie(path)
            || media::repairMovie(path)->condition == media::MovieCondition::Invalid);
    QVERIFY(!media::Thumbnailer(path)
                 .thumbnailImageAtTime(0, media::MovieTimeOption::NearestKeyFrame)
                 .ok());
}

// The limit is inclusive: 100 bytes pass a limit of 100, while a limit of 99 gives nothing at all,
// not the first 99 bytes.
void TestFifo::readRegularFile_isBounded()
{
    TempHome home;
    const QString path = home.writeFile(QStringLiteral("Documents/a.png"), QByteArray(100, 'a'));
    QCOMPARE(platform::readRegularFile(path, 100).value(), QByteArray(100, 'a'));
    QVERIFY(!platform::readRegularFile(path, 99));
    // Through a link to a regular file: what counts is what it names.
    const QString link = home.documents() + QStringLiteral("/link.png");
    QVERIFY(QFile::link(path, link));
    QCOMPARE(platform::readRegularFile(link, 100).value().size(), 100);
}

void TestFifo::fifos_asThumbnailMovieAndInDocuments_leaveListAndRecordWorking()
{
    TempHome home;
    {
        // A real one-second recording supplies a genuine record and thumbnail to work on. The
        // guard stops the application at the end of this block, before the store and the files are
        // changed.
        App first;
        first.start(home, 1);
        const auto stop = qScopeGuard([&first] { first.stop(); });
        QTRY_COMPARE_WITH_TIMEOUT(recordsWithThumbnail(storePath(home)), 1, 60000);
    }
    const QStringList record = sql(storePath(home), "SELECT fileUrl, thumbnailUrl FROM Video");
    QCOMPARE(record.size(), 2);
    const QString thumbnail = home.path() + u'/' + record.at(1);
    // mkfifo() fails on a name that is taken, so the real thumbnail has to go first.
    QVERIFY(QFile::remove(thumbnail));
    const QString fifoMovie = home.documents() + QStringLiteral("/fifo-movie.m4v");
    const QString fifoOrphan = home.documents() + QStringLiteral("/fifo-orphan.m4v");
    // Three different ways to meet a FIFO: as the thumbnail of a finished record, as the movie of
    // an unfinished one, and as a file no record mentions.
    for (const QString &fifo : {thumbnail, fifoMovie, fifoOrphan})
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A record whose intake was cut off before its thumbnail, its movie a FIFO.
    sql(storePath(home),
        "INSERT INTO Video (fileUrl, comment, date) SELECT 'Documents/fifo-movie.m4v', "
        "comment || ' (2)', date FROM Video");
    // Taken before the second launch, so that whatever is listed later and not in here is the new
    // recording.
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
    // Two seconds were asked for; more than 1.2 shows that the recording ran on and did not stall
    // near its start.
    QVERIFY2(info.lastVideoS > 1.2, qPrintable(QString::number(info.lastVideoS)));
    QVERIFY2(second.process.state() == QProcess::Running, second.output.constData());
    // lstat() looks at the name without opening it, so the check itself cannot block. The FIFOs
    // must still be there, neither removed nor replaced by files.
    for (const QString &fifo : {thumbnail, fifoMovie, fifoOrphan}) {
        struct stat status = {};
        QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &status) == 0
                && S_ISFIFO(status.st_mode));
    }
}

QTEST_MAIN(TestFifo)
#include "tst_fifo.moc"
