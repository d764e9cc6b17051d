// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/still/Thumbnailer.h"

#include "HostileMovies.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImageReader>
#include <QPainter>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <sys/stat.h>
#include <unistd.h>

using namespace media;

using Damage = std::function<void(QByteArray &)>;
// Makes the function type known to Qt's metatype system, so that addColumn<Damage> and QFETCH can
// carry a callable as test data. It has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Damage)

namespace {

// A real movie written by our writer: each frame drawn by the caller.
// fragmentsCopy: where the movie is kept as it stands before the finish makes it regular.
bool writeMovie(const QString &path,
                QSize size,
                int frames,
                const std::function<void(QPainter &, int)> &draw,
                const QString &fragmentsCopy = {})
{
    MovieWriterOptions options;
    options.queueCapacity = frames + 1; // never drop: these frames come faster than real time
    if (!fragmentsCopy.isEmpty())
        options.finishStage = synthetic::keepFragmentsAs(path, fragmentsCopy);
    MovieWriter writer(path, size, options);
    if (!writer.start())
        return false;
    for (int i = 0; i < frames; ++i) {
        // The pixels start out uninitialised, so the draw callback has to paint the whole frame.
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        draw(painter, i);
        // The painter has to let go of the image before a frame is made from it; left alone, it
        // would stay active until the end of the loop body.
        painter.end();
        // Thirty frames a second in whole microseconds: frame 15 is stamped 500000, and 120 frames
        // make a movie of 4 s.
        writer.newFrame(VideoFrame::fromImage(image, int64_t(i) * 1000000 / 30));
    }
    const MovieSummary summary = writer.finish();
    return summary.hasContent && !summary.writeFailed;
}

// Top half red, bottom half blue, whatever the size.
void splitRedBlue(QPainter &painter, int)
{
    // The viewport is the device's rectangle and ignores the painter's transform, so a caller may
    // flip the painter first and still get both halves over the full picture.
    const QRect all = painter.viewport();
    painter.fillRect(QRect(0, 0, all.width(), all.height() / 2), QColor(230, 20, 20));
    // The bottom takes whatever the halving left over, so an odd height has no unpainted row: 5
    // rows split into 2 and 3.
    painter.fillRect(QRect(0, all.height() / 2, all.width(), all.height() - all.height() / 2),
                     QColor(20, 20, 230));
}

// The default tolerance leaves room for lossy video coding and colour conversion: a red of 230
// passes from 190 up. Alpha has to be exactly 255, so a bitmap nobody drew into never counts as
// near any colour.
bool near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance
        && qAbs(qGreen(pixel) - expected.green()) <= tolerance
        && qAbs(qBlue(pixel) - expected.blue()) <= tolerance && qAlpha(pixel) == 255;
}

// Compares whole 32-bit pixels with zero, so the image must have a 32-bit format, and colour left
// under a zero alpha fails too. An image without pixels passes, which is why callers that care
// check the size as well.
bool allTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != 0)
                return false;
        }
    }
    return true;
}

