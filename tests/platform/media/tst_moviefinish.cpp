// SPDX-License-Identifier: GPL-3.0-or-later
// Finished, killed and repaired movies as readers that are not ours see them (ffprobe,
// GStreamer's discoverer, the box layout), and kills at every point of the finish.
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/media/encode/MovieWriter.h"
#include "platform/media/mp4/MovieRepair.h"
#include "platform/media/mp4/ProgressiveMovie.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks that movies left by the writer, or by a killed writer and then repairMovie, have moov
// before mdat, no fragments, and a length on which ffprobe and gst-discoverer agree. For the kill
// tests runChild starts this same executable again with a special first argument; main then hands
// over to recordUntilFrame or finishUntilStage, which write a synthetic movie and send their own
// process SIGKILL. The parent reads the wait status, looks at the file left behind, repairs it and
// ends in verifyRegular, as the test without a kill does. Parent and child share nothing but the
// arguments and the file.
extern char **environ;

using namespace media;

namespace {

constexpr int kFps = 30;
constexpr double kFrameS = 1.0 / kFps;

// Hops from box to box by their size fields without looking inside, and returns the types in file
// order, repeats included. A file that cannot be opened gives an empty list.
QByteArrayList topLevelBoxes(const QString &path)
{
    QByteArrayList types;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return types;
    for (qint64 at = 0; at + 8 <= file.size();) {
        file.seek(at);
        // Sixteen bytes cover the plain 8-byte header and a 64-bit size after it. Near the end of
        // the file the read may bring as few as 8, hence the length check before the long form is
        // used.
        const QByteArray header = file.read(16);
        const auto *p = reinterpret_cast<const uchar *>(header.constData());
        // Sizes are big-endian: bytes 00 00 00 20 give 32. The cast on the first byte keeps a
        // value of 0x80 or more from overflowing int when shifted by 24.
        qint64 size = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        // A size of 1 says that the real size is the 64-bit number in bytes 8 to 15.
        if (size == 1 && header.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | p[i];
        }
        // A size under 8 could not hold its own header. Stopping here also means that each round
        // moves on by at least 8 bytes, so the walk ends.
        if (size < 8)
            break;
        // Added before the jump, so a last box whose stated size runs past the end of the file is
        // still listed.
        types.append(header.mid(4, 4));
        at += size;
    }
    return types;
}

// What the two readers report. The -1 defaults lie more than a frame from any real length, so a
// value that was not filled in fails verifyRegular.
struct OutsideView
{
    QString error;
    double ffprobeDurationS = -1; // the container's
    double ffprobeVideoS = -1;
    int ffprobeFrames = -1;
    // Stays at -1 without an audio stream. That fails the 1 ms check in verifyRegular, which
    // therefore demands a sound track too.
    double ffprobeAudioStartS = -1;
    double gstDurationS = -1;
};

// Returns standard output only. An empty string stands for a program that did not start, crashed
// or took over 60 s; the exit code is not looked at, so callers judge by the text.
QString run(const QString &program, const QStringList &arguments, const QString &scratch)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // GStreamer's plugin registry stays inside the test's folder.
    environment.insert(QStringLiteral("GST_REGISTRY"), scratch + QStringLiteral("/gst.bin"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

OutsideView outsideView(const QString &path)
{
    OutsideView view;
    QTemporaryDir scratch;
    // Counting frames makes ffprobe read through the stream, so nb_read_frames is what could be
    // read and not a number taken from the header.
    const QString json = run(QStringLiteral("ffprobe"),
                             {QStringLiteral("-v"),
                              QStringLiteral("error"),
                              QStringLiteral("-count_frames"),
                              QStringLiteral("-show_entries"),
                              QStringLiteral("format=duration:stream=codec_type,duration,start_"
                                             "time,nb_read_frames"),
                              QStringLiteral("-of"),
                              QStringLiteral("json"),
                              path},
                             scratch.path());
    // Text that is empty or not JSON parses to a null document with an empty object, so a failed
    // run and unusable output both end in the error below.
    const QJsonObject probe = QJsonDocument::fromJson(json.toUtf8()).object();
    if (probe.isEmpty()) {
        view.error = QStringLiteral("ffprobe gave nothing");
        return view;
    }
    view.ffprobeDurationS = probe[u"format"][u"duration"].toString().toDouble();
    for (const QJsonValue &stream : probe[u"streams"].toArray()) {
        if (stream[u"codec_type"].toString() == u"video") {
            view.ffprobeVideoS = stream[u"duration"].toString().toDouble();
            view.ffprobeFrames = stream[u"nb_read_frames"].toString().toInt();
        } else if (stream[u"codec_type"].toString() == u"audio") {
            view.ffprobeAudioStartS = stream[u"start_time"].toString().toDouble();
        }
    }
    const QString discovered = run(QStringLiteral("gst-discoverer-1.0"), {path}, scratch.path());
    // Hours, minutes and seconds with a fraction: 0:00:02.500000000 becomes 0 * 3600 + 0 * 60 +
    // 2.5 = 2.5 s.
    const auto match = QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)"))
                           .match(discovered);
    if (!match.hasMatch()) {
        view.error = QStringLiteral("gst-discoverer gave no duration: ") + discovered;
        return view;
    }
    view.gstDurationS = match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60
        + match.captured(3).toDouble();
    return view;
}

// A regular movie of frames frames: sample tables before the media data, no fragment, and
// every reader agreeing on its length within a frame.
void verifyRegular(const QString &path, int frames)
{
    const QByteArrayList boxes = topLevelBoxes(path);
    // Both must be present before their order is compared: indexOf gives -1 for a missing box, and
    // a movie without moov would pass as having it first.
    QVERIFY2(boxes.contains("moov") && boxes.contains("mdat"), boxes.join(' ').constData());
    QVERIFY2(boxes.indexOf("moov") < boxes.indexOf("mdat"), boxes.join(' ').constData());
    QVERIFY2(!boxes.contains("moof") && !boxes.contains("mfra"), boxes.join(' ').constData());

    const OutsideView view = outsideView(path);
    // A failed check returns from this helper only. The calling test runs on to its next line,
    // though it is reported as failed.
    QVERIFY2(view.error.isEmpty(), qPrintable(view.error));
    const double written = double(frames) / kFps;
    // Put together before the checks so that whichever fails shows all the readings side by side.
    const QString seen = QStringLiteral("%1 frames; ffprobe %2 s (video %3 s, %4 frames), "
                                        "GStreamer %5 s")
                             .arg(frames)
                             .arg(view.ffprobeDurationS)
                             .arg(view.ffprobeVideoS)
                             .arg(view.ffprobeFrames)
                             .arg(view.gstDurationS);
    // The count must match exactly, while the lengths below may be off by one frame, about 33 ms.
    QVERIFY2(view.ffprobeFrames == frames, qPrintable(seen));
    QVERIFY2(qAbs(view.ffprobeVideoS - written) <= kFrameS, qPrintable(seen));
    QVERIFY2(qAbs(view.ffprobeDurationS - written) <= kFrameS, qPrintable(seen));
    QVERIFY2(qAbs(view.gstDurationS - written) <= kFrameS, qPrintable(seen));
    // The encoder's priming is hidden by the edit list: the sound starts with the picture.
    QVERIFY2(qAbs(view.ffprobeAudioStartS) < 0.001,
             qPrintable(QString::number(view.ffprobeAudioStartS)));
}

// Runs this test program as a child and returns its wait status.
int runChild(const QStringList &arguments)
{
    // Owns the bytes that argv points into, so it has to outlive the spawn call. The program's own
    // path comes first, as argv[0].
    QList<QByteArray> storage {QFile::encodeName(QCoreApplication::applicationFilePath())};
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn rather than QProcess: the thread sanitizer refuses QProcess's fork.
    pid_t child = 0;
    // The -1 returned on failure is no kill: its low seven bits are 127, not SIGKILL's 9, so the
    // callers' check on the status rejects it.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// The children: a movie written at the writer's pace that is killed, at a frame while it
// records or at a point of its finish.
int recordUntilFrame(const QString &path, int killAtFrame)
{
    MovieWriterOptions options;
    options.overflow = QueueOverflow::Wait;
    MovieWriter writer(path, QSize(320, 240), options);
    writer.setAudioFormat(48000, 1);
    // An ordinary exit with code 3 is not a death by signal, so the parent's status check tells it
    // from the kill.
    if (!writer.start())
        return 3;
    // The loop has no end of its own; the kill is what stops it.
    for (int i = 0;; ++i) {
        // Tested before the frame is handed over: with 100, frames 0 to 99 have gone to the
        // writer, though not all need to be in the file yet.
        if (i == killAtFrame)
            ::kill(::getpid(), SIGKILL);
        // Microseconds, multiplied before dividing so that rounding does not add up: frame 1 is at
        // 33333, frame 3 at exactly 100000.
        const int64_t at = int64_t(i) * 1000000 / kFps;
        // 1600 samples are one frame's share of 48000 a second, and the offset i * 1600 carries
        // the tone on without a break.
        writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        writer.newFrame(synthetic::frame(QSize(320, 240), i, at));
    }
}

int finishUntilStage(const QString &path, int stage)
{
    MovieWriterOptions options;
    options.overflow = QueueOverflow::Wait;
    // The signal goes to the process, so everything stops at this point whichever thread makes the
    // call.
    options.finishStage = [stage](FinishStage reached) {
        if (int(reached) == stage)
            ::kill(::getpid(), SIGKILL);
    };
    MovieWriter writer(path, QSize(320, 240), options);
    writer.setAudioFormat(48000, 1);
    if (!writer.start())
        return 3;
    // 90 frames are 3 s; the parent expects exactly this count after the kill.
    for (int i = 0; i < 90; ++i) {
        const int64_t at = int64_t(i) * 1000000 / kFps;
        writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        writer.newFrame(synthetic::frame(QSize(320, 240), i, at));
    }
    writer.finish();
    return 4; // the stage was never reached
}

} // namespace

class TestMovieFinish : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void finishedMovie_isRegular_forOutsideReaders_data();
    void finishedMovie_isRegular_forOutsideReaders();
    void killedRecording_isRepairedToTheSameLayout();
    void killDuringTheFinish_leavesAMovieThatPlaysWhole_data();
    void killDuringTheFinish_leavesAMovieThatPlaysWhole();
};

void TestMovieFinish::initTestCase()
{
    // When this slot fails, QtTest skips the other tests, so a missing tool is reported once and
    // by name.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty(),
             "ffprobe is missing: run scripts/deps");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gst-discoverer-1.0")).isEmpty(),
             "gst-discoverer-1.0 is missing: run scripts/deps");
}

