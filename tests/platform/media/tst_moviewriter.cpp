// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/media/encode/MovieEncoder.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/encode/X264Tuning.h"
#include "platform/media/trail/LowPassFilter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/resource.h>

using namespace media;

namespace {

// Compares the mean colour of each quadrant with the one drawn. The QtTest macros return from this
// helper alone, so after a mismatch the calling test is marked failed but still runs on; call it
// last.
void compareQuadrants(const QList<QColor> &seen)
{
    QCOMPARE(seen.size(), 4);
    // The worst of the three channels decides: 200 wanted and 188 seen in red gives off = 12,
    // which fails even if green and blue match exactly.
    for (int q = 0; q < 4; ++q) {
        const QColor want = synthetic::quadrantMean(q);
        const QColor got = seen.at(q);
        const int off = std::max({std::abs(want.red() - got.red()),
                                  std::abs(want.green() - got.green()),
                                  std::abs(want.blue() - got.blue())});
        QVERIFY2(off <= 10,
                 qPrintable(QStringLiteral("quadrant %1: %2 instead of %3")
                                .arg(q)
                                .arg(got.name(), want.name())));
    }
}

// Hands frames on without their planes, so that the writer behind converts them itself.
struct WithoutPlanes : FrameTarget
{
    // Not owned. It has to be set before the first frame arrives, as newFrame uses it without a
    // check, and it must stay valid until this target is taken off the filter.
    FrameTarget *next = nullptr;
    void newFrame(const VideoFrame &frame) override
    {
        // The new frame is built from the buffer and the time alone, so nothing else the incoming
        // frame carried reaches the next target.
        next->newFrame(VideoFrame(frame.buffer(), frame.timestampUs()));
    }
};

} // namespace

// QtTest runs the slots in the order declared here, on one object in one process. A slot whose
// name ends in _data fills the table for the slot without that ending, which then runs once per
// row.
class TestMovieWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void movie_isQuickTimeWithH264AndMonoAac_data();
    void movie_isQuickTimeWithH264AndMonoAac();
    void planesConvertedByTheFilter_makeTheSameMovie();
    void fullQueue_dropsAndCountsFrames_andRepeatedTimestampsAreSkipped();
    void droppedSound_keepsTheRestInTime();
    void writerWithoutFrames_leavesNoFile();
    void writeError_endsInAPlayableFileOfCompleteFragments();
    void unwritablePath_failsToStart();
    void x264Threads_followTheCoresThisProcessMayUse();
    void droppedFrames_lowerThePresetOfLaterMovies();
    void prepare_neverWaitsForTheMeasurementBefore();
    void endingTheMeasurements_neverWaitsForTheOneUnderWay();
    void pause_putsEveryFrameInTheFile_andTheStreamGoesOnAfterIt();
};

void TestMovieWriter::movie_isQuickTimeWithH264AndMonoAac_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("movieSize");
    QTest::newRow("portrait") << QSize(720, 1280) << QSize(720, 1280);
    QTest::newRow("landscape") << QSize(1280, 720) << QSize(1280, 720);
    // Both sides are scaled by four here, 320 to 1280 and 180 to 720, so the movie's size has to
    // come from the writer's argument and not from the frames.
    QTest::newRow("smaller frames stretched") << QSize(320, 180) << QSize(1280, 720);
}