// Copies a movie's video packets into a new movie whose track says it is shown turned by
// clockwiseDeg, the way a phone marks a movie recorded while held sideways.
bool remuxWithRotation(const QString &from, const QString &to, int clockwiseDeg)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(from).constData(), nullptr, nullptr) < 0)
        return false;
    AVFormatContext *out = nullptr;
    // From here on failures are gathered in ok instead of returned, so that every path runs
    // through the single cleanup at the end; out and stream stay null when their step failed.
    bool ok
        = avformat_alloc_output_context2(&out, nullptr, "mov", QFile::encodeName(to).constData())
        >= 0;
    int videoIndex = ok ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    AVStream *stream = videoIndex >= 0 ? avformat_new_stream(out, nullptr) : nullptr;
    ok = stream
        && avcodec_parameters_copy(stream->codecpar, in->streams[videoIndex]->codecpar) >= 0;
    if (ok) {
        // The source container's tag may not suit the new one; zero lets the muxer pick its own.
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->streams[videoIndex]->time_base;
        // The matrix is nine 32-bit numbers. The stream owns the memory, and it has to be filled
        // before the header is written.
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ok = matrix != nullptr;
        if (ok)
            av_display_rotation_set(matrix, clockwiseDeg); // the setter turns clockwise
    }
    ok = ok && avio_open(&out->pb, QFile::encodeName(to).constData(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(out, nullptr) >= 0;
    AVPacket *packet = av_packet_alloc();
    while (ok && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == videoIndex) {
            // The time base set above is only a wish, and writing the header may change it. So the
            // stream's value is read again here, for each packet, rather than remembered.
            av_packet_rescale_ts(packet, in->streams[videoIndex]->time_base, stream->time_base);
            // The new movie has a single stream, whatever number the video had in the source.
            packet->stream_index = 0;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
        // Needed for the packets of other streams. After a write the muxer has already taken the
        // data over, and this unref finds an empty packet.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The trailer may follow only a header that was written, which ok stands for by now. The mov
    // muxer stores its index here, so without it the file could not be read.
    ok = ok && av_write_trailer(out) >= 0;
    // Freeing the context does not close a file opened with avio_open, so this has to come first,
    // while out still holds the handle.
    if (out && out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok;
}

// The offset of the size field of the nth box of a type, found by its name: the movies of
// these tests name no box inside their pictures' bytes before the boxes looked for.
qsizetype boxAt(const QByteArray &bytes, const char *type, int nth = 0)
{
    // Starting at -1 makes the first search begin at byte 0, and every later one begins a byte
    // past the previous hit.
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i) {
        at = bytes.indexOf(type, at + 1);
        if (at < 4)
            return -1;
    }
    // A box is a 4-byte size followed by a 4-byte name. With ftyp as the first box, the name is
    // found at 4 and the box starts at 0. A hit before byte 4 has no room for a size and was given
    // up above.
    return at - 4;
}

// Writes the value with its highest byte first, the order movie boxes use: 0x7fffffff is stored as
// 7f ff ff ff. The array never grows, so no later box moves.
void putU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    if (at < 0 || at + 4 > bytes.size())
        return; // the row's own check fails on the untouched movie
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// The reverse of putU32, but without its range check: the caller must know that four bytes follow
// the position. The cast to quint8 keeps bytes from 0x80 up from being sign-extended over the
// higher ones.
quint32 getU32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// What this process has read through read(2) and its kin, in bytes.
qint64 bytesReadByProcess()
{
    // The kernel's own count for this process on Linux. It includes reads served from the page
    // cache, so a file that is already cached cannot hide a full read. Where the file is missing
    // the result is -1.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// Checks the thumbnail functions against movies written on the spot. Qt Test runs the slots in the
// order declared, on one object, and calls a test once for each row of the function with the same
// name and _data. Each test writes into a TempHome of its own; only the two movie layouts below
// are kept from one test to the next.
class TestThumbnailer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void render_stretchesFirstFrameOverBitmap_data();
    void render_stretchesFirstFrameOverBitmap();
    void render_moviesInTurn_eachShowsItsOwnFirstFrame();
    void timeOption_nearestKeyFrameVersusExact();
    void render_unreadableMovie_leavesBitmapUntouched_data();
    void render_unreadableMovie_leavesBitmapUntouched();
    void render_movieCutAfterItsFirstFragment_stillShowsFirstFrame();
    void render_notARegularFile_isRefusedWithoutBlocking();
    void deadline_endsTheReadWithAnError();
    void writePng_isAtomicAndReadable();
    void duration_countsEveryFragment();
    void rotatedTrack_isShownUpright_data();
    void rotatedTrack_isShownUpright();
    void sparseHugeFile_isNotReadWhole_data();
    void sparseHugeFile_isNotReadWhole();
    void damagedMovie_givesItsFrameOrAClearFailure_data();
    void damagedMovie_givesItsFrameOrAClearFailure();

private:
    // Written once: a finished movie and the fragments it was made from.
    std::unique_ptr<TempHome> m_home;
    // Tests work on copies of these two. They must stay as written, because later rows start from
    // them and compare with them.
    QByteArray m_finished;
    QByteArray m_fragmented;
    bool writeLayouts();
};

void TestThumbnailer::render_stretchesFirstFrameOverBitmap_data()
{
    // Neither shape matches the bitmap's 3:5, so both rows force a stretch, one mostly in each
    // direction.
    QTest::addColumn<QSize>("movieSize");
    QTest::newRow("portrait 720x1280") << QSize(720, 1280);
    QTest::newRow("landscape 1280x720") << QSize(1280, 720);
}

void TestThumbnailer::render_stretchesFirstFrameOverBitmap()
{
    QFETCH(QSize, movieSize);
    TempHome home;
    const QString movie = home.documents() + QStringLiteral("/split.m4v");
    // Later frames turn green: only the first may show.
    QVERIFY(writeMovie(movie, movieSize, 8, [](QPainter &painter, int i) {
        if (i == 0)
            splitRedBlue(painter, i);
        else
            painter.fillRect(painter.viewport(), Qt::green);
    }));

    const QImage bitmap = renderThumbnail(movie, QSize(120, 200));
    QCOMPARE(bitmap.size(), QSize(120, 200));
    QCOMPARE(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    // 120 pixels of 4 bytes, with no padding at the end of a row.
    QCOMPARE(bitmap.bytesPerLine(), qsizetype(480));
    // Stretched, not fitted: the split sits at the bitmap's middle whatever the movie's shape.
    for (int x : {2, 60, 117}) {
        // The split belongs at y = 100, so 90 and 110 close in on it from both sides, while 10 and
        // 190 lie near the edges. A landscape movie fitted into 120 by 200 would be only about 67
        // rows high and leave those two empty.
        QVERIFY2(near(bitmap.pixel(x, 10), QColor(230, 20, 20)), qPrintable(QString::number(x)));
        QVERIFY(near(bitmap.pixel(x, 90), QColor(230, 20, 20)));
        QVERIFY(near(bitmap.pixel(x, 110), QColor(20, 20, 230)));
        QVERIFY(near(bitmap.pixel(x, 190), QColor(20, 20, 230)));
    }
}

// Movies in turn, whose streams match or not, with one that fails among them: none may
// show another movie's picture.
void TestThumbnailer::render_moviesInTurn_eachShowsItsOwnFirstFrame()
{
    TempHome home;
    const QString redTop = home.documents() + QStringLiteral("/red-top.m4v");
    const QString blueTop = home.documents() + QStringLiteral("/blue-top.m4v");
    const QString wide = home.documents() + QStringLiteral("/wide.m4v");
    const QString broken = home.documents() + QStringLiteral("/broken.m4v");
    QVERIFY(writeMovie(redTop, QSize(320, 480), 3, splitRedBlue));
    QVERIFY(writeMovie(blueTop, QSize(320, 480), 3, [](QPainter &painter, int i) {
        // Together these two lines map y to height - y. With 480 rows the red half, painted from 0
        // to 240, lands on 480 to 240, so blue comes out on top.
        painter.translate(0, painter.viewport().height());
        painter.scale(1, -1);
        splitRedBlue(painter, i);
    }));
    QVERIFY(writeMovie(wide, QSize(640, 360), 3, [](QPainter &painter, int) {
        painter.fillRect(painter.viewport(), QColor(20, 200, 20));
    }));
    QFile source(redTop);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray damaged = source.readAll();
    // The stream's header stays, its pictures are gone.
    damaged.replace(damaged.size() / 2, damaged.size() / 2, QByteArray(damaged.size() / 2, '\0'));
    QFile brokenFile(broken);
    QVERIFY(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write(damaged);
    // Closing flushes the bytes, so the reader below finds the whole file.
    brokenFile.close();

    const QColor red(230, 20, 20), blue(20, 20, 230), green(20, 200, 20);
    // The order matters. Two movies of equal size alternate, then one of another size comes
    // between them, then the broken one. The movie after the broken one runs twice, to show that
    // neither a failure nor a repeat leaves a wrong picture behind.
    const struct
    {
        QString movie;
        QColor top, bottom;
    } turns[] = {{redTop, red, blue},
                 {blueTop, blue, red},
                 {redTop, red, blue},
                 {wide, green, green},
                 {broken, {}, {}},
                 {blueTop, blue, red},
                 {blueTop, blue, red}};
    for (const auto &turn : turns) {
        const QImage bitmap = renderThumbnail(turn.movie, QSize(60, 100));
        const QString name = QFileInfo(turn.movie).fileName();
        // A default QColor is invalid and marks the broken movie. The test skips only after
        // rendering it, since the attempt is what could spoil the next turn.
        if (!turn.top.isValid())
            continue; // whatever it shows, the next movie must not show it
        QVERIFY2(near(bitmap.pixel(30, 10), turn.top), qPrintable(name));
        QVERIFY2(near(bitmap.pixel(30, 90), turn.bottom), qPrintable(name));
    }
}

void TestThumbnailer::timeOption_nearestKeyFrameVersusExact()
{
    TempHome home;
    const QString movie = home.documents() + QStringLiteral("/moving.m4v");
    // A square sliding slowly: no scene cut, so the only key frames are the writer's.
    QVERIFY(writeMovie(movie, QSize(320, 240), 45, [](QPainter &painter, int i) {
        painter.fillRect(painter.viewport(), QColor(40, 40, 40));
        painter.fillRect(QRect(10 + i * 4, 80, 60, 60), Qt::white);
    }));
    Thumbnailer thumbnailer(movie);
    auto nearest = thumbnailer.thumbnailImageAtTime(0.5, MovieTimeOption::NearestKeyFrame);
    QVERIFY2(nearest.ok(), qPrintable(nearest.error().message));
    // All 45 frames span 1.5 s, and the key frame closest to 0.5 s is the very first.
    QCOMPARE(nearest.value().timeS(), 0.0);
    QCOMPARE(nearest.value().size(), QSize(320, 240));
    auto exact = thumbnailer.thumbnailImageAtTime(0.5, MovieTimeOption::Exact);
    QVERIFY2(exact.ok(), qPrintable(exact.error().message));
    // Frames lie 33 ms apart, so this allows the neighbouring frame at most.
    QVERIFY2(qAbs(exact.value().timeS() - 0.5) < 0.04,
             qPrintable(QString::number(exact.value().timeS())));
    // Frame 15's square starts at x = 70: the exact frame shows it there, the key frame not.
    const QImage picture = exact.value().toImage();
    // In frame 15 the square covers x from 70 to 129 and y from 80 to 139, with this point at its
    // middle. In frame 0 it ends at x = 69, so the same point shows the dark ground of 40.
    QVERIFY(qGray(picture.pixel(100, 110)) > 200);
    QVERIFY(qGray(nearest.value().toImage().pixel(100, 110)) < 100);
}

void TestThumbnailer::render_unreadableMovie_leavesBitmapUntouched_data()
{
    // The rows come from a set kept elsewhere. The test below relies on their columns being called
    // movie and expect.
    hostile::addRows(&hostile::Movie::thumbnailer);
}

void TestThumbnailer::render_unreadableMovie_leavesBitmapUntouched()
{
    QFETCH(QByteArray, movie);
    QFETCH(hostile::Expect, expect);
    TempHome home;
    QTcpServer server; // what a playlist points at
    // Port 0 lets the system choose a free port, which is then passed on to be written into the
    // movie.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto written = hostile::write(movie, home, server.serverPort());
    QVERIFY(written);
    const QString path = hostile::absolutePath(home, *written);
    Thumbnailer thumbnailer(path);
    auto frame = thumbnailer.thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame);
    const QImage bitmap = renderThumbnail(path, QSize(120, 200));
    QCOMPARE(bitmap.size(), QSize(120, 200));
    // Both ways in have to agree on a refusal: the Thumbnailer reports an error with a text, and
    // the bitmap stays clear. For other rows only the bitmap's size is certain.
    if (expect == hostile::Expect::Refused) {
        QVERIFY(!frame.ok());
        QVERIFY(!frame.error().message.isEmpty());
        QVERIFY(allTransparent(bitmap));
    }
    QVERIFY(!server.hasPendingConnections());
}

void TestThumbnailer::render_movieCutAfterItsFirstFragment_stillShowsFirstFrame()
{
    // What a recording cut off by a crash looks like: the first fragments are complete.
    TempHome home;
    const QString whole = home.documents() + QStringLiteral("/whole.m4v");
    const QString fragmented = home.documents() + QStringLiteral("/fragmented.m4v");
    // 90 frames make 3 s, long enough for the half kept below to hold the first fragment whole.
    QVERIFY(writeMovie(whole, QSize(320, 240), 90, splitRedBlue, fragmented));
    QFile file(fragmented);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString cut
        = home.writeFile(QStringLiteral("Documents/cut.m4v"), bytes.left(bytes.size() / 2));
    const QImage bitmap = renderThumbnail(cut, QSize(120, 200));
    QVERIFY(near(bitmap.pixel(60, 20), QColor(230, 20, 20)));
    QVERIFY(near(bitmap.pixel(60, 180), QColor(20, 20, 230)));
}

void TestThumbnailer::render_notARegularFile_isRefusedWithoutBlocking()
{
    // A named pipe nobody writes to: merely opening it would block the reader for good.
    TempHome home;
    const QByteArray fifo = QFile::encodeName(home.documents() + QStringLiteral("/stuck.m4v"));
    // The owner may read and write the pipe, so it is not a lack of permission that stops the
    // reader.
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    const QImage bitmap = renderThumbnail(QFile::decodeName(fifo), QSize(120, 200));
    QVERIFY(allTransparent(bitmap));
}

void TestThumbnailer::deadline_endsTheReadWithAnError()
{
    TempHome home;
    const QString movie = home.documents() + QStringLiteral("/fine.m4v");
    QVERIFY(writeMovie(movie, QSize(320, 240), 4, splitRedBlue));
    ThumbnailLimits limits;
    // No time at all, so the deadline has passed before any work is done. The last check reads the
    // same movie with the default limits, which shows that the error came from the deadline and
    // not from the file.
    limits.deadlineMs = 0;
    auto frame
        = Thumbnailer(movie, limits).thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame);
    QVERIFY(!frame.ok());
    QVERIFY(Thumbnailer(movie).thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame).ok());
}

void TestThumbnailer::writePng_isAtomicAndReadable()
{
    TempHome home;
    const QString path = home.documents() + QStringLiteral("/thumb.png");
    QImage bitmap = newThumbnailBitmap(QSize(120, 200));
    bitmap.fill(QColor(10, 200, 30));
    QVERIFY(writePngAtomically(bitmap, path).ok());
    QImageReader reader(path);
    QCOMPARE(QByteArray(reader.format()), QByteArray("png"));
    const QImage back = reader.read();
    QCOMPARE(back.size(), QSize(120, 200));
    // PNG loses nothing, so the colour has to come back exactly, hence a tolerance of 0.
    QVERIFY(near(back.pixel(60, 100), QColor(10, 200, 30), 0));

    // Replacing goes through a temporary file renamed into place: nothing else is left over.
    QVERIFY(writePngAtomically(newThumbnailBitmap(QSize(120, 200)), path).ok());
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files),
             QStringList {QStringLiteral("thumb.png")});
    // The first picture was opaque here, so a zero alpha proves that the second, still blank
    // bitmap took its place.
    QCOMPARE(qAlpha(QImage(path).pixel(60, 100)), 0);

    // A write that cannot happen says so.
    const auto failed
        = writePngAtomically(bitmap, home.documents() + QStringLiteral("/no/such/x.png"));
    QVERIFY(!failed.ok());
    QVERIFY(!failed.error().message.isEmpty());
}

