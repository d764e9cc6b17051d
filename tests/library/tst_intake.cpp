// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foundation/NotificationCenter.h"
#include "recordings/VideoIntake.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/StringCrypto.h"

#include "HostileMovies.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// Posts "video_finished" announcements and follows each one to a stored record, a thumbnail file
// and a reload of the list. The record is there as soon as the post returns; the thumbnail and the
// reload come later, while the test waits in the event loop. ListStandIn takes the place of the
// list and keeps what the store held at each reload, so it has to exist before the post. Each test
// has its own home, and the shared data manager is reset in between.
QColor meanColour(const QImage &image, const QRect &rect)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    // Both ends are included, because QRect's bottom() and right() are the last pixels inside: a
    // height of 100 from 0 ends at 99.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++n;
        }
    }
    // The rectangle has to contain at least one pixel, as n is the divisor.
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Each channel is judged by itself and the limit counts as near: with a tolerance of 30, 100 and
// 130 match, 100 and 131 don't.
bool isNear(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// fileUrl is given relative to the home, as in Documents/one.m4v, and it is stored in that form.
QVariantMap announcement(const QString &fileUrl, const QString &comment, const QDateTime &date)
{
    return {{QStringLiteral("fileUrl"), fileUrl},
            {QStringLiteral("comment"), comment},
            {QStringLiteral("date"), date}};
}

// The false asks for descending dates. A failed query comes back as an empty list.
QList<VideoPtr> videosNewestFirst()
{
    return Video::allSortedByKey(QStringLiteral("date"), false).value_or(QList<VideoPtr>());
}

// What the list sees at each reload: the captions and thumbnail paths, newest first.
struct ListStandIn : QObject
{
    // One entry per reload, each a full snapshot of the rows, so later changes to the store don't
    // alter what an earlier reload saw.
    QList<QList<QPair<QString, QString>>> reloads;
    platform::NotificationObserver observer;

    ListStandIn()
    {
        observer = VideoIntake::observeFinishedVideos(this, [this] {
            QList<QPair<QString, QString>> rows;
            for (const VideoPtr &video : videosNewestFirst())
                rows.append({video->comment(), video->thumbnailUrl()});
            reloads.append(rows);
        });
    }
};

void post(const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("video_finished"),
                                                                   userInfo);
}

} // namespace

class TestIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void finishedRecording_becomesRecordThenThumbnailThenRow_data();
    void finishedRecording_becomesRecordThenThumbnailThenRow();
    void notificationWithoutUserInfo_changesNothing();
    void unreadableMovie_stillEndsAsListedRowWithThumbnail_data();
    void unreadableMovie_stillEndsAsListedRowWithThumbnail();
    void equalCaptions_keepTheirOwnThumbnails_inAnnouncementOrder();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestIntake::init()
{
    m_home = std::make_unique<TempHome>();
    // When this fails Qt Test skips the test itself, so nothing runs without a usable home.
    QVERIFY(m_home->isValid());
}

void TestIntake::cleanup()
{
    // The shared manager goes first, while its home still exists; the next test then starts with a
    // manager of its own.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    m_home.reset();
}

void TestIntake::finishedRecording_becomesRecordThenThumbnailThenRow_data()
{
    QTest::addColumn<QSize>("movieSize");
    // Both shapes must end in the same 120 by 200 thumbnail, so one of them is squeezed far more
    // in width than the other.
    QTest::newRow("portrait") << QSize(720, 1280);
    QTest::newRow("landscape") << QSize(1280, 720);
}

void TestIntake::finishedRecording_becomesRecordThenThumbnailThenRow()
{
    QFETCH(QSize, movieSize);
    const QString movie = QStringLiteral("Documents/Dec 18, 2026 at 14:00:00.m4v");
    const auto written
        = synthetic::writeMovie(m_home->path() + QLatin1Char('/') + movie, movieSize, 15);
    QVERIFY2(written.ok(), qPrintable(written.error().message));
    const QString caption = QStringLiteral("Dec 18, 2026, 2:00:05 PM");
    const QDateTime date = QDateTime::currentDateTime();

    // Observes before the post, so the first reload can't be missed.
    ListStandIn list;
    post(announcement(movie, caption, date));

    // Step A has run: the record is stored without a thumbnail, and the list is not reloaded.
    QList<VideoPtr> videos = videosNewestFirst();
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos[0]->fileUrl(), movie);
    QCOMPARE(videos[0]->comment(), caption);
    QCOMPARE(videos[0]->date(), date);
    QVERIFY(videos[0]->thumbnailUrl().isNull());
    QVERIFY(list.reloads.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(list.reloads.size(), 1, 20000);
    // The file is named after the hash of the caption, not after the movie, whose name differs
    // here on purpose.
    const QString thumbnail = QStringLiteral("Documents/") + sha1(caption) + QStringLiteral(".png");
    QCOMPARE(list.reloads[0], (QList<QPair<QString, QString>> {{caption, thumbnail}}));
    videos = videosNewestFirst();
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos[0]->thumbnailUrl(), thumbnail);
    // And its length, from the same open: 15 frames at 30 a second.
    QVERIFY(videos[0]->durationMs());
    // 15 frames / 30 a second = 500 ms, and 100 ms either way is allowed. The check before it
    // makes sure there is a value to dereference.
    QVERIFY2(qAbs(*videos[0]->durationMs() - 500) <= 100,
             qPrintable(QString::number(*videos[0]->durationMs())));

    const QImage png(m_home->path() + QLatin1Char('/') + thumbnail, "PNG");
    QCOMPARE(png.size(), QSize(120, 200));
    // Stretched over the whole bitmap: each quadrant of the movie fills a quadrant of it.
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // Quadrants count row by row: 1 is the top right one at (60, 0), 2 the bottom left at (0,
        // 100).
        const QRect area((quadrant % 2) * 60, (quadrant / 2) * 100, 60, 100);
        // Lossy encoding and scaling shift the colours, so the mean may be off by up to 30 in each
        // channel.
        QVERIFY2(isNear(meanColour(png, area), synthetic::quadrantMean(quadrant), 30),
                 qPrintable(QString::number(quadrant)));
    }
}

