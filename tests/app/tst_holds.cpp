// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "TempHome.h"

#include <QDir>
#include <QProcess>
#include <QTest>

// The application itself, started in every hold of the device: it opens the capture
// screen, records two seconds and stops; it must still be running, have kept a movie of
// that hold's shape, and end cleanly when asked.
class TestHolds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyHold_recordsAndStaysUp_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QSize>("movieSize");
        // The size is width by height: upright holds expect 720 by 1280, both sideways holds the
        // reverse. Face-up and unknown don't tell which side is up, and the portrait shape is
        // expected for them.
        QTest::newRow("portrait") << QStringLiteral("portrait") << QSize(720, 1280);
        QTest::newRow("landscape-left") << QStringLiteral("landscape-left") << QSize(1280, 720);
        QTest::newRow("landscape-right") << QStringLiteral("landscape-right") << QSize(1280, 720);
        QTest::newRow("upside-down") << QStringLiteral("upside-down") << QSize(720, 1280);
        QTest::newRow("face-up") << QStringLiteral("face-up") << QSize(720, 1280);
        QTest::newRow("unknown") << QStringLiteral("unknown") << QSize(720, 1280);
    }

    void everyHold_recordsAndStaysUp()
    {
        QFETCH(QString, hold);
        QFETCH(QSize, movieSize);
        TempHome home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTORY_HOME"), home.path());
        // The hold reaches the application through its environment, so it is set before the
        // process starts.
        env.insert(QStringLiteral("VANTORY_DEVICE_ORIENTATION"), hold);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VANTORY_EXECUTABLE),
                      {QStringLiteral("--camera"),
                       QStringLiteral("demo"),
                       QStringLiteral("--record"),
                       QStringLiteral("2")});
        QVERIFY(process.waitForStarted());
        // Each read empties the process's buffer, so the pieces are gathered here over all polls.
        // The line about the recording having stopped may arrive well before the thumbnail
        // appears.
        QByteArray log;
        // The movie is kept once the intake has drawn its thumbnail.
        const QDir documents(home.documents());
        QTRY_VERIFY2_WITH_TIMEOUT(
            (log += process.readAllStandardError(),
             process.state() == QProcess::Running
                 && !documents.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty()),
            log.constData(),
            40000);
        QVERIFY(log.contains("recording stopped"));
        const QStringList movies = documents.entryList({QStringLiteral("*.m4v")}, QDir::Files);
        // Exactly one movie: two seconds of recording must be neither lost nor split over several
        // files.
        QCOMPARE(movies.size(), 1);
        const MovieInfo movie = movieprobe::probe(documents.filePath(movies.first()));
        QVERIFY2(movie.ok, qPrintable(movie.error));
        QCOMPARE(movie.size, movieSize);
        // A file can have the right shape and still hold no pictures.
        QVERIFY(movie.frameCount > 0);

        // Checked again after the movie has been probed, because a process that had already ended
        // would make the shutdown checks below meaningless.
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_MAIN(TestHolds)
#include "tst_holds.moc"
