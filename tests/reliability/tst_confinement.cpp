// SPDX-License-Identifier: GPL-3.0-or-later
// Every path that comes from a record or an announcement stays inside Documents/: through
// "..", absolute paths or symbolic links it can neither read, write nor remove anything
// outside, and a name with a newline in it is just a name.
#include "library/VideoViewerViewController.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/play/MoviePlayer.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Window.h"
#include "recordings/VideoIntake.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/StringCrypto.h"

#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <memory>

namespace {

// Gives each test row a temporary home with a movie and a text file outside Documents/ and links
// leading to them, then sends hostile paths through the path resolver, the intake of finished
// videos and the viewer. The intake tests post a notification, wait until the observer's callback
// has added to m_reloads, and only then read the store and the thumbnail. The viewer test skips
// the intake and saves its record directly. Qt Test calls a data function before init(), when no
// home exists yet, so rows carry placeholders such as %HOME% that the test body fills in.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with known content fails
    // instead of passing by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when no pixel was ever painted. An image that failed to load has no pixels and also gives
// true, so callers check the size first.
bool isUntouchedBitmap(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Zero means fully transparent black. Opaque black is 0xff000000, so even a black
            // movie frame counts as painted.
            if (image.pixel(x, y) != 0)
                return false;
        }
    }
    return true;
}

// Saves a record without going through post(), so the viewer meets a path that the intake has not
// handled.
VideoPtr storedVideo(const QString &fileUrl, const QString &comment)
{
    VideoPtr video = Video::newObject();
    video->setFileUrl(fileUrl);
    video->setComment(comment);
    video->setDate(QDateTime::currentDateTime());
    video->save();
    return video;
}

} // namespace

class TestConfinement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void resolveInDocuments_refusesEveryWayOut_data();
    void resolveInDocuments_refusesEveryWayOut();
    void intake_neverReadsAMovieOutsideDocuments_data();
    void intake_neverReadsAMovieOutsideDocuments();
    void intake_replacesAPlantedLinkInsteadOfWritingThroughIt();
    void intake_takesANameWithANewline();
    void viewer_givesPlayerAndShareSheetNothingOutside_data();
    void viewer_givesPlayerAndShareSheetNothingOutside();

private:
    // Lays out: a real movie and a precious file outside Documents/, a folder outside,
    // and links from inside Documents/ to each of them.
    void plantOutside();
    QString home() const { return m_home->path(); }
    QString documents() const { return m_home->documents(); }
    void post(const QString &fileUrl, const QString &comment);

    std::unique_ptr<TempHome> m_home;
    QString m_outsideMovie;
    QString m_precious;
    // One entry for each callback from the intake. Only the count matters, not the value stored.
    QList<int> m_reloads;
    platform::NotificationObserver m_intake;
    std::unique_ptr<QObject> m_list;
};

// A failed check inside plantOutside() returns only from that helper, but Qt Test records the
// failure and then skips the test function.
void TestConfinement::init()
{
    m_home = std::make_unique<TempHome>();
    QVERIFY(m_home->isValid());
    plantOutside();
    m_reloads.clear();
    m_list = std::make_unique<QObject>();
    m_intake = VideoIntake::observeFinishedVideos(m_list.get(), [this] { m_reloads.append(1); });
}

// Runs after each row, in reverse of the setup: the observer goes first because its callback
// writes to m_reloads, and the home goes last, after the data manager has let go of it. Resetting
// the shared manager keeps one row's records out of the next, where the tests expect exactly one
// video.
void TestConfinement::cleanup()
{
    m_intake.remove();
    m_list.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    m_home.reset();
}