void TestThumbnailer::duration_countsEveryFragment()
{
    TempHome home;
    const QString movie = home.documents() + QStringLiteral("/four.m4v");
    QVERIFY(writeMovie(movie, QSize(160, 120), 120, splitRedBlue));
    const auto duration = movieDurationS(movie);
    QVERIFY2(duration.ok(), qPrintable(duration.error().message));
    // 120 frames at 30 a second are 4 s; a reader that counted only the first fragment would fall
    // well short.
    QVERIFY2(qAbs(duration.value() - 4.0) < 0.1, qPrintable(QString::number(duration.value())));
    QVERIFY(!movieDurationS(home.documents() + QStringLiteral("/none.m4v")).ok());
    // The intake's one open gives the same length, and the first frame beside it.
    const auto taken = renderThumbnailAndLength(movie, QSize(120, 200));
    QVERIFY(taken.lengthS);
    QCOMPARE(*taken.lengthS, duration.value());
    QVERIFY(near(taken.bitmap.pixel(60, 20), QColor(230, 20, 20)));
    QVERIFY(near(taken.bitmap.pixel(60, 180), QColor(20, 20, 230)));
    QVERIFY(!renderThumbnailAndLength(home.documents() + QStringLiteral("/none.m4v"), QSize(4, 4))
                 .lengthS);
}

