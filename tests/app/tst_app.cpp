// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include "app/AppDelegate.h"
#include "library/MainViewController.h"
#include "platform/foundation/Home.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "settings/SettingsViewController.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

// The application as launched: window, hierarchy, theme and the saves of its life cycle.
class TestApp : public QObject
{
    Q_OBJECT

private:
    // Keeps a picture of a screen when VANTORY_TEST_GRAB_DIR names a folder.
    static void keepPicture(QWidget *widget, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTORY_TEST_GRAB_DIR");
        // An unset variable reads as an empty string, so an ordinary run leaves no pictures
        // behind.
        if (!dir.isEmpty())
            widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    static QString storeFile()
    {
        return platform::Home::documentsDirectory() + QStringLiteral("/Model.sqlite");
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, whether it passed or failed.
    // The shared data manager and the appearance outlive a single test, so without the resets the
    // next one would start with what this one left.
    void cleanup()
    {
        VTCoreDataManager::resetSharedDataManagerForTesting();
        ui::Appearance::reset();
    }

    void launch_showsThemedListWithCentredCameraAndMenu()
    {
        // Locals are destroyed in reverse order, so declaring the home first keeps it in place
        // while the application and the delegate are torn down.
        TempHome home;
        AppDelegate delegate;
        ui::Application application(&delegate);
        QVERIFY(application.finishLaunching());
        ui::Window *window = delegate.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), ui::Window::kDefaultSize);
        // The expected hierarchy: the side panel controller is the window's root, with settings on
        // its left and the navigation controller in its centre, and the list on top of that
        // navigation stack.
        QCOMPARE(window->rootViewController(), delegate.viewController());
        QCOMPARE(delegate.viewController()->leftPanel(), delegate.settingsViewController());
        QCOMPARE(delegate.viewController()->centerPanel(), delegate.navigationController());
        QCOMPARE(delegate.navigationController()->topViewController(),
                 delegate.mainViewController());
        // The settings panel stands on its own, without a navigation controller.
        QVERIFY(!delegate.settingsViewController()->navigationController());

        ui::NavigationBar *bar = delegate.navigationController()->navigationBar();
        QCOMPARE(bar->titleText(), QStringLiteral("Vantory"));
        QVERIFY(bar->leftButton());
        QVERIFY(!bar->leftButton()->icon().isNull());
        QCOMPARE(bar->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));

        ui::Toolbar *toolbar = delegate.navigationController()->toolbar();
        QVERIFY(toolbar->isVisible());
        const QList<ui::BarButton *> buttons = toolbar->buttons();
        QCOMPARE(buttons.size(), 1);
        // The button's own coordinates start at its corner, so its centre is mapped into the
        // window before the two middles are compared. The tolerance absorbs integer rounding: in a
        // window 400 wide, 198 to 202 pass.
        const int middle = buttons.first()->mapTo(window, buttons.first()->rect().center()).x();
        QVERIFY2(qAbs(middle - window->width() / 2) <= 2, qPrintable(QString::number(middle)));

        // A fresh home holds no recordings, so the list must have no rows. The check is retried
        // with the event loop running.
        QTRY_COMPARE(delegate.mainViewController()->tableView()->numberOfRowsInSection(0), 0);

        // The bars show the dark, warm artwork rather than the platform's light grey.
        const QImage shot = window->grab().toImage();
        keepPicture(window, QStringLiteral("launch"));
        for (const QPoint probe :
             {QPoint(window->width() / 2, 30), QPoint(20, window->height() - 10)}) {
            // Probes are in logical pixels but the image is in physical ones: at a ratio of 2, the
            // point 30 below the top is read from row 60.
            const QColor pixel = shot.pixelColor(probe * shot.devicePixelRatio());
            // value() is the largest of the three channels, so a result under 120 bounds them all.
            // Red above blue rules out neutral grey: (60, 45, 30) passes, (60, 60, 60) does not.
            QVERIFY2(pixel.value() < 120 && pixel.red() > pixel.blue(),
                     qPrintable(pixel.name() + u' ' + QString::number(probe.y())));
        }

        // A screen pushed on the list shows the list's "Back" item over the back artwork.
        auto *pushed = new ui::ViewController;
        pushed->setTitle(QStringLiteral("Video"));
        // This flag is what the toolbar check after the push relies on.
        pushed->setHidesBottomBarWhenPushed(true);
        // Pushed without animation, so the bar and the toolbar are checked at once, with no
        // waiting.
        delegate.navigationController()->pushViewController(pushed, false);
        ui::BarButton *back = bar->backButton();
        QVERIFY(back);
        QCOMPARE(back->text(), QStringLiteral("Back"));
        QCOMPARE(back->font().pixelSize(), 14);
        QVERIFY(!toolbar->isVisible());
        keepPicture(window, QStringLiteral("pushed"));
        // The list must be on top again, since the click that follows goes to its menu button.
        delegate.navigationController()->popViewControllerAnimated(false);

        // The menu button opens the settings panel, which refreshes as it appears.
        QTest::mouseClick(bar->leftButton(), Qt::LeftButton);
        QTRY_VERIFY(delegate.settingsViewController()->hasAppeared());
        // The centre panel's offset is compared only after the slide has ended; read midway, it
        // could be any value on the path.
        QTRY_VERIFY(!delegate.viewController()->isAnimating());
        QCOMPARE(delegate.viewController()->centerPanelOffset(), 331);
        keepPicture(window, QStringLiteral("settings"));