void TestConfinement::plantOutside()
{
    m_outsideMovie = home() + QStringLiteral("/outside.m4v");
    QVERIFY(synthetic::writeMovie(m_outsideMovie, QSize(160, 120), 4, 30, false).ok());
    m_precious = m_home->writeFile(QStringLiteral("precious.txt"), "keep me");
    QDir().mkpath(home() + QStringLiteral("/elsewhere"));
    // A copy of the real movie, so that a refusal through the folder link cannot be confused with
    // a file that is no movie.
    m_home->writeFile(QStringLiteral("elsewhere/inner.m4v"), readAll(m_outsideMovie));
    // QFile::link takes the target first and the name of the new link second.
    QVERIFY(QFile::link(m_outsideMovie, documents() + QStringLiteral("/movie-link.m4v")));
    QVERIFY(QFile::link(home() + QStringLiteral("/elsewhere"),
                        documents() + QStringLiteral("/dir-link")));
    // Nothing is created at "gone". The link itself exists although an existence check that
    // follows it says no, and writing through it would create a file outside Documents/.
    QVERIFY(QFile::link(home() + QStringLiteral("/gone"),
                        documents() + QStringLiteral("/dangling.m4v")));
}

// Announces a video under the name and with the keys the intake is tested with. Callers wait on
// m_reloads before they look at any result.
void TestConfinement::post(const QString &fileUrl, const QString &comment)
{
    platform::NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("video_finished"),
        {{QStringLiteral("fileUrl"), fileUrl},
         {QStringLiteral("comment"), comment},
         {QStringLiteral("date"), QDateTime::currentDateTime()}});
}

void TestConfinement::resolveInDocuments_refusesEveryWayOut_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // relative to the home; empty: refused

    QTest::newRow("plain") << QStringLiteral("Documents/a.m4v")
                           << QStringLiteral("Documents/a.m4v");
    QTest::newRow("newline in the name")
        << QStringLiteral("Documents/a\nb.m4v") << QStringLiteral("Documents/a\nb.m4v");
    // The expected path has "x/.." folded away, and the test creates no folder x for it.
    QTest::newRow("dots that stay inside")
        << QStringLiteral("Documents/x/../a.m4v") << QStringLiteral("Documents/a.m4v");
    // Decoding the percent signs would turn this name into "..", so the path has to come back
    // exactly as it went in.
    QTest::newRow("percent dots are a name")
        << QStringLiteral("Documents/%2e%2e/a") << QStringLiteral("Documents/%2e%2e/a");
    // A link whose target is also inside is allowed, and the answer is the link's own path, not
    // the path of inner.m4v.
    QTest::newRow("link to a file inside")
        << QStringLiteral("Documents/inner-link.m4v") << QStringLiteral("Documents/inner-link.m4v");
    QTest::newRow("up and out") << QStringLiteral("Documents/../precious.txt") << QString();
    QTest::newRow("up twice") << QStringLiteral("Documents/x/../../precious.txt") << QString();
    QTest::newRow("from the home") << QStringLiteral("precious.txt") << QString();
    QTest::newRow("parent of the home") << QStringLiteral("../etc/passwd") << QString();
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QString();
    // Refused although it points inside: a path has to be relative to the home, wherever an
    // absolute one would lead.
    QTest::newRow("absolute into Documents") << QStringLiteral("%DOCS%/a.m4v") << QString();
    QTest::newRow("Documents itself") << QStringLiteral("Documents/") << QString();
    QTest::newRow("empty") << QString() << QString();
    // C file functions stop at the nul and would see only Documents/a.m4v, while the whole string
    // climbs out to precious.txt.
    QTest::newRow("nul byte") << QStringLiteral("%NUL%") << QString();
    // The newline is a folder name here, so the two ".." after it still leave Documents/.
    QTest::newRow("newline then dots")
        << QStringLiteral("Documents/\n/../../precious.txt") << QString();
    QTest::newRow("link to a file outside")
        << QStringLiteral("Documents/movie-link.m4v") << QString();
    QTest::newRow("through a folder link")
        << QStringLiteral("Documents/dir-link/inner.m4v") << QString();
    // Neither "new" nor "deeper.png" exists, so the link is found only by checking the part of the
    // path that does exist.
    QTest::newRow("new file through a folder link")
        << QStringLiteral("Documents/dir-link/new/deeper.png") << QString();
    QTest::newRow("dangling link") << QStringLiteral("Documents/dangling.m4v") << QString();
    QTest::newRow("new file under a dangling link")
        << QStringLiteral("Documents/dangling.m4v/x") << QString();
}

