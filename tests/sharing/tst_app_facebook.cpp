// SPDX-License-Identifier: GPL-3.0-or-later
// The application delegate's Facebook operations and the settings panel's Facebook row,
// against the local Graph server.

#include "FacebookFixture.h"

#include "PlainText.h"
#include "SyntheticFrames.h"

#include "app/AppDelegate.h"
#include "app/Screens.h"
#include "library/VideoViewerViewController.h"
#include "platform/facebook/Client.h"
#include "platform/facebook/Session.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "settings/SettingsViewController.h"
#include "sharing/FacebookShareViewController.h"
#include "sharing/FacebookVideoActivity.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace facebook;

namespace {

// Reads the Facebook row's label the way a user would see it. A cell that cannot be had gives "<no
// cell>" in place of a null pointer, so the caller's QCOMPARE fails with a readable value and the
// test doesn't crash.
QString facebookRowText(SettingsViewController *settings)
{
    // The left panel is opened first, without animation, so that the table is on screen before its
    // cells are asked for. Settings shown outside a side panel container skip this step.
    if (ui::SidePanelController *container = settings->sidePanelController())
        container->showLeftPanelAnimated(false);
    ui::TableView *table = settings->tableView();
    // The wait runs the event loop, so layout still pending can finish and give the row its cell.
    // Network replies and queued alerts may be handled in here too.
    if (!QTest::qWaitFor(
            [&] {
                return table->cellForRowAtIndexPath(
                    ui::IndexPath::forRow(SettingsViewController::kFacebookRow));
            },
            2000))
        return QStringLiteral("<no cell>");
    // The cell is fetched again after the wait, which kept only a yes or no, and is checked for
    // null once more before its label is read.
    ui::TableViewCell *cell
        = table->cellForRowAtIndexPath(ui::IndexPath::forRow(SettingsViewController::kFacebookRow));
    return cell ? cell->textLabel()->text() : QStringLiteral("<no cell>");
}

// The viewer over a window with a real movie, its share sheet open with Facebook picked:
// the composer that is then on screen.
FacebookShareViewController *composerFromViewer(FacebookFixture &fx,
                                                ui::Window &window,
                                                VideoViewerViewController *&viewer,
                                                ui::ActivityPtr *activity = nullptr)
{
    // The same file is named twice: here by its full path for writing, and below as
    // "Documents/..." for the video record. The two must stay in step, and the posting test builds
    // this path again to compare the uploaded bytes.
    const QString moviePath = fx.home.documents() + QStringLiteral("/Dec 18, 2026 10.m4v");
    const auto written = synthetic::writeMovie(moviePath, QSize(160, 120), 10);
    if (!written.ok()) {
        qWarning().noquote() << written.error().message;
        return nullptr;
    }
    VideoPtr video = Video::newObject();
    if (!video)
        return nullptr;
    video->setFileUrl(QStringLiteral("Documents/Dec 18, 2026 10.m4v"));
    video->setComment(QStringLiteral("Dec 18, 2026"));
    video->setDate(QDateTime::currentDateTime());

    // Handed back through the reference parameter before the later checks, so a null return from
    // this function can still leave the caller's viewer set.
    viewer = new VideoViewerViewController(&window);
    viewer->setVideo(video);
    viewer->setShareSheetExtras(&screens::facebookShareSheetExtras); // as the list hands on
    window.setRootViewController(viewer);
    window.show();
    viewer->share();
    auto *sheet = qobject_cast<ui::ActivityViewController *>(viewer->presentedViewController());
    // value(0) gives a default value on an empty list where indexing would assert, so a sheet that
    // offers nothing ends in the same null return as one that lists something else first.
    if (!sheet || sheet->availableActivityTypes().value(0) != FacebookVideoActivity::kActivityType)
        return nullptr;
    // Taken before the activity is selected, so the caller shares ownership of it and can still
    // connect to its signals before the post begins.
    if (activity)
        *activity = sheet->availableActivities().value(0);
    // Selecting only starts things off: the composer may be presented a little later, so up to
    // five seconds are allowed for it to appear on top of the sheet.
    if (!sheet->selectActivityOfType(FacebookVideoActivity::kActivityType)
        || !QTest::qWaitFor([sheet] { return sheet->presentedViewController(); }, 5000))
        return nullptr;
    auto *navigation = qobject_cast<ui::NavigationController *>(sheet->presentedViewController());
    return navigation ? qobject_cast<FacebookShareViewController *>(navigation->topViewController())
                      : nullptr;
}

void selectFacebookRow(SettingsViewController *settings)
{
    settings->didSelectRowAtIndexPath(settings->tableView(),
                                      ui::IndexPath::forRow(SettingsViewController::kFacebookRow));
}

} // namespace

