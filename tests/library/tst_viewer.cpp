// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Screens.h"
#include "library/VideoViewerViewController.h"
#include "platform/media/play/MoviePlayer.h"
#include "platform/media/still/PosterFrame.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Notice.h"
#include "platform/ui/Window.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/Avenir.h"

#include "PlainText.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSlider>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the copy test first
// waits for its destination to exist and then compares contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application activity with a screen of its own, the way the Facebook one works.
class ScreenActivity : public ui::Activity
{
public:
    QString activityType() const override { return QStringLiteral("app.vantory.Vantory.Test"); }
    QString activityTitle() const override { return QStringLiteral("Test"); }
    // One URL among the items is enough. An empty list, or a list of texts alone, gives false.
    bool canPerformWithActivityItems(const ui::ActivityItems &items) const override
    {
        for (const auto &item : items) {
            if (ui::isUrlItem(item))
                return true;
        }
        return false;
    }
    // Keeps the items as they were handed over, so that a test can look at what the sheet made of
    // its providers.
    void prepareWithActivityItems(const ui::ActivityItems &items) override { prepared = items; }
    // Makes a new screen without a parent on every call and keeps just a guarded pointer to it.
    // The test relies on that pointer turning null to see that the screen was deleted once the
    // sheet had ended.
    ui::ViewController *activityViewController() override
    {
        screen = new ui::ViewController;
        return screen;
    }

    ui::ActivityItems prepared;
    QPointer<ui::ViewController> screen;
};

// Puts the asked-for type into its text, so the result proves which type the provider was asked
// about: for ScreenActivity it is "made for app.vantory.Vantory.Test".
class TextProvider : public ui::ActivityItemProvider
{
public:
    std::optional<ui::ActivityItem> itemForActivityType(ui::ActivityViewController *,
                                                        const QString &type) override
    {
        return QStringLiteral("made for ") + type;
    }
};

// Looks through the application's top-level widgets, because the dialog is made out of the tests'
// reach. Hidden dialogs are passed over, and null means that none is showing yet, which lets
// chooseSaveToFiles() call this repeatedly.
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Chooses Save to Files on the viewer's share sheet, expecting the given outcome to be logged,
// and returns the dialog that asks where to save.
QFileDialog *chooseSaveToFiles(VideoViewerViewController *viewer, bool completed)
{
    viewer->share();
    auto *sheet = qobject_cast<ui::ActivityViewController *>(viewer->presentedViewController());
    if (!sheet)
        return nullptr;
    // The expected messages must be registered before the activity is chosen. QTest also fails a
    // test whose expected message never arrives, so these two lines are checks in themselves and
    // not just a way to keep the log quiet.
    QTest::ignoreMessage(
        QtInfoMsg, qPrintable(QStringLiteral(" activityType: ") + ui::ActivityType::SaveToFiles));
    QTest::ignoreMessage(QtInfoMsg, completed ? " completed: 1" : " completed: 0");
    if (!sheet->selectActivityOfType(ui::ActivityType::SaveToFiles))
        return nullptr;
    // The dialog may appear some time after the choice. Each poll stores what it found, so when
    // the wait succeeds the pointer is already set; after 5 seconds without a dialog the caller
    // gets null.
    QFileDialog *dialog = nullptr;
    return QTest::qWaitFor([&] { return (dialog = openFileDialog()) != nullptr; }, 5000) ? dialog
                                                                                         : nullptr;
}

} // namespace

// QTest runs init() before and cleanup() after every test slot, and again for each data row, so no
// test sees the window, movie or store of the one before.
class TestViewer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void player_loadsRecordedMovie_andWaitsForTheUser();
    void play_advancesAndShowsPictures();
    void layout_portraitAndLandscape();
    void picture_beforePlay_andAfterASeekWhilePaused();
    void progressBar_clickJumpsThere_timesLegible();
    void noVideo_givesEmptyCaptionAndNoPlayer();
    void caption_showsAsPlainText();
    void share_neverOffersExcludedTypes();
    void saveToFiles_writesByteIdenticalCopy();
    void saveToFiles_failure_tellsWhy_andIsNotCompleted();
    void dismissingSheet_logsNoTypeAndNotCompleted();
    void applicationActivity_screenShownThenSheetEnds();
    void mail_offeredOnlyWithXdgEmail_attachesTheMovie();
    void handlers_endWithTheirRealResult_data();
    void handlers_endWithTheirRealResult();