// Checks the whole path once: the writer's own summary first, then the container, codecs, times,
// bit rate and colours found in the file.
void TestMovieWriter::movie_isQuickTimeWithH264AndMonoAac()
{
    QFETCH(QSize, frameSize);
    QFETCH(QSize, movieSize);
    TempHome home;
    // Spaces, commas and colons in the name check that such a path reaches the file system
    // unchanged.
    const QString path = home.documents() + QStringLiteral("/Dec 18, 2026, 2:03:04 PM.m4v");
    MovieWriterOptions options;
    // The loop below delivers 2.5 s of material as fast as it can. Waiting for room in the queue
    // is what makes the exact frame counts further down possible.
    options.overflow = QueueOverflow::Wait;
    MovieWriter writer(path, movieSize, options);
    writer.setAudioFormat(48000, 1);
    QVERIFY(writer.start().ok());
    constexpr int kFrames = 75; // 2.5 s
    for (int i = 0; i < kFrames; ++i) {
        // Frame 0 is at 5000000 us and frame 1 at 5033333 us. The file must still start at 0,
        // which the check of firstVideoS relies on.
        const int64_t at = 5000000 + int64_t(i) * 1000000 / 30; // any clock origin
        // 48000 / 30 = 1600 samples cover exactly one frame. Passing i * 1600 as the position
        // continues the tone from one buffer to the next.
        writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        writer.newFrame(synthetic::frame(frameSize, i, at));
    }
    const MovieSummary summary = writer.finish();
    QVERIFY(summary.hasContent);
    QVERIFY(!summary.writeFailed);
    QCOMPARE(summary.stats.framesEncoded, kFrames);
    QCOMPARE(summary.stats.framesDropped, 0);
    // The last frame starts about 2466666 us after the first, so a total of 2500000 us includes
    // the time that last frame stays on screen.
    QCOMPARE(summary.durationUs, 2500000);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An MP4 or QuickTime box starts with a four-byte size followed by a four-byte name, so the
    // name of the first box is in bytes 4 to 7.
    QCOMPARE(file.read(8).mid(4), QByteArray("ftyp")); // a movie, not a raw stream
    file.close();

    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY(info.formatName.contains(QStringLiteral("mov")));
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    QCOMPARE(info.size, movieSize);
    QCOMPARE(info.frameCount, kFrames);
    QCOMPARE(info.firstVideoS, 0.0);
    QVERIFY(std::abs(info.durationS - 2.5) < 0.1);
    // With 75 frames at 30 a second these are frames 0, 30 and 60.
    QCOMPARE(info.keyFrameCount, 3); // one a second: every fragment starts on one
    QVERIFY(info.hasAudio);
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.audioChannels, 1);
    QCOMPARE(info.audioSampleRate, 48000);
    QVERIFY2(std::abs(info.audioBitRate - 64000) < 6400,
             qPrintable(QString::number(info.audioBitRate)));
    QVERIFY(std::abs(info.audioDurationS - 2.5) < 0.1);
    // The rate above is the one the file reports; this one is worked out from the sound's bytes.
    // Over 2.5 s the limits correspond to 12500 and 25000 bytes.
    const double measuredBitRate = info.audioBytes * 8 / info.audioDurationS;
    QVERIFY2(measuredBitRate > 40000 && measuredBitRate < 80000,
             qPrintable(QString::number(measuredBitRate)));
    compareQuadrants(info.quadrantColours);
}

// Sends the same filtered pictures to two writers, one receiving the filter's planes and one
// having to convert for itself, and expects both movies to decode to identical pixels.
void TestMovieWriter::planesConvertedByTheFilter_makeTheSameMovie()
{
    TempHome home;
    MovieWriterOptions options;
    // The frames are compared by index at the end, so a single dropped frame in either file would
    // shift all that follow.
    options.overflow = QueueOverflow::Wait;
    options.x264Preset = "veryfast";
    const QSize size(320, 240);
    const QString fused = home.documents() + QStringLiteral("/fused.m4v");
    const QString plain = home.documents() + QStringLiteral("/plain.m4v");
    MovieWriter takesPlanes(fused, size, options), converts(plain, size, options);
    QVERIFY(takesPlanes.start().ok());
    QVERIFY(converts.start().ok());
    // Planes are accepted for the movie's own size while the writer runs. The same size turned on
    // its side is refused, and so is any request after finish, as checked below.
    QVERIFY(takesPlanes.takesPlanes(size));
    QVERIFY(!takesPlanes.takesPlanes(QSize(240, 320)));
    LowPassFilter filter;
    filter.setStrength(0.8f);
    WithoutPlanes strip;
    strip.next = &converts;
    filter.addTarget(&takesPlanes);
    filter.addTarget(&strip);
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i)
        filter.newFrame(synthetic::frame(size, i, int64_t(i) * 1000000 / 30));
    // The targets are taken off before finish, so the filter holds no pointer to a writer that has
    // ended or to the local strip object.
    filter.removeTarget(&takesPlanes);
    filter.removeTarget(&strip);
    QCOMPARE(takesPlanes.finish().stats.framesEncoded, kFrames);
    QVERIFY(!takesPlanes.takesPlanes(size)); // finished
    QCOMPARE(converts.finish().stats.framesEncoded, kFrames);

    // QImage's comparison is exact. Encoding loses detail, so equal output means the encoder was
    // given equal planes in both cases.
    const QList<QImage> a = movieprobe::decodeFrames(fused), b = movieprobe::decodeFrames(plain);
    QCOMPARE(a.size(), kFrames);
    QCOMPARE(b.size(), kFrames);
    for (int i = 0; i < kFrames; ++i)
        QVERIFY2(a.at(i) == b.at(i), qPrintable(QStringLiteral("frame %1").arg(i)));
}