void TestThumbnailer::rotatedTrack_isShownUpright_data()
{
    QTest::addColumn<int>("clockwiseDeg");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");
    // Turned a quarter clockwise, the left edge is on top; the other way, the right one.
    QTest::newRow("quarter clockwise") << 90 << QColor(230, 20, 20) << QColor(20, 20, 230);
    // 270 degrees clockwise is a quarter turn the other way, so the blue right edge comes out on
    // top.
    QTest::newRow("quarter counterclockwise") << 270 << QColor(20, 20, 230) << QColor(230, 20, 20);
}

void TestThumbnailer::rotatedTrack_isShownUpright()
{
    QFETCH(int, clockwiseDeg);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    TempHome home;
    const QString flat = home.documents() + QStringLiteral("/flat.m4v");
    // Left half red, right half blue, as the camera delivered it.
    QVERIFY(writeMovie(flat, QSize(320, 240), 4, [](QPainter &painter, int) {
        painter.fillRect(QRect(0, 0, 160, 240), QColor(230, 20, 20));
        painter.fillRect(QRect(160, 0, 160, 240), QColor(20, 20, 230));
    }));
    const QString turned = home.documents() + QStringLiteral("/turned.m4v");
    QVERIFY(remuxWithRotation(flat, turned, clockwiseDeg));
    auto frame = Thumbnailer(turned).thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame);
    QVERIFY2(frame.ok(), qPrintable(frame.error().message));
    // A quarter turn swaps the sides: 320 by 240 is delivered as 240 by 320.
    QCOMPARE(frame.value().size(), QSize(240, 320));
    const QImage bitmap = renderThumbnail(turned, QSize(120, 200));
    QVERIFY(near(bitmap.pixel(60, 20), top));
    QVERIFY(near(bitmap.pixel(60, 180), bottom));
}

