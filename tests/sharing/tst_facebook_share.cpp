// SPDX-License-Identifier: GPL-3.0-or-later
#include "FacebookFixture.h"

#include "platform/facebook/Client.h"
#include "platform/facebook/Session.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sharing/FacebookShareViewController.h"
#include "util/Avenir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace facebook;

namespace {

// The delegate hands this out as its text and the expected descriptions are built from it, so a
// change here reaches both sides of each comparison.
const QString kMessage = QStringLiteral("Check out this video I made with Vantory");

// Takes the place of the screen that presents the composer. It counts the two callbacks instead of
// only noting them, so a comparison with 1 also catches a callback that came twice.
class Delegate : public QObject, public FacebookShareViewControllerDelegate
{
public:
    void facebookShareViewControllerDidFinish() override { ++finished; }
    void facebookShareViewControllerDidCancel() override { ++cancelled; }
    QUrl videoURL() const override { return movie; }
    QString textString() const override { return kMessage; }

    // init() points this at a file in Documents. A test may point it elsewhere, or remove the
    // file, as long as it does so before it triggers Post.
    QUrl movie;
    int finished = 0;
    int cancelled = 0;
};

} // namespace

// Drives the composer through its two bar buttons, against a fixture that plays the server, the
// browser and the home folder. A login has two halves: the code under test opens a dialog address
// in the fixture's browser, then the test hands the result of followDialog() to the session.
// Between the two a test can look at the dialog or cancel. What reached the server is read back
// with uploads(), and what the composer told its owner from the delegate's counts.
class TestFacebookShare : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void composer_opensOnTitleField_withCancelAndPost_andCancelTellsDelegate();
    void titleAndDescription_data();
    void titleAndDescription();
    void post_data();
    void post();
    void post_whenLoggedOut_logsInFirst();
    void post_withoutPublishActions_asksForIt();
    void post_permissionRefused_showsPostFailed();
    void post_notSetUp_saysSoInTheAppsAlert();
    void post_graphRefusal_showsPostFailed_andCancels();
    void post_unreadableMovie_sendsNothing();
    void post_movieOutsideDocuments_sendsNothing();
    void cancel_duringLogin_postsNothingLater();
    void cancel_duringUpload_failureStillShown();
    void withoutDelegate_postAndCancelDoNothing();
    void tokenExtension_doesNotUploadTwice();

private:
    FacebookShareViewController *showComposer();
    void verifyPostFailedStays();
    void logIn(const QStringList &permissions);
    // Asks the server anew at each call, so a test can count before and after a step. An empty
    // list means that no request has reached the video path.
    QList<HttpRequest> uploads() const
    {
        return m_fx->server.requestsTo(QStringLiteral("/v22.0/me/videos"));
    }

    // Declared ahead of the window and the delegate, so it is destroyed after them even when
    // cleanup() has not reset them.
    std::unique_ptr<FacebookFixture> m_fx;
    std::unique_ptr<ui::Window> m_window;
    std::unique_ptr<Delegate> m_delegate;
    // What init() wrote into the movie file, kept so that post() can compare the uploaded part
    // with it byte for byte.
    QByteArray m_movieBytes;
};