private:
    // Gives null when no video object could be made, so callers verify the result before using it.
    // The window is the viewer's parent; tests do not delete the viewer themselves.
    VideoViewerViewController *showViewer(const QString &comment = QStringLiteral("Dec 18, 2026"));

    // Declared ahead of the window, so that even plain member destruction, which runs in reverse
    // order, would take the window down before the home directory object.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ui::Window> m_window;
    QString m_movie;
};

void TestViewer::init()
{
    m_home = std::make_unique<TempHome>();
    // The same file that showViewer() names by the relative path Documents/viewer.m4v. The two
    // must stay in step, or the player would be given a movie that was never written.
    m_movie = m_home->documents() + QStringLiteral("/viewer.m4v");
    // The length matters to the tests below: they expect this movie to last about 2 seconds and
    // seek to 1.5 seconds within it.
    const auto written = synthetic::writeMovie(m_movie, QSize(320, 240), 60);
    QVERIFY2(written.ok(), qPrintable(written.error().message));
    m_window = std::make_unique<ui::Window>();
    // Taller than wide, so every test starts in the portrait layout.
    m_window->resize(414, 736);
}

// The order counts: the window goes first and takes the viewer parented to it, then the shared
// data manager is reset, and the home directory they worked in goes last. QTest calls this after a
// failed test as well, so it cannot rely on how far the test came.
void TestViewer::cleanup()
{
    m_window.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    m_home.reset();
}

VideoViewerViewController *TestViewer::showViewer(const QString &comment)
{
    VideoPtr video = Video::newObject();
    if (!video)
        return nullptr;
    // Relative on purpose: the loading test checks that the player ends up with the full local
    // path of the movie in the temporary home.
    video->setFileUrl(QStringLiteral("Documents/viewer.m4v"));
    video->setComment(comment);
    video->setDate(QDateTime::currentDateTime());
    auto *viewer = new VideoViewerViewController(m_window.get());
    viewer->setVideo(video);
    viewer->setShareSheetExtras(&screens::facebookShareSheetExtras); // as the list hands on
    m_window->setRootViewController(viewer);
    m_window->makeKeyAndVisible();
    return viewer;
}

void TestViewer::player_loadsRecordedMovie_andWaitsForTheUser()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    media::MoviePlayer *player = viewer->moviePlayer();
    QVERIFY(player);
    // The relative path stored with the video has to come out as the absolute file URL of the
    // movie written in init().
    QCOMPARE(player->contentUrl(), QUrl::fromLocalFile(m_movie));
    QVERIFY(!player->shouldAutoplay());
    // Loading goes on in the event loop, so the state is polled for up to 10 seconds. The duration
    // is read only after that.
    QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Playable, 10000);
    // The tolerance accepts anything between 1.85 and 2.15 seconds, since a container's duration
    // need not be exact.
    QVERIFY2(qAbs(player->durationS() - 2.0) < 0.15,
             qPrintable(QString::number(player->durationS())));
    // Gives a player that would start by itself some time to do so; checked at once, Stopped would
    // prove little.
    QTest::qWait(300);
    QCOMPARE(player->playbackState(), media::MoviePlaybackState::Stopped);
    QCOMPARE(viewer->comment()->text(), QStringLiteral("Dec 18, 2026"));
    QCOMPARE(viewer->view()->palette().color(QPalette::Window), QColor(Qt::white));
    ui::BarButtonItem *shareItem = viewer->navigationItem()->rightBarButtonItem();
    QVERIFY(shareItem);
    // systemItem() is compared as an optional, so a button without a system item fails here
    // instead of matching by chance.
    QCOMPARE(shareItem->systemItem(), std::optional(ui::BarButtonSystemItem::Action));
}

void TestViewer::play_advancesAndShowsPictures()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    media::MoviePlayer *player = viewer->moviePlayer();
    QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Playable, 10000);
    // Starts out as an invalid size and changes only with a valid frame, so the comparison below
    // cannot pass before a picture has really reached the sink.
    QSize shown;
    connect(player->videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame &f) {
        if (f.isValid())
            shown = f.size();
    });
    player->play();
    // A moving clock and a delivered picture are checked apart, because either could work without
    // the other.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPlaybackTimeS() > 0.3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shown, QSize(320, 240), 10000);
}

