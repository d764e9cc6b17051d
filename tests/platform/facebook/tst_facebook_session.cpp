// SPDX-License-Identifier: GPL-3.0-or-later
#include "FacebookFixture.h"

#include "platform/facebook/Session.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace facebook;

namespace {

// What a session's handler was told, in order. recorder() appends to both lists in one call, so
// entries with the same index belong together.
struct Recorded
{
    QList<int> states;
    QList<std::optional<Error>> errors;
};

// The handler holds its own shared pointer, so the lists stay valid for as long as the session
// keeps the handler, even past the end of the test function.
StateHandler recorder(const std::shared_ptr<Recorded> &recorded)
{
    return [recorded](const SessionPtr &, int state, const std::optional<Error> &error) {
        recorded->states.append(state);
        recorded->errors.append(error);
    };
}

// Encodes unreserved characters too, which ordinary URL encoding would leave alone: "-" is byte
// 0x2D and becomes "%2D". This checks that a reply is decoded before its state is compared.
QString percentEncodeAll(const QString &text)
{
    QString encoded;
    const QByteArray bytes = text.toUtf8();
    // In "%%1" the first percent sign stays as it is and %1 takes the number, padded to two
    // digits, so byte 0x0A gives "%0A". The quint8 cast keeps bytes from 0x80 up from turning
    // negative where char is signed.
    for (const char byte : bytes)
        encoded += QStringLiteral("%%1").arg(int(quint8(byte)), 2, 16, QLatin1Char('0')).toUpper();
    return encoded;
}

} // namespace

class TestFacebookSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Turns on the debug output of the vantory categories before each test. Otherwise a check that
    // a token is absent from the log could pass merely because the message was filtered out.
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("vantory.*=true")); }

    void login_throughBrowserHandOff_opensAndSurvivesRestart();
    void logout_clearsToken_nextLaunchFindsNone();
    void handOver_data();
    void handOver();
    void handOver_refusedWhenNoLoginPending();
    void handOver_replayedReplyIsRefused();
    void activationNotice_endsPendingLoginWithoutError();
    void activationNotice_endsPermissionRequestWithError();
    void publishPermissions_requestedWithFriendsAudience();
    void publishPermissions_refusedByServer_completesWithError();
    void expiredCachedToken_isStateZero();
    void openingAgain_closesPreviousSession();
    void login_refusesPlainHttpDialogElsewhere();
};

