// SPDX-License-Identifier: GPL-3.0-or-later
#include "FacebookFixture.h"

#include "platform/facebook/Session.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sharing/FacebookShareViewController.h"
#include "sharing/FacebookVideoActivity.h"
#include "sharing/FacebookVideoProvider.h"

#include <QPointer>
#include <QTest>

using namespace facebook;

// The first tests use FacebookVideoActivity and its provider on their own, with no server. The
// shareSheet tests put them into a real ui::ActivityViewController through shareThroughSheet, and
// read the outcome from the sheet's completion handler and from the requests that the fixture's
// server received.
class TestFacebookActivity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void describesItself();
    void image_followsTheIdiom();
    void offered_onlyWithAUrl_data();
    void offered_onlyWithAUrl();
    void prepare_takesTheLaterUrlAndText();
    void screen_isComposerInNavigation();
    void provider_contributesNothing();
    void shareSheet_postSucceeds_endsCompleted();
    void shareSheet_postFails_endsNotCompleted();
    void shareSheet_cancelWhilePosting_removesTheDisplay();
};

void TestFacebookActivity::describesItself()
{
    FacebookVideoActivity activity;
    QCOMPARE(activity.activityType(), QStringLiteral("app.vantory.Vantory.FacebookVideo"));
    QCOMPARE(activity.activityTitle(), QStringLiteral("Facebook"));
}

void TestFacebookActivity::image_followsTheIdiom()
{
    FacebookVideoActivity activity;
    ui::Device *device = ui::Device::currentDevice();
    // The device object is shared by the whole process. The phone idiom is tested last, so the
    // tests that follow find the device set to Phone.
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    QCOMPARE(activity.activityImage().name(), QStringLiteral("facebook_icon_iPad.png"));
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    QCOMPARE(activity.activityImage().name(), QStringLiteral("facebook_icon.png"));
    // The name alone would match even if the picture could not be loaded, so the image must also
    // have content.
    QVERIFY(!activity.activityImage().isNull());
}

void TestFacebookActivity::offered_onlyWithAUrl_data()
{
    QTest::addColumn<ui::ActivityItems>("items");
    QTest::addColumn<bool>("offered");
    const QUrl movie = QUrl::fromLocalFile(QStringLiteral("/home/Documents/a.m4v"));
    QTest::newRow("nothing") << ui::ActivityItems {} << false;
    QTest::newRow("text only") << ui::ActivityItems {QStringLiteral("hi")} << false;
    // The provider stands in the item list but is no URL itself, so it doesn't make the activity
    // available.
    QTest::newRow("provider and text")
        << ui::ActivityItems {std::make_shared<FacebookVideoProvider>(), QStringLiteral("hi")}
        << false;
    // The URL is put last so that a check of the first item alone would fail. The path is never
    // created, so the answer has to come from the kind of item and not from the file.
    QTest::newRow("a URL last") << ui::ActivityItems {std::make_shared<FacebookVideoProvider>(),
                                                      QStringLiteral("hi"),
                                                      movie}
                                << true;
}

void TestFacebookActivity::offered_onlyWithAUrl()
{
    QFETCH(ui::ActivityItems, items);
    QFETCH(bool, offered);
    QCOMPARE(FacebookVideoActivity().canPerformWithActivityItems(items), offered);
}

// Items are taken in order and a later one replaces an earlier one of its kind: 1.m4v gives way to
// 2.m4v, and "first text" to the last string. The provider in between changes neither.
void TestFacebookActivity::prepare_takesTheLaterUrlAndText()
{
    FacebookVideoActivity activity;
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/h/Documents/1.m4v"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/h/Documents/2.m4v"));
    activity.prepareWithActivityItems({first,
                                       QStringLiteral("first text"),
                                       std::make_shared<FacebookVideoProvider>(),
                                       second,
                                       QStringLiteral("Check out this video I made with Vantory")});
    QCOMPARE(activity.videoURL(), second);
    QCOMPARE(activity.textString(), QStringLiteral("Check out this video I made with Vantory"));
}

void TestFacebookActivity::screen_isComposerInNavigation()
{
    FacebookVideoActivity activity;
    // The caller owns the screen it gets. Declared after the activity, it is destroyed first, so
    // the composer never outlives its delegate.
    std::unique_ptr<ui::ViewController> screen(activity.activityViewController());
    auto *navigation = qobject_cast<ui::NavigationController *>(screen.get());
    QVERIFY(navigation);
    auto *composer = qobject_cast<FacebookShareViewController *>(navigation->topViewController());
    QVERIFY(composer);
    // The cast gives both sides one type for QCOMPARE, and converts to the base class address,
    // which can differ from the activity's own under multiple inheritance.
    QCOMPARE(composer->delegate(), static_cast<FacebookShareViewControllerDelegate *>(&activity));

    // Nothing presents the screen in this test, so its view is asked for by hand before the button
    // is used. Cancelling then has to reach the activity through the delegate and finish it.
    composer->view();
    composer->navigationItem()->leftBarButtonItem()->trigger();
    QVERIFY(activity.isFinished());
}