// Qt Test runs this ahead of each test function and again for each data row, so both rows of
// post() log in and upload from a fresh state.
void TestFacebookShare::init()
{
    m_fx = std::make_unique<FacebookFixture>();
    // The length 12 (4 bytes and "ftypmp42") has to be given, because the literal starts with zero
    // bytes, where a search for the end would stop at once. It is written in two pieces so that
    // \x18 ends there: the f of "ftyp" is a hex digit and would be read as part of the escape.
    m_movieBytes = QByteArray("\x00\x00\x00\x18"
                              "ftypmp42",
                              12)
        + QByteArray(200'000, '\x5a');
    m_delegate = std::make_unique<Delegate>();
    // The file name holds blanks and a comma, so it has to come through the change from path to
    // URL and back unharmed.
    m_delegate->movie = QUrl::fromLocalFile(
        m_fx->home.writeFile(QStringLiteral("Documents/Dec 18, 2026.m4v"), m_movieBytes));
    m_window = std::make_unique<ui::Window>();
    m_window->resize(414, 736);
}

// Runs after a failed test too, so an alert or display left up does not reach the next one. Alerts
// and display go while their window still exists; the window goes ahead of the delegate and the
// fixture that its screens use.
void TestFacebookShare::cleanup()
{
    for (ui::AlertView *alert : ui::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0);
    ui::ProgressHUD::dismiss();
    m_window.reset();
    m_delegate.reset();
    m_fx.reset();
}

// Post and Cancel live in the navigation item, so the composer is shown inside a navigation
// controller. The pointer returned is only for looking: a test must not use it once the controller
// has been deleted.
FacebookShareViewController *TestFacebookShare::showComposer()
{
    auto *composer = new FacebookShareViewController;
    composer->setDelegate(m_delegate.get());
    auto *navigation = new ui::NavigationController(composer, m_window.get());
    m_window->setRootViewController(navigation);
    m_window->show();
    // The result is not needed. The call is made so that the view exists by the time a test
    // reaches for the title field.
    composer->view();
    return composer;
}

// A failed post is told in an alert that waits for OK, which the composer's going cannot
// take along (the display would go with it), and nothing says "Posting..." any more.
void TestFacebookShare::verifyPostFailedStays()
{
    // This helper takes the root controller off the window, so a test calls it only when it has
    // finished with the composer. It also expects no other alert to be open.
    QCOMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Post Failed"));
    QCOMPARE(alert->message(), QString());
    QCOMPARE(alert->buttonTitles(), QStringList {QStringLiteral("OK")});
    QCOMPARE(alert->box()->window(), m_window.get());
    QVERIFY(!ui::ProgressHUD::isVisible());
    m_window->setRootViewController(nullptr); // the composer goes; the alert does not
    // One pass of the event loop, deferred deletions included, gives anything that would take the
    // alert down its chance to run before the next check.
    QTest::qWait(0);
    QCOMPARE(ui::AlertView::visibleAlerts(), QList<ui::AlertView *> {alert});
    QVERIFY(alert->box()->isVisible());
}

// Goes through both halves of a login and returns with the session open. It leaves one address in
// the browser's list, so a later dialog in the same test makes that count 2.
void TestFacebookShare::logIn(const QStringList &permissions)
{
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        permissions, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
}

void TestFacebookShare::composer_opensOnTitleField_withCancelAndPost_andCancelTellsDelegate()
{
    FacebookShareViewController *composer = showComposer();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus check further down depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(composer->title(), QStringLiteral("Post to Facebook"));
    ui::BarButtonItem *post = composer->navigationItem()->rightBarButtonItem();
    ui::BarButtonItem *cancel = composer->navigationItem()->leftBarButtonItem();
    QVERIFY(post && cancel);
    QCOMPARE(post->title(), QStringLiteral("Post"));
    QCOMPARE(post->style(), ui::BarButtonItemStyle::Bordered);
    QCOMPARE(cancel->title(), QStringLiteral("Cancel"));
    QCOMPARE(cancel->style(), ui::BarButtonItemStyle::Bordered);
    ui::TextField *field = composer->titleField();
    QCOMPARE(field->placeholderText(), QStringLiteral("Video Title"));
    QCOMPARE(field->geometry(), QRect(10, 10, 300, 30));
    QCOMPARE(field->font(), avenirMediumWithSize(18));
    // Focus can arrive with a later event, so this is polled and not compared once.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QCOMPARE(composer->view()->palette().color(QPalette::Window), QColor(Qt::white));

    cancel->trigger();
    QCOMPARE(m_delegate->cancelled, 1);
    QCOMPARE(m_delegate->finished, 0);
}

// An empty field gives the default title and the message alone. Anything else is used as the title
// and is also put in front of the message, with a blank line between: "Friday night" becomes
// "Friday night\n\n" and then the message.
void TestFacebookShare::titleAndDescription_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("empty") << QString() << QStringLiteral("Vantory Video") << kMessage;
    QTest::newRow("typed") << QStringLiteral("Friday night") << QStringLiteral("Friday night")
                           << QStringLiteral("Friday night\n\n") + kMessage;
    // Nothing is trimmed: one blank is not an empty text, so the default title does not step in.
    QTest::newRow("a blank is a title")
        << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral(" \n\n") + kMessage;
    // Typed text must not be treated as a pattern. If the description were put together with arg()
    // on a string that already holds it, the "%1" would be replaced by the message.
    QTest::newRow("placeholders stay text") << QStringLiteral("%1 %@") << QStringLiteral("%1 %@")
                                            << QStringLiteral("%1 %@\n\n") + kMessage;
}