// Most tests here build a FacebookFixture first, then an AppDelegate with its ui::Application, and
// launch. The two viewer tests do without the delegate: they open a session themselves and drive
// the composer through composerFromViewer. In both cases the fixture's followDialog() plays the
// browser, and the URL it returns is fed back to finish the login.
class TestAppFacebook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function and every data row, including those that failed
    // and returned early. Alerts, the shared data manager and the appearance outlive a test's
    // local objects, so without this they would carry over into the next test.
    void cleanup()
    {
        for (ui::AlertView *alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        VTCoreDataManager::resetSharedDataManagerForTesting();
        ui::Appearance::reset();
    }

    void launch_withCachedToken_reopensWithoutLoginPage();
    void launch_withoutToken_doesNothing();
    void settingsRow_logsInThroughBrowser_thenLogsOut();
    void login_cancelled_showsAlert_keepsLoginText();
    void login_serversText_showsAsPlainText_data();
    void login_serversText_showsAsPlainText();
    void settingsRow_notSetUp_saysSoInTheAppsFont();
    void activation_endsAbandonedLogin_withoutAlert();
    void openURL_refusesOtherUrls();
    void viewer_offersFacebookFirst_andPostsTheMovie();
    void viewer_postFails_staysInViewUntilAnswered();
};

void TestAppFacebook::launch_withCachedToken_reopensWithoutLoginPage()
{
    FacebookFixture fx;
    Client::instance().tokenCache().save(
        AccessToken {QStringLiteral("EAAcached"), QDateTime::currentDateTimeUtc().addDays(30), {}});
    // The token was saved through the client that is dropped here, so the launch below can learn
    // of it only from the cache. Resetting before the save would not imitate a restart.
    Client::reset(); // a new launch
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    // QCOMPARE wants the same type on both sides, hence the cast of the enumerator to int.
    QCOMPARE(Session::activeSession()->state(), int(Open));
    // An empty list of opened URLs is what tells a reopened session from a fresh login, as both
    // end in the Open state.
    QVERIFY(fx.browser.openedUrls.isEmpty());
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
    QCOMPARE(facebookRowText(delegate.settingsViewController()),
             QStringLiteral("Logout of Facebook"));
}

void TestAppFacebook::launch_withoutToken_doesNothing()
{
    FacebookFixture fx;
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
    QVERIFY(fx.browser.openedUrls.isEmpty());
    // Without a cached token, launching must not even contact the server, let alone open the login
    // page.
    QVERIFY(fx.server.requests.isEmpty());
    QCOMPARE(facebookRowText(delegate.settingsViewController()),
             QStringLiteral("Login with Facebook"));
}

