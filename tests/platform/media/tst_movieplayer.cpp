// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/play/MoviePlayer.h"

#include "HostileMovies.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTcpServer>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>
#include <QtTest>

using namespace media;

namespace {

// Drives a MoviePlayer through loading, playing, seeking, failing and full screen, and watches its
// states, its video sink and the child widgets found by object name. Most tests write a movie
// here, where an empty path means that writing failed or left no content, then build the player
// and call showPrepared. Loading and playback advance while the event loop runs, so results are
// polled with the QTRY macros and a time limit. The TempHome is declared before the player in each
// test and so outlives it.
QString writeTestMovie(const TempHome &home, QSize size = QSize(320, 240), int frames = 60)
{
    const QString path = home.documents() + QStringLiteral("/movie.m4v");
    const auto written = synthetic::writeMovie(path, size, frames, 30, true);
    return written.ok() && written.value().hasContent ? path : QString();
}

// Compares channel by channel, so one channel beyond the tolerance is enough to fail; a difference
// equal to it passes.
bool isNear(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Samples every second pixel both ways, a quarter of them: a 160 x 120 rectangle gives 80 * 60 =
// 4800. The rectangle must lie within the image.
QColor meanColour(const QImage &image, const QRect &rect)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++n;
        }
    }
    // An empty rectangle leaves n at 0; the invalid colour returned then avoids a division by
    // zero.
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// On screen and prepared, as the viewer leaves it: loading starts, playback does not.
void showPrepared(MoviePlayer &player)
{
    // Set before prepareToPlay, so that the end of loading cannot start playback.
    player.setShouldAutoplay(false);
    player.view()->resize(320, 280);
    player.view()->show();
    player.prepareToPlay();
}

} // namespace

class TestMoviePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prepare_loadsMovieWithoutPlaying();
    void play_advancesAndShowsTheMoviesPictures();
    void slider_seeksAndTimesFollow();
    void unplayableFile_showsFailedState_data();
    void unplayableFile_showsFailedState();
    void fullscreen_fillsWindowAndComesBack();
};

void TestMoviePlayer::prepare_loadsMovieWithoutPlaying()
{
    TempHome home;
    const QString movie = writeTestMovie(home);
    QVERIFY(!movie.isEmpty());
    MoviePlayer player(QUrl::fromLocalFile(movie));
    showPrepared(player);
    QTRY_COMPARE_WITH_TIMEOUT(player.loadState(), MovieLoadState::Playable, 10000);
    // Waited for on its own, so the test does not rely on the length being known the moment the
    // state turns Playable. 60 frames at 30 a second make the 2.0 s below.
    QTRY_VERIFY_WITH_TIMEOUT(player.durationS() > 0, 5000);
    QVERIFY2(qAbs(player.durationS() - 2.0) < 0.15,
             qPrintable(QString::number(player.durationS())));
    // Loaded and left alone: still stopped at the start.
    QSignalSpy stateSpy(&player, &MoviePlayer::playbackStateChanged);
    // qWait keeps the event loop running, so a late start of playback would be noticed. The spy
    // was made after loading and counts only changes from then on.
    QTest::qWait(300);
    QCOMPARE(player.playbackState(), MoviePlaybackState::Stopped);
    QCOMPARE(stateSpy.count(), 0);
    QCOMPARE(player.currentPlaybackTimeS(), 0.0);
}

void TestMoviePlayer::play_advancesAndShowsTheMoviesPictures()
{
    TempHome home;
    const QString movie = writeTestMovie(home);
    QVERIFY(!movie.isEmpty());
    MoviePlayer player(QUrl::fromLocalFile(movie));
    showPrepared(player);
    QTRY_COMPARE_WITH_TIMEOUT(player.loadState(), MovieLoadState::Playable, 10000);

    QVERIFY(player.videoSink());
    QImage shown;
    // Connected before play, so the first pictures are not missed. Invalid frames are passed over
    // and shown keeps the last real one.
    connect(player.videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame &f) {
        if (f.isValid())
            shown = f.toImage();
    });
    player.play();
    // Compared without waiting: play has to change the state before it returns, whereas the pause
    // below is given time.
    QCOMPARE(player.playbackState(), MoviePlaybackState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPlaybackTimeS() > 0.3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isNull(), 10000);
    QCOMPARE(shown.size(), QSize(320, 240));
    // The scene's quadrants keep their mean colours in every frame.
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    // Top left is quadrant 0, bottom right is quadrant 3. The tolerance of 30 leaves room for
    // lossy coding and colour conversion.
    QVERIFY(isNear(meanColour(rgb, QRect(0, 0, 160, 120)), synthetic::quadrantMean(0), 30));
    QVERIFY(isNear(meanColour(rgb, QRect(160, 120, 160, 120)), synthetic::quadrantMean(3), 30));

    player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(player.playbackState(), MoviePlaybackState::Paused, 5000);
}