void TestFacebookShare::titleAndDescription()
{
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, description);
    const auto [madeTitle, madeDescription]
        = FacebookShareViewController::titleAndDescription(typed, kMessage);
    QCOMPARE(madeTitle, title);
    QCOMPARE(madeDescription, description);
}

void TestFacebookShare::post_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("empty title") << QString() << QStringLiteral("Vantory Video") << kMessage;
    // The smiling face lies outside Latin-1, so this row fails unless the form parts carry UTF-8,
    // which post() decodes.
    QTest::newRow("typed title") << QStringLiteral("Beer o'clock ☺")
                                 << QStringLiteral("Beer o'clock ☺")
                                 << QStringLiteral("Beer o'clock ☺\n\n") + kMessage;
}

void TestFacebookShare::post()
{
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, description);
    logIn({FacebookShareViewController::kPublishPermission});
    FacebookShareViewController *composer = showComposer();
    composer->titleField()->setText(typed);

    ui::BarButtonItem *post = composer->navigationItem()->rightBarButtonItem();
    post->trigger();
    // No event loop has run since trigger(), so the button and the display must have changed
    // within that call, not when a reply comes in.
    QVERIFY(!post->isEnabled());
    QVERIFY(ui::ProgressHUD::isVisible());
    QCOMPARE(ui::ProgressHUD::status(), QStringLiteral("Posting..."));
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->finished, 1, 10000);
    QCOMPARE(m_delegate->cancelled, 0);
    QVERIFY(!ui::ProgressHUD::isVisible());

    QCOMPARE(uploads().size(), 1);
    const HttpRequest upload = uploads().first();
    QCOMPARE(QString::fromUtf8(upload.part(QStringLiteral("title"))->data), title);
    QCOMPARE(QString::fromUtf8(upload.part(QStringLiteral("description"))->data), description);
    // The movie goes out under this fixed name, both as the part and as its file name; the name it
    // has on disk is not sent.
    const HttpRequest::Part *movie = upload.part(QStringLiteral("video.m4v"));
    QVERIFY(movie);
    QCOMPARE(movie->fileName, QStringLiteral("video.m4v"));
    QVERIFY(movie->data == m_movieBytes);
    QCOMPARE(m_fx->browser.openedUrls.size(), 1); // the login only

    post->trigger(); // disabled for good: one upload per composer
    QCOMPARE(uploads().size(), 1);
}

// One press of Post is enough: it opens the login itself, with the publish right and the audience
// in the same dialog, and the upload follows when the session opens. The test does not trigger
// Post a second time.
void TestFacebookShare::post_whenLoggedOut_logsInFirst()
{
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QCOMPARE(m_fx->browser.openedUrls.size(), 1);
    const QUrlQuery dialog(m_fx->browser.openedUrls.first());
    QCOMPARE(dialog.queryItemValue(QStringLiteral("scope")), QStringLiteral("publish_actions"));
    QCOMPARE(dialog.queryItemValue(QStringLiteral("default_audience")), QStringLiteral("friends"));
    QVERIFY(uploads().isEmpty());

    QVERIFY(Session::activeSession()->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->finished, 1, 10000);
    QCOMPARE(uploads().size(), 1);
}

// Here the session is open but lacks the right to publish, so Post has to open another dialog that
// asks for it again before anything is uploaded.
void TestFacebookShare::post_withoutPublishActions_asksForIt()
{
    logIn({});
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    // One address comes from logIn(), the other from Post.
    QCOMPARE(m_fx->browser.openedUrls.size(), 2);
    const QUrlQuery request(m_fx->browser.openedUrls.last());
    QCOMPARE(request.queryItemValue(QStringLiteral("scope")), QStringLiteral("publish_actions"));
    QCOMPARE(request.queryItemValue(QStringLiteral("auth_type")), QStringLiteral("rerequest"));
    QCOMPARE(request.queryItemValue(QStringLiteral("default_audience")), QStringLiteral("friends"));

    QVERIFY(Session::activeSession()->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->finished, 1, 10000);
    QCOMPARE(uploads().size(), 1);
}