void TestViewer::layout_portraitAndLandscape()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    QWidget *playerView = viewer->moviePlayer()->view();
    const QSize portrait = viewer->view()->size();
    // Portrait keeps 120 pixels free below the player, and the caption starts 10 pixels into that
    // strip. In a view 700 high, the player is 580 high and the caption starts at 590.
    QCOMPARE(playerView->geometry(), QRect(0, 0, portrait.width(), portrait.height() - 120));
    QCOMPARE(viewer->comment()->geometry(), QRect(5, portrait.height() - 120 + 10, 310, 22));
    QCOMPARE(viewer->comment()->font(), avenirMediumWithSize(17));

    // Wider than tall: the window hands its screens the landscape orientation.
    m_window->resize(1024, 600);
    // The resize reaches the view through events, so its new width is waited for before the other
    // sizes are read.
    QTRY_COMPARE(viewer->view()->width(), 1024);
    const QSize landscape = viewer->view()->size();
    QVERIFY(landscape.width() > landscape.height());
    // Only the caption's room below, so the picture is not left a strip.
    QTRY_COMPARE(playerView->geometry(), QRect(0, 0, 1024, landscape.height() - 40));
    // With a strip of 40 the caption starts 30 above the lower edge and is 22 high, so its last
    // row lies 9 above the view's height. The next check guards that it is not cut off if these
    // numbers change.
    QCOMPARE(viewer->comment()->geometry(), QRect(5, landscape.height() - 40 + 10, 310, 22));
    QVERIFY(viewer->comment()->geometry().bottom() < landscape.height());

    // Turned while in full screen: back, the player fits the turned screen.
    viewer->moviePlayer()->setFullscreen(true);
    m_window->resize(414, 736);
    QTRY_COMPARE(viewer->view()->width(), 414);
    viewer->moviePlayer()->setFullscreen(false);
    // Compared without waiting, so the player must have its new geometry by the time
    // setFullscreen(false) returns. A size remembered from before the turn would still be 1024
    // wide.
    QCOMPARE(playerView->geometry(), QRect(0, 0, 414, viewer->view()->height() - 120));

    QVERIFY(viewer->shouldAutorotate());
    QCOMPARE(viewer->supportedInterfaceOrientations(),
             ui::InterfaceOrientationMask::AllButUpsideDown);
}

namespace {

// How much of the picture is not the black of an empty player.
int litPixels(const QImage &image)
{
    int lit = 0;
    // Every fourth pixel in both directions is enough to tell a picture from black, and keeps the
    // count cheap: 400 by 400 pixels give 10,000 samples. Limits on the result are therefore in
    // samples, not pixels.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            // Takes the strongest of the three channels, so a pure blue or red area counts as lit
            // too. The margin of 60 keeps nearly black pixels out; the comparison adds 0 or 1.
            lit += qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) > 60;
        }
    }
    return lit;
}

// Relative luminance, from 0 for black to 1 for white. The channels are first made linear, because
// stored sRGB values do not grow in step with light; the three weights add up to 1.
double luminance(QColor colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

// The strongest contrast between the background and any pixel of the rectangle.
double contrastIn(const QImage &image, const QRect &rect, QColor background)
{
    // Equal colours have a ratio of 1, which is also the answer for an empty rectangle, so a label
    // without any area fails the caller's limit.
    double best = 1.0;
    const double lb = luminance(background);
    // The bounds are inclusive because QRect::bottom() and right() name the last row and column
    // inside the rectangle.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            // The lighter of the two always goes on top, so light text on dark and dark text on
            // light are measured alike. White against black gives 1.05 / 0.05 = 21.
            best = qMax(best, (qMax(l, lb) + 0.05) / (qMin(l, lb) + 0.05));
        }
    }
    return best;
}

} // namespace