        // Held sideways, a phone's bars are lower and take their landscape images.
        delegate.viewController()->showCenterPanelAnimated(false);
        window->resize(736, 414);
        QCOMPARE(bar->height(), ui::NavigationController::kBarHeightLandscapePhone);
        QVERIFY(bar->leftButton()->isLandscape());
        QCOMPARE(toolbar->buttons().size(), 1);
        QVERIFY(toolbar->buttons().first()->isVisible());
        // Being visible isn't enough: the icon must also be lower than the toolbar that holds it,
        // or it would be cut off.
        QVERIFY(toolbar->buttons().first()->iconSize().height() < toolbar->height());
        QCOMPARE(delegate.mainViewController()->tableView()->width(), 736);
        keepPicture(window, QStringLiteral("landscape"));
    }

    // Supplies the rows for the test function of the same name without "_data", which runs once
    // for each row.
    void background_andTerminate_writeTheStore_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::newRow("entering the background") << false;
        QTest::newRow("terminating") << true;
    }

    void background_andTerminate_writeTheStore()
    {
        QFETCH(bool, terminate);
        TempHome home;
        AppDelegate delegate;
        ui::Application application(&delegate);
        application.finishLaunching();
        // Both rows test leaving the active state, so the test first makes sure that it was
        // reached.
        QCOMPARE(application.applicationState(), ui::ApplicationState::Active);

        VideoPtr video = Video::newObject();
        QVERIFY(video);
        video->setFileUrl(QStringLiteral("Documents/kept.m4v"));
        video->setComment(QStringLiteral("kept"));
        video->setDate(QDateTime::currentDateTimeUtc());
        VTCoreDataManager::sharedDataManager()->saveContext();
        if (terminate)
            application.terminate();
        else
            application.handleWindowHidden(true);

        // What the file holds, read by a store built anew from it.
        VTCoreDataManager::resetSharedDataManagerForTesting();
        const auto stored = Video::all();
        // A failed check returns from the test function, so stored is not dereferenced below when
        // it holds nothing.
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first()->comment(), QStringLiteral("kept"));
    }

    void windowClose_endsTheLoopWithZero_afterWritingTheStore()
    {
        TempHome home;
        AppDelegate delegate;
        // applicationMain blocks until the event loop ends, so the steps are queued beforehand.
        // The zero timer fires once that loop is running.
        QTimer::singleShot(0, &delegate, [&delegate] {
            VideoPtr video = Video::newObject();
            video->setFileUrl(QStringLiteral("Documents/closing.m4v"));
            video->setComment(QStringLiteral("closing"));
            video->setDate(QDateTime::currentDateTimeUtc());
            VTCoreDataManager::sharedDataManager()->saveContext();
            delegate.window()->close();
        });
        // Returns only after the close queued above has ended the loop; the store is read back
        // after that.
        QCOMPARE(ui::applicationMain(&delegate), 0);
        VTCoreDataManager::resetSharedDataManagerForTesting();
        const auto stored = Video::all();
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first()->comment(), QStringLiteral("closing"));
    }

    void sigterm_endsTheProcessWithZero_afterWritingTheStore()
    {
        TempHome home;
        // A separate process is used because the signal has to end a whole application, not the
        // test itself.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Points the child at the temporary home, so the test can watch for the store file the
        // child creates there.
        env.insert(QStringLiteral("VANTORY_HOME"), home.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VANTORY_EXECUTABLE),
                      {QStringLiteral("--camera"), QStringLiteral("demo")});
        QVERIFY(process.waitForStarted());
        // The list's first fetch builds the store, and a running loop answers the signal.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.documents() + QStringLiteral("/Model.sqlite")), 20000);
        // On Unix this sends SIGTERM. Left unhandled, it would kill the process and be reported as
        // CrashExit, so a normal exit with code 0 shows that the application shut itself down.
        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The earlier wait asked only whether the file exists, which an empty one would satisfy.
        QVERIFY(QFileInfo(home.documents() + QStringLiteral("/Model.sqlite")).size() > 0);
    }

    void options_helpAndBadCamera()
    {
        TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTORY_HOME"), home.path());

        QProcess help;
        help.setProcessEnvironment(env);
        help.start(QStringLiteral(VANTORY_EXECUTABLE), {QStringLiteral("--help")});
        // Also waits for the start, so a program that can't be launched fails here too.
        QVERIFY(help.waitForFinished(20000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        QVERIFY(text.contains(QStringLiteral("--camera")));
        QVERIFY(text.contains(QStringLiteral("VANTORY_HOME")));

        QProcess bad;
        bad.setProcessEnvironment(env);
        // The path lies in the fresh home, where nothing has created such a file.
        bad.start(QStringLiteral(VANTORY_EXECUTABLE),
                  {QStringLiteral("--camera"), home.path() + QStringLiteral("/missing.mov")});
        QVERIFY(bad.waitForFinished(20000));
        QCOMPARE(bad.exitCode(), 2);
        // The complaint must go to standard error and name the option concerned, while the help
        // text above is expected on standard output.
        QVERIFY(QString::fromUtf8(bad.readAllStandardError()).contains(QStringLiteral("--camera")));
    }
};

// Supplies main, which creates the application object and runs the private slots in order of
// declaration. The moc include must follow because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