bool TestThumbnailer::writeLayouts()
{
    // An existing home means the writing was tried before. If that try failed, the arrays are
    // still empty and every later row fails at once instead of writing the movies again.
    if (m_home)
        return !m_finished.isEmpty() && !m_fragmented.isEmpty();
    m_home = std::make_unique<TempHome>();
    const QString finished = m_home->documents() + QStringLiteral("/finished.m4v");
    const QString fragmented = m_home->documents() + QStringLiteral("/fragmented.m4v");
    if (!writeMovie(finished, QSize(320, 480), 45, splitRedBlue, fragmented))
        return false;
    QFile a(finished);
    QFile b(fragmented);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    m_finished = a.readAll();
    m_fragmented = b.readAll();
    return true;
}

void TestThumbnailer::sparseHugeFile_isNotReadWhole_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("fragments, then a hole to 4 GB") << QStringLiteral("fragmented");
    QTest::newRow("finished, then a hole to 4 GB") << QStringLiteral("finished");
    // An empty layout stands for no movie at all: the file is nothing but zeros.
    QTest::newRow("a hole of 4 GB") << QString();
}

// A sparse file costs no disk, yet read whole it would take minutes: the demuxer must skip
// over what it does not need.
void TestThumbnailer::sparseHugeFile_isNotReadWhole()
{
    QFETCH(QString, layout);
    QVERIFY(writeLayouts());
    TempHome home;
    const QByteArray head = layout.isEmpty()  ? QByteArray()
        : layout == QLatin1String("finished") ? m_finished
                                              : m_fragmented;
    const QString movie = home.writeFile(QStringLiteral("Documents/huge.m4v"), head);
    // Growing a file this way adds a hole that reads as zeros. The value has to be 64 bits wide
    // before the shift, as 4 << 30 does not fit an int.
    QVERIFY(QFile::resize(movie, qint64(4) << 30));
    const qint64 before = bytesReadByProcess();
    // Without the kernel's counter the test stops here, rather than measuring a difference between
    // two failures.
    QVERIFY(before >= 0);
    const QImage bitmap = renderThumbnail(movie, QSize(120, 200));
    const auto taken = renderThumbnailAndLength(movie, QSize(120, 200));
    const auto duration = movieDurationS(movie);
    const qint64 read = bytesReadByProcess() - before;
    // The limit covers all three calls together. Reading the hole through even once would come to
    // about 4096 MB against the 64 allowed.
    QVERIFY2(read < (qint64(64) << 20), qPrintable(QStringLiteral("%1 MB read").arg(read >> 20)));
    QCOMPARE(bitmap.size(), QSize(120, 200));
    QCOMPARE(taken.bitmap.size(), QSize(120, 200));
    // Whether such a file has a length is left open; the two functions only have to agree on it.
    QCOMPARE(taken.lengthS.has_value(), duration.ok());
}