// A refused right leaves the composer open for another try and tells the delegate nothing. A
// refused upload is handled differently: post_graphRefusal_showsPostFailed_andCancels() expects it
// to end in a cancel.
void TestFacebookShare::post_permissionRefused_showsPostFailed()
{
    m_fx->server.grantPublishActions = false;
    logIn({});
    FacebookShareViewController *composer = showComposer();
    ui::BarButtonItem *post = composer->navigationItem()->rightBarButtonItem();
    post->trigger();
    QVERIFY(Session::activeSession()->handleOpenURL(m_fx->followDialog()));
    // One look at the permissions for each of the two dialogs makes 2. Only after the second can
    // the refusal be known.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_fx->server.requestsTo(QStringLiteral("/v22.0/me/permissions")).size(), 2, 5000);
    // A failure never looks like work in progress: "Post Failed", and Post may be tried again.
    QTRY_VERIFY_WITH_TIMEOUT(ui::ProgressHUD::isShowingError(), 5000);
    QCOMPARE(ui::ProgressHUD::status(), QStringLiteral("Post Failed"));
    QVERIFY(uploads().isEmpty());
    QVERIFY(post->isEnabled());
    // Both counts start at 0 and only grow, so a sum of 0 means that neither callback came.
    QCOMPARE(m_delegate->finished + m_delegate->cancelled, 0);
    composer->navigationItem()->leftBarButtonItem()->trigger();
    QCOMPARE(m_delegate->cancelled, 1);
}

void TestFacebookShare::post_notSetUp_saysSoInTheAppsAlert()
{
    // A build without a Facebook application identifier: the login cannot start.
    qunsetenv("VANTORY_FACEBOOK_APP_ID");
    // The variable is removed first, so that a client set up after this reset no longer finds it.
    facebook::Client::reset();
    FacebookShareViewController *composer = showComposer();
    ui::BarButtonItem *post = composer->navigationItem()->rightBarButtonItem();
    post->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ui::ProgressHUD::isShowingError(), 5000);
    QCOMPARE(ui::ProgressHUD::status(), QStringLiteral("Post Failed"));
    QCOMPARE(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->message(), QStringLiteral("Facebook sharing is not available in this version"));
    QCOMPARE(alert->box()->window(), m_window.get());
    // mapTo() turns the box's top left corner into window coordinates. The whole box has to lie
    // within the 414 by 736 window, or part of the text could not be read.
    QVERIFY(m_window->rect().contains(
        QRect(alert->box()->mapTo(m_window.get(), QPoint()), alert->box()->size())));
    QVERIFY(m_fx->browser.openedUrls.isEmpty());
    QVERIFY(uploads().isEmpty());
    QVERIFY(post->isEnabled());
    alert->dismissWithClickedButtonIndex(0);
}

void TestFacebookShare::post_graphRefusal_showsPostFailed_andCancels()
{
    // What Facebook answers today to an app without the retired permission.
    m_fx->server.setRoute("POST", QStringLiteral("/v22.0/me/videos"), [](const HttpRequest &) {
        return HttpResponse::graphError(
            403, QStringLiteral("(#200) Permissions error"), QStringLiteral("OAuthException"), 200);
    });
    // Only the upload path has been given the refusing route, so this login goes through as usual.
    logIn({FacebookShareViewController::kPublishPermission});
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->cancelled, 1, 10000);
    QCOMPARE(m_delegate->finished, 0);
    verifyPostFailedStays();
    // A refused upload says nothing against the login, so the session has to stay open.
    QVERIFY(Session::activeSession()->isOpen());
}

void TestFacebookShare::post_unreadableMovie_sendsNothing()
{
    logIn({FacebookShareViewController::kPublishPermission});
    // The delegate still names the file, so the composer is given a URL that leads nowhere, while
    // login and permission are in order.
    QFile::remove(m_delegate->movie.toLocalFile());
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->cancelled, 1, 5000);
    verifyPostFailedStays();
    QVERIFY(uploads().isEmpty());
}

// The file exists, can be read, and the session may publish. Its place outside Documents is the
// one thing that must stop the upload.
void TestFacebookShare::post_movieOutsideDocuments_sendsNothing()
{
    logIn({FacebookShareViewController::kPublishPermission});
    m_delegate->movie = QUrl::fromLocalFile(
        m_fx->home.writeFile(QStringLiteral("Library/secret.m4v"), "not for sharing"));
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->cancelled, 1, 5000);
    QVERIFY(uploads().isEmpty());
}

