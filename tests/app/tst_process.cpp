// SPDX-License-Identifier: GPL-3.0-or-later
// The program as its user starts and stops it: a real vantory process, its options and
// refusals, and a quit in the middle of a recording.
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

namespace {

// A vantory process with its own home; DISPLAY and the platform only where asked.
struct Vantory
{
    explicit Vantory(const QString &home, bool withPlatform = true)
    {
        // Both display variables go, so a test run from a desktop session sees the same process as
        // one run from a bare console. What a test wants different it changes through
        // process.processEnvironment() before the start, as a running process keeps the
        // environment it began with.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (withPlatform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("VANTORY_HOME"), home);
        process.setProcessEnvironment(env);
    }

    // Blocks until the process ends. False means it did not start or was still running after 30
    // seconds. The output stays buffered in process, so callers read it and the exit code
    // afterwards.
    bool run(const QStringList &arguments)
    {
        process.start(QStringLiteral(VANTORY_EXECUTABLE), arguments);
        return process.waitForFinished(30000);
    }

    QProcess process;
};

// Mono 16-bit PCM: a file with sound and no picture.
QByteArray waveFile(int sampleRate, int samples)
{
    // Two zero bytes for each sample, so the sound is silence.
    QByteArray data(samples * 2, '\0');
    QByteArray out;
    // The value is turned to little-endian in place, the order RIFF files use on any host, and its
    // four bytes are then appended as they lie in memory.
    auto u32 = [&out](quint32 v) {
        out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4);
    };
    auto u16 = [&out](quint16 v) {
        out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2);
    };
    out.append("RIFF");
    // The RIFF size counts what follows its own field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples. 48000 samples are 96000 bytes,
    // so 96036 is written and the whole file is 96044 bytes long.
    u32(36 + quint32(data.size()));
    out.append("WAVEfmt ");
    // The format chunk's length, then its fields in fixed order: PCM, one channel, samples per
    // second, bytes per second, bytes per sample frame and bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(data.size()));
    return out + data;
}

struct StoredVideo
{
    QString fileUrl;
    QString thumbnailUrl;
};

// Reads the library's records straight from its database, without the application's own code. A
// store that cannot be opened or queried gives an empty list, which the caller's size check then
// turns into a failure.
QList<StoredVideo> storedVideos(const QString &home)
{
    QList<StoredVideo> videos;
    const QByteArray store = QFile::encodeName(home + QStringLiteral("/Documents/Model.sqlite"));
    sqlite3 *db = nullptr;
    // Read-only, so a missing store is an error here and not a new empty database that would hide
    // the problem.
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(
                db, "SELECT fileUrl, thumbnailUrl FROM Video", -1, &statement, nullptr)
            == SQLITE_OK) {
            // SQLite's text pointer holds only until the next step, so the value is copied into a
            // QString. A NULL column becomes a null string.
            auto text = [statement](int column) {
                const unsigned char *value = sqlite3_column_text(statement, column);
                return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
            };
            while (sqlite3_step(statement) == SQLITE_ROW)
                videos.append({text(0), text(1)});
        }
        // The statement has to go before the connection is closed. If preparing failed it is still
        // null, which finalize accepts.
        sqlite3_finalize(statement);
    }
    // Also reached when opening failed, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return videos;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot ending in _data first and then runs the slot it is named after once for
    // each row.
    void printingOptions_needNoDisplay_data();
    void printingOptions_needNoDisplay();
    void unreachableDisplay_isToldInOneLine_withStatusOne_data();
    void unreachableDisplay_isToldInOneLine_withStatusOne();
    void refusedOptions_sayWhy_andCreateNothing_data();
    void refusedOptions_sayWhy_andCreateNothing();
    void movieCamera_isAccepted_withoutARuntimeFolderWarning();
    void sigtermWhileRecording_keepsTheMovieInTheLibraryWithItsThumbnail();
};

void TestProcess::printingOptions_needNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("Usage: vantory [options]");
    QTest::newRow("short help") << QStringLiteral("-h") << QStringLiteral("--camera <source>");
    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("vantory 0.");
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    // The same condition under which Qt turns on Q_ASSERT. It is evaluated for the test's own
    // build, so the test and the application have to be built with the same setting for this row
    // to pass.
    const QString assertions = QStringLiteral("assertions on");
#else
    const QString assertions = QStringLiteral("assertions off");
#endif
    QTest::newRow("verbose version: the build")
        << QStringLiteral("--version --verbose") << assertions;
    // The leading newline asks for the text at the start of a line, and not on the first line of
    // the output.
    QTest::newRow("verbose version: the encoder")
        << QStringLiteral("--version --verbose") << QStringLiteral("\nx264 core ");
    QTest::newRow("verbose version: FFmpeg")
        << QStringLiteral("--version --verbose") << QStringLiteral("\nlibavcodec ");
}