void TestMoviePlayer::slider_seeksAndTimesFollow()
{
    TempHome home;
    // 120 frames are 4 s, long enough for a page step to land well inside the movie.
    const QString movie = writeTestMovie(home, QSize(320, 240), 120);
    QVERIFY(!movie.isEmpty());
    MoviePlayer player(QUrl::fromLocalFile(movie));
    showPrepared(player);
    QTRY_COMPARE_WITH_TIMEOUT(player.loadState(), MovieLoadState::Playable, 10000);
    auto *slider = player.view()->findChild<QSlider *>(QStringLiteral("moviePlayerPosition"));
    auto *elapsed = player.view()->findChild<QLabel *>(QStringLiteral("moviePlayerElapsed"));
    auto *remaining = player.view()->findChild<QLabel *>(QStringLiteral("moviePlayerRemaining"));
    QVERIFY(slider && elapsed && remaining);
    // The slider counts milliseconds, about 4000 here. Both sides are read again at each try, so a
    // length that settles late does no harm.
    QTRY_COMPARE_WITH_TIMEOUT(slider->maximum(), int(player.durationS() * 1000), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(remaining->text(), QStringLiteral("-0:04"), 5000);

    // A click on the groove past the knob jumps a page forward.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The limit is a little under one second because a seek may land slightly early.
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPlaybackTimeS() >= 0.9, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(elapsed->text(), QStringLiteral("0:01"), 5000);
    // Not polled, so both labels have to change together: 0:01 elapsed and 0:03 left make up the 4
    // s.
    QCOMPARE(remaining->text(), QStringLiteral("-0:03"));
}

void TestMoviePlayer::unplayableFile_showsFailedState_data()
{
    // The shared rows have to fill the columns movie and expect, with the types that the test
    // fetches.
    hostile::addRows(&hostile::Movie::player);
}

void TestMoviePlayer::unplayableFile_showsFailedState()
{
    QFETCH(QByteArray, movie);
    QFETCH(hostile::Expect, expect);
    TempHome home;
    // A playlist points at a server of ours: the player must not go there.
    QTcpServer server;
    // Port 0 lets the system pick a free one. The server must listen before the movie is written,
    // since the port number is passed to hostile::write.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto written = hostile::write(movie, home, server.serverPort());
    QVERIFY(written);
    const QString path = hostile::absolutePath(home, *written);
    // An empty path is turned into an empty URL, so the player is also tried without any file
    // name.
    MoviePlayer player(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    showPrepared(player);
    // These files may load or fail; they only have to settle within 10 s and make no connection.
    if (expect == hostile::Expect::Either) {
        QTRY_VERIFY_WITH_TIMEOUT(player.loadState() == MovieLoadState::Failed
                                     || player.loadState() == MovieLoadState::Playable,
                                 10000);
        // Blocks for up to 200 ms, so a connection that comes a little late is caught as well.
        QVERIFY(!server.waitForNewConnection(200));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(player.loadState(), MovieLoadState::Failed, 10000);
    auto *failed = player.view()->findChild<QLabel *>(QStringLiteral("moviePlayerFailed"));
    // Finding the label is not enough, it must be visible too, which needs the view that
    // showPrepared has put on screen.
    QVERIFY(failed && failed->isVisible());
    // After a failure, playing and seeking must leave the player stopped and still make no
    // connection.
    player.play();
    player.setCurrentPlaybackTimeS(1.0);
    QCOMPARE(player.playbackState(), MoviePlaybackState::Stopped);
    QVERIFY(!server.waitForNewConnection(200));
}

void TestMoviePlayer::fullscreen_fillsWindowAndComesBack()
{
    TempHome home;
    QWidget window;
    window.resize(400, 600);
    auto *screen = new QWidget(&window);
    screen->setGeometry(0, 0, 400, 600);
    // No such file is written: full screen has to work without a loaded movie. The player is
    // declared after the window and so is destroyed first, before the window deletes its children,
    // the view among them.
    MoviePlayer player(QUrl::fromLocalFile(home.documents() + QStringLiteral("/none.m4v")));
    player.view()->setParent(screen);
    player.view()->setGeometry(0, 0, 400, 300);
    window.show();

    QSignalSpy spy(&player, &MoviePlayer::fullscreenChanged);
    player.setFullscreen(true);
    QVERIFY(player.isFullscreen());
    // Full screen here means filling the top-level window as its direct child, over everything in
    // it.
    QCOMPARE(player.view()->parentWidget(), &window);
    QCOMPARE(player.view()->geometry(), QRect(0, 0, 400, 600));
    window.resize(500, 700);
    // Polled because the view follows the window's resize, which may arrive through the event
    // loop.
    QTRY_COMPARE(player.view()->geometry(), QRect(0, 0, 500, 700));

    player.setFullscreen(false);
    QCOMPARE(player.view()->parentWidget(), screen);
    // The old parent and the old geometry both come back, although the window has grown to 500 x
    // 700 meanwhile.
    QCOMPARE(player.view()->geometry(), QRect(0, 0, 400, 300));
    // One signal for going in and one for coming out; the resize between them must not add any.
    QCOMPARE(spy.count(), 2);

    // The button goes full screen, Escape comes back.
    auto *button = player.view()->findChild<QToolButton *>(QStringLiteral("moviePlayerFullscreen"));
    QVERIFY(button);
    button->click();
    QVERIFY(player.isFullscreen());
    // The key is sent to the window and not to the view, so Escape has to work from there as well.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!player.isFullscreen());
    QCOMPARE(player.view()->parentWidget(), screen);
}

// The tests show widgets and therefore need the full QApplication that this macro sets up.
QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
