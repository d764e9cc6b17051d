// SPDX-License-Identifier: GPL-3.0-or-later
// What a kill leaves is listed in the very next run, however soon it starts; a recording is
// never written outside the library, whatever waits under its name; a recording killed
// before its first frame leaves nothing behind. Real processes of the application.
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/media/SyncedFileOutput.h"
#include "platform/media/mp4/MovieRepair.h"
#include "platform/media/still/Thumbnailer.h"
#include "recordings/MovieNaming.h"
#include "util/StringCrypto.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

QString storePath(const TempHome &home)
{
    return home.documents() + QStringLiteral("/Model.sqlite");
}

// One column of every row of the store, read beside the running application.
QStringList column(const TempHome &home, const QByteArray &statement)
{
    sqlite3 *db = nullptr;
    QStringList values;
    if (sqlite3_open_v2(
            QFile::encodeName(storePath(home)).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *prepared = nullptr;
        if (sqlite3_prepare_v2(db, statement.constData(), -1, &prepared, nullptr) == SQLITE_OK) {
            while (sqlite3_step(prepared) == SQLITE_ROW)
                values.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0))));
        }
        sqlite3_finalize(prepared);
    }
    sqlite3_close(db);
    return values;
}

struct App
{
    QProcess process;
    QByteArray output;

    void start(const TempHome &home, double recordS = 0)
    {
        QStringList arguments {QStringLiteral("--camera"), QStringLiteral("demo")};
        if (recordS > 0)
            arguments << QStringLiteral("--record") << QString::number(recordS);
        process.setProgram(QStringLiteral(VANTORY_APP_PATH));
        process.setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }
    bool said(const char *line) { return (output += process.readAll()).contains(line); }
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate(); // the store is written on the way out
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

QStringList moviesIn(const TempHome &home)
{
    return QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files, QDir::Name);
}

// The name a recording started at when is given, as the application names it.
QString captionAt(const QDateTime &when)
{
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
    return formatter.stringFromDate(when);
}