void TestProcess::printingOptions_needNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    TempHome home;
    const QString library = home.path() + QStringLiteral("/library");
    // Without a platform and without a display, a process that set up its window system before
    // handling the option would fail here.
    Vantory vantory(library, false);
    // A row holds its options in one string: "--version --verbose" is passed as two arguments,
    // "--help" as one.
    QVERIFY(vantory.run(option.split(u' ')));
    QCOMPARE(vantory.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vantory.process.exitCode(), 0);
    const QString out = QString::fromUtf8(vantory.process.readAllStandardOutput());
    QVERIFY2(out.contains(expected), qPrintable(out));
    // The text must name the program by its plain name, not by the path this test started it from.
    QVERIFY2(!out.contains(QStringLiteral(VANTORY_EXECUTABLE)), qPrintable(out));
    // Only the parent folder exists beforehand, so a library found here would have been made by a
    // run that just prints.
    QVERIFY(!QFileInfo::exists(library));
}

void TestProcess::unreachableDisplay_isToldInOneLine_withStatusOne_data()
{
    // An X display number nothing serves: no socket and no server's lock file.
    int unused = 4000 + int(QCoreApplication::applicationPid() % 1000);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))
           || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(unused)))
        ++unused;
    const QString display = QStringLiteral(":%1").arg(unused);
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("message");
    QTest::newRow("a display that does not answer")
        << display
        << QStringLiteral("vantory: cannot reach the display %1; is the desktop session still "
                          "running?\n")
               .arg(display);
    // The empty string tells the test to leave DISPLAY out of the environment altogether.
    QTest::newRow("no display at all")
        << QString()
        << QStringLiteral("vantory: no display found; start it on a desktop, or headless with "
                          "xvfb-run -a vantory\n");
}

void TestProcess::unreachableDisplay_isToldInOneLine_withStatusOne()
{
    QFETCH(QString, display);
    QFETCH(QString, message);
    TempHome home;
    Vantory vantory(home.path() + QStringLiteral("/library"), false);
    QProcessEnvironment env = vantory.process.processEnvironment();
    // The constructor took the platform away. It is named here so that the start really tries for
    // an X display and cannot settle on another platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    vantory.process.setProcessEnvironment(env);
    QVERIFY(vantory.run({QStringLiteral("--camera"), QStringLiteral("demo")}));
    QCOMPARE(vantory.process.exitStatus(), QProcess::NormalExit); // not Qt's abort
    QCOMPARE(vantory.process.exitCode(), 1);
    // Compared whole, so one more line from Qt or a library on standard error fails the test.
    QCOMPARE(QString::fromUtf8(vantory.process.readAllStandardError()), message);
}

void TestProcess::refusedOptions_sayWhy_andCreateNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // True for rows where the command line itself is wrong, false where it is well formed but
    // names an unusable file.
    QTest::addColumn<bool>("hintsAtHelp");
    // Paths are relative to the test's home; "HOME" stands for it.
    QTest::newRow("missing file")
        << QStringList {QStringLiteral("--camera"), QStringLiteral("HOME/missing.mov")}
        << QStringLiteral("vantory: --camera HOME/missing.mov: no such file") << false;
    QTest::newRow("not a movie") << QStringList {QStringLiteral("--camera"),
                                                 QStringLiteral("HOME/notes.txt")}
                                 << QStringLiteral("vantory: --camera HOME/notes.txt: not a movie")
                                 << false;
    QTest::newRow("sound only")
        << QStringList {QStringLiteral("--camera"), QStringLiteral("HOME/beep.wav")}
        << QStringLiteral("vantory: --camera HOME/beep.wav: has sound but no picture") << false;
    QTest::newRow("a folder")
        << QStringList {QStringLiteral("--camera"), QStringLiteral("HOME/folder")}
        << QStringLiteral("vantory: --camera HOME/folder: a folder, not a movie file") << false;
    QTest::newRow("unknown option")
        << QStringList {QStringLiteral("--camra"), QStringLiteral("demo")}
        << QStringLiteral("vantory: Unknown option 'camra'.") << true;
    QTest::newRow("bad record time")
        << QStringList {QStringLiteral("--record"), QStringLiteral("soon")}
        << QStringLiteral("vantory: --record takes a number of seconds") << true;
    // One argument with spaces in it, not three: run() passes the list on without a shell that
    // would split it.
    QTest::newRow("not a URL") << QStringList {QStringLiteral("not a url")}
                               << QStringLiteral("vantory: not a URL: not a url") << true;
}