void TestFacebookShare::cancel_duringLogin_postsNothingLater()
{
    // A QPointer turns null when its object is deleted, which is how the test sees that the
    // composer went together with its navigation controller.
    QPointer<FacebookShareViewController> composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    composer->navigationItem()->leftBarButtonItem()->trigger();
    QCOMPARE(m_delegate->cancelled, 1);
    // Taken off the window first, so that the window does not hold a controller that is about to
    // be deleted.
    m_window->setRootViewController(nullptr);
    delete composer->navigationController(); // the sheet dismisses the screen
    QVERIFY(!composer);

    // The login completes afterwards in the browser: the cancelled video stays unposted.
    SessionPtr session = Session::activeSession();
    QVERIFY(session->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    // One more pass of the event loop, in case the session's handler starts its work there and not
    // at the moment the state changes.
    QTest::qWait(0);
    QVERIFY(uploads().isEmpty());
}

// An upload that has started is not called back by Cancel, so its result can arrive when the
// composer no longer exists. The failure must then still be shown, without a second word to the
// delegate.
void TestFacebookShare::cancel_duringUpload_failureStillShown()
{
    m_fx->server.setRoute("POST", QStringLiteral("/v22.0/me/videos"), [](const HttpRequest &) {
        return HttpResponse::graphError(
            500, QStringLiteral("Service temporarily unavailable"), QStringLiteral("Exception"), 2);
    });
    logIn({FacebookShareViewController::kPublishPermission});
    QPointer<FacebookShareViewController> composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger(); // the upload is on its way
    composer->navigationItem()->leftBarButtonItem()->trigger();
    QCOMPARE(m_delegate->cancelled, 1);
    m_window->setRootViewController(nullptr);
    delete composer->navigationController(); // the sheet dismisses the screen
    QVERIFY(!composer);

    QTRY_COMPARE_WITH_TIMEOUT(ui::AlertView::visibleAlerts().size(), 1, 10000);
    // One request: the upload reached the server in spite of the cancel, and the error reply did
    // not make it try again.
    QCOMPARE(uploads().size(), 1);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Post Failed"));
    QCOMPARE(alert->box()->window(), m_window.get());
    QVERIFY(!ui::ProgressHUD::isVisible());
    QCOMPARE(m_delegate->cancelled, 1); // told once, by the user
    QCOMPARE(m_delegate->finished, 0);
    // The click may delete the alert in a later turn of the event loop, so it is watched through a
    // QPointer and waited for.
    QPointer<ui::AlertView> answered(alert);
    alert->buttons().first()->click();
    QTRY_VERIFY(!answered);
}

void TestFacebookShare::withoutDelegate_postAndCancelDoNothing()
{
    logIn({FacebookShareViewController::kPublishPermission});
    FacebookShareViewController *composer = showComposer();
    m_delegate.reset(); // the delegate is gone: held weakly
    QVERIFY(!composer->delegate());
    ui::BarButtonItem *post = composer->navigationItem()->rightBarButtonItem();
    // Without a delegate there is no movie to ask for, so Post has to stop before it disables the
    // button or shows "Posting...".
    post->trigger();
    QVERIFY(post->isEnabled());
    QVERIFY(!ui::ProgressHUD::isVisible());
    composer->navigationItem()->leftBarButtonItem()->trigger();
    QVERIFY(uploads().isEmpty());
}

// The session goes on changing state after the upload: it is extended, then closed. Both changes
// are gone through before the uploads are counted.
void TestFacebookShare::tokenExtension_doesNotUploadTwice()
{
    FacebookShareViewController *composer = showComposer();
    composer->navigationItem()->rightBarButtonItem()->trigger();
    SessionPtr session = Session::activeSession();
    QVERIFY(session->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->finished, 1, 10000);
    // A later permission grant (514) reaches the same handler; it must not post again.
    session->requestNewPublishPermissions(
        {QStringLiteral("user_videos")}, DefaultAudience::Friends, {});
    QVERIFY(session->handleOpenURL(m_fx->followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(OpenTokenExtended), 5000);
    // Closing is one more state change that a handler left from the post could react to.
    session->closeAndClearTokenInformation();
    QTest::qWait(0);
    QCOMPARE(uploads().size(), 1);
}

QTEST_MAIN(TestFacebookShare)
#include "tst_facebook_share.moc"