// Follows one login through its whole life: dialog address, reply, confirmation by the server,
// then a relaunch that opens from the cache. Along the way it checks that the token shows up in
// neither the log, the files nor the dialog address.
void TestFacebookSession::login_throughBrowserHandOff_opensAndSurvivesRestart()
{
    FacebookFixture fx;
    fx.server.nextToken = QStringLiteral("EAAsecret-login-token");
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
    QVERIFY(Session::activeSession()->permissions().isEmpty());

    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    QCOMPARE(session, Session::activeSession());
    // The caller sees Opening here, but the handler is not told of it: its first entry below is
    // Open.
    QCOMPARE(session->state(), int(Opening));

    QCOMPARE(fx.browser.openedUrls.size(), 1);
    const QUrl dialog = fx.browser.openedUrls.first();
    QCOMPARE(dialog.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog.path(), QStringLiteral("/v22.0/dialog/oauth"));
    const QUrlQuery query(dialog);
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QString::fromLatin1(fx.kAppId));
    // Fully decoded, so the comparison does not depend on which characters of the nested address
    // stay percent-encoded.
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
             QStringLiteral("vantory-fb://authorize"));
    QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("token"));
    const QString state = fx.pendingState();
    // At six bits a character, 42 characters carry 252 bits and 43 carry 258, so 43 is the
    // shortest text that can hold 256.
    QVERIFY2(state.size() >= 43, qPrintable(state)); // 256 bits

    const QUrl reply = fx.followDialog();
    QCOMPARE(reply.scheme(), QStringLiteral("vantory-fb"));
    // True means only that the reply was accepted; the session opens later, once the server has
    // answered, hence the wait on the next line.
    QVERIFY(session->handleOpenURL(reply));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QCOMPARE(recorded->states, QList<int> {Open});
    QVERIFY(!recorded->errors.first());
    QVERIFY(session->permissions().contains(QStringLiteral("public_profile")));
    // A lower bound rather than an exact date, since the lifetime counts from the moment of login.
    QVERIFY(session->expirationDate() > QDateTime::currentDateTimeUtc().addDays(59));

    // The permissions were confirmed with the token in a header, never in the URL.
    const auto confirmations = fx.server.requestsTo(QStringLiteral("/v22.0/me/permissions"));
    // Also guards the first() calls below, which need a list that is not empty; a failed QCOMPARE
    // leaves the function.
    QCOMPARE(confirmations.size(), 1);
    QCOMPARE(confirmations.first().bearerToken(), QByteArray("EAAsecret-login-token"));
    QVERIFY(confirmations.first().query.isEmpty());

    // A second launch finds the cached token and opens without any login page.
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedTokenLoaded));
    auto reopened = std::make_shared<Recorded>();
    SessionPtr second = Session::openActiveSessionWithReadPermissions({}, true, recorder(reopened));
    // No wait here: a cached token opens the session within the call, and the handler has already
    // run by the time it returns.
    QCOMPARE(second->state(), int(Open));
    QCOMPARE(reopened->states, QList<int> {Open});
    // Still the one page from the first login.
    QCOMPARE(fx.browser.openedUrls.size(), 1);
    QVERIFY(second->permissions().contains(QStringLiteral("public_profile")));

    QVERIFY(!LogCapture::contains(QStringLiteral("EAAsecret-login-token")));
    QVERIFY(LogCapture::contains(QStringLiteral("vantory.facebook"))); // the capture works
    QCOMPARE(fx.filesContaining("EAAsecret-login-token"), QStringList());
    QVERIFY(!dialog.toString().contains(QStringLiteral("EAAsecret")));
}

// Logging out has to do three things: close the session, tell the handler once, and remove the
// token from the cache so that a relaunch starts without one.
void TestFacebookSession::logout_clearsToken_nextLaunchFindsNone()
{
    FacebookFixture fx;
    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    session->closeAndClearTokenInformation();
    QCOMPARE(session->state(), int(Closed));
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as the start of another macro argument.
    QCOMPARE(recorded->states, (QList<int> {Open, Closed}));
    QVERIFY(session->permissions().isEmpty());
    session->closeAndClearTokenInformation(); // once closed, the handler hears no more
    QCOMPARE(recorded->states.size(), 2);

    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
}