void TestViewer::picture_beforePlay_andAfterASeekWhilePaused()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    media::MoviePlayer *player = viewer->moviePlayer();
    QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Playable, 10000);
    media::PosterFrame *poster = player->posterFrame();
    QVERIFY(poster);
    // Being playable does not mean that the still picture is there yet, so the poster's position 0
    // is waited for separately before its pixels are looked at.
    QTRY_COMPARE_WITH_TIMEOUT(poster->shownMs(), qint64(0), 10000);
    QCOMPARE(player->playbackState(), media::MoviePlaybackState::Stopped);
    // The player's own pixels: the movie's first frame, never started.
    QVERIFY(poster->isVisible());
    const QImage first = player->view()->grab().toImage();
    QVERIFY2(litPixels(first) > 20, "the player shows no picture before Play");
    // With this variable set, the window as it looks before Play is saved into that directory for
    // a person to look at. Without it nothing is written, and the test's result is the same either
    // way.
    const QString dir = qEnvironmentVariable("VANTORY_TEST_GRAB_DIR");
    if (!dir.isEmpty())
        m_window->grab().save(dir + QStringLiteral("/viewer-before-play.png"));

    // Started, then paused and moved: the frame at the new position.
    player->play();
    // The poster must give way once the movie runs, or it would cover the moving picture. Waiting
    // for that also makes sure playback has begun before it is paused.
    QTRY_VERIFY(!poster->isVisible());
    player->pause();
    QTRY_COMPARE(player->playbackState(), media::MoviePlaybackState::Paused);
    // Seconds go in and the poster reports milliseconds, so 1.5 has to come back as exactly 1500,
    // not as the nearest earlier picture it might have kept.
    player->setCurrentPlaybackTimeS(1.5);
    QTRY_COMPARE_WITH_TIMEOUT(poster->shownMs(), qint64(1500), 10000);
    QVERIFY(poster->isVisible());
    const QImage later = player->view()->grab().toImage();
    QVERIFY(litPixels(later) > 20);
    QVERIFY(later != first); // the scene moved on
}

void TestViewer::progressBar_clickJumpsThere_timesLegible()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    media::MoviePlayer *player = viewer->moviePlayer();
    QTRY_COMPARE_WITH_TIMEOUT(player->loadState(), media::MovieLoadState::Playable, 10000);
    auto *slider = player->view()->findChild<QSlider *>(QStringLiteral("moviePlayerPosition"));
    QVERIFY(slider);
    // The bar needs a range before a click on it can stand for a position.
    QTRY_VERIFY(slider->maximum() > 0);
    // Three quarters along the bar, far from a page step of the start.
    QTest::mouseClick(
        slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    // Three quarters of a 2 second movie is 1.5 seconds. The tolerance of 0.3 leaves room for the
    // slider's handle and margins, while a mere page step from the start would have to land
    // between 1.2 and 1.8 to pass.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->currentPlaybackTimeS() - 1.5) < 0.3, 10000);

    auto *controls = player->view()->findChild<QWidget *>(QStringLiteral("moviePlayerControls"));
    QVERIFY(controls);
    const QImage bar = controls->grab().toImage();
    // A point just inside the corner stands for the bar's background, against which both labels
    // are measured.
    const QColor background = bar.pixelColor(1, 1);
    for (const char *name : {"moviePlayerElapsed", "moviePlayerRemaining"}) {
        auto *label = controls->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label);
        // A QFont has its size set either in pixels or in points and gives -1 for the other, so
        // one of the two being large enough must do.
        QVERIFY(label->font().pixelSize() >= 12 || label->font().pointSizeF() >= 9);
        const qreal ratio = bar.devicePixelRatio();
        // The grab is in device pixels but the label's geometry is in logical ones. At a ratio of
        // 2, a label at (10, 5) is found at (20, 10) in the image. The cut to the image's own
        // rectangle below keeps the pixel reads in range.
        const QRect rect(label->geometry().topLeft() * ratio, label->geometry().size() * ratio);
        const double contrast = contrastIn(bar, rect.intersected(bar.rect()), background);
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(contrast)));
    }
}

void TestViewer::noVideo_givesEmptyCaptionAndNoPlayer()
{
    // Built by hand instead of through showViewer(), because here setVideo() must not be called at
    // all.
    auto *viewer = new VideoViewerViewController(m_window.get());
    m_window->setRootViewController(viewer);
    m_window->makeKeyAndVisible();
    QVERIFY(viewer->view());
    QVERIFY(!viewer->moviePlayer());
    QVERIFY(viewer->comment()->text().isEmpty());
    viewer->share(); // nothing to share: no sheet
    QVERIFY(!viewer->presentedViewController());
}

void TestViewer::caption_showsAsPlainText()
{
    const QString markup = QStringLiteral("<b>hi</b>");
    VideoViewerViewController *viewer = showViewer(markup);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(viewer->comment()->text(), markup);
    // An empty answer means no problem. Comparing with it, instead of checking a flag, makes QTest
    // print the problem found when the test fails.
    QCOMPARE(plainTextProblem(viewer->comment()), QString());
}