void TestMovieFinish::finishedMovie_isRegular_forOutsideReaders_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frames");
    // 75 and 103 are not multiples of 30, so both movies end in the middle of a second.
    QTest::newRow("portrait, 2.5 s") << QSize(720, 1280) << 75;
    QTest::newRow("landscape, 3.4 s") << QSize(1280, 720) << 103;
}

void TestMovieFinish::finishedMovie_isRegular_forOutsideReaders()
{
    QFETCH(QSize, size);
    QFETCH(int, frames);
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/finished.m4v");
    const auto written = synthetic::writeMovie(path, size, frames, kFps, true);
    QVERIFY2(written.ok(), qPrintable(written.error().message));
    verifyRegular(path, frames);
    QVERIFY(!QFileInfo::exists(repairScratchPath(path)));
    QCOMPARE(int(inspectMovie(path).condition), int(MovieCondition::Whole));
    QCOMPARE(movieprobe::probe(path).size, size);
}

void TestMovieFinish::killedRecording_isRepairedToTheSameLayout()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/killed.m4v");
    const int status
        = runChild({QStringLiteral("--record-until-frame"), QStringLiteral("100"), path});
    // Proves that the child got as far as its kill; a writer that failed to start would have
    // exited normally.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QString::number(status)));
    QVERIFY(topLevelBoxes(path).contains("moof")); // it died recording, in fragments

    // FFmpeg's warnings while it repairs: the muxer has nothing to guess.
    static QStringList warnings;
    // The callback is a plain function pointer and cannot capture, so the list is static and has
    // to be emptied before use.
    warnings.clear();
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback([](void *, int messageLevel, const char *format, va_list arguments) {
        // FFmpeg calls a custom callback whatever the log level is, so the filter is here. Larger
        // numbers are less severe.
        if (messageLevel > AV_LOG_WARNING)
            return;
        char line[1024];
        std::vsnprintf(line, sizeof line, format, arguments);
        warnings.append(QString::fromUtf8(line).trimmed());
    });
    const auto repaired = repairMovie(path);
    // Put back before the checks, because a failing one returns at once and would leave the
    // callback installed for later tests.
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(level);
    QVERIFY2(repaired.ok(), qPrintable(repaired.error().message));
    QCOMPARE(int(repaired.value().condition), int(MovieCondition::Repaired));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    // Whole seconds up to the last complete fragment.
    QVERIFY2(info.frameCount >= 60 && info.frameCount % 30 == 0,
             qPrintable(QString::number(info.frameCount)));
    verifyRegular(path, info.frameCount);
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