void TestFacebookActivity::provider_contributesNothing()
{
    FacebookVideoProvider provider;
    // The movie and the text travel as separate items beside the provider, which therefore returns
    // nothing for Facebook and for Mail alike.
    QVERIFY(!provider.placeholderItem());
    QVERIFY(!provider.itemForActivityType(nullptr, FacebookVideoActivity::kActivityType));
    QVERIFY(!provider.itemForActivityType(nullptr, ui::ActivityType::Mail));
}

namespace {

// The starting values match no real outcome: completed is -1 until the handler sets 0 or 1, so a
// sheet that never ended can't pass for a failed or cancelled share.
struct SheetRun
{
    QString type = QStringLiteral("unset");
    int completed = -1;
};

// The viewer's share sheet over a window, with Facebook picked and Post tapped.
void shareThroughSheet(FacebookFixture &fx, ui::Window &window, SheetRun &run)
{
    // Plain filler bytes are enough here, since these tests count the uploads and don't play or
    // compare the movie.
    const QUrl movie = QUrl::fromLocalFile(
        fx.home.writeFile(QStringLiteral("Documents/movie.m4v"), QByteArray(5000, 'm')));
    auto *presenter = new ui::ViewController(&window);
    window.setRootViewController(presenter);
    window.show();
    auto activity = std::make_shared<FacebookVideoActivity>();
    auto *sheet = new ui::ActivityViewController(
        {std::make_shared<FacebookVideoProvider>(),
         QStringLiteral("Check out this video I made with Vantory"),
         movie},
        {activity});
    // The post usually ends after this function has returned, so the result is written into the
    // caller's run, which must still exist by then.
    sheet->setCompletionHandler([&run](const QString &type, bool completed) {
        run.type = type;
        run.completed = completed;
    });
    presenter->presentViewController(sheet, false);
    QCOMPARE(sheet->availableActivityTypes().value(0), FacebookVideoActivity::kActivityType);
    QVERIFY(sheet->selectActivityOfType(FacebookVideoActivity::kActivityType));
    // Selecting has already passed the items to the activity, so the URL can be checked before the
    // composer appears.
    QCOMPARE(activity->videoURL(), movie);

    QTRY_VERIFY(sheet->presentedViewController());
    auto *navigation = qobject_cast<ui::NavigationController *>(sheet->presentedViewController());
    QVERIFY(navigation);
    auto *composer = qobject_cast<FacebookShareViewController *>(navigation->topViewController());
    QVERIFY(composer);
    // Only the tap happens here; each test waits for its own outcome.
    composer->navigationItem()->rightBarButtonItem()->trigger();
}

} // namespace

void TestFacebookActivity::shareSheet_postSucceeds_endsCompleted()
{
    FacebookFixture fx;
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    ui::Window window;
    SheetRun run;
    shareThroughSheet(fx, window, run);
    QTRY_COMPARE_WITH_TIMEOUT(run.completed, 1, 10000);
    QCOMPARE(run.type, FacebookVideoActivity::kActivityType);
    QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/videos")).size(), 1);
}

void TestFacebookActivity::shareSheet_postFails_endsNotCompleted()
{
    FacebookFixture fx;
    fx.server.nextToken = QStringLiteral("EAAwill-be-revoked");
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    // Revoked only after the session is Open, because the login uses the token too and would
    // otherwise fail before any upload.
    fx.server.revokeToken(QStringLiteral("EAAwill-be-revoked")); // the upload meets error 190

    ui::Window window;
    SheetRun run;
    shareThroughSheet(fx, window, run);
    QTRY_COMPARE_WITH_TIMEOUT(run.completed, 0, 10000);
    QCOMPARE(run.type, FacebookVideoActivity::kActivityType);
    // The dead token is gone, once, and no new login started by itself.
    QCOMPARE(session->state(), int(Closed));
    // One upload request means that it was not sent again, and the one opened URL is the login
    // made at the start of the test.
    QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/videos")).size(), 1);
    QCOMPARE(fx.browser.openedUrls.size(), 1);
}

void TestFacebookActivity::shareSheet_cancelWhilePosting_removesTheDisplay()
{
    FacebookFixture fx; // logged out: Post waits for the login in the browser
    ui::Window window;
    SheetRun run;
    shareThroughSheet(fx, window, run);
    QVERIFY(ui::ProgressHUD::isVisible());
    QCOMPARE(ui::ProgressHUD::status(), QStringLiteral("Posting..."));

    // Two steps up from the root: the presenter presents the sheet, and the sheet presents the
    // navigation controller that holds the composer.
    auto *navigation = qobject_cast<ui::NavigationController *>(
        qobject_cast<ui::ViewController *>(window.rootViewController())
            ->presentedViewController()
            ->presentedViewController());
    QVERIFY(navigation);
    navigation->topViewController()->navigationItem()->leftBarButtonItem()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(run.completed, 0, 5000);
    // The display is given its own wait, as it may still be going away when the sheet reports its
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(!ui::ProgressHUD::isVisible(), 5000);
    // The cancelled post was still waiting for the login, so nothing may have reached the server's
    // video route.
    QVERIFY(fx.server.requestsTo(QStringLiteral("/v22.0/me/videos")).isEmpty());
}

QTEST_MAIN(TestFacebookActivity)
#include "tst_facebook_activity.moc"