void TestViewer::share_neverOffersExcludedTypes()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    // Goes through the bar button, while other tests call share() directly, so the button's
    // connection to the sheet is covered here.
    viewer->navigationItem()->rightBarButtonItem()->trigger();
    auto *sheet = qobject_cast<ui::ActivityViewController *>(viewer->presentedViewController());
    QVERIFY(sheet);
    const QStringList offered = sheet->availableActivityTypes();
    // The application's own Facebook activity stands first, in place of the system's.
    QCOMPARE(offered.value(0), QStringLiteral("app.vantory.Vantory.FacebookVideo"));
    QVERIFY(offered.contains(ui::ActivityType::SaveToFiles));
    QVERIFY(offered.contains(ui::ActivityType::OpenWith));
    for (const QString &excluded : {ui::ActivityType::PostToFacebook,
                                    ui::ActivityType::PostToWeibo,
                                    ui::ActivityType::PostToTwitter,
                                    ui::ActivityType::AssignToContact,
                                    ui::ActivityType::Print,
                                    ui::ActivityType::CopyToPasteboard}) {
        // The exclusion is checked at three levels: the type is on the sheet's list, it is missing
        // from what the sheet offers, and no widget in the view carries its name.
        QVERIFY2(sheet->excludedActivityTypes().contains(excluded), qPrintable(excluded));
        QVERIFY2(!offered.contains(excluded), qPrintable(excluded));
        QVERIFY(!sheet->view()->findChild<QWidget *>(excluded));
    }
    // The same items on a sheet without exclusions do offer copying.
    ui::ActivityViewController open(sheet->activityItems(), {});
    QVERIFY(open.availableActivityTypes().contains(ui::ActivityType::CopyToPasteboard));
    // Being hidden is not enough; choosing an excluded type by name has to be refused as well.
    QVERIFY(!sheet->selectActivityOfType(ui::ActivityType::CopyToPasteboard));
}

void TestViewer::saveToFiles_writesByteIdenticalCopy()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    QFileDialog *dialog = chooseSaveToFiles(viewer, true);
    QVERIFY(dialog);
    const QString destination = m_home->path() + QStringLiteral("/saved copy.m4v");
    dialog->selectFile(destination);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object, which
    // stands for the user pressing the dialog's button.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(QFile::exists(destination));
    // Read once, as soon as the name exists, so the copy has to be complete when it appears under
    // its final name.
    QCOMPARE(readAll(destination), readAll(m_movie));
    QTRY_VERIFY(!viewer->presentedViewController());
    // Told where it went, without being asked anything.
    QVERIFY(ui::Notice::current());
    // The notice names the folder alone: for a home at /tmp/abc it would end in "abc", not in the
    // whole path.
    QCOMPARE(ui::Notice::current()->text(),
             QStringLiteral("Saved to Files in ") + QDir(m_home->path()).dirName());
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
}

void TestViewer::saveToFiles_failure_tellsWhy_andIsNotCompleted()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    QFileDialog *dialog = chooseSaveToFiles(viewer, false);
    QVERIFY(dialog);
    // A "folder" that is a file: nothing can be written in it.
    const QString locked = m_home->writeFile(QStringLiteral("locked"), "not a folder");
    dialog->selectFile(locked + QStringLiteral("/copy.m4v"));
    QMetaObject::invokeMethod(dialog, "accept");
    // The failure must bring up exactly one alert, not one from the copying and another from the
    // sheet.
    QTRY_COMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Not Saved"));
    // Only the beginning is compared, since the reason after the colon depends on the system. The
    // folder is given by its last name, without its path.
    QVERIFY2(
        alert->message().startsWith(QStringLiteral("The movie could not be saved in locked: ")),
        qPrintable(alert->message()));
    QVERIFY(!QFile::exists(locked + QStringLiteral("/copy.m4v")));
    QTRY_VERIFY(!viewer->presentedViewController());
    // Closed here so that it is not still among visibleAlerts() when a later test expects that
    // list to be empty.
    alert->dismissWithClickedButtonIndex(0);
}