// Rows for handOver(): the reply, what handleOpenURL() must return, the state that must follow,
// and the error text for a cancelled login. A refused row always expects Opening, since a bad
// reply must not end the login that is waiting.
void TestFacebookSession::handOver_data()
{
    QTest::addColumn<QString>("reply"); // {state} is the pending login's state
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<QString>("alert");

    // Valid except that it lacks a state, so the rows built on it differ in the state alone.
    const QString ok
        = QStringLiteral("vantory-fb://authorize#access_token=EAAgood&expires_in=3600");
    QTest::newRow("the pending login's reply")
        << ok + QStringLiteral("&state={state}") << true << int(Open) << QString();
    // Schemes are case-insensitive, and QUrl turns them to lower case when it parses.
    QTest::newRow("scheme in capitals") << QStringLiteral(
        "VANTORY-FB://authorize#access_token=EAAgood&expires_in=3600&state={state}")
                                        << true << int(Open) << QString();
    // The token decodes to "EAA+go/od", which handOver() has registered with the server. Decoding
    // twice, or reading the plus sign as a space, would give a token the server was never told of.
    QTest::newRow("percent-encoded values")
        << QStringLiteral("vantory-fb://authorize#access_token=EAA%2Bgo%2Fod&expires_in=3600&"
                          "state={encodedState}")
        << true << int(Open) << QString();
    // A cancellation carries its values in the query, not the fragment, and there the plus sign
    // stands for a space: "Permissions+error" has to arrive as "Permissions error". The trailing
    // #_=_ is tolerated here, unlike after a token.
    QTest::newRow("cancel") << QStringLiteral(
        "vantory-fb://authorize?error=access_denied&error_code=200&"
        "error_description=Permissions+error&error_reason=user_denied&"
        "state={state}#_=_") << true
                            << int(ClosedLoginFailed) << QStringLiteral("Permissions error");
    // The token is the same as in the accepted row, so only the state can cause the refusal.
    QTest::newRow("wrong state") << ok + QStringLiteral("&state=AAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                                 << false << int(Opening) << QString();
    // Starts with the right state, so a comparison by prefix would let it through.
    QTest::newRow("state with a suffix")
        << ok + QStringLiteral("&state={state}x") << false << int(Opening) << QString();
    QTest::newRow("missing state") << ok << false << int(Opening) << QString();
    QTest::newRow("empty state") << ok + QStringLiteral("&state=") << false << int(Opening)
                                 << QString();
    // Both values are right, yet a repeated state is refused rather than one of the two being
    // picked.
    QTest::newRow("two states") << ok + QStringLiteral("&state={state}&state={state}") << false
                                << int(Opening) << QString();
    QTest::newRow("another scheme")
        << QStringLiteral("otherapp://authorize#access_token=EAAgood&expires_in=3600&state={state}")
        << false << int(Opening) << QString();
    // Has the expected host name, but under https.
    QTest::newRow("a web page") << QStringLiteral(
        "https://authorize/#access_token=EAAgood&expires_in=3600&state={state}")
                                << false << int(Opening) << QString();
    QTest::newRow("another host") << QStringLiteral(
        "vantory-fb://evil#access_token=EAAgood&expires_in=3600&state={state}")
                                  << false << int(Opening) << QString();
    QTest::newRow("no token") << QStringLiteral(
        "vantory-fb://authorize#expires_in=3600&state={state}")
                              << false << int(Opening) << QString();
    QTest::newRow("empty token") << QStringLiteral(
        "vantory-fb://authorize#access_token=&expires_in=3600&state={state}")
                                 << false << int(Opening) << QString();
    // Everything matches except the place: a token counts only in the fragment.
    QTest::newRow("token in the query") << QStringLiteral(
        "vantory-fb://authorize?access_token=EAAgood&expires_in=3600&state={state}")
                                        << false << int(Opening) << QString();
    // The first # opens the fragment, so the second one is part of it and sits directly behind the
    // state value.
    QTest::newRow("trailing #_=_ after the token")
        << ok + QStringLiteral("&state={state}#_=_") << false << int(Opening) << QString();
    QTest::newRow("only #_=_") << QStringLiteral("vantory-fb://authorize#_=_") << false
                               << int(Opening) << QString();
    // Zero would mean a token that has already run out; the next row covers a value that is no
    // number.
    QTest::newRow("expires_in=0") << QStringLiteral(
        "vantory-fb://authorize#access_token=EAAgood&expires_in=0&state={state}")
                                  << false << int(Opening) << QString();
    QTest::newRow("expires_in not a number") << QStringLiteral(
        "vantory-fb://authorize#access_token=EAAgood&expires_in=soon&state={state}")
                                             << false << int(Opening) << QString();
    // "zz" is not a pair of hexadecimal digits, so the token has no valid decoding.
    QTest::newRow("broken percent-encoding") << QStringLiteral(
        "vantory-fb://authorize#access_token=EAA%zz&expires_in=3600&state={state}")
                                             << false << int(Opening) << QString();
    // Mixes the two kinds of reply, and is taken neither as a cancellation nor as a login.
    QTest::newRow("cancel with a token as well")
        << QStringLiteral("vantory-fb://authorize?error=access_denied&state={state}#access_token=x")
        << false << int(Opening) << QString();
}

// Runs one row: start a login, put its state into the reply, hand the reply over, and check the
// answer. What follows depends on the expected state: a wait for Open, an immediate failure, or
// proof that the login is still usable.
void TestFacebookSession::handOver()
{
    QFETCH(QString, reply);
    QFETCH(bool, answer);
    QFETCH(int, stateAfter);
    QFETCH(QString, alert);

    FacebookFixture fx;
    // The server has to know both tokens, or confirming the permissions would fail for rows whose
    // reply is fine.
    fx.server.issueToken(QStringLiteral("EAAgood"), {QStringLiteral("public_profile")});
    fx.server.issueToken(QStringLiteral("EAA+go/od"), {QStringLiteral("public_profile")});
    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    // The state exists only once the login has started, which is why the rows carry placeholders.
    // Neither placeholder contains the other, so the order of the two replacements does not
    // matter.
    const QString state = fx.pendingState();
    QVERIFY(!state.isEmpty());

    reply.replace(QStringLiteral("{encodedState}"), percentEncodeAll(state));
    reply.replace(QStringLiteral("{state}"), state);
    const QUrl url(reply);
    QCOMPARE(session->handleOpenURL(url), answer);

    if (stateAfter == Open) {
        QTRY_COMPARE_WITH_TIMEOUT(session->state(), stateAfter, 5000);
        QCOMPARE(recorded->states, QList<int> {Open});
        QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/permissions")).size(), 1);
    } else if (stateAfter == ClosedLoginFailed) {
        // A cancellation is settled inside handleOpenURL(), without asking the server, so there is
        // nothing to wait for.
        QCOMPARE(session->state(), stateAfter);
        QCOMPARE(recorded->states, QList<int> {ClosedLoginFailed});
        QVERIFY(recorded->errors.first());
        QCOMPARE(recorded->errors.first()->localizedDescription, alert);
    } else {
        // Refused: nothing changed, the login is still pending and can still complete.
        QCOMPARE(session->state(), stateAfter);
        QVERIFY(recorded->states.isEmpty());
        // The refusal comes before the token is sent anywhere.
        QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/permissions")).size(), 0);
        // The real reply is still accepted, so the bad one has not used up the pending state.
        QVERIFY(session->handleOpenURL(fx.followDialog()));
        QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    }
}

// The reply is well formed, so what is missing is a login that asked for it. It must neither
// change the state nor cause a request.
void TestFacebookSession::handOver_refusedWhenNoLoginPending()
{
    FacebookFixture fx;
    SessionPtr session = Session::activeSession();
    QVERIFY(!session->handleOpenURL(QUrl(
        QStringLiteral("vantory-fb://authorize#access_token=EAAx&expires_in=3600&state=abc"))));
    QCOMPARE(session->state(), int(CreatedNoToken));
    QVERIFY(fx.server.requests.isEmpty());
}

// A state is good for one reply. The same address is handed over again twice, first while the
// confirmation is still running and then with the session open, and the server must see a single
// confirmation.
void TestFacebookSession::handOver_replayedReplyIsRefused()
{
    FacebookFixture fx;
    SessionPtr session = Session::openActiveSessionWithReadPermissions({}, true, {});
    const QUrl reply = fx.followDialog();
    QVERIFY(session->handleOpenURL(reply));
    QVERIFY(!session->handleOpenURL(reply));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QVERIFY(!session->handleOpenURL(reply));
    QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/permissions")).size(), 1);
}

// The notice without a reply before it counts as giving up the login. The handler hears
// ClosedLoginFailed with no error, which sets this apart from a cancellation on the page, where an
// error is passed.
void TestFacebookSession::activationNotice_endsPendingLoginWithoutError()
{
    FacebookFixture fx;
    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    // Fetched before the notice, so it is a genuine reply whose only failing is that it arrives
    // late.
    const QUrl reply = fx.followDialog();
    session->handleDidBecomeActive();
    QCOMPARE(session->state(), int(ClosedLoginFailed));
    QCOMPARE(recorded->states, QList<int> {ClosedLoginFailed});
    QVERIFY(!recorded->errors.first());
    QVERIFY(!session->handleOpenURL(reply)); // too late

    // Without anything pending the notice changes nothing.
    FacebookFixture other;
    SessionPtr idle = Session::activeSession();
    idle->handleDidBecomeActive();
    QCOMPARE(idle->state(), int(CreatedNoToken));
}

// Unlike a pending login, an abandoned permission request leaves the session open and reports an
// error to the request's own handler.
void TestFacebookSession::activationNotice_endsPermissionRequestWithError()
{
    FacebookFixture fx;
    SessionPtr session = Session::openActiveSessionWithReadPermissions({}, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    int calls = 0;
    std::optional<Error> received;
    session->requestNewPublishPermissions(
        {QStringLiteral("publish_actions")},
        DefaultAudience::Friends,
        [&](const SessionPtr &, const std::optional<Error> &error) {
            ++calls;
            received = error;
        });
    // The login page and the permission page.
    QCOMPARE(fx.browser.openedUrls.size(), 2);
    session->handleDidBecomeActive();
    // Checked without waiting: the handler has run by the time handleDidBecomeActive() returns.
    QCOMPARE(calls, 1);
    QVERIFY(received);
    QCOMPARE(session->state(), int(Open));
}

// Asks an open session for one more permission. The new login brings a second token, the state
// moves to OpenTokenExtended, and both the request's handler and the session's handler are told.
void TestFacebookSession::publishPermissions_requestedWithFriendsAudience()
{
    FacebookFixture fx;
    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QVERIFY(!session->permissions().contains(QStringLiteral("publish_actions")));

    // Set before the dialog is followed again, so that the second reply carries a token different
    // from the first.
    fx.server.nextToken = QStringLiteral("EAAtoken-two");
    int calls = 0;
    std::optional<Error> received;
    session->requestNewPublishPermissions(
        {QStringLiteral("publish_actions")},
        DefaultAudience::Friends,
        [&](const SessionPtr &, const std::optional<Error> &error) {
            ++calls;
            received = error;
        });
    const QUrlQuery query(fx.browser.openedUrls.last());
    QCOMPARE(query.queryItemValue(QStringLiteral("scope")), QStringLiteral("publish_actions"));
    QCOMPARE(query.queryItemValue(QStringLiteral("default_audience")), QStringLiteral("friends"));
    QCOMPARE(query.queryItemValue(QStringLiteral("auth_type")), QStringLiteral("rerequest"));

    QVERIFY(session->handleOpenURL(fx.followDialog()));
    // Waits for the handler rather than the state, since the error it receives is checked next.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    // The condition keeps the message from reading an empty optional when there is no error.
    QVERIFY2(!received, received ? qPrintable(received->localizedDescription) : "");
    QCOMPARE(session->state(), int(OpenTokenExtended));
    QCOMPARE(recorded->states, (QList<int> {Open, OpenTokenExtended}));
    QVERIFY(session->permissions().contains(QStringLiteral("publish_actions")));

    // Open for publishing from the cache after a restart, without the browser.
    Client::reset();
    SessionPtr reopened = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    // The cached token already has publish_actions, so opening for publishing needs no new page;
    // the count stays at the two from before.
    QCOMPARE(reopened->state(), int(Open));
    QCOMPARE(fx.browser.openedUrls.size(), 2);
}

// A permission the server withholds has two outcomes. Opening still succeeds, just without the
// permission, while asking an open session for it ends in an error and leaves the session open.
void TestFacebookSession::publishPermissions_refusedByServer_completesWithError()
{
    FacebookFixture fx;
    fx.server.grantPublishActions = false;
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QCOMPARE(
        QUrlQuery(fx.browser.openedUrls.last()).queryItemValue(QStringLiteral("default_audience")),
        QStringLiteral("friends"));
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    // Open and not ClosedLoginFailed: callers have to look at permissions() to learn what was
    // granted.
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QVERIFY(!session->permissions().contains(QStringLiteral("publish_actions")));

    std::optional<Error> received;
    int calls = 0;
    session->requestNewPublishPermissions(
        {QStringLiteral("publish_actions")},
        DefaultAudience::Friends,
        [&](const SessionPtr &, const std::optional<Error> &error) {
            ++calls;
            received = error;
        });
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QVERIFY(received);
    QVERIFY(session->isOpen());

    // A closed session cannot be asked.
    session->closeAndClearTokenInformation();
    // received still holds the earlier error, so the count is what proves the handler ran again
    // and stored a new one.
    calls = 0;
    session->requestNewPublishPermissions({QStringLiteral("publish_actions")},
                                          DefaultAudience::Friends,
                                          [&](const SessionPtr &, const std::optional<Error> &e) {
                                              ++calls;
                                              received = e;
                                          });
    // The refusal is immediate; no page is followed and no reply is awaited.
    QCOMPARE(calls, 1);
    QVERIFY(received);
}

// Whether a cached token counts depends on its expiry date: one that ran out 5 seconds ago is
// ignored at launch, one with 600 seconds left is loaded. The second half shows that the date
// decides, not the way the token was saved.
void TestFacebookSession::expiredCachedToken_isStateZero()
{
    FacebookFixture fx;
    Client::instance().tokenCache().save(
        AccessToken {QStringLiteral("EAAold"), QDateTime::currentDateTimeUtc().addSecs(-5), {}});
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));

    Client::instance().tokenCache().save(
        AccessToken {QStringLiteral("EAAnew"), QDateTime::currentDateTimeUtc().addSecs(600), {}});
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedTokenLoaded));
}