void TestProcess::refusedOptions_sayWhy_andCreateNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, hintsAtHelp);
    TempHome home;
    QFile notes(home.path() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("root:x:0:0:root:/root:/bin/bash\n");
    notes.close();
    QFile beep(home.path() + QStringLiteral("/beep.wav"));
    QVERIFY(beep.open(QIODevice::WriteOnly));
    // One second of silence: a sound file that can be read, so the refusal has to come from the
    // missing picture.
    beep.write(waveFile(48000, 48000));
    beep.close();
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("folder")));
    // By reference, since the replacement has to land in the list that is passed on. The message
    // gets the same path, so both name the file alike.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("HOME"), home.path());
    message.replace(QStringLiteral("HOME"), home.path());

    // The library the process would use lies beside the files, not yet made.
    const QString library = home.path() + QStringLiteral("/library");
    Vantory vantory(library);
    QVERIFY(vantory.run(arguments));
    QCOMPARE(vantory.process.exitStatus(), QProcess::NormalExit);
    // Refused options end with 2, while a display that cannot be reached ends with 1.
    QCOMPARE(vantory.process.exitCode(), 2);
    const QString err = QString::fromUtf8(vantory.process.readAllStandardError());
    // Only the start is compared, because some rows are followed by the hint at --help.
    QVERIFY2(err.startsWith(message), qPrintable(err));
    // Checked both ways: the hint has to be missing where the row says false.
    QCOMPARE(err.contains(QStringLiteral("Try 'vantory --help'")), hintsAtHelp);
    QVERIFY2(!QFileInfo::exists(library), "nothing is created for a refused start");
}

void TestProcess::movieCamera_isAccepted_withoutARuntimeFolderWarning()
{
    TempHome home;
    const QString movie = home.path() + QStringLiteral("/camera.m4v");
    QVERIFY(synthetic::writeMovie(movie, QSize(160, 120), 30).ok());
    const QString library = home.path() + QStringLiteral("/library");
    Vantory vantory(library);
    // As for root on a console: no runtime folder named, and Qt must not have to guess one.
    QProcessEnvironment env = vantory.process.processEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    vantory.process.setProcessEnvironment(env);
    vantory.process.start(QStringLiteral(VANTORY_EXECUTABLE), {QStringLiteral("--camera"), movie});
    QVERIFY(vantory.process.waitForStarted());
    // The store appears only once the options were accepted, so this wait shows that the movie was
    // taken as a camera.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(library + QStringLiteral("/Documents/Model.sqlite")),
                             20000);
    vantory.process.terminate();
    QVERIFY(vantory.process.waitForFinished(30000));
    QCOMPARE(vantory.process.exitCode(), 0);
    const QString err = QString::fromUtf8(vantory.process.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(err));
}

void TestProcess::sigtermWhileRecording_keepsTheMovieInTheLibraryWithItsThumbnail()
{
    TempHome home;
    Vantory vantory(home.path());
    // Ten minutes is far longer than all the waits below together, so the recording cannot end by
    // itself before the quit.
    vantory.process.start(QStringLiteral(VANTORY_EXECUTABLE),
                          {QStringLiteral("--camera"),
                           QStringLiteral("demo"),
                           QStringLiteral("--record"),
                           QStringLiteral("600")});
    QVERIFY(vantory.process.waitForStarted());
    QByteArray err;
    // The macro evaluates the expression again and again. Each read returns only what has newly
    // arrived, so the pieces are gathered in err, and a line split over two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += vantory.process.readAllStandardError()).contains("automation: recording started"),
        30000);
    // At least two whole fragments written before the quit.
    const QDir documents(home.documents());
    // Zero until exactly one movie is there, so a missing or a second file makes the wait below
    // run out.
    auto movieSize = [&documents] {
        const QFileInfoList movies
            = documents.entryInfoList({QStringLiteral("*.m4v")}, QDir::Files);
        return movies.size() == 1 ? movies.first().size() : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(movieSize() > 200 * 1024, 30000);
    // SIGTERM on Unix, which a process can handle; kill() would leave it no chance to finish the
    // file.
    vantory.process.terminate();
    QVERIFY(vantory.process.waitForFinished(30000));
    // A process that died of the signal would be reported as CrashExit, so this shows that it
    // ended by its own exit.
    QCOMPARE(vantory.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vantory.process.exitCode(), 0);

    const QFileInfoList movies = documents.entryInfoList({QStringLiteral("*.m4v")}, QDir::Files);
    QCOMPARE(movies.size(), 1);
    // Read after the process has ended, so what counts is what reached the disk.
    const QList<StoredVideo> videos = storedVideos(home.path());
    QCOMPARE(videos.size(), 1);
    // The record holds a path relative to the home, so the folder name is put in front of the bare
    // file name.
    QCOMPARE(videos.first().fileUrl, QStringLiteral("Documents/") + movies.first().fileName());
    QVERIFY(!videos.first().thumbnailUrl.isEmpty());
    // The thumbnail's path is relative to the home too. Loading it as an image shows that the file
    // is there and can be decoded, not just that it is named.
    const QImage thumbnail(home.path() + u'/' + videos.first().thumbnailUrl);
    QVERIFY(!thumbnail.isNull());

    const MovieInfo info = movieprobe::probe(movies.first().absoluteFilePath());
    QVERIFY2(info.ok, qPrintable(info.error));
    // A movie can open and still have lost its pictures; the frame count shows that the recorded
    // part was kept.
    QVERIFY2(info.frameCount >= 30, qPrintable(QString::number(info.frameCount)));
}

// A QCoreApplication without a GUI, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
