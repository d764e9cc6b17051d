// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fills up during a recording: the movie ends as a complete, playable file of
// what fitted, the writer reports it, and nothing hangs. The disk is made full with a file
// size limit in a child process (SIGXFSZ ignored, so a write past it fails with EFBIG as
// one past a full disk fails with ENOSPC).
#include "platform/media/still/Thumbnailer.h"

#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

#include <sqlite3.h>

namespace {

constexpr QSize kSize {320, 240};
constexpr int kFrames = 150; // five fragments of one second

// The child: writes the movie under the limit it was started with and prints the summary.
int writeUnderLimit(const QString &path)
{
    const auto written = synthetic::writeMovie(path, kSize, kFrames, 30, true);
    if (!written) {
        std::printf("error %s\n", qPrintable(written.error().message));
        return 3;
    }
    std::printf("summary %d %d %lld\n",
                written.value().hasContent ? 1 : 0,
                written.value().writeFailed ? 1 : 0,
                static_cast<long long>(written.value().durationUs));
    return 0;
}

// The record of a movie and its thumbnail as the store file has them, once it has them.
QString storedThumbnail(const QString &home, const QString &fileUrl)
{
    const QByteArray store = QFile::encodeName(home + QStringLiteral("/Documents/Model.sqlite"));
    sqlite3 *db = nullptr;
    QString thumbnail;
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(
                db, "SELECT thumbnailUrl FROM Video WHERE fileUrl = ?1", -1, &statement, nullptr)
            == SQLITE_OK) {
            const QByteArray key = fileUrl.toUtf8();
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
                thumbnail = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return thumbnail;
}

void limitFileSize(QProcess &process, qint64 limit)
{
    process.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl {rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writer_endsWithPlayableFragmentsOfWhatFitted_data();
    void writer_endsWithPlayableFragmentsOfWhatFitted();
    void recording_endsPlayableAndIsStillAnnounced();
};

void TestFullDisk::writer_endsWithPlayableFragmentsOfWhatFitted_data()
{
    QTest::addColumn<double>("share"); // of the whole movie's size that fits
    QTest::newRow("full after the header") << 0.08;
    QTest::newRow("full in the middle") << 0.55;
    QTest::newRow("full near the end") << 0.93;
}

void TestFullDisk::writer_endsWithPlayableFragmentsOfWhatFitted()
{
    QFETCH(double, share);
    TempHome home;
    const QString whole = home.documents() + QStringLiteral("/whole.m4v");
    // The share is of the recording as it is written, in fragments.
    const auto reference = synthetic::writeFragmentedMovie(whole, kSize, kFrames, 30, true);
    QVERIFY(reference.ok());
    const qint64 limit = qint64(QFileInfo(whole).size() * share);

    const QString cut = home.documents() + QStringLiteral("/cut.m4v");
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_FULLDISK_CHILD"), cut);
    child.setProcessEnvironment(environment);
    limitFileSize(child, limit);
    child.start();
    QVERIFY(child.waitForFinished(60000)); // nothing hangs on the failed writes
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(child.exitCode() == 0 || output.startsWith("error"), output.constData());
    QVERIFY2(QFileInfo(cut).size() <= limit, output.constData());

    if (output.startsWith("error")) {
        // Not even the first second fitted: nothing half-written is left behind.
        QVERIFY2(!QFileInfo::exists(cut), output.constData());
        return;
    }
    const QList<QByteArray> fields = output.trimmed().split(' ');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[1], QByteArray("1")); // has content
    QCOMPARE(fields[2], QByteArray("1")); // and says the write failed

    // Complete: every frame that is there decodes, in one piece from the start.
    const MovieInfo info = movieprobe::probe(cut);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    QVERIFY(info.frameCount >= 30);
    QCOMPARE(info.frameCount % 30, 0); // whole fragments only
    QVERIFY(info.frameCount <= kFrames); // the last fragment may fit with only the index lost
    QVERIFY(qAbs(info.firstVideoS) < 0.05);
    QVERIFY(info.hasAudio);
    // The thumbnail reader, which every listed movie goes through, takes it as well.
    media::Thumbnailer reader(cut);
    QVERIFY(reader.thumbnailImageAtTime(0, media::MovieTimeOption::NearestKeyFrame).ok());
}

// The real application, recording with its demo camera until the disk is full.
void TestFullDisk::recording_endsPlayableAndIsStillAnnounced()
{
#ifndef VANTORY_APP_PATH
    QSKIP("built without the application");
#else
    // Starts the application recording four seconds into home, under limit (none: 0), and
    // waits until the movie and its thumbnail are in the store.
    auto record =
        [](QProcess &app, const TempHome &home, qint64 limit, QString &movie, QString &thumbnail) {
            app.setProgram(QStringLiteral(VANTORY_APP_PATH));
            app.setArguments({QStringLiteral("--camera"),
                              QStringLiteral("demo"),
                              QStringLiteral("--record"),
                              QStringLiteral("4")});
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VANTORY_HOME"), home.path());
            app.setProcessEnvironment(environment);
            app.setProcessChannelMode(QProcess::MergedChannels);
            if (limit > 0)
                limitFileSize(app, limit);
            app.start();
            if (!app.waitForStarted(10000))
                return false;
            QDeadlineTimer deadline(40000);
            while (!deadline.hasExpired()) {
                const QStringList movies
                    = QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files);
                if (movies.size() == 1) {
                    movie = movies.first();
                    thumbnail = storedThumbnail(home.path(), QStringLiteral("Documents/") + movie);
                    if (!thumbnail.isEmpty()
                        && QFileInfo::exists(home.path() + QLatin1Char('/') + thumbnail))
                        return true;
                }
                QTest::qWait(50);
            }
            return false;
        };
    auto stopped = [](QProcess &app) {
        app.kill();
        app.waitForFinished(10000);
    };

    // What four seconds of the demo camera take on this machine (the encoder's preset
    // follows its speed): the limit lets a good part of them fit, never all of them.
    qint64 limit = 0;
    {
        TempHome reference;
        QProcess app;
        QString movie;
        QString thumbnail;
        const bool recorded = record(app, reference, 0, movie, thumbnail);
        stopped(app);
        QVERIFY(recorded);
        limit = qint64(QFileInfo(reference.documents() + QLatin1Char('/') + movie).size() * 0.6);
    }

    TempHome home;
    QProcess app;
    const auto stop = qScopeGuard([&] { stopped(app); });
    // The recording went on to its stop, was finished and announced: its record and its
    // thumbnail reach the store.
    QString movie;
    QString thumbnail;
    QVERIFY(record(app, home, limit, movie, thumbnail));
    QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());

    const QString path = home.documents() + QLatin1Char('/') + movie;
    QVERIFY(QFileInfo(path).size() <= limit);
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY(info.frameCount > 0);
    QVERIFY(info.lastVideoS < 3.5); // cut short of the four seconds asked
    QCOMPARE(QImage(home.path() + QLatin1Char('/') + thumbnail).size(), QSize(120, 200));

    // And the user is told, in the window, why it stopped and what was kept.
    QByteArray output;
    QTRY_VERIFY2_WITH_TIMEOUT((output += app.readAll(),
                               output.contains("alert: Recording stopped - The storage is full.")),
                              output.constData(),
                              20000);
    QVERIFY2(output.contains("of the recording w") && output.contains("saved to your videos."),
             output.constData());
#endif
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VANTORY_FULLDISK_CHILD")) {
        QCoreApplication app(argc, argv);
        return writeUnderLimit(qEnvironmentVariable("VANTORY_FULLDISK_CHILD"));
    }
    QCoreApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