// Only one session is active at a time. Opening another closes the one before it, whose handler
// hears Closed and not a failed login.
void TestFacebookSession::openingAgain_closesPreviousSession()
{
    FacebookFixture fx;
    auto first = std::make_shared<Recorded>();
    SessionPtr one = Session::openActiveSessionWithReadPermissions({}, true, recorder(first));
    // Taken while the first login is still pending, so it would have been accepted then.
    const QUrl staleReply = fx.followDialog();
    SessionPtr two = Session::openActiveSessionWithReadPermissions({}, true, {});
    QVERIFY(one != two);
    QCOMPARE(Session::activeSession(), two);
    QCOMPARE(one->state(), int(Closed));
    QCOMPARE(first->states, QList<int> {Closed});
    // The first login's reply no longer opens anything.
    QVERIFY(!one->handleOpenURL(staleReply));
    // The second login has a state of its own, and being offered the wrong one does not spoil it:
    // its own reply still works on the next line.
    QVERIFY(!two->handleOpenURL(staleReply));
    QVERIFY(two->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(two->state(), int(Open), 5000);
}

// Two settings that must stop a login before the browser opens: a plain http dialog on another
// machine, and an empty application identifier. Both fail within the opening call. The client is
// reset after each change so that a new one starts with the changed environment.
void TestFacebookSession::login_refusesPlainHttpDialogElsewhere()
{
    FacebookFixture fx;
    qputenv("VANTORY_FACEBOOK_DIALOG_URL", "http://192.0.2.1");
    Client::reset();
    auto recorded = std::make_shared<Recorded>();
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    QCOMPARE(session->state(), int(ClosedLoginFailed));
    QVERIFY(recorded->errors.first());
    QVERIFY(fx.browser.openedUrls.isEmpty());

    // No application identifier: a clear error, no browser.
    qputenv("VANTORY_FACEBOOK_DIALOG_URL", fx.server.baseUrl().toString().toUtf8());
    qputenv("VANTORY_FACEBOOK_APP_ID", "");
    Client::reset();
    // Makes first() below refer to the second attempt. The states are not cleared and still hold
    // the entry from the first.
    recorded->errors.clear();
    session = Session::openActiveSessionWithReadPermissions({}, true, recorder(recorded));
    QCOMPARE(session->state(), int(ClosedLoginFailed));
    // Marks the feature as absent, as opposed to a login that went wrong.
    QVERIFY(recorded->errors.first()->isNotAvailable());
    QCOMPARE(recorded->errors.first()->localizedDescription,
             QStringLiteral("Facebook sharing is not available in this version"));
    QVERIFY(fx.browser.openedUrls.isEmpty());
}

QTEST_MAIN(TestFacebookSession)
#include "tst_facebook_session.moc"
