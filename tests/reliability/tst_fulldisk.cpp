// A disk that fills up during a recording: the movie ends as a complete, playable file of
// what fitted, the writer reports it, and nothing hangs. The disk is made full with a file
// size limit in a child process (SIGXFSZ ignored, so a write past it fails with EFBIG as
// one past a full disk fails with ENOSPC).
#include "platform/media/Thumbnailer.h"

#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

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

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writer_endsWithPlayableFragmentsOfWhatFitted_data();
    void writer_endsWithPlayableFragmentsOfWhatFitted();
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
    const auto reference = synthetic::writeMovie(whole, kSize, kFrames, 30, true);
    QVERIFY(reference.ok());
    const qint64 limit = qint64(QFileInfo(whole).size() * share);

    const QString cut = home.documents() + QStringLiteral("/cut.m4v");
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_FULLDISK_CHILD"), cut);
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl {rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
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
