// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gestures.h"
#include "TempHome.h"

#include "library/MainViewController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {

// Tests the list inside the shell's side panel, from the order and look of the rows to deleting,
// the menu and a change of window size. Records are stored and the shared store manager dropped
// before a Screen is built, so the list loads them from the file as at a launch. The rows then
// fill in over several turns of the event loop, which is why tests wait for the row count and for
// row animations to end before they look at cells. Deletions are checked in three places: the
// files, the table and the store read afresh.
struct Seed
{
    QString caption;
    QString fileUrl;
    QString thumbnailUrl; // empty: none
    // Subtracted from the present to make the record's date, so a smaller number means a higher
    // row.
    int minutesAgo;
};

// The three recordings every test starts from, stored in the file before the list loads.
const QList<Seed> kSeeds = {
    {QStringLiteral("Middle"),
     QStringLiteral("Documents/middle.m4v"),
     QStringLiteral("Documents/middle.png"),
     20},
    {QStringLiteral("Newest"),
     QStringLiteral("Documents/newest.m4v"),
     QStringLiteral("Documents/newest.png"),
     10},
    {QStringLiteral("Oldest"), QStringLiteral("Documents/oldest.m4v"), QString(), 30},
};

// The 120 by 200 size matters: the first test expects the image at that size and fitted to 60 by
// 100 in its row.
void writeThumbnail(const TempHome &home, const QString &relative, QColor colour)
{
    QImage image(120, 200, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(home.path() + u'/' + relative, "PNG"));
}

// Stores one record per seed, writes its files, then saves and drops the manager so that the list
// has to read from the store file.
void seed(const TempHome &home, const QList<Seed> &seeds)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Seed &s : seeds) {
        VideoPtr video = Video::newObject();
        QVERIFY(video);
        video->setComment(s.caption);
        video->setFileUrl(s.fileUrl);
        video->setDate(now.addSecs(-60 * s.minutesAgo));
        // A seed without a thumbnail leaves the field unset on the record instead of storing an
        // empty path.
        if (!s.thumbnailUrl.isEmpty()) {
            video->setThumbnailUrl(s.thumbnailUrl);
            writeThumbnail(home, s.thumbnailUrl, Qt::darkCyan);
        }
        // Without a thumbnail, without its movie too: nothing to draw a thumbnail from.
        if (!s.fileUrl.contains(u"..") && !s.thumbnailUrl.isEmpty())
            home.writeFile(s.fileUrl, "movie");
    }
    VTCoreDataManager::sharedDataManager()->saveContext();
    VTCoreDataManager::sharedDataManager()->fullSave();
    // Comes after both saves; dropping the manager earlier would lose the records just made.
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

// The shell's hierarchy around the list: a side panel with a plain left panel, and the
// list in a navigation controller in the centre.
struct Screen
{
    ui::Window window;
    ui::SidePanelController container;
    ui::ViewController *left = new ui::ViewController;
    MainViewController *list = new MainViewController;
    // Takes the list created on the line above, so the two declarations have to keep this order.
    ui::NavigationController *nav = new ui::NavigationController(list);

    Screen()
    {
        // The panels go in before the window is shown, so its first paint already has the list in
        // it.
        container.setLeftPanel(left);
        container.setCenterPanel(nav);
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
    }
    // Members are destroyed in reverse, so the container goes before the window. Clearing the root
    // first keeps the window from holding a pointer to a container that is gone.
    ~Screen() { window.setRootViewController(nullptr); }
    ui::TableView *table() const { return list->tableView(); }
    ui::TableViewCell *cell(int row) const
    {
        return table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row));
    }
};

// Skips rows that have no cell at the moment, so for a list longer than the screen the result can
// be shorter than the row count.
QStringList captions(const ui::TableView *table)
{
    QStringList shown;
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        if (ui::TableViewCell *cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row)))
            shown << cell->textLabel()->text();
    }
    return shown;
}

// Keeps a picture of a screen when VANTORY_TEST_GRAB_DIR names a folder.
void keepPicture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORY_TEST_GRAB_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

} // namespace