void TestViewer::dismissingSheet_logsNoTypeAndNotCompleted()
{
    VideoViewerViewController *viewer = showViewer();
    QVERIFY(viewer);
    viewer->share();
    // A guarded pointer, because the last check needs to see the sheet's deletion; a plain pointer
    // would go on holding the old address.
    QPointer<ui::ActivityViewController> sheet
        = qobject_cast<ui::ActivityViewController *>(viewer->presentedViewController());
    QVERIFY(sheet);
    // Registered before cancel(), which causes them. A sheet closed without a choice has no type,
    // and the log shows that as "(null)".
    QTest::ignoreMessage(QtInfoMsg, " activityType: (null)");
    QTest::ignoreMessage(QtInfoMsg, " completed: 0");
    sheet->cancel();
    QTRY_VERIFY(!viewer->presentedViewController());
    QTRY_VERIFY(!sheet); // the dismissed sheet goes
}

void TestViewer::applicationActivity_screenShownThenSheetEnds()
{
    // A bare controller presents the sheet, so what is tested is the sheet's own handling of an
    // activity, apart from the movie viewer.
    auto *presenter = new ui::ViewController(m_window.get());
    m_window->setRootViewController(presenter);
    m_window->makeKeyAndVisible();
    auto activity = std::make_shared<ScreenActivity>();
    const QUrl movie = QUrl::fromLocalFile(m_movie);
    // Three items of different kinds: a provider that answers with text, a plain base provider
    // from which no item is expected, and a ready URL. Two should reach the activity, in this
    // order.
    auto *sheet = new ui::ActivityViewController(
        {std::make_shared<TextProvider>(), std::make_shared<ui::ActivityItemProvider>(), movie},
        {activity});
    QString chosen = QStringLiteral("unset");
    // -1 means that the handler has not run, which keeps "not called" apart from false (0) and
    // true (1).
    int completed = -1;
    sheet->setCompletionHandler([&](const QString &type, bool done) {
        chosen = type;
        completed = done;
    });
    presenter->presentViewController(sheet, false);
    QCOMPARE(sheet->availableActivityTypes().value(0), activity->activityType());
    QVERIFY(sheet->selectActivityOfType(activity->activityType()));
    // Providers made their items for the chosen type; one without an item left nothing.
    QCOMPARE(activity->prepared.size(), 2);
    QCOMPARE(std::get<QString>(activity->prepared[0]),
             QStringLiteral("made for ") + activity->activityType());
    QCOMPARE(std::get<QUrl>(activity->prepared[1]), movie);
    QTRY_VERIFY(activity->screen && sheet->presentedViewController() == activity->screen);

    activity->activityDidFinish(true);
    // Were the second call taken as well, the handler would set completed to 0 and the wait below
    // would fail.
    activity->activityDidFinish(false); // once only
    QTRY_COMPARE(completed, 1);
    QCOMPARE(chosen, activity->activityType());
    QTRY_VERIFY(!presenter->presentedViewController());
    QTRY_VERIFY(!activity->screen);
}

