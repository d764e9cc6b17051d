// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gestures.h"
#include "PlainText.h"
#include "TempHome.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Notice.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVariantAnimation>

namespace {

// A screen that writes down what happens to it.
class Recorder : public ui::ViewController
{
public:
    // Keeps the log pointer without owning it, so the list must outlive the screen. Several
    // recorders may share one list, and the order of entries across screens is what the tests
    // compare.
    explicit Recorder(const QString &name, QStringList *log, QObject *parent = nullptr)
        : ViewController(parent)
        , m_name(name)
        , m_log(log)
    { }
    void viewDidLoad() override { note(QStringLiteral("load")); }
    // The appearance overrides call the base class first and write their entry afterwards. Without
    // the base call, the controller's own handling of the event would be skipped.
    void viewWillAppear(bool a) override
    {
        ViewController::viewWillAppear(a), note(QStringLiteral("willAppear"));
    }
    void viewDidAppear(bool a) override
    {
        ViewController::viewDidAppear(a), note(QStringLiteral("didAppear"));
    }
    void viewWillDisappear(bool a) override
    {
        ViewController::viewWillDisappear(a), note(QStringLiteral("willDisappear"));
    }
    void viewDidDisappear(bool a) override
    {
        ViewController::viewDidDisappear(a), note(QStringLiteral("didDisappear"));
    }
    // Kept out of the log on purpose of order: rotations go to a counter and a last value, so they
    // never disturb the exact lists of appearance events.
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double) override
    {
        lastOrientation = o;
        ++rotations;
    }
    ui::InterfaceOrientation lastOrientation = ui::InterfaceOrientation::Unknown;
    int rotations = 0;

private:
    // Entries read "name:event", for example "root:willAppear".
    void note(const QString &what) { m_log->append(m_name + u':' + what); }
    QString m_name;
    QStringList *m_log;
};

// Collects the application's life events in the order they arrive, one word for each callback, for
// application_mapsStatesInOrder() to compare as a whole.
class LifeLog : public ui::ApplicationDelegate
{
public:
    QStringList events;
    bool didFinishLaunchingWithOptions(ui::Application *, const QVariantMap &) override
    {
        events << QStringLiteral("launch");
        return true;
    }
    void applicationWillResignActive(ui::Application *) override
    {
        events << QStringLiteral("resign");
    }
    void applicationDidBecomeActive(ui::Application *) override
    {
        events << QStringLiteral("active");
    }
    void applicationDidEnterBackground(ui::Application *) override
    {
        events << QStringLiteral("background");
    }
    void applicationWillEnterForeground(ui::Application *) override
    {
        events << QStringLiteral("foreground");
    }
    void applicationWillTerminate(ui::Application *) override
    {
        events << QStringLiteral("terminate");
    }
};

} // namespace

class TestUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Appearance settings belong to the whole process, so a style set by one test would otherwise
    // carry over to the next.
    void init() { ui::Appearance::reset(); }

    void image_namedArtwork_isSharpAtTheRatio()
    {
        const ui::Image camera = ui::imageNamed(QStringLiteral("camera.png"));
        QVERIFY(!camera.isNull());
        QVERIFY(!camera.size().isEmpty());
        // At ratio 2 the pixmap holds twice the pixels of the size in points along each side:
        // artwork of 40 by 30 points gives 80 by 60.
        const QPixmap twice = camera.pixmap(2.0);
        QCOMPARE(twice.devicePixelRatio(), 2.0);
        QCOMPARE(twice.size(), camera.size() * 2);
        // A missing name gives a null image, which is what makes the null checks in the loop below
        // meaningful.
        QVERIFY(ui::imageNamed(QStringLiteral("no-such-artwork.png")).isNull());
        // The name doubles as the failure message, so a failing run tells which piece of artwork
        // did not load.
        for (const char *name : {"navbg.png",
                                 "navbtn.png",
                                 "navbtn-ls.png",
                                 "navback.png",
                                 "navback-ls.png",
                                 "menu.png",
                                 "record_off.png",
                                 "record_on.png",
                                 "close_off.png",
                                 "beer_full.png",
                                 "beer_empty.png",
                                 "facebook_icon.png",
                                 "facebook_icon_iPad.png",
                                 "AppIcon.png"})
            QVERIFY2(!ui::imageNamed(QString::fromLatin1(name)).isNull(), name);
    }

    void image_capInsets_keepTheEdges()
    {
        // A back button stretched wide keeps its arrow: the left 15 points are not scaled.
        const ui::Image back = ui::imageNamed(QStringLiteral("navback.png"));
        // The insets are in the order top, left, bottom, right, so 15 is the left one.
        const ui::Image resizable = back.resizableImageWithCapInsets({5, 15, 5, 5});
        const QImage natural = back.pixmap(1.0).toImage();
        // Ratio 1 makes points and pixels the same, so columns of the two images can be compared
        // directly.
        const QImage wide = resizable.pixmap(1.0, QSize(120, back.size().height())).toImage();
        QCOMPARE(wide.width(), 120);
        // Columns 0 to 14 are the 15 inside the left inset. Row 15 lies below the 5 points of the
        // top inset, so it crosses the part that may stretch downwards but not sideways.
        for (int x = 0; x < 15; ++x)
            QCOMPARE(wide.pixelColor(x, 15), natural.pixelColor(x, 15));
    }

    // The view is made on the first call to view(), not by the constructor. A second call returns
    // the same widget and does not run viewDidLoad() again, so the log holds one entry.
    void viewController_loadsItsViewOnce()
    {
        QStringList log;
        Recorder screen(QStringLiteral("a"), &log);
        QVERIFY(!screen.isViewLoaded());
        QWidget *first = screen.view();
        QCOMPARE(screen.view(), first);
        QCOMPARE(log, QStringList {QStringLiteral("a:load")});
    }

    void navigation_pushAndPop_sendAppearanceAndFreeThePopped()
    {
        // Declared first and therefore destroyed last, after the window and the controllers.
        TempHome home;
        QStringList log;
        auto *root = new Recorder(QStringLiteral("root"), &log);
        ui::NavigationController nav(root);
        ui::Window window;
        window.setRootViewController(&nav);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(log,
                 (QStringList {QStringLiteral("root:load"),
                               QStringLiteral("root:willAppear"),
                               QStringLiteral("root:didAppear")}));
        // Drops the entries of the first showing, so the next comparison covers the push alone.
        log.clear();

        // QPointer becomes null when the object is deleted, which is how the end of the test sees
        // the popped screen freed.
        QPointer<Recorder> pushed = new Recorder(QStringLiteral("top"), &log);
        pushed->setTitle(QStringLiteral("Top"));
        // Set before the push, since the back button takes its text from the title of the screen
        // below.
        root->setTitle(QStringLiteral("Root"));
        nav.pushViewController(pushed, true);
        // An animated push returns while the slide is still running, so the log is compared only
        // after the transition has ended.
        QVERIFY(nav.isTransitioning());
        QCOMPARE(pushed->navigationController(), &nav);
        QTRY_VERIFY(!nav.isTransitioning());
        // Both "will" events come before both "did" events, and in each pair the leaving screen is
        // told first. The new screen's view is loaded before any of them.
        QCOMPARE(log,
                 (QStringList {QStringLiteral("top:load"),
                               QStringLiteral("root:willDisappear"),
                               QStringLiteral("top:willAppear"),
                               QStringLiteral("root:didDisappear"),
                               QStringLiteral("top:didAppear")}));
        // The back button names the screen below.
        QVERIFY(nav.navigationBar()->backButton());
        QCOMPARE(nav.navigationBar()->backButton()->text(), QStringLiteral("Root"));
        QCOMPARE(nav.navigationBar()->titleText(), QStringLiteral("Top"));
        QCOMPARE(pushed->view()->geometry().top(), ui::NavigationController::kBarHeight);

        log.clear();
        QTest::mouseClick(nav.navigationBar()->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!nav.isTransitioning());
        // The same pattern as for the push with the roles exchanged, but without a load, because
        // the root's view was kept.
        QCOMPARE(log,
                 (QStringList {QStringLiteral("top:willDisappear"),
                               QStringLiteral("root:willAppear"),
                               QStringLiteral("top:didDisappear"),
                               QStringLiteral("root:didAppear")}));
        QCOMPARE(nav.viewControllers().size(), 1);
        // Polled, because the deletion may wait for the event loop.
        QTRY_VERIFY(pushed.isNull()); // parentless when pushed: the stack owned it
    }

    void navigation_hidesBottomBarWhenPushed()
    {
        TempHome home;
        QStringList log;
        auto *root = new Recorder(QStringLiteral("root"), &log);
        ui::NavigationController nav(root);
        ui::Window window;
        window.setRootViewController(&nav);
        window.makeKeyAndVisible();
        nav.setToolbarHidden(false);
        // Two items but one button: the flexible space only takes up room, so the count below is
        // 1.
        root->setToolbarItems(
            {new ui::BarButtonItem(ui::BarButtonSystemItem::FlexibleSpace, {}),
             new ui::BarButtonItem(QStringLiteral("Go"), ui::BarButtonItemStyle::Bordered, {})});
        QVERIFY(nav.toolbar()->isVisible());
        QCOMPARE(nav.toolbar()->buttons().size(), 1);
        auto *viewer = new Recorder(QStringLiteral("viewer"), &log);
        viewer->setHidesBottomBarWhenPushed(true);
        // Pushed without animation, so the toolbar and the geometry can be checked on the next
        // lines without waiting.
        nav.pushViewController(viewer, false);
        QVERIFY(!nav.toolbar()->isVisible());
        // QRect::bottom() is the last row inside the rectangle. A view that reaches the foot of a
        // window 736 high therefore ends at 735.
        QCOMPARE(viewer->view()->geometry().bottom(), window.height() - 1);
        nav.popViewControllerAnimated(false);
        // Hiding belongs to the pushed screen and not to the controller, so the toolbar returns
        // with the pop although nobody asks for it again.
        QVERIFY(nav.toolbar()->isVisible());
    }

    void present_crossDissolve_isALayerOfTheWindow()
    {
        TempHome home;
        QStringList log;
        // Lives on the stack and is declared before the window, so it outlasts the window that
        // shows it.
        Recorder rootScreen(QStringLiteral("root"), &log);
        Recorder *root = &rootScreen;
        ui::Window window;
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        log.clear();

        QPointer<Recorder> modal = new Recorder(QStringLiteral("modal"), &log);
        modal->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
        bool completed = false;
        root->presentViewController(modal, true, [&] { completed = true; });
        // The completion must wait for the end of the fade, so it cannot have run when the call
        // returns.
        QVERIFY(!completed);
        QCOMPARE(modal->view()->window(), &window); // no second OS window
        QCOMPARE(modal->view()->geometry(), window.rect());
        // The effect exists only while the fade runs. The check after completion makes sure it is
        // removed and does not stay on a screen at rest.
        QVERIFY(modal->view()->graphicsEffect()); // fading in
        QTRY_VERIFY(completed);
        QVERIFY(!modal->view()->graphicsEffect());
        QCOMPARE(modal->presentingViewController(), root);
        QCOMPARE(root->presentedViewController(), modal.data());
        QVERIFY(log.contains(QStringLiteral("root:didDisappear")));
        QVERIFY(log.contains(QStringLiteral("modal:didAppear")));

        log.clear();
        // Reused for the dismissal, so it must be cleared before the wait below.
        completed = false;
        modal->dismissViewController(true, [&] { completed = true; });
        QTRY_VERIFY(completed);
        QVERIFY(log.contains(QStringLiteral("modal:didDisappear")));
        QVERIFY(log.contains(QStringLiteral("root:didAppear")));
        QVERIFY(!root->presentedViewController());
        // The test never deletes the modal screen: after the dismissal it has to be freed without
        // help.
        QTRY_VERIFY(modal.isNull());
    }

    // Put away while still sliding in (a quick Cancel, or Escape): the screen it covered
    // shows again, in the right order of appearances, and the presentation's own
    // completion still runs, once.
    void present_dismissedWhileArriving_leavesTheScreenBelowShowing()
    {
        TempHome home;
        QStringList log;
        Recorder rootScreen(QStringLiteral("root"), &log);
        ui::Window window;
        window.setRootViewController(&rootScreen);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        log.clear();

        QPointer<Recorder> modal = new Recorder(QStringLiteral("modal"), &log);
        // Counters and not flags, because a completion that ran twice would go unnoticed in a
        // bool.
        int presented = 0, dismissed = 0;
        rootScreen.presentViewController(modal, true, [&] { ++presented; });
        // Lets the event loop run for a moment, so that the dismissal comes partway through the
        // arrival and not before it has begun.
        QTest::qWait(50);
        modal->dismissViewController(true, [&] { ++dismissed; });
        // Dismissing settles the unfinished presentation first: its completion has already run
        // when the call returns, before the dismissal's own.
        QCOMPARE(presented, 1);
        QTRY_COMPARE(dismissed, 1);
        QTRY_VERIFY(modal.isNull());
        QVERIFY(rootScreen.view()->isVisible());
        QVERIFY(rootScreen.hasAppeared());
        QCOMPARE(log.indexOf(QStringLiteral("modal:didAppear"))
                     < log.indexOf(QStringLiteral("modal:didDisappear")),
                 true);
        // The last word must be the root's, or the screen left showing would believe itself
        // covered.
        QCOMPARE(log.last(), QStringLiteral("root:didAppear"));
        // Checked again at rest, in case the interrupted slide reported a second time later on.
        QCOMPARE(presented, 1);
    }

    void window_rotatesWithItsShape_andRemembersItsPlace()
    {
        TempHome home;
        QStringList log;
        {
            // The inner block ends the first window's life before the second is made, so the size
            // can only have come from what was stored.
            auto *root = new Recorder(QStringLiteral("root"), &log);
            ui::Window window;
            QCOMPARE(window.minimumSize(), ui::Window::kMinimumSize);
            window.setRootViewController(root);
            window.makeKeyAndVisible();
            QCOMPARE(window.size(), ui::Window::kDefaultSize);
            QCOMPARE(root->interfaceOrientation(), ui::InterfaceOrientation::Portrait);
            // Wider than tall counts as landscape, so the root is told of the turn and its view
            // fills the new size.
            window.resize(700, 500);
            QCOMPARE(root->lastOrientation, ui::InterfaceOrientation::LandscapeRight);
            QCOMPARE(root->view()->size(), QSize(700, 500));
            // Taller than wide again, and different from the default size, so that finding it in
            // the second window proves it was remembered.
            window.resize(500, 600);
            window.close();
            // The root was made without a parent, and the test deletes it while the window still
            // exists.
            delete root;
        }
        ui::Window again;
        again.makeKeyAndVisible();
        // The second window is given no size by the test, so 500 by 600 must be restored when it
        // is made or shown.
        QCOMPARE(again.size(), QSize(500, 600));
    }

    // Feeds the application Qt's state changes by hand and compares the whole sequence of delegate
    // calls, so a missing, extra or misplaced call fails it.
    void application_mapsStatesInOrder()
    {
        LifeLog delegate;
        ui::Application application(&delegate);
        application.finishLaunching();
        application.handleApplicationStateChanged(Qt::ApplicationInactive);
        application.handleApplicationStateChanged(Qt::ApplicationActive);
        // Hiding the window is expected to add two events, "resign" and then "background".
        application.handleWindowHidden(true);
        // Showing the window and the active state after it add one "foreground" and one "active"
        // between them, not an "active" for each.
        application.handleWindowHidden(false);
        application.handleApplicationStateChanged(Qt::ApplicationActive);
        // Three signals that the end is near follow each other here, yet together they may add
        // only one "background" and one "terminate".
        application.handleSaveStateRequest();
        application.terminate();
        application.handleAboutToQuit();
        QCOMPARE(delegate.events,
                 (QStringList {QStringLiteral("launch"),
                               QStringLiteral("active"),
                               QStringLiteral("resign"),
                               QStringLiteral("active"),
                               QStringLiteral("resign"),
                               QStringLiteral("background"),
                               QStringLiteral("foreground"),
                               QStringLiteral("active"),
                               QStringLiteral("background"),
                               QStringLiteral("terminate")}));
    }

    void sidePanel_opensAtEightTenths_andTapOnTheStripCloses()
    {
        TempHome home;
        QStringList log;
        auto *left = new Recorder(QStringLiteral("left"), &log);
        auto *nav = new ui::NavigationController(new Recorder(QStringLiteral("list"), &log));
        ui::SidePanelController container;
        container.setLeftPanel(left);
        container.setCenterPanel(nav);
        ui::Window window;
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The container is found from a screen nested inside the navigation controller, not just
        // from a direct panel.
        QCOMPARE(ui::SidePanelController::enclosing(nav->topViewController()), &container);
        // A panel still covered has not appeared, so it must not be told that it will until the
        // panel opens.
        QVERIFY(!log.contains(QStringLiteral("left:willAppear")));

        container.showLeftPanelAnimated(true);
        QVERIFY(container.isAnimating());
        QTRY_VERIFY(!container.isAnimating());
        // The window is 414 wide and 0.8 x 414 = 331.2, rounded down to 331. That leaves a strip
        // of 83 pixels of the centre at the right.
        QCOMPARE(container.centerPanelOffset(), 331); // floor(0.8 x 414)
        QVERIFY(left->view()->isVisible());
        QVERIFY(log.contains(QStringLiteral("left:didAppear")));

        // A tap on the part of the centre still showing.
        QWidget *centre = nav->view();
        // With the window 414 wide, x is 394, inside the strip that begins at 331. The click goes
        // to whichever widget lies topmost there, and the point (5, 5) is in that widget's own
        // coordinates.
        QTest::mouseClick(
            window.childAt(window.width() - 20, 300), Qt::LeftButton, {}, QPoint(5, 5));
        // The end of the slide is awaited through the panel's last event; offset and state are
        // read only afterwards.
        QTRY_VERIFY(log.contains(QStringLiteral("left:didDisappear")));
        QCOMPARE(container.centerPanelOffset(), 0);
        QCOMPARE(container.state(), ui::SidePanelController::State::CenterVisible);
        Q_UNUSED(centre);
    }

    // The focus ring must follow the visible part of a focused widget. A row of the left panel
    // runs on under the centre, so its ring has to stop where the centre begins.
    void sidePanel_focusRingStaysOffTheCoveredCentre()
    {
        TempHome home;
        QStringList log;
        auto *left = new Recorder(QStringLiteral("left"), &log);
        auto *centre = new Recorder(QStringLiteral("centre"), &log);
        ui::SidePanelController container;
        container.setLeftPanel(left);
        container.setCenterPanel(centre);
        ui::Window window;
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Opened without animation, so the centre's edge is already in its final place when it is
        // measured.
        container.showLeftPanelAnimated(false);
        // A row as wide as the window, as the panel's rows are: the centre lies over its end.
        auto *row = new QPushButton(QStringLiteral("row"), left->view());
        row->setGeometry(0, 100, left->view()->width(), 40);
        row->show();
        // Focus is given as if by the Tab key, which marks it as coming from the keyboard and not
        // from a click.
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Shift); // the keyboard is in use: the ring shows
        ui::FocusRing *ring = ui::FocusRing::forWindow(&window);
        QVERIFY(ring);
        QTRY_VERIFY(!ring->ringRect().isEmpty());
        const int centreEdge = centre->view()->mapTo(&window, QPoint()).x();
        // QRect::right() is the last column inside the rectangle. With the centre starting at 331,
        // the ring may reach 330 at most.
        QCOMPARE(ring->ringRect().right(), centreEdge - 1);

        // Closed, the panel's limit goes with it: a row of the centre is ringed whole.
        container.showCenterPanelAnimated(false);
        auto *wide = new QPushButton(QStringLiteral("wide"), centre->view());
        wide->setGeometry(0, 100, centre->view()->width(), 40);
        wide->show();
        wide->setFocus(Qt::TabFocusReason);
        // Polled, because the ring may follow the new focus only after further events. The full
        // width shows that the earlier limit at the centre's edge is gone.
        QTRY_COMPARE(ring->ringRect().width(), centre->view()->width());
    }

    void sidePanel_dragOpensWithABounce_onlyAtTheRoot()
    {
        TempHome home;
        QStringList log;
        auto *nav = new ui::NavigationController(new Recorder(QStringLiteral("list"), &log));
        ui::SidePanelController container;
        container.setLeftPanel(new Recorder(QStringLiteral("left"), &log));
        container.setCenterPanel(nav);
        ui::Window window;
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *list = nav->topViewController()->view();

        // A level drag of 160 pixels to the right on the root screen. The release leaves the panel
        // sliding the rest of the way by itself.
        drag(list, QPoint(40, 300), QPoint(200, 300));
        QVERIFY(container.isAnimating());
        int farthest = 0;
        // The comma expression runs on each poll: it first records the greatest offset seen so
        // far, then tests whether the slide has ended. A bounce is over by the time the panel
        // rests, so it can only be caught by sampling on the way.
        QTRY_VERIFY(
            (farthest = qMax(farthest, container.centerPanelOffset()), !container.isAnimating()));
        QCOMPARE(container.centerPanelOffset(), container.leftVisibleWidth());
        // Going beyond the resting offset is the bounce itself.
        QVERIFY2(farthest > container.leftVisibleWidth(), qPrintable(QString::number(farthest)));
        // Back to offset 0 before the second half, which expects the offset still to be 0 after
        // the drag.
        container.showCenterPanelAnimated(false);

        // Above the root screen, the drag is the screen's own.
        nav->pushViewController(new Recorder(QStringLiteral("viewer"), &log), false);
        // The same drag as before, now on a pushed screen, so the depth of the stack is the only
        // thing that makes the outcome differ.
        drag(nav->topViewController()->view(), QPoint(40, 300), QPoint(200, 300));
        QVERIFY(!container.isAnimating());
        QCOMPARE(container.centerPanelOffset(), 0);
    }

    void sidePanel_slidesTakeAtMostAFifthOfASecond()
    {
        TempHome home;
        QStringList log;
        ui::SidePanelController container;
        container.setLeftPanel(new Recorder(QStringLiteral("left"), &log));
        container.setCenterPanel(new Recorder(QStringLiteral("centre"), &log));
        ui::Window window;
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
        container.showLeftPanelAnimated(true);
        // Looked up right after the call, while the slide is still running. The animation is found
        // as a child of the container, and exactly one is expected, so first() is the slide.
        const QList<QVariantAnimation *> running = container.findChildren<QVariantAnimation *>();
        QCOMPARE(running.size(), 1);
        QVERIFY(running.first()->duration() <= ui::SidePanelController::kMaximumAnimationMs);
    }

    void appearance_isOneStyleSheet_withSlicesAndLandscapeImages()
    {
        TempHome home;
        using namespace ui;
        Appearance::barButtonItem().setBackButtonBackgroundImage(
            imageNamed(QStringLiteral("navback.png")).resizableImageWithCapInsets({5, 15, 5, 5}),
            ControlState::Normal,
            BarMetrics::Default);
        // A separate image for the low landscape bar. Both must end up in the one style sheet,
        // which is checked below by the image's name.
        Appearance::barButtonItem().setBackButtonBackgroundImage(
            imageNamed(QStringLiteral("navback-ls.png")).resizableImageWithCapInsets({5, 15, 5, 5}),
            ControlState::Normal,
            BarMetrics::LandscapePhone);
        // A negative y moves the title up, as y grows downwards.
        Appearance::barButtonItem().setBackButtonTitlePositionAdjustment(QPointF(0, -2),
                                                                         BarMetrics::Default);
        // Read from the application without any call to apply() here: the setters above must
        // already have brought the sheet up to date.
        const QString sheet = qApp->styleSheet();
        QCOMPARE(sheet, Appearance::styleSheet());
        // CSS orders slices top, right, bottom, left: the 15 of the left edge comes last.
        QVERIFY(sheet.contains(QStringLiteral(") 5 5 5 15 stretch stretch")));
        QVERIFY(sheet.contains(QStringLiteral("navback-ls")));
        // Two points up: two more below the title than above it.
        QVERIFY(sheet.contains(QStringLiteral("padding: 0px 6px 4px 6px")));

        QStringList log;
        auto *root = new Recorder(QStringLiteral("root"), &log);
        NavigationController nav(root);
        Window window;
        window.setRootViewController(&nav);
        window.makeKeyAndVisible();
        // Only a pushed screen has a back button, so one is pushed before the bar is asked for it.
        nav.pushViewController(new Recorder(QStringLiteral("top"), &log), false);
        BarButton *back = nav.navigationBar()->backButton();
        QVERIFY(back);
        QVERIFY(!back->isLandscape());
        // Exchanges the sides of a 414 by 736 window, which turns it to landscape.
        window.resize(736, 414);
        // Fetched again, since the bar may have built a new button for the new shape and the old
        // pointer could then dangle.
        back = nav.navigationBar()->backButton();
        QVERIFY(back->isLandscape());
        QCOMPARE(nav.navigationBar()->height(), NavigationController::kBarHeightLandscapePhone);
    }

    void alert_reportsTheButtonPressed_andGoes()
    {
        // Made on the heap without an owner, because the alert deletes itself after a button is
        // pressed. The QPointer lets the test see that happen.
        QPointer<ui::AlertView> alert = new ui::AlertView(QStringLiteral("Error"),
                                                          QStringLiteral("It failed."),
                                                          QStringLiteral("OK"),
                                                          {QStringLiteral("Retry")});
        int pressed = -1;
        // Indexes follow buttonTitles(): "OK" is 0 and the first of the other titles, "Retry", is
        // 1.
        alert->setClickedButtonHandler([&](int index) { pressed = index; });
        alert->show();
        QCOMPARE(ui::AlertView::visibleAlerts(), QList<ui::AlertView *> {alert.data()});
        QCOMPARE(alert->buttonTitles(),
                 (QStringList {QStringLiteral("OK"), QStringLiteral("Retry")}));
        QVERIFY(alert->box());
        QVERIFY(alert->box()->isVisible());
        auto *message = alert->box()->findChild<QLabel *>(QStringLiteral("alertMessage"));
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("It failed."));
        QCOMPARE(alert->buttons().size(), 2);
        QAbstractButton *retry = alert->buttons().at(1);
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(pressed, 1);
        // The alert leaves the visible list during the click, while its deletion may come later,
        // hence the poll on the next line.
        QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
        QTRY_VERIFY(alert.isNull());
    }

    // Captions, file names and servers' words reach every one of these; none is markup.
    void outsideText_showsAsPlainText_data()
    {
        // Each row names one place where text is shown; the test builds that place and picks its
        // label by this name.
        QTest::addColumn<QString>("where");
        for (const char *where : {"alert title",
                                  "alert message",
                                  "notice",
                                  "label",
                                  "wrapped label",
                                  "table cell",
                                  "table cell detail",
                                  "navigation title"})
            QTest::newRow(where) << QString::fromLatin1(where);
    }

    // Puts the same markup in one place after another. Each branch only has to set `label`, and
    // the checks at the end are common to all.
    void outsideText_showsAsPlainText()
    {
        QFETCH(QString, where);
        // Contains tags, which a QLabel in its automatic text format would take for rich text, and
        // a bare ampersand.
        const QString markup = QStringLiteral("<b>hi</b> & <i>you</i>");
        ui::Window window;
        auto *screen = new ui::ViewController;
        // The navigation title is the one case prepared here and not in a branch, as the title is
        // set before the navigation controller is made.
        screen->setTitle(where == u"navigation title" ? markup : QStringLiteral("Screen"));
        auto *navigation = new ui::NavigationController(screen, &window);
        window.setRootViewController(navigation);
        window.resize(414, 736);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QLabel *label = nullptr;
        if (where.startsWith(u"alert")) {
            // Only the half under test gets the markup; the other gets ordinary words, so a
            // failure points to one label.
            const bool title = where == u"alert title";
            auto *alert = new ui::AlertView(title ? markup : QStringLiteral("Error"),
                                            title ? QStringLiteral("It failed.") : markup,
                                            QStringLiteral("OK"),
                                            {},
                                            &window);
            alert->show();
            label = alert->box()->findChild<QLabel *>(title ? QStringLiteral("alertTitle")
                                                            : QStringLiteral("alertMessage"));
        } else if (where == u"notice") {
            ui::Notice *notice = ui::Notice::show(markup);
            QVERIFY(notice);
            label = notice->findChild<QLabel *>();
        } else if (where.endsWith(u"label")) {
            auto *line = new ui::Label(QRect(10, 100, 300, 60), screen->view());
            line->setText(markup);
            if (where == u"wrapped label") {
                line->setWordWrap(true);
                // Turns eliding off along with wrapping on, so the label is tested in its setting
                // for several lines too.
                line->setElided(false);
            }
            line->show();
            label = line;
        } else if (where.startsWith(u"table cell")) {
            auto *cell = new ui::TableViewCell(
                ui::TableViewCellStyle::Subtitle, QStringLiteral("cell"), screen->view());
            cell->setGeometry(0, 100, 320, 60);
            // Both lines of the cell get the markup, and the row's name decides which of them is
            // examined.
            cell->textLabel()->setText(markup);
            cell->detailTextLabel()->setText(markup);
            cell->show();
            label = where == u"table cell" ? cell->textLabel() : cell->detailTextLabel();
        } else {
            // The one row left over, "navigation title".
            label = navigation->navigationBar()->titleLabel();
        }
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        // text() gives back the string that was set even if it is drawn as markup, so this
        // equality alone would not settle the matter; the next check looks further.
        QCOMPARE(label->text(), markup);
        QCOMPARE(plainTextProblem(label), QString());
    }

    void slider_actionOnlyForTheUsersMoves()
    {
        ui::Slider slider(QRect(0, 0, 200, 30));
        QList<float> sent;
        slider.setAction([&](ui::Slider *s) { sent.append(s->value()); });
        // A value set by the program changes the slider without running the action. If it did run,
        // code that updates the slider from its action could call itself in a loop.
        slider.setValue(0.25f);
        QVERIFY(sent.isEmpty());
        slider.show();
        slider.track()->setFocus();
        // End and Home go to the two ends of the range, 1 and 0, which a float holds exactly, so
        // the list can be compared without a tolerance. Exactly two entries also means one action
        // for each key.
        QTest::keyClick(slider.track(), Qt::Key_End);
        QTest::keyClick(slider.track(), Qt::Key_Home);
        QCOMPARE(sent, (QList<float> {1.0f, 0.0f}));
    }
};

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
