// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Screens.h"
#include "library/VideoViewerViewController.h"
#include "platform/media/play/MoviePlayer.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Window.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

// On a real X server (run under xvfb-run), what the user sees is the screen itself: the
// grab is of the screen, not of a widget, so a native video window above the widgets
// would show in it.
class TestViewerOnScreen : public QObject
{
    Q_OBJECT
private:
    // Expects the test to have put a file at Documents/viewer.m4v beforehand, playable or not.
    // Gives null if no video object could be made.
    VideoViewerViewController *showViewer()
    {
        VideoPtr video = Video::newObject();
        if (!video)
            return nullptr;
        video->setFileUrl(QStringLiteral("Documents/viewer.m4v"));
        video->setComment(QStringLiteral("on screen"));
        video->setDate(QDateTime::currentDateTime());
        auto *viewer = new VideoViewerViewController(m_window.get());
        viewer->setVideo(video);
        viewer->setShareSheetExtras(&screens::facebookShareSheetExtras);
        m_window->setRootViewController(viewer);
        m_window->makeKeyAndVisible();
        // In the screen's corner the whole window fits on a large enough screen, so the grabs do
        // not run over its edge.
        m_window->move(0, 0);
        return viewer;
    }

    // The part of the screen a widget covers, as the user sees it.
    static QImage onScreen(QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        const qreal ratio = widget->devicePixelRatioF();
        // Window id 0 stands for the whole screen, so whatever lies over the widget is in the
        // grab. Scaling to the widget's size in device pixels gives the counts the same basis
        // whatever size the grab came in.
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .scaled(QSize(qRound(widget->width() * ratio), qRound(widget->height() * ratio)));
    }
    // Averages lightness from 0 for black to 255 for white. An empty image gives 0, as the divisor
    // is kept at 1 or more.
    static double meanLightness(const QImage &image)
    {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += QColor(image.pixel(x, y)).lightness();
        return sum / std::max(1, image.width() * image.height());
    }
    // Counts instead of averaging, because thin letters on a dark ground hardly move the mean.
    static int brightPixels(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)).lightness() > 200;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase() skips the whole class. On other platforms, such as offscreen,
        // there is no real screen to grab.
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs a real X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
    }
    // Leaves out the movie, unlike the other viewer test: one test here needs a playable file and
    // the other a broken one, so they write their own.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_window = std::make_unique<ui::Window>();
        m_window->resize(414, 736);
    }
    void cleanup()
    {
        // The window and its viewer go before the store and the home directory that they use.
        m_window.reset();
        VTCoreDataManager::resetSharedDataManagerForTesting();
        m_home.reset();
    }

    void composerOverAPlayingMovie_showsItsTitleField()
    {
        const QString movie = m_home->documents() + QStringLiteral("/viewer.m4v");
        // Five times the length used for the other viewer tests, so that the movie is still
        // running while the composer opens over it.
        QVERIFY(synthetic::writeMovie(movie, QSize(320, 240), 300).ok());
        VideoViewerViewController *viewer = showViewer();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        media::MoviePlayer *player = viewer->moviePlayer();
        QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Playable, 10000);
        int frames = 0;
        connect(player->videoSink(), &QVideoSink::videoFrameChanged, this, [&] { ++frames; });
        player->play();
        // Several frames, not just one, show that the movie is really playing and not standing on
        // its first picture.
        QTRY_VERIFY_WITH_TIMEOUT(frames > 5, 10000);
        // No native window of the video's own.
        for (QWidget *widget : player->view()->findChildren<QWidget *>())
            QVERIFY2(!widget->testAttribute(Qt::WA_NativeWindow),
                     widget->metaObject()->className());
        // The picture itself is on screen: the movie's dark ground.
        QWidget *surface = player->view()->findChild<QWidget *>(QStringLiteral("videoSurface"));
        QVERIFY(surface);
        // Polled, since a frame handed to the sink reaches the screen a little later.
        QTRY_VERIFY_WITH_TIMEOUT(meanLightness(onScreen(surface)) < 120, 5000);

        viewer->share();
        auto *sheet = qobject_cast<ui::ActivityViewController *>(viewer->presentedViewController());
        QVERIFY(sheet);
        // The application's own Facebook activity comes first on this sheet, put there by the
        // extras set in showViewer(), and its composer holds the title field.
        QVERIFY(sheet->selectActivityOfType(sheet->availableActivityTypes().first()));
        QLineEdit *field = nullptr;
        // The lambda is called on the spot, and the macro evaluates the whole expression again at
        // each poll, so the search is repeated until the field exists and is visible.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QLineEdit *edit : m_window->findChildren<QLineEdit *>())
                    if (edit->placeholderText() == u"Video Title" && edit->isVisible())
                        field = edit;
                return field != nullptr;
            }(),
            5000);
        QVERIFY(frames > 5);
        // The white field, not the dark movie, is what the screen shows there.
        QTRY_VERIFY_WITH_TIMEOUT(meanLightness(onScreen(field)) > 200, 5000);
    }

    void unplayableMovie_showsTheFailedLabelOnScreen()
    {
        // 4096 equal bytes make a file that exists and can be read but holds no movie, so the
        // failure comes from decoding and not from a missing file.
        m_home->writeFile(QStringLiteral("Documents/viewer.m4v"), QByteArray(4096, '\x42'));
        VideoViewerViewController *viewer = showViewer();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        media::MoviePlayer *player = viewer->moviePlayer();
        QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Failed, 10000);
        auto *label = player->view()->findChild<QLabel *>(QStringLiteral("moviePlayerFailed"));
        // The pointer is tested first, so a missing label fails the check instead of crashing it.
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("This movie cannot be played."));
        // Its white letters are on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(brightPixels(onScreen(label)) > 30, 5000);
    }

private:
    // Declared before the window, so it outlives it when members are destroyed in reverse order.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ui::Window> m_window;
};

QTEST_MAIN(TestViewerOnScreen)
#include "tst_viewer_onscreen.moc"