void TestViewer::mail_offeredOnlyWithXdgEmail_attachesTheMovie()
{
    // The mail program cannot run here: a script of ours stands in for xdg-email and writes
    // down the arguments it was given.
    struct PathRestorer
    {
        // Saved when the object is made and put back by the destructor, so the real PATH returns
        // even when a failing check leaves the function early.
        QByteArray saved = qgetenv("PATH");
        ~PathRestorer() { qputenv("PATH", saved); }
    } restorer;
    const QUrl movie = QUrl::fromLocalFile(m_movie);
    const ui::ActivityItems items {QStringLiteral("Check out this video"), movie};
    // Points at a directory that this test does not create, so no xdg-email can be found, whatever
    // the machine has installed.
    qputenv("PATH", QFile::encodeName(m_home->path() + QStringLiteral("/empty")));
    QVERIFY(!ui::ActivityViewController(items, {}).availableActivityTypes().contains(
        ui::ActivityType::Mail));

    const QString bin = m_home->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    const QString argsFile = m_home->path() + QStringLiteral("/mail-arguments.txt");
    QFile script(bin + QStringLiteral("/xdg-email"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The arguments go to a .part file that is then renamed, so the file the test waits for
    // appears with its whole content at once. Written directly, it could be read while still
    // empty.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(argsFile)
                 + ".part'\n"
                   "mv '"
                 + QFile::encodeName(argsFile) + ".part' '" + QFile::encodeName(argsFile) + "'\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner));
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");

    auto *presenter = new ui::ViewController(m_window.get());
    m_window->setRootViewController(presenter);
    m_window->makeKeyAndVisible();
    auto *sheet = new ui::ActivityViewController(items, {});
    bool done = false;
    // A failing check in here returns from the lambda alone. done then stays false, so the wait
    // further down stops the test too.
    sheet->setCompletionHandler([&](const QString &type, bool completed) {
        QCOMPARE(type, ui::ActivityType::Mail);
        QVERIFY(completed);
        done = true;
    });
    presenter->presentViewController(sheet, false);
    QVERIFY(sheet->availableActivityTypes().contains(ui::ActivityType::Mail));
    QVERIFY(sheet->selectActivityOfType(ui::ActivityType::Mail));
    QTRY_VERIFY(done);
    // The sheet's completion and the script's output are separate events, so the file gets a wait
    // of its own.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argsFile), 10000);
    QFile written(argsFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The script prints one argument per line, so this checks their number and order along with
    // their values. Skipping empty parts drops the piece after the last newline.
    QCOMPARE(QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList {QStringLiteral("--attach"),
                           m_movie,
                           QStringLiteral("--body"),
                           QStringLiteral("Check out this video")}));
}

// Each row names the program to stand in for, the activity that should start it, the exit code it
// ends with and the alert expected afterwards. The row with exit code 0 is the one that expects
// success and no alert.
void TestViewer::handlers_endWithTheirRealResult_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("alertTitle"); // empty: none
    QTest::newRow("open with, opened")
        << QStringLiteral("xdg-open") << ui::ActivityType::OpenWith << 0 << QString();
    QTest::newRow("open with, no program for movies")
        << QStringLiteral("xdg-open") << ui::ActivityType::OpenWith << 3
        << QStringLiteral("Cannot Open");
    QTest::newRow("mail, the mail program failed")
        << QStringLiteral("xdg-email") << ui::ActivityType::Mail << 4
        << QStringLiteral("Cannot Write Mail");
}

// The desktop's handlers cannot run here: scripts of ours stand in for them, found first
// on the PATH, writing down what they were given and ending as told.
void TestViewer::handlers_endWithTheirRealResult()
{
    QFETCH(QString, program);
    QFETCH(QString, type);
    QFETCH(int, exitCode);
    QFETCH(QString, alertTitle);
    struct PathRestorer
    {
        QByteArray saved = qgetenv("PATH");
        ~PathRestorer() { qputenv("PATH", saved); }
    } restorer;
    const QString bin = m_home->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    const QString argsFile = m_home->path() + QStringLiteral("/arguments.txt");
    QFile script(bin + u'/' + program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Writes its arguments down before it ends with the row's exit code, so the failing rows can
    // also be checked for having been handed the movie.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(argsFile) + "'\nexit "
                 + QByteArray::number(exitCode) + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner));
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");

    auto *presenter = new ui::ViewController(m_window.get());
    m_window->setRootViewController(presenter);
    m_window->makeKeyAndVisible();
    auto *sheet = new ui::ActivityViewController(
        {QStringLiteral("Check out this video"), QUrl::fromLocalFile(m_movie)}, {});
    int completed = -1;
    sheet->setCompletionHandler([&](const QString &, bool done) { completed = done; });
    presenter->presentViewController(sheet, false);
    QVERIFY(sheet->selectActivityOfType(type));
    QTRY_VERIFY_WITH_TIMEOUT(completed != -1, 10000);
    // The sheet must report what the program did, not merely that it was started: exit code 0
    // gives 1, while 3 and 4 give 0.
    QCOMPARE(completed, exitCode == 0 ? 1 : 0);
    QTRY_VERIFY(QFile::exists(argsFile));
    QFile written(argsFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Just the movie's path is looked for, because the rows run different programs with different
    // arguments around it.
    QVERIFY(QString::fromUtf8(written.readAll()).contains(m_movie));
    // Looked at without waiting, so on failure the alert has to be up by the time the completion
    // handler has been called.
    if (alertTitle.isEmpty()) {
        QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
        return;
    }
    QCOMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), alertTitle);
    QVERIFY(!alert->message().contains(program)); // in a user's words
    alert->dismissWithClickedButtonIndex(0);
}

// Makes a QApplication and runs the slots. The moc output is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