class TestMainView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears both pieces of process-wide state after each test: the shared store and the
    // appearance settings. Either could otherwise change the outcome of the next test.
    void cleanup()
    {
        VTCoreDataManager::resetSharedDataManagerForTesting();
        ui::Appearance::reset();
    }

    void list_showsRecordsNewestFirst_withCaptionsAndThumbnails()
    {
        TempHome home;
        seed(home, kSeeds);
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QCOMPARE(screen.nav->navigationBar()->titleText(), QStringLiteral("Vantory"));
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        // The seeds were stored as Middle, Newest, Oldest, so this order can only come from
        // sorting by date, not from the order of insertion.
        QCOMPARE(captions(screen.table()),
                 (QStringList {QStringLiteral("Newest"),
                               QStringLiteral("Middle"),
                               QStringLiteral("Oldest")}));
        QCOMPARE(screen.table()->rectForRowAtIndexPath(ui::IndexPath::forRow(0)).height(),
                 MainViewController::kRowHeightPt);
        QCOMPARE(screen.cell(0)->textLabel()->font().pixelSize(), 17);

        // The thumbnail sits at the leading edge, fitted into the 100-point row.
        const ui::ImageView *image = screen.cell(0)->imageView();
        QVERIFY(!image->image().isNull());
        QCOMPARE(image->image().size(), QSize(120, 200));
        // 120 by 200 scaled to a height of 100 gives a width of 60, so the picture keeps its
        // proportions and is not stretched along the row.
        QCOMPARE(image->geometry(), QRect(0, 0, 60, 100));
        QVERIFY(screen.cell(0)->textLabel()->geometry().left() >= image->geometry().right());
        keepPicture(&screen.window, QStringLiteral("list"));
    }

    void list_longerThanAScreen_endsHoldingEveryRecordNewestFirst()
    {
        // The launch shows the newest rows first and the rest right after: in the end the
        // list holds all of them, in order, and the rows shown stayed the newest.
        TempHome home;
        QList<Seed> seeds;
        // Ages are shuffled but all different: 37 shares no factor with 60, so i * 37 % 60 takes
        // each value from 0 to 59 once. Records 0, 1 and 2 are 1, 38 and 15 minutes old. Equal
        // ages would break the strict date comparison below.
        for (int i = 0; i < 60; ++i)
            seeds.append({QStringLiteral("Record %1").arg(i, 2, 10, QChar(u'0')),
                          QStringLiteral("Documents/r%1.m4v").arg(i),
                          QString(),
                          (i * 37) % 60 + 1});
        seed(home, seeds);
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 60);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        const QList<VideoPtr> &videos = screen.list->videos();
        QCOMPARE(videos.size(), 60);
        for (int i = 1; i < videos.size(); ++i)
            QVERIFY(videos[i - 1]->date() > videos[i]->date());
        const QStringList shown = captions(screen.table());
        QVERIFY(!shown.isEmpty());
        // Only the first caption is compared, since rows further down may have no cell. It must be
        // the newest record.
        QCOMPARE(shown.front(), videos.front()->comment());
    }

    // A reused cell still carries what it showed before. This makes sure that a row without a
    // thumbnail clears the old picture instead of inheriting it.
    void list_rowWithoutThumbnail_showsNone_alsoInAReusedCell()
    {
        TempHome home;
        seed(home, kSeeds);
        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QVERIFY(!screen.cell(0)->imageView()->image().isNull());
        // Remembers the cells by address, to prove later that the reload reused them.
        QSet<ui::TableViewCell *> before;
        for (int row = 0; row < 3; ++row)
            before.insert(screen.cell(row));

        // Rows built again from the same cells, in another order; the last row's record has
        // no thumbnail (the launch's recovery may have drawn one for the seeded record).
        QList<VideoPtr> videos = screen.list->videos();
        VideoPtr bare = Video::newObject();
        bare->setComment(QStringLiteral("Bare"));
        bare->setFileUrl(QStringLiteral("Documents/bare.m4v"));
        videos[2] = bare;
        // Hands the list its records directly, past the store, so the last row surely has no
        // thumbnail; reloadData then builds the rows again.
        screen.list->setVideos(videos);
        screen.table()->reloadData();
        QSet<ui::TableViewCell *> after;
        for (int row = 0; row < 3; ++row)
            after.insert(screen.cell(row));
        // The same three cells as before, perhaps on other rows. Had new ones been made, the
        // checks below would say nothing about reuse.
        QCOMPARE(after, before);
        QCOMPARE(screen.cell(2)->textLabel()->text(), QStringLiteral("Bare"));
        QVERIFY(screen.cell(2)->imageView()->image().isNull());
        QVERIFY(screen.cell(2)->imageView()->isHidden());
        QVERIFY(!screen.cell(0)->imageView()->image().isNull());
        QVERIFY(!screen.cell(1)->imageView()->image().isNull());
    }

    void delete_topRow_removesItsFiles_thenTheRecord_data()
    {
        QTest::addColumn<bool>("bySwipe");
        QTest::newRow("swipe with the mouse") << true;
        QTest::newRow("Delete key") << false;
    }

    // Both ways in, swipe and key, only bring up the confirmation button. The click on it does the
    // deletion, and from there the checks are shared.
    void delete_topRow_removesItsFiles_thenTheRecord()
    {
        QFETCH(bool, bySwipe);
        TempHome home;
        seed(home, kSeeds);
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QVERIFY(QFileInfo::exists(home.path() + QStringLiteral("/Documents/newest.m4v")));

        if (bySwipe) {
            QWidget *viewport = screen.table()->viewport();
            const int y
                = screen.table()->rectForRowAtIndexPath(ui::IndexPath::forRow(0)).center().y();
            sendMouse(viewport, QEvent::MouseButtonPress, QPoint(300, y), Qt::LeftButton);
            // Drags left in eight moves, from 290 down to 150, so the table sees a continuous
            // movement and not a single jump.
            for (int x = 290; x >= 150; x -= 20)
                sendMouse(viewport, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
            sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(150, y), Qt::NoButton);
        } else {
            screen.table()->setFocus();
            // With nothing selected, one Down picks the top row, and a single Delete asks for
            // confirmation without removing anything.
            QTest::keyClick(screen.table(), Qt::Key_Down);
            QTest::keyClick(screen.table(), Qt::Key_Delete);
        }
        QAbstractButton *button = screen.cell(0)->deleteConfirmationButton();
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Delete"));
        QTest::mouseClick(button, Qt::LeftButton);

        // No waiting here: the files have to be out of Documents/ by the time the click returns.
        // The record follows later and is polled for further down.
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Documents/newest.m4v")));
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Documents/newest.png")));
        QVERIFY(QFileInfo::exists(home.path() + QStringLiteral("/Documents/middle.png")));
        QCOMPARE(screen.list->videos().size(), 2);
        QCOMPARE(screen.table()->numberOfRowsInSection(0), 2);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QCOMPARE(captions(screen.table()),
                 (QStringList {QStringLiteral("Middle"), QStringLiteral("Oldest")}));

        // The deletion reaches the file once the store has done its turns.
        QTRY_COMPARE(Video::all().value_or(QList<VideoPtr>()).size(), 2);
        VTCoreDataManager::sharedDataManager()->fullSave();
        VTCoreDataManager::resetSharedDataManagerForTesting();
        // The manager was dropped just above, so this reads the store file itself and shows that
        // the deletion would outlast a restart.
        const auto stored = Video::allSortedByKey(QStringLiteral("date"), false);
        QVERIFY(stored);
        QStringList left;
        for (const VideoPtr &video : *stored)
            left << video->comment();
        QCOMPARE(left, (QStringList {QStringLiteral("Middle"), QStringLiteral("Oldest")}));
    }

    // The record's paths start with "Documents/" but climb out of it: "Documents/../x.m4v" is
    // x.m4v in the home folder. Deleting must remove the row and the record and leave both files
    // where they are.
    void delete_recordWhosePathLeavesDocuments_keepsThatFile()
    {
        TempHome home;
        const QString outside = home.writeFile(QStringLiteral("x.m4v"), "not ours to remove");
        const QString outsideThumbnail = home.writeFile(QStringLiteral("x.png"), "nor this");
        // seed writes no movie for a path containing "..", so the file created above keeps its
        // contents.
        seed(home,
             {{QStringLiteral("Escaping"), QStringLiteral("Documents/../x.m4v"), QString(), 5}});
        VTCoreDataManager::resetSharedDataManagerForTesting();
        {
            // The thumbnail path leaves Documents/ too.
            const auto all = Video::all();
            QVERIFY(all && all->size() == 1);
            // Set here and not through the seed, because seed would write a picture to that path
            // and replace the file made above.
            all->first()->setThumbnailUrl(QStringLiteral("Documents/../x.png"));
            VTCoreDataManager::sharedDataManager()->saveContext();
            VTCoreDataManager::sharedDataManager()->fullSave();
            VTCoreDataManager::resetSharedDataManagerForTesting();
        }
        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 1);
        QVERIFY(screen.cell(0)->imageView()->image().isNull());
        screen.table()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0), false);
        screen.table()->commitDeleteConfirmation();
        QCOMPARE(screen.table()->numberOfRowsInSection(0), 0);
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(outsideThumbnail));
        QTRY_COMPARE(Video::all().value_or(QList<VideoPtr>()).size(), 0);
    }

    void menu_revealsTheLeftPanel_atEightTenthsOfTheWidth()
    {
        TempHome home;
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        ui::BarButton *menu = screen.nav->navigationBar()->leftButton();
        QVERIFY(menu);
        // The list is the bottom of the navigation stack, so the left button has to be the menu
        // and not a way back.
        QVERIFY(!menu->isBack());
        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_VERIFY(!screen.container.isAnimating());
        QCOMPARE(screen.container.state(), ui::SidePanelController::State::LeftVisible);
        // Whole points, rounded down: a window 414 wide gives 331.
        QCOMPARE(screen.container.centerPanelOffset(), int(screen.window.width() * 8 / 10));
        QVERIFY(screen.left->view()->isVisible());
        keepPicture(&screen.window, QStringLiteral("menu"));
    }

    void rotation_refitsTheTable()
    {
        TempHome home;
        Screen screen;
        // Turns the window to landscape. The sizes are compared right after, with no wait, so the
        // layout has to follow within the resize itself.
        screen.window.resize(736, 414);
        QCOMPARE(screen.table()->geometry(), ui::bounds(screen.list->view()));
        QCOMPARE(screen.list->view()->width(), 736);
        keepPicture(&screen.window, QStringLiteral("landscape"));
    }
};

QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