void TestThumbnailer::damagedMovie_givesItsFrameOrAClearFailure_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<Damage>("damage");

    // Builds a Damage that overwrites one 32-bit field, counted from the start of the first box of
    // that type. Offset 0 is the size, 4 the name, 8 the version and flags of the table boxes, and
    // 12 their first own field. The captures are copies because the function runs long after this
    // call; the name is a literal and outlives it.
    const auto field = [](const char *box, int offset, quint32 value) {
        return Damage([=](QByteArray &b) { putU32(b, boxAt(b, box) + offset, value); });
    };
    const auto finished = QStringLiteral("finished");
    const auto fragmented = QStringLiteral("fragmented");
    QTest::newRow("cut to 8 bytes") << finished << Damage([](QByteArray &b) { b.truncate(8); });
    QTest::newRow("cut inside the moov")
        << finished << Damage([](QByteArray &b) { b.truncate(boxAt(b, "moov") + 200); });
    QTest::newRow("moov past the end") << finished << field("moov", 0, 0x7fffffff);
    // The size counts the 8 bytes of size and name themselves, so 4 is impossible, and a reader
    // that stepped on by it would land inside the same box.
    QTest::newRow("box smaller than its header") << finished << field("stsd", 0, 4);
    QTest::newRow("zero-size box swallows the tables") << finished << field("stsd", 0, 0);
    // A size of zero means that the box runs to the end of the file, so the first box covers the
    // moov as well.
    QTest::newRow("zero-size first box") << finished << field("ftyp", 0, 0);
    QTest::newRow("64-bit size past the end") << finished << Damage([](QByteArray &b) {
        const qsizetype at = boxAt(b, "moov");
        putU32(b, at, 1); // the 64-bit size is read over what follows the name
        // These are the upper four of the eight bytes, which makes the size nearly 2 to the power
        // of 63.
        putU32(b, at + 8, 0x7fffffff);
    });
    QTest::newRow("sample count huge") << finished << field("stsz", 16, 0xffffffff);
    QTest::newRow("chunk count huge") << finished << field("stco", 12, 0xffffffff);
    QTest::newRow("chunk run count huge") << finished << field("stsc", 12, 0xffffffff);
    QTest::newRow("one size for all, count huge") << finished << Damage([](QByteArray &b) {
        // A common size other than zero means that no list of sizes follows, so the length of the
        // box no longer limits the count set in the next line.
        putU32(b, boxAt(b, "stsz") + 12, 1000);
        putU32(b, boxAt(b, "stsz") + 16, 0xffffffff);
        putU32(b, boxAt(b, "stsc") + 20, 0xffffffff); // every sample in the first chunk
        // Still below the count of 0xffffffff, so comparing it with the count does not rule it
        // out.
        putU32(b, boxAt(b, "stss") + 16, 0xfffffff0);
    });
    // Sample 65535 of a movie that has 45.
    QTest::newRow("first sync sample past the last") << finished << field("stss", 16, 0xffff);
    QTest::newRow("no sync sample") << finished << field("stss", 12, 0);
    QTest::newRow("chunk past the end") << finished << field("stco", 16, 0xfffffff0);
    // Offset 4 is the name: the box keeps its place and size, but is no longer found as what it
    // was.
    QTest::newRow("decoder configuration missing") << finished << field("avcC", 4, 0x66726565);
    QTest::newRow("another codec") << finished << field("avc1", 4, 0x68766331);
    QTest::newRow("cut through the key frame") << finished << Damage([](QByteArray &b) {
        // The first entry of the chunk table is the file position of the first picture's bytes;
        // 100 of them are kept.
        b.truncate(qsizetype(getU32(b, boxAt(b, "stco") + 16)) + 100);
    });

    QTest::newRow("fragments: cut after the moov") << fragmented << Damage([](QByteArray &b) {
        const qsizetype moov = boxAt(b, "moov");
        // The box's start plus its size is its end, so the header survives whole and not one
        // fragment follows it.
        b.truncate(moov + getU32(b, moov));
    });
    QTest::newRow("fragments: run count huge") << fragmented << field("trun", 12, 0xffffffff);
    QTest::newRow("fragments: data offset past the end")
        << fragmented << field("trun", 16, 0x7fffffff);
    // Offset 12 is the track number, and the movie has no track 99. Only the first fragment is
    // changed, so the later ones still belong to the real track.
    QTest::newRow("fragments: the track from the second on") << fragmented << field("tfhd", 12, 99);
    QTest::newRow("fragments: the track in none") << fragmented << Damage([](QByteArray &b) {
        // Only the track number is overwritten and the name stays, so counting by name still
        // reaches each box in turn and ends when there is no further one.
        for (int i = 0; boxAt(b, "tfhd", i) >= 0; ++i)
            putU32(b, boxAt(b, "tfhd", i) + 12, 99);
    });
    QTest::newRow("fragments: no defaults for the track") << fragmented << field("trex", 12, 99);
    QTest::newRow("fragments: first sample not a key frame")
        << fragmented << Damage([](QByteArray &b) {
               const qsizetype trun = boxAt(b, "trun");
               // The top byte is the version and the lower 24 bits are flags: 0x1 announces a data
               // offset and 0x4 separate flags for the first sample. With both set, the count is
               // at 12, the data offset at 16 and the first sample's flags at 20, where the write
               // below goes.
               const quint32 flags = getU32(b, trun + 8) & 0xffffff;
               // Our writer marks the first sample of a run on its own.
               QVERIFY((flags & 0x5) == 0x5);
               // This bit marks a sample as one that cannot be decoded on its own.
               putU32(b, trun + 20, 0x10000);
           });
}