// Accounts for each of the 122 frames offered: 120 with rising times are either encoded or
// dropped, and two with times that do not rise are skipped.
void TestMovieWriter::fullQueue_dropsAndCountsFrames_andRepeatedTimestampsAreSkipped()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/drops.m4v");
    MovieWriterOptions options;
    options.queueCapacity = 2;
    MovieWriter writer(path, QSize(720, 1280), options);
    QVERIFY(writer.start().ok());
    // One picture is drawn and shared by all frames, since drawing a new one each time would slow
    // the loop and give the encoder time to catch up.
    const VideoFrame picture = synthetic::frame(QSize(720, 1280), 0, 0);
    // Far faster than any encoder: most of these find the queue full.
    for (int i = 0; i < 120; ++i)
        writer.newFrame(VideoFrame(picture.buffer(), int64_t(i) * 33333));
    // Both late frames must count as skipped even if the queue had no room for frame 119, so the
    // comparison cannot depend on the last frame that was really encoded.
    writer.newFrame(VideoFrame(picture.buffer(), 119 * 33333)); // same time again
    writer.newFrame(VideoFrame(picture.buffer(), 100)); // from the past
    const MovieSummary summary = writer.finish();
    QVERIFY(summary.hasContent);
    QCOMPARE(summary.stats.framesReceived, 122);
    QCOMPARE(summary.stats.framesSkipped, 2);
    QVERIFY(summary.stats.framesDropped > 0);
    QCOMPARE(summary.stats.framesEncoded + summary.stats.framesDropped, 120);
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, summary.stats.framesEncoded);
    QVERIFY(!info.hasAudio); // no sound format was given
    // Frames after finish are ignored, and finish again says the same.
    writer.newFrame(VideoFrame(picture.buffer(), 999999999));
    QCOMPARE(writer.finish().stats.framesReceived, 122);
}

// Two seconds of pictures get sound for the first second and the last half second. Were the later
// sound simply joined to the earlier, it would end at 1.5 s instead of 2.0 s.
void TestMovieWriter::droppedSound_keepsTheRestInTime()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/gap.m4v");
    MovieWriterOptions options;
    options.overflow = QueueOverflow::Wait;
    MovieWriter writer(path, QSize(320, 240), options);
    writer.setAudioFormat(48000, 1);
    QVERIFY(writer.start().ok());
    for (int i = 0; i < 60; ++i) {
        // Frame 30 is at 1.0 s and frame 45 at 1.5 s, which bounds the gap.
        const int64_t at = int64_t(i) * 1000000 / 30;
        if (i == 30) // a buffer the writer cannot take: dropped, a gap in the sound
            writer.newAudio(synthetic::tone(44100, 0, 1470, at));
        else if (i < 30 || i >= 45) // and half a second the microphone never gave
            writer.newAudio(synthetic::tone(48000, i * 1600, 1600, at));
        writer.newFrame(synthetic::frame(QSize(320, 240), i, at));
    }
    const MovieSummary summary = writer.finish();
    // Only the buffer at 44100 Hz counts as dropped. The 14 buffers for frames 31 to 44 were never
    // offered, so they appear in no count.
    QCOMPARE(summary.stats.audioBuffersDropped, 1);
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    // The sound after the gap stays where it was captured: it ends with the pictures.
    QVERIFY2(std::abs(info.audioDurationS - 2.0) < 0.1,
             qPrintable(QString::number(info.audioDurationS)));
}

// The file exists from start on, so finish has to remove it when no picture came, even though a
// tenth of a second of sound did.
void TestMovieWriter::writerWithoutFrames_leavesNoFile()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/empty.m4v");
    MovieWriter writer(path, QSize(720, 1280));
    writer.setAudioFormat(44100, 1);
    QVERIFY(writer.start().ok());
    QVERIFY(QFileInfo::exists(path));
    writer.newAudio(synthetic::tone(44100, 0, 4410, 0)); // sound alone is no movie
    const MovieSummary summary = writer.finish();
    QVERIFY(!summary.hasContent);
    QVERIFY(!QFileInfo::exists(path));
}