// One row does both jobs, depending on the session: the first tap starts a login, the second logs
// out. Its text has to follow the session each time.
void TestAppFacebook::settingsRow_logsInThroughBrowser_thenLogsOut()
{
    FacebookFixture fx;
    // A token with a recognisable text, so that the searches at the end of the test can look for
    // exactly this string.
    fx.server.nextToken = QStringLiteral("EAAsettings-secret");
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    SettingsViewController *settings = delegate.settingsViewController();
    QCOMPARE(facebookRowText(settings), QStringLiteral("Login with Facebook"));

    selectFacebookRow(settings);
    QCOMPARE(fx.browser.openedUrls.size(), 1);
    QCOMPARE(Session::activeSession()->state(), int(Opening));
    QVERIFY(application.openURL(fx.followDialog()));
    // Returning from the dialog doesn't complete the login at once, so the row is read repeatedly
    // until its text changes or five seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(
        facebookRowText(settings), QStringLiteral("Logout of Facebook"), 5000);
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());

    selectFacebookRow(settings);
    QCOMPARE(facebookRowText(settings), QStringLiteral("Login with Facebook"));
    QCOMPARE(Session::activeSession()->state(), int(Closed));
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
    // The logged-out session stays active as Closed until the client is reset. That its successor
    // starts as CreatedNoToken shows that logging out emptied the token cache too; otherwise the
    // next launch would log the user in again.
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));

    // The token is a credential: it must turn up neither in the captured log nor in the files that
    // the fixture searches.
    QVERIFY(!LogCapture::contains(QStringLiteral("EAAsettings-secret")));
    QCOMPARE(fx.filesContaining("EAAsettings-secret"), QStringList());
}

void TestAppFacebook::login_cancelled_showsAlert_keepsLoginText()
{
    FacebookFixture fx;
    fx.server.denyLogin = true;
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    // Counts calls of the completion handler, which is for success only: after a refused login it
    // must still be 0, and the user hears of the failure through the alert.
    int completions = 0;
    delegate.openFacebookSessionWithCompletionHandler([&completions] { ++completions; });
    QVERIFY(application.openURL(fx.followDialog()));
    QCOMPARE(Session::activeSession()->state(), int(ClosedLoginFailed));
    QCOMPARE(completions, 0);
    // The session's state has changed by the time openURL returns, but the alert may need a turn
    // of the event loop, so it is waited for.
    QTRY_COMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Error"));
    QCOMPARE(alert->message(), QStringLiteral("Permissions error"));
    QCOMPARE(alert->buttonTitles(), QStringList {QStringLiteral("OK")});
    QCOMPARE(facebookRowText(delegate.settingsViewController()),
             QStringLiteral("Login with Facebook"));
}

void TestAppFacebook::login_serversText_showsAsPlainText_data()
{
    QTest::addColumn<bool>("fromDialog"); // else from the Graph API, confirming the token
    QTest::newRow("login provider's error_description") << true;
    QTest::newRow("Graph error message") << false;
}