void TestIntake::notificationWithoutUserInfo_changesNothing()
{
    ListStandIn list;
    post({});
    QVERIFY(videosNewestFirst().isEmpty());
    // Anything the empty one had queued would land before this one's reload.
    const QString movie = QStringLiteral("Documents/one.m4v");
    QVERIFY(
        synthetic::writeMovie(m_home->path() + QLatin1Char('/') + movie, QSize(160, 120), 4).ok());
    post(announcement(movie, QStringLiteral("one"), QDateTime::currentDateTime()));
    QTRY_COMPARE_WITH_TIMEOUT(list.reloads.size(), 1, 20000);
    QCOMPARE(videosNewestFirst().size(), 1);
    // One picture for two posts: the empty one left no thumbnail behind either.
    QCOMPARE(QDir(m_home->documents()).entryList({QStringLiteral("*.png")}).size(), 1);
}

void TestIntake::unreadableMovie_stillEndsAsListedRowWithThumbnail_data()
{
    // The movies come from a shared table, and the member pointer picks the outcome expected of
    // the intake.
    hostile::addRows(&hostile::Movie::intake);
}

void TestIntake::unreadableMovie_stillEndsAsListedRowWithThumbnail()
{
    QFETCH(QByteArray, movie);
    QFETCH(hostile::Expect, expect);
    QTcpServer server; // what a playlist points at
    // Port 0 lets the system choose a free port. Listening has to come first, since the chosen
    // number is handed to the code that writes the movie.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto written = hostile::write(movie, *m_home, server.serverPort());
    QVERIFY(written);
    ListStandIn list;
    const QString caption = QStringLiteral("bad ") + QString::fromLatin1(movie);
    post(announcement(*written, caption, QDateTime::currentDateTime()));
    // Even a movie that can't be read must lead to exactly one reload, or the row would wait for
    // its thumbnail forever.
    QTRY_COMPARE_WITH_TIMEOUT(list.reloads.size(), 1, 20000);
    const QString thumbnail = QStringLiteral("Documents/") + sha1(caption) + QStringLiteral(".png");
    QCOMPARE(list.reloads[0], (QList<QPair<QString, QString>> {{caption, thumbnail}}));
    const QImage png(m_home->path() + QLatin1Char('/') + thumbnail, "PNG");
    QCOMPARE(png.size(), QSize(120, 200));
    if (expect == hostile::Expect::Refused) {
        // Nothing could be taken: the bitmap as it was made, fully transparent, and no length.
        QCOMPARE(qAlpha(png.pixel(60, 100)), 0);
        // Two pixels near opposite corners are equal, so no part of a picture was drawn before the
        // movie was refused.
        QCOMPARE(png.pixel(5, 5), png.pixel(115, 195));
        QVERIFY(!videosNewestFirst().at(0)->durationMs());
    }
    // Nobody connected, so opening the movie didn't follow an address inside it. By now the intake
    // has finished, and a late connection is not expected.
    QVERIFY(!server.hasPendingConnections());
}

void TestIntake::equalCaptions_keepTheirOwnThumbnails_inAnnouncementOrder()
{
    const QString first = QStringLiteral("Documents/first.m4v");
    const QString second = QStringLiteral("Documents/second.m4v");
    QVERIFY(
        synthetic::writeMovie(m_home->path() + QLatin1Char('/') + first, QSize(160, 120), 4).ok());
    QVERIFY(
        synthetic::writeMovie(m_home->path() + QLatin1Char('/') + second, QSize(120, 160), 4).ok());
    const QString caption = QStringLiteral("same minute");
    const QDateTime date = QDateTime::currentDateTime();

    ListStandIn list;
    post(announcement(first, caption, date));
    // One second later gives the rows a fixed order: the second movie is row 0 and the first is
    // row 1.
    post(announcement(second, caption, date.addSecs(1)));
    // Both records are stored before either thumbnail is ready, which is why the first reload
    // already shows two rows, the newer without a picture.
    QCOMPARE(videosNewestFirst().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(list.reloads.size(), 2, 20000);

    const QString stem = QStringLiteral("Documents/") + sha1(caption);
    // The first announcement completes first; the second keeps its own file.
    QCOMPARE(list.reloads[0],
             (QList<QPair<QString, QString>> {{caption, QString()},
                                              {caption, stem + QStringLiteral(".png")}}));
    // The caption and so the hash are the same, but the plain name is taken by the first movie, so
    // the second gets -2.
    QCOMPARE(list.reloads[1],
             (QList<QPair<QString, QString>> {{caption, stem + QStringLiteral("-2.png")},
                                              {caption, stem + QStringLiteral(".png")}}));
    // Both files are read back from disk, so the two paths in the list stand for two real
    // pictures.
    const QImage one(m_home->path() + QLatin1Char('/') + stem + QStringLiteral(".png"));
    const QImage two(m_home->path() + QLatin1Char('/') + stem + QStringLiteral("-2.png"));
    QCOMPARE(one.size(), QSize(120, 200));
    QCOMPARE(two.size(), QSize(120, 200));

    // A later recording with that caption takes the next free name, not a listed one.
    QCOMPARE(VideoIntake::thumbnailPathForCaption(caption), stem + QStringLiteral("-3.png"));
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