void TestMovieWriter::writeError_endsInAPlayableFileOfCompleteFragments()
{
    TempHome home;
    // 600 frames are 20 s, or 20 fragments of 30 frames each.
    constexpr int kFrames = 30 * 20;
    // The movie's size depends on the encoder's threads and preset, so the limit is taken
    // from the same fragments written whole on this machine: half of them fit.
    const QString whole = home.documents() + QStringLiteral("/whole.m4v");
    QVERIFY(synthetic::writeFragmentedMovie(whole, QSize(720, 1280), kFrames).ok());
    const rlim_t limitBytes = rlim_t(QFileInfo(whole).size() / 2);

    const QString path = home.documents() + QStringLiteral("/full.m4v");
    // A file size limit makes the kernel refuse writes past it, as a full disk does.
    rlimit previous {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. It is ignored
    // before the limit is set, so that the write returns an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, which lets an ordinary process raise the
    // soft limit again afterwards.
    rlimit limited = previous;
    limited.rlim_cur = limitBytes;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // No check stands between here and the restore: a failing one would return at once and leave
    // the limit in force for the tests that follow.
    auto result = synthetic::writeMovie(path, QSize(720, 1280), kFrames);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(result.ok());
    QVERIFY(result->writeFailed);
    QVERIFY(QFileInfo(path).size() <= qint64(limitBytes));
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.frameCount >= 30, qPrintable(QString::number(info.frameCount)));
    // If the limit fell in the middle of the tenth fragment, the movie would have to show 270
    // frames, not some of the cut one.
    QCOMPARE(info.frameCount % 30, 0); // whole fragments only
    QVERIFY(info.frameCount < kFrames);
    QVERIFY(info.hasAudio);
}

// A writer that failed to start must still accept a frame and a finish, and report a movie without
// content.
void TestMovieWriter::unwritablePath_failsToStart()
{
    TempHome home;
    MovieWriter writer(home.documents() + QStringLiteral("/no/such/folder/x.m4v"), QSize(64, 64));
    const auto started = writer.start();
    QVERIFY(!started.ok());
    QVERIFY(!started.error().message.isEmpty());
    writer.newFrame(synthetic::frame(QSize(64, 64), 0, 0));
    QVERIFY(!writer.finish().hasContent);
}

void TestMovieWriter::x264Threads_followTheCoresThisProcessMayUse()
{
    cpu_set_t before;
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    // Restores the mask when the function is left, including the early return of a failed
    // QCOMPARE. Otherwise the later tests would run on a single core.
    const auto restore = qScopeGuard([&before] { sched_setaffinity(0, sizeof before, &before); });
    // One of the cores we were given, whichever the machine has.
    int first = 0;
    // Ends because a mask that was read successfully has at least one core set. If cores 0 and 1
    // are withheld, first becomes 2.
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    QCOMPARE(usableCores(), 1);
    QCOMPARE(x264Threads(), 1);
    // The full mask is needed for the next two checks, so it is put back here already; the guard
    // later sets the same mask again.
    QCOMPARE(sched_setaffinity(0, sizeof before, &before), 0);
    QCOMPARE(usableCores(), CPU_COUNT(&before));
    QVERIFY(x264Threads() >= 1 && x264Threads() <= usableCores());
}

// The preset table runs from the fastest at index 0 to slower ones. Each movie that drops a frame
// must move the choice for this size one index down: from 2 to 1, to 0, and then 0 again.
void TestMovieWriter::droppedFrames_lowerThePresetOfLaterMovies()
{
    // Whatever this machine measured, a movie that could not keep up moves the next one
    // step faster, down to ultrafast and no further.
    constexpr QSize kSize {96, 64};
    QByteArray preset = chooseX264Preset(kSize, 30);
    QVERIFY(QList<QByteArray>(std::begin(kX264Presets), std::end(kX264Presets)).contains(preset));
    TempHome home;
    // As many movies as there are presets reach index 0 from wherever the choice starts, even from
    // the last entry.
    for (int movie = 0; movie < int(std::size(kX264Presets)); ++movie) {
        MovieWriterOptions options;
        options.queueCapacity = 1;
        MovieWriter writer(
            home.documents() + QStringLiteral("/behind %1.m4v").arg(movie), kSize, options);
        QVERIFY(writer.start().ok());
        const VideoFrame picture = synthetic::frame(kSize, 0, 0);
        // Stops at the first drop; the upper bound keeps the test from running forever if none
        // comes. The product needs 64 bits, since 33333 times 64426 no longer fits in an int.
        for (int i = 0; writer.stats().framesDropped == 0 && i < 1000000; ++i)
            writer.newFrame(VideoFrame(picture.buffer(), int64_t(i) * 33333));
        // The next choice is read after finish, when the writer's final count of drops is known.
        QVERIFY(writer.finish().stats.framesDropped > 0);
        const QByteArray next = chooseX264Preset(kSize, 30);
        if (preset == kX264Presets[0])
            QCOMPARE(next, preset);
        else
            QCOMPARE(next,
                     QByteArray(*(
                         std::find(std::begin(kX264Presets), std::end(kX264Presets), preset) - 1)));
        preset = next;
    }
    QCOMPARE(preset, QByteArray(kX264Presets[0]));
}