// An error text from the server has to reach the user as literal characters. By default a QLabel
// guesses the format, and would turn "<b>hi</b>" into a bold "hi"; the test expects all nine
// characters to show.
void TestAppFacebook::login_serversText_showsAsPlainText()
{
    QFETCH(bool, fromDialog);
    const QString markup = QStringLiteral("<b>hi</b>");
    FacebookFixture fx;
    if (fromDialog) {
        fx.server.denyLogin = true;
        fx.server.denialDescription = markup;
    } else {
        // Here the dialog itself succeeds and the login fails one step later, when the permissions
        // are asked for with the new token. The markup is captured by value, so the stored handler
        // has its own copy.
        fx.server.setRoute("GET", QStringLiteral("/v22.0/me/permissions"), [markup](auto &) {
            return HttpResponse::graphError(400, markup, QStringLiteral("OAuthException"), 100);
        });
    }
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    delegate.window()->resize(414, 736);
    delegate.openFacebookSessionWithCompletionHandler([] {});
    QVERIFY(application.openURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(ui::AlertView::visibleAlerts().size(), 1, 5000);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Error"));
    // The alert must hold the text unchanged, neither stripped nor escaped. The label is then
    // checked separately, because the right string can still be drawn as rich text.
    QCOMPARE(alert->message(), markup);
    auto *message = alert->box()->findChild<QLabel *>(QStringLiteral("alertMessage"));
    QVERIFY(message);
    QCOMPARE(message->text(), markup);
    QCOMPARE(plainTextProblem(message), QString());
    auto *title = alert->box()->findChild<QLabel *>(QStringLiteral("alertTitle"));
    QVERIFY(title);
    // The title is the fixed word "Error" here, so only its format can be tested.
    QCOMPARE(title->textFormat(), Qt::PlainText);
}

void TestAppFacebook::settingsRow_notSetUp_saysSoInTheAppsFont()
{
    FacebookFixture fx;
    // The variable is removed after the fixture is built and before the reset, so that the client
    // created next starts without an app ID.
    qunsetenv("VANTORY_FACEBOOK_APP_ID");
    Client::reset();
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    selectFacebookRow(delegate.settingsViewController());
    QTRY_COMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->message(), QStringLiteral("Facebook sharing is not available in this version"));
    QVERIFY(fx.browser.openedUrls.isEmpty());
    // The application's own alert: inside its window, in its face.
    QWidget *window = delegate.window();
    // QWidget::window() returns the top-level widget, so equality means that the box is a child
    // within the application's window and not a window of its own. The next check maps its corner
    // into that window and requires the whole box to fit.
    QCOMPARE(alert->box()->window(), window);
    QVERIFY(window->rect().contains(
        QRect(alert->box()->mapTo(window, QPoint()), alert->box()->size())));
    // families() lists the names asked for, not the font found for them, so this holds on machines
    // where Avenir isn't installed.
    for (QLabel *label : alert->box()->findChildren<QLabel *>())
        QCOMPARE(label->font().families().first(), QStringLiteral("Avenir"));
    QCOMPARE(facebookRowText(delegate.settingsViewController()),
             QStringLiteral("Login with Facebook"));
}

// Coming back to the application without a reply URL means that the user gave up in the browser.
// The pending login must end, but quietly: no alert as after a refusal, and no completion call.
void TestAppFacebook::activation_endsAbandonedLogin_withoutAlert()
{
    FacebookFixture fx;
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    int completions = 0;
    delegate.openFacebookSessionWithCompletionHandler([&completions] { ++completions; });
    QCOMPARE(Session::activeSession()->state(), int(Opening));
    delegate.applicationDidBecomeActive(&application);
    QCOMPARE(Session::activeSession()->state(), int(ClosedLoginFailed));
    QCOMPARE(completions, 0);
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
    // Every activation gives the notice, whatever the state: harmless when nothing waits.
    delegate.applicationDidBecomeActive(&application);
    QCOMPARE(Session::activeSession()->state(), int(ClosedLoginFailed));
}

void TestAppFacebook::openURL_refusesOtherUrls()
{
    FacebookFixture fx;
    AppDelegate delegate;
    ui::Application application(&delegate);
    QVERIFY(application.finishLaunching());
    delegate.openFacebookSessionWithCompletionHandler([] {});
    QVERIFY(!application.openURL(QUrl(QStringLiteral("https://example.com/"))));
    // This one has the vantory-fb scheme but a made-up state value, so matching the scheme alone
    // is not enough to be accepted. After both refusals the login is still Opening, and the real
    // reply could yet complete it.
    QVERIFY(!application.openURL(QUrl(QStringLiteral("vantory-fb://authorize#state=x"))));
    QCOMPARE(Session::activeSession()->state(), int(Opening));
}