void TestMovieFinish::killDuringTheFinish_leavesAMovieThatPlaysWhole_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("regular"); // what the kill leaves, before the next launch
    // The stage travels to the child as a decimal number. Both sides read it alike because they
    // are the same executable.
    QTest::newRow("fragments complete") << int(FinishStage::FragmentsComplete) << false;
    QTest::newRow("copy half written") << int(FinishStage::CopyHalfway) << false;
    QTest::newRow("copy synced, not in place") << int(FinishStage::CopySynced) << false;
    QTest::newRow("copy in place") << int(FinishStage::Replaced) << true;
}

void TestMovieFinish::killDuringTheFinish_leavesAMovieThatPlaysWhole()
{
    QFETCH(int, stage);
    QFETCH(bool, regular);
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/finishing.m4v");
    const int status
        = runChild({QStringLiteral("--finish-until-stage"), QString::number(stage), path});
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QString::number(status)));

    // Either the complete fragments or the complete regular movie, never a torn file, and
    // at most one copy beside it.
    QCOMPARE(!topLevelBoxes(path).contains("moof"), regular);
    const MovieInfo before = movieprobe::probe(path);
    QVERIFY2(before.ok, qPrintable(before.error));
    QCOMPARE(before.frameCount, 90);
    QVERIFY(before.hasAudio);
    // Hidden files are listed too, so a copy with a dotted name would be counted. The limit of two
    // is the movie and one copy.
    const QStringList left
        = QDir(home.documents()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.size() <= 2, qPrintable(left.join(u',')));

    // The next launch's repair brings it to the finished layout.
    const auto repaired = repairMovie(path);
    // The condition is not compared here: in the last row the movie is regular before the repair.
    QVERIFY2(repaired.ok(), qPrintable(repaired.error().message));
    QVERIFY(!QFileInfo::exists(repairScratchPath(path)));
    verifyRegular(path, 90);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Program, flag, number and path make four arguments. These branches return before qExec, so a
    // child runs no tests and starts no children.
    if (argc == 4 && qstrcmp(argv[1], "--record-until-frame") == 0)
        return recordUntilFrame(QFile::decodeName(argv[3]), std::atoi(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--finish-until-stage") == 0)
        return finishUntilStage(QFile::decodeName(argv[3]), std::atoi(argv[2]));
    TestMovieFinish test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_moviefinish.moc"