void TestThumbnailer::damagedMovie_givesItsFrameOrAClearFailure()
{
    QFETCH(QString, layout);
    QFETCH(Damage, damage);
    QVERIFY(writeLayouts());
    QByteArray bytes = layout == QLatin1String("finished") ? m_finished : m_fragmented;
    damage(bytes);
    // A row whose edit changed nothing fails here, instead of passing as an intact movie.
    QVERIFY(bytes != (layout == QLatin1String("finished") ? m_finished : m_fragmented));
    TempHome home;
    const QString movie = home.writeFile(QStringLiteral("Documents/damaged.m4v"), bytes);

    // The right picture, or an error.
    auto frame = Thumbnailer(movie).thumbnailImageAtTime(0.0, MovieTimeOption::NearestKeyFrame);
    const QImage bitmap = renderThumbnail(movie, QSize(120, 200));
    if (frame) {
        // A frame that is given has to be the undamaged one, in its full size and colours; a movie
        // may not half succeed.
        QCOMPARE(frame.value().size(), QSize(320, 480));
        QVERIFY(near(bitmap.pixel(60, 20), QColor(230, 20, 20)));
        QVERIFY(near(bitmap.pixel(60, 180), QColor(20, 20, 230)));
    } else {
        QVERIFY(!frame.error().message.isEmpty());
        QVERIFY(allTransparent(bitmap));
    }
    // Read with the whole index, as the intake reads it with the length: the same choice.
    const QImage withLength = renderThumbnailAndLength(movie, QSize(120, 200)).bitmap;
    // Either outcome is accepted, but nothing between: a partly drawn or wrongly coloured bitmap
    // fits neither.
    QVERIFY(allTransparent(withLength)
            || (near(withLength.pixel(60, 20), QColor(230, 20, 20))
                && near(withLength.pixel(60, 180), QColor(20, 20, 230))));
}

// Runs on a core application without a display, which is enough for painting into images. The moc
// include has to follow, because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