void TestAppFacebook::viewer_offersFacebookFirst_andPostsTheMovie()
{
    FacebookFixture fx;
    // The session is opened with publish permission before the viewer appears, so that tapping
    // Post goes straight to the upload. With no ui::Application in this test, the reply URL goes
    // to the session directly.
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    ui::Window window;
    VideoViewerViewController *viewer = nullptr;
    FacebookShareViewController *composer = composerFromViewer(fx, window, viewer);
    QVERIFY(composer); // Facebook offered first, its composer on screen
    const QString moviePath = fx.home.documents() + QStringLiteral("/Dec 18, 2026 10.m4v");
    // These must come before the tap. Qt Test fails a test when an expected message never arrives,
    // so the two lines also check that the sheet reports this activity type and a completed share.
    QTest::ignoreMessage(QtInfoMsg, " activityType: app.vantory.Vantory.FacebookVideo");
    QTest::ignoreMessage(QtInfoMsg, " completed: 1");
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->presentedViewController(), 10000);

    // The viewer presenting nothing means that both sheet and composer have gone, so the upload is
    // over and its request can be examined.
    const auto uploads = fx.server.requestsTo(QStringLiteral("/v22.0/me/videos"));
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().part(QStringLiteral("title"))->data, QByteArray("Vantory Video"));
    QCOMPARE(uploads.first().part(QStringLiteral("description"))->data,
             QByteArray("Check out this video I made with Vantory"));
    QFile movie(moviePath);
    QVERIFY(movie.open(QIODevice::ReadOnly));
    // The part is called video.m4v whatever the movie's own name, and its content must equal the
    // file byte for byte.
    QVERIFY(uploads.first().part(QStringLiteral("video.m4v"))->data == movie.readAll());
}

void TestAppFacebook::viewer_postFails_staysInViewUntilAnswered()
{
    FacebookFixture fx;
    // Only the upload is made to fail; the login below uses other routes and succeeds as usual.
    fx.server.setRoute("POST", QStringLiteral("/v22.0/me/videos"), [](const HttpRequest &) {
        return HttpResponse::graphError(500,
                                        QStringLiteral("An unexpected error has occurred"),
                                        QStringLiteral("OAuthException"),
                                        2);
    });
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    ui::Window window;
    VideoViewerViewController *viewer = nullptr;
    ui::ActivityPtr activity;
    FacebookShareViewController *composer = composerFromViewer(fx, window, viewer, &activity);
    QVERIFY(composer);
    QVERIFY(activity);
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // keyboard steps at the end depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // What the user had been told when the activity ended.
    QStringList toldWhenFinished {QStringLiteral("<not finished>")};
    // The titles are collected inside the handler because the order matters: the expected list
    // "0", "Post Failed" proves that the alert was already up when the activity ended. Looking
    // only afterwards could not show that.
    connect(activity.get(), &ui::Activity::finished, this, [&toldWhenFinished](bool completed) {
        toldWhenFinished.clear();
        toldWhenFinished << QString::number(completed ? 1 : 0);
        for (ui::AlertView *alert : ui::AlertView::visibleAlerts())
            toldWhenFinished << alert->title();
    });
    QTest::ignoreMessage(QtInfoMsg, " activityType: app.vantory.Vantory.FacebookVideo");
    QTest::ignoreMessage(QtInfoMsg, " completed: 0");
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->presentedViewController(), 10000);
    QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/videos")).size(), 1);
    QCOMPARE(toldWhenFinished, (QStringList {QStringLiteral("0"), QStringLiteral("Post Failed")}));

    // The composer has gone; the failure has not, and it takes the keys until answered.
    QCOMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Post Failed"));
    QCOMPARE(alert->message(), QString()); // the Graph error's details are not shown
    QCOMPARE(alert->buttonTitles(), QStringList {QStringLiteral("OK")});
    QCOMPARE(alert->box()->window(), &window);
    QVERIFY(alert->box()->isVisible());
    QVERIFY(!ui::ProgressHUD::isVisible());
    // Focus may move into the alert a moment after it shows. Sending the key before then would
    // deliver it to some other widget.
    QTRY_VERIFY(alert->box()->isAncestorOf(QApplication::focusWidget()));
    // QPointer turns null when its object is deleted, so the wait after the key press checks that
    // the alert is really destroyed, not merely hidden.
    QPointer<ui::AlertView> answered(alert);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!answered);
    QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
    QCOMPARE(window.rootViewController(), viewer); // the viewer stays, nothing went back
    QVERIFY(!viewer->presentedViewController());
}

QTEST_MAIN(TestAppFacebook)
#include "tst_app_facebook.moc"