void TestConfinement::resolveInDocuments_refusesEveryWayOut()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    path.replace(QStringLiteral("%DOCS%"), documents());
    // The nul is joined in as a QChar, which keeps the text after it in the string.
    path.replace(QStringLiteral("%NUL%"),
                 QStringLiteral("Documents/a.m4v") + QChar(u'\0')
                     + QStringLiteral("/../../precious.txt"));
    m_home->writeFile(QStringLiteral("Documents/inner.m4v"), "x");
    QFile::link(documents() + QStringLiteral("/inner.m4v"),
                documents() + QStringLiteral("/inner-link.m4v"));

    const std::optional<QString> resolved = platform::Home::resolveInDocuments(path);
    if (expected.isEmpty()) {
        // On failure the message shows the path that should have been refused.
        QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
    } else {
        QVERIFY(resolved);
        // Compares the exact spelling, so a result with its links followed would fail the "link to
        // a file inside" row.
        QCOMPARE(*resolved, home() + QLatin1Char('/') + expected);
    }
}

void TestConfinement::intake_neverReadsAMovieOutsideDocuments_data()
{
    QTest::addColumn<QString>("fileUrl");
    QTest::newRow("up and out") << QStringLiteral("Documents/../outside.m4v");
    QTest::newRow("absolute") << QStringLiteral("%HOME%/outside.m4v");
    QTest::newRow("link to a movie outside") << QStringLiteral("Documents/movie-link.m4v");
    QTest::newRow("through a folder link") << QStringLiteral("Documents/dir-link/inner.m4v");
}

void TestConfinement::intake_neverReadsAMovieOutsideDocuments()
{
    QFETCH(QString, fileUrl);
    fileUrl.replace(QStringLiteral("%HOME%"), home());
    // The thumbnail's name is the SHA-1 of the caption, which lets the test work out the expected
    // path below.
    const QString caption = QStringLiteral("hostile");
    post(fileUrl, caption);
    // A refused movie still has to produce one callback, so the row does not end in a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(m_reloads.size(), 1, 20000);

    // Listed with a thumbnail path, but the thumbnail shows nothing of the outside movie.
    const auto videos = Video::all();
    QVERIFY(videos && videos->size() == 1);
    const QString thumbnail = videos->at(0)->thumbnailUrl();
    QCOMPARE(thumbnail, QStringLiteral("Documents/") + sha1(caption) + QStringLiteral(".png"));
    const QImage png(home() + QLatin1Char('/') + thumbnail, "PNG");
    QCOMPARE(png.size(), QSize(120, 200));
    QVERIFY(isUntouchedBitmap(png));
}

void TestConfinement::intake_replacesAPlantedLinkInsteadOfWritingThroughIt()
{
    const QString caption = QStringLiteral("Dec 18, 2026, 2:00:05 PM");
    const QString movie = QStringLiteral("Documents/planted.m4v");
    // This movie is genuine and lies inside Documents/, so a real thumbnail gets written and the
    // planted link is truly in its way.
    QVERIFY(synthetic::writeMovie(home() + QLatin1Char('/') + movie, QSize(160, 120), 4).ok());
    // A link waiting under the very name the thumbnail will get.
    const QString thumbnailName
        = documents() + QLatin1Char('/') + sha1(caption) + QStringLiteral(".png");
    QVERIFY(QFile::link(m_precious, thumbnailName));

    post(movie, caption);
    QTRY_COMPARE_WITH_TIMEOUT(m_reloads.size(), 1, 20000);
    // Three checks belong together: the link's target kept its content, the link is gone, and a
    // thumbnail of full size stands in its place.
    QCOMPARE(readAll(m_precious), QByteArray("keep me"));
    QVERIFY(!QFileInfo(thumbnailName).isSymLink());
    QCOMPARE(QImage(thumbnailName, "PNG").size(), QSize(120, 200));
}

