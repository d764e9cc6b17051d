// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzzers found, kept: each input goes through the same entry as its fuzz target.
#include "platform/media/still/Thumbnailer.h"

#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <sys/resource.h>

namespace {

QString findingsDir()
{
    // Without the variable this becomes /tests/reliability/fuzz from the root; where that folder
    // is missing, the listing is empty and the data function's QVERIFY fails.
    return qEnvironmentVariable("VANTORY_SOURCE_DIR") + QStringLiteral("/tests/reliability/fuzz");
}

long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark for the whole process, in kilobytes on Linux. It never goes down, so the
    // difference of two readings is growth beyond the earlier peak, not memory in use.
    return usage.ru_maxrss;
}

} // namespace

class TestFuzzFindings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // First: the length alone, before anything else in this process has read a movie.
    void duration_findingsStayWithinMemory_data();
    void duration_findingsStayWithinMemory();
    void thumbnailer_findingsGiveAThumbnailOrNothing_data();
    void thumbnailer_findingsGiveAThumbnailOrNothing();
    void drawInRect_writesNothingPastTheRect_data();
    void drawInRect_writesNothingPastTheRect();
};

void TestFuzzFindings::duration_findingsStayWithinMemory_data()
{
    thumbnailer_findingsGiveAThumbnailOrNothing_data();
}

// The player, the recovery and the backfill ask for the length alone, often before any
// thumbnail has been made.
void TestFuzzFindings::duration_findingsStayWithinMemory()
{
    QFETCH(QString, path);
    const long peakBeforeKb = peakMemoryKb();
    media::ThumbnailLimits limits;
    limits.deadlineMs = 2000;
    (void)media::movieDurationS(path, limits);
    QVERIFY2(peakMemoryKb() - peakBeforeKb < 1024 * 1024,
             qPrintable(QStringLiteral("%1 MB more").arg((peakMemoryKb() - peakBeforeKb) / 1024)));
}

void TestFuzzFindings::thumbnailer_findingsGiveAThumbnailOrNothing_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = QDir(findingsDir()).entryList({QStringLiteral("thumbnailer-*")});
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << findingsDir() + QLatin1Char('/') + name;
}

// The fuzz target's own steps.
void TestFuzzFindings::thumbnailer_findingsGiveAThumbnailOrNothing()
{
    QFETCH(QString, path);
    const long peakBeforeKb = peakMemoryKb();
    media::ThumbnailLimits limits;
    limits.deadlineMs = 2000;
    QCOMPARE(media::renderThumbnailAndLength(path, QSize(120, 200), limits).bitmap.size(),
             QSize(120, 200));
    QCOMPARE(media::renderThumbnail(path, QSize(120, 200), limits).size(), QSize(120, 200));
    media::Thumbnailer reader(path, limits);
    auto frame = reader.thumbnailImageAtTime(0.5, media::MovieTimeOption::Exact);
    if (frame.ok())
        QVERIFY(!frame.value().toImage().isNull());
    // A few kilobytes of sample tables once made the demuxer take gigabytes.
    QVERIFY2(peakMemoryKb() - peakBeforeKb < 1024 * 1024,
             qPrintable(QStringLiteral("%1 MB more").arg((peakMemoryKb() - peakBeforeKb) / 1024)));
}

void TestFuzzFindings::drawInRect_writesNothingPastTheRect_data()
{
    QTest::addColumn<QSize>("movieSize");
    QTest::addColumn<QRect>("rect");
    // The picture's own size, which is where the scaler takes its fast unscaled path.
    QTest::newRow("unscaled, odd width") << QSize(34, 18) << QRect(0, 0, 34, 18);
    // Rows 46 to 63 of a bitmap 64 high: the rect ends on the last row, so one row too many would
    // leave the buffer.
    QTest::newRow("unscaled, at the bottom") << QSize(34, 18) << QRect(3, 46, 34, 18);
    QTest::newRow("scaled narrow") << QSize(64, 48) << QRect(5, 5, 13, 30);
}

void TestFuzzFindings::drawInRect_writesNothingPastTheRect()
{
    QFETCH(QSize, movieSize);
    QFETCH(QRect, rect);
    TempHome home;
    const QString movie = home.documents() + QStringLiteral("/small.m4v");
    QVERIFY(synthetic::writeMovie(movie, movieSize, 2, 30, false).ok());
    media::Thumbnailer reader(movie);
    auto frame = reader.thumbnailImageAtTime(0, media::MovieTimeOption::NearestKeyFrame);
    QVERIFY(frame.ok());

    QImage bitmap = media::newThumbnailBitmap(QSize(64, 64));
    QVERIFY(frame.value().drawInRect(bitmap, rect));
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const bool inside = rect.contains(x, y);
            // Checks both directions: a pixel inside must be opaque, one outside must not be. This
            // relies on a new bitmap not starting out opaque.
            QVERIFY2(inside == (qAlpha(bitmap.pixel(x, y)) == 255),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // Drawing into a rect must leave the frame's own size alone: still 64x48 after the 13x30 draw.
    QCOMPARE(frame.value().toImage().size(), movieSize);
}

QTEST_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