bool isLink(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isRegularFile(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

class TestKilledRuns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void relaunchRightAfterAKill_listsTheMovieInThatRun_data();
    void relaunchRightAfterAKill_listsTheMovieInThatRun();
    void namesTakenByLinks_areNeverWrittenThrough();
    void linksAtTheNextRecordingsNames_nothingIsWrittenOutside();
    void killBeforeTheFirstFrame_leavesNoEmptyMovie();
};

void TestKilledRuns::relaunchRightAfterAKill_listsTheMovieInThatRun_data()
{
    QTest::addColumn<int>("fragments"); // complete at the kill, a second each
    QTest::newRow("killed after 2 s") << 2;
    QTest::newRow("killed after 5 s") << 5;
}

// The user starts the application again at once after a crash: the video just made was
// missing from the list for that whole run.
void TestKilledRuns::relaunchRightAfterAKill_listsTheMovieInThatRun()
{
    QFETCH(int, fragments);
    TempHome home;
    App first;
    first.start(home, 120);
    const auto stopFirst = qScopeGuard([&first] { first.stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(first.said("automation: recording started"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(moviesIn(home).size(), 1, 30000);
    const QString name = moviesIn(home).first();
    const QString movie = home.documents() + u'/' + name;
    QTRY_VERIFY_WITH_TIMEOUT(media::inspectMovie(movie).completeFragments >= fragments, 60000);
    first.kill();
    QCOMPARE(first.process.exitStatus(), QProcess::CrashExit);

    App second;
    second.start(home);
    const auto stopSecond = qScopeGuard([&second] { second.stop(); });
    QTRY_COMPARE_WITH_TIMEOUT(column(home, "SELECT fileUrl FROM Video"),
                              QStringList {QStringLiteral("Documents/") + name},
                              30000);
    QVERIFY2(second.process.state() == QProcess::Running, second.output.constData());
    QTRY_COMPARE_WITH_TIMEOUT(
        column(home, "SELECT thumbnailUrl FROM Video WHERE thumbnailUrl IS NOT NULL").size(),
        1,
        30000);
    const MovieInfo info = movieprobe::probe(movie);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.lastVideoS > fragments - 1.2, qPrintable(QString::number(info.lastVideoS)));
}

// Each writer of a file in the library: a name taken by a link, dangling or not, is passed
// over or refused, and the link's target is never made.
void TestKilledRuns::namesTakenByLinks_areNeverWrittenThrough()
{
    TempHome home;
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/target");
    const QString time = QStringLiteral("Dec 18, 2026, 2:03:04 PM");
    const QString movie = home.documents() + u'/' + time + QStringLiteral(".m4v");
    QVERIFY(QFile::link(target, movie));
    QCOMPARE(movienaming::uniqueMoviePath(time, home.documents()),
             QStringLiteral("Documents/") + time + QStringLiteral(" 2.m4v"));
    QVERIFY(
        QFile::link(home.documents(), home.documents() + u'/' + time + QStringLiteral(" 2.m4v")));
    QCOMPARE(movienaming::uniqueMoviePath(time, home.documents()),
             QStringLiteral("Documents/") + time + QStringLiteral(" 3.m4v"));

    // The movie's own file is always a new one.
    media::SyncedFileOutput output;
    QVERIFY(!output.open(movie));
    QVERIFY(!output.error().isEmpty());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(isLink(movie));

    // The regular movie a finish or a repair writes beside a fragmented one.
    const QString fragmented = home.documents() + QStringLiteral("/fragmented.m4v");
    QVERIFY(synthetic::writeFragmentedMovie(fragmented, QSize(64, 48), 60, 30, false).ok());
    QVERIFY(QFile::link(target, media::repairScratchPath(fragmented)));
    const auto repaired = media::repairMovie(fragmented);
    QVERIFY2(repaired.ok(), qPrintable(repaired.error().message));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(isRegularFile(fragmented));
    QVERIFY(!media::inspectMovie(fragmented).fragmented);
    QCOMPARE(movieprobe::probe(fragmented).frameCount, 60);

    // A thumbnail replaces the link in its place.
    const QString png = home.documents() + QStringLiteral("/thumb.png");
    QVERIFY(QFile::link(target, png));
    QImage bitmap = media::newThumbnailBitmap(QSize(12, 20));
    bitmap.fill(Qt::red);
    QVERIFY(media::writePngAtomically(bitmap, png).ok());
    QVERIFY(isRegularFile(png));
    QCOMPARE(QImage(png).size(), QSize(12, 20));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(png).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u); // private like the movie it shows
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Names follow the clock, so whoever may write in Documents/ can put a link where the next
// recording goes: the whole movie landed at its target and a copy stayed there.
void TestKilledRuns::linksAtTheNextRecordingsNames_nothingIsWrittenOutside()
{
    TempHome home;
    QTemporaryDir outside;
    const QDateTime now = QDateTime::currentDateTime();
    QStringList links;
    for (int s = 0; s < 180; ++s) {
        const QString caption = captionAt(now.addSecs(s));
        for (const QString &name : {movienaming::fileNameSafe(caption) + QStringLiteral(".m4v"),
                                    sha1(caption) + QStringLiteral(".png")}) {
            QVERIFY(QFile::link(outside.path() + u'/' + name, home.documents() + u'/' + name));
            links.append(name);
        }
    }

    App app;
    app.start(home, 2);
    const auto stop = qScopeGuard([&app] { app.stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(app.said("automation: recording stopped"), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(
        column(home, "SELECT thumbnailUrl FROM Video WHERE thumbnailUrl IS NOT NULL").size(),
        1,
        60000);
    app.stop();

    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    const QString fileUrl = column(home, "SELECT fileUrl FROM Video").value(0);
    const QString movie = home.path() + u'/' + fileUrl;
    QVERIFY2(isRegularFile(movie), qPrintable(fileUrl));
    // The name its start time gave was a link's: it got the next one.
    QVERIFY2(fileUrl.endsWith(QStringLiteral(" 2.m4v")), qPrintable(fileUrl));
    const MovieInfo info = movieprobe::probe(movie);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.lastVideoS > 1.2, qPrintable(QString::number(info.lastVideoS)));
    const QString thumbnail
        = column(home, "SELECT thumbnailUrl FROM Video WHERE thumbnailUrl IS NOT NULL").value(0);
    QVERIFY2(isRegularFile(home.path() + u'/' + thumbnail), qPrintable(thumbnail));
    // Every other link is where it was, as it was.
    for (const QString &name : std::as_const(links)) {
        const QString path = home.documents() + u'/' + name;
        if (QStringLiteral("Documents/") + name == thumbnail)
            continue; // replaced by the thumbnail itself
        QVERIFY2(isLink(path), qPrintable(name));
        QCOMPARE(QFileInfo(path).symLinkTarget(), outside.path() + u'/' + name);
    }
}

// Killed within its first second: a header and not one frame stayed in Documents/ for good,
// listed nowhere. Only such a file of ours goes; a header of another brand, or one not named
// as a recording, stays.
void TestKilledRuns::killBeforeTheFirstFrame_leavesNoEmptyMovie()
{
    TempHome home;
    App first;
    first.start(home, 120);
    const auto stopFirst = qScopeGuard([&first] { first.stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(first.said("automation: recording started"), 60000);
    QString movie;
    QTRY_VERIFY_WITH_TIMEOUT(
        moviesIn(home).size() == 1
            && media::inspectMovie(movie = home.documents() + u'/' + moviesIn(home).first())
                    .condition
                != media::MovieCondition::Invalid,
        30000);
    first.kill();
    const media::MovieRepairOutcome left = media::inspectMovie(movie);
    if (!left.headerOnly)
        QSKIP("the first fragment was out before the kill landed");
    QCOMPARE(left.condition, media::MovieCondition::Empty);
    const QByteArray header = [&movie] {
        QFile file(movie);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The same header under a name no recording has, and of another brand under one it has.
    const QString unnamed = home.documents() + QStringLiteral("/!holiday.m4v");
    home.writeFile(QStringLiteral("Documents/!holiday.m4v"), header);
    QByteArray foreign = header;
    foreign.replace(8, 4, "isom");
    const QString caption = movienaming::fileNameSafe(captionAt(QDateTime::currentDateTime()));
    const QString other = home.writeFile(
        QStringLiteral("Documents/") + caption + QStringLiteral(" 7.m4v"), foreign);

    App second;
    second.start(home);
    const auto stopSecond = qScopeGuard([&second] { second.stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(movie), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(second.said("7.m4v\" holds no complete second"), 30000);
    QVERIFY(second.said("\"!holiday.m4v\" holds no complete second"));
    QVERIFY2(second.process.state() == QProcess::Running, second.output.constData());
    second.stop();
    QCOMPARE(moviesIn(home),
             (QStringList {QStringLiteral("!holiday.m4v"), caption + QStringLiteral(" 7.m4v")}));
    QCOMPARE(QFileInfo(unnamed).size(), header.size());
    QCOMPARE(QFileInfo(other).size(), foreign.size());
    QVERIFY(column(home, "SELECT fileUrl FROM Video").isEmpty());
}

QTEST_GUILESS_MAIN(TestKilledRuns)
#include "tst_killedruns.moc"