void TestMovieWriter::prepare_neverWaitsForTheMeasurementBefore()
{
    // The screen asks on the GUI thread, at every appearance, for the hold it is in: one
    // measurement takes a second or more (longer on a loaded machine). How long the asking
    // takes against the measuring is bench_writer_waits' figure.
    constexpr QSize kFirst {1280, 720};
    constexpr QSize kSecond {960, 544};
    prepareX264Preset(kFirst, 30);
    prepareX264Preset(kSecond, 30);
    prepareX264Preset(kFirst, 30);
    // Both are measured, in turn: the choices are made by the time these return.
    const QByteArray first = chooseX264Preset(kFirst, 30);
    const QByteArray second = chooseX264Preset(kSecond, 30);
    QCOMPARE(currentX264Preset(kFirst, 30), first);
    QCOMPARE(currentX264Preset(kSecond, 30), second);
}

void TestMovieWriter::endingTheMeasurements_neverWaitsForTheOneUnderWay()
{
    // As the application object goes (a quit while the capture screen has just opened).
    // How long the ending takes against a measurement is bench_writer_waits' figure.
    constexpr QSize kSize {800, 448};
    prepareX264Preset(kSize, 30);
    QTest::qWait(100); // under way
    endX264Measurements();
    // Nothing was chosen from half a measurement; a later one measures in full.
    QCOMPARE(currentX264Preset(kSize, 30), QByteArray("superfast"));
    const QByteArray chosen = chooseX264Preset(kSize, 30);
    QVERIFY(std::find(std::begin(kX264Presets), std::end(kX264Presets), chosen)
            != std::end(kX264Presets));
    QCOMPARE(currentX264Preset(kSize, 30), chosen);
}

void TestMovieWriter::pause_putsEveryFrameInTheFile_andTheStreamGoesOnAfterIt()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/paused.m4v");
    MovieEncoder encoder;
    MovieEncoderSettings settings;
    settings.path = path;
    settings.size = QSize(640, 360);
    settings.audioRate = 48000;
    settings.audioChannels = 1;
    QVERIFY(encoder.open(settings).ok());
    // Encodes frames from up to but not including to, each preceded by its 1600 samples of sound,
    // and stops at the first one refused. Times follow from i, so a second call continues where
    // the first ended.
    auto encode = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const int64_t at = int64_t(i) * 1000000 / 30;
            if (!encoder.encodeAudio(synthetic::tone(48000, i * 1600, 1600, at), 0, false)
                || encoder.encodeVideo(synthetic::frame(settings.size, i, at), 0)
                    != MovieEncoder::VideoOutcome::Encoded)
                return false;
        }
        return true;
    };
    QVERIFY(encode(0, 40));
    // Frames 30 to 39 belong to a second that is not complete yet. The flush has to write them out
    // now, without waiting for frame 60.
    QVERIFY(encoder.flushFragment());
    // What a kill during the pause leaves: every frame before it, and the sound with them.
    const QString killed = home.documents() + QStringLiteral("/killed.m4v");
    // The copy is made while the encoder is still open, so it holds just what has reached the file
    // so far.
    QVERIFY(QFile::copy(path, killed));
    const MovieInfo atPause = movieprobe::probe(killed);
    QVERIFY2(atPause.ok, qPrintable(atPause.error));
    QCOMPARE(atPause.frameCount, 40);
    // 40 frames last 1.333 s, so the sound must end between 1.233 s and 1.367 s.
    QVERIFY2(atPause.audioDurationS > 40.0 / 30 - 0.1 && atPause.audioDurationS < 41.0 / 30,
             qPrintable(QString::number(atPause.audioDurationS)));

    QVERIFY(encode(40, 80));
    const MovieEncoderResult result = encoder.finish();
    QVERIFY(result.hasContent);
    QVERIFY2(!result.writeFailed, qPrintable(result.error));
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, 80);
    // Without the flush there would be three, at frames 0, 30 and 60. The fragment after the pause
    // needs one of its own to start on.
    QCOMPARE(info.keyFrameCount, 4); // at 0 s, 1 s, the resume and 2 s
    QCOMPARE(movieprobe::decodeFrames(path).size(), 80);
    // 80 frames last 2.667 s, and the file may differ from that by one frame at most.
    QVERIFY(std::abs(info.durationS - 80.0 / 30) <= 1.0 / 30);
}

// Creates an application object without a GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMovieWriter)
#include "tst_moviewriter.moc"