void TestConfinement::intake_takesANameWithANewline()
{
    const QString movie = QStringLiteral("Documents/two\nlines.m4v");
    QVERIFY(synthetic::writeMovie(home() + QLatin1Char('/') + movie, QSize(160, 120), 4).ok());
    post(movie, QStringLiteral("caption\nwith a newline"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reloads.size(), 1, 20000);
    const auto videos = Video::all();
    QVERIFY(videos && videos->size() == 1);
    // The newline has to survive in the record unchanged, or the path would no longer name the
    // file.
    QCOMPARE(videos->at(0)->fileUrl(), movie);
    const QImage png(home() + QLatin1Char('/') + videos->at(0)->thumbnailUrl(), "PNG");
    QCOMPARE(png.size(), QSize(120, 200));
    QVERIFY(!isUntouchedBitmap(png)); // the movie itself was read
}

void TestConfinement::viewer_givesPlayerAndShareSheetNothingOutside_data()
{
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<bool>("inside");
    QTest::newRow("newline in the name") << QStringLiteral("Documents/two\nlines.m4v") << true;
    QTest::newRow("up and out") << QStringLiteral("Documents/../outside.m4v") << false;
    QTest::newRow("absolute") << QStringLiteral("%HOME%/outside.m4v") << false;
    QTest::newRow("link to a movie outside") << QStringLiteral("Documents/movie-link.m4v") << false;
    QTest::newRow("through a folder link")
        << QStringLiteral("Documents/dir-link/inner.m4v") << false;
}

void TestConfinement::viewer_givesPlayerAndShareSheetNothingOutside()
{
    QFETCH(QString, fileUrl);
    QFETCH(bool, inside);
    fileUrl.replace(QStringLiteral("%HOME%"), home());
    // Only the inside row needs a movie of its own; the other rows use what plantOutside() laid
    // out.
    if (inside)
        QVERIFY(
            synthetic::writeMovie(home() + QLatin1Char('/') + fileUrl, QSize(160, 120), 4).ok());

    ui::Window window;
    VideoViewerViewController viewer;
    viewer.setVideo(storedVideo(fileUrl, QStringLiteral("caption")));
    window.setRootViewController(&viewer);
    window.show();
    QVERIFY(viewer.moviePlayer());
    const QUrl url = viewer.movieUrl();
    if (inside) {
        QCOMPARE(url, QUrl::fromLocalFile(home() + QLatin1Char('/') + fileUrl));
    } else {
        // A refused path reaches the player as an empty URL, not as a path to a missing file.
        QVERIFY(url.isEmpty());
        // The player is told it cannot play; it never reaches for the outside movie.
        QTRY_COMPARE_WITH_TIMEOUT(
            viewer.moviePlayer()->loadState(), media::MovieLoadState::Failed, 10000);
    }

    // Sharing gets its own check because the sheet carries its own items, apart from the player's
    // URL.
    viewer.share();
    auto *sheet = qobject_cast<ui::ActivityViewController *>(viewer.presentedViewController());
    QVERIFY(sheet);
    for (const ui::ActivityItem &item : sheet->activityItems()) {
        // An item can hold something other than a URL; those are skipped.
        if (const auto *itemUrl = std::get_if<QUrl>(&item)) {
            if (inside)
                QCOMPARE(*itemUrl, url);
            else
                QVERIFY(itemUrl->isEmpty());
        }
    }
    sheet->cancel();
}

// The viewer test shows a window, so this main creates a full GUI application.
QTEST_MAIN(TestConfinement)
#include "tst_confinement.moc"
