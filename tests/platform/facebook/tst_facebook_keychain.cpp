// SPDX-License-Identifier: GPL-3.0-or-later
// Runs under run_keychain_test.sh, which gives it a private session bus with an unlocked
// keyring ("keychain" phases), or no secret service at all ("nobus").

#include "FacebookFixture.h"

#include "platform/facebook/Session.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

using namespace facebook;

namespace {

// Distinct enough that a match in a log or a file can only come from this test's login.
const QString kToken = QStringLiteral("EAAkeychain-secret-7f3a");

// Tells which phase this process runs. An unset variable gives an empty string, which matches no
// phase, so the four tests then skip.
QString phase()
{
    return qEnvironmentVariable("VANTORY_KEYCHAIN_PHASE");
}

// Runs the event loop until the token cache has no work left, and returns false if 10 seconds pass
// first. Callers need it before they inspect files or end the process, as a store or a removal
// could still be under way.
bool waitIdle()
{
    return QTest::qWaitFor([] { return Client::instance().tokenCache().isIdle(); }, 10000);
}

// The keychain is read without waiting: until it answers, the login is not known.
bool waitLoaded()
{
    return QTest::qWaitFor([] { return Client::instance().tokenCache().hasLoaded(); }, 10000);
}

// Files under the real (temporary) HOME that hold the token in the clear.
QStringList plaintextCopies()
{
    QStringList found;
    // Without the Hidden filter, dot files would be left out of the search.
    QDirIterator it(qEnvironmentVariable("HOME"),
                    QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Compares raw bytes, so binary files count too; a file that cannot be opened is passed
        // over.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(kToken.toUtf8()))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

class TestFacebookKeychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // A skip raised in init() keeps the test function itself from running.
        if (qEnvironmentVariable("VANTORY_TOKEN_STORE") == QLatin1String("memory"))
            QSKIP("needs the keychain; run through run_keychain_test.sh");
    }

    void keychain_loginIsCached();
    void keychain_relaunchFindsTokenThenLogsOut();
    void keychain_afterLogoutNothingIsCached();
    void nobus_fallsBackToMemoryQuickly();
};

void TestFacebookKeychain::keychain_loginIsCached()
{
    if (phase() != QLatin1String("login"))
        QSKIP("another phase");
    FacebookFixture fx;
    QVERIFY(waitLoaded());
    QCOMPARE(Client::instance().tokenCache().backend(), TokenCache::Backend::Keychain);
    fx.server.nextToken = kToken;
    SessionPtr session = Session::openActiveSessionWithReadPermissions({}, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QVERIFY(waitIdle());
    QCOMPARE(Client::instance().tokenCache().backend(), TokenCache::Backend::Keychain);
    QVERIFY(!LogCapture::contains(kToken));
    QVERIFY(!LogCapture::contains(QStringLiteral("no keychain")));
    QCOMPARE(plaintextCopies(), QStringList());
    QCOMPARE(fx.filesContaining(kToken.toUtf8()), QStringList());
}

void TestFacebookKeychain::keychain_relaunchFindsTokenThenLogsOut()
{
    if (phase() != QLatin1String("relaunch"))
        QSKIP("another phase");
    FacebookFixture fx; // a new process: only the keychain remembers
    // Whoever shows the login state is told when the keychain has answered.
    std::optional<int> known;
    QObject watcher;
    Session::whenActiveSessionKnown(&watcher,
                                    [&known] { known = Session::activeSession()->state(); });
    QTRY_VERIFY_WITH_TIMEOUT(known.has_value(), 10000);
    QCOMPARE(*known, int(CreatedTokenLoaded));
    SessionPtr session = Session::activeSession();
    QCOMPARE(session->state(), int(CreatedTokenLoaded));
    session = Session::openActiveSessionWithReadPermissions({}, true, {});
    QCOMPARE(session->state(), int(Open));
    QVERIFY(fx.browser.openedUrls.isEmpty());
    session->closeAndClearTokenInformation();
    QVERIFY(waitIdle());
    QCOMPARE(plaintextCopies(), QStringList());
}

void TestFacebookKeychain::keychain_afterLogoutNothingIsCached()
{
    if (phase() != QLatin1String("afterlogout"))
        QSKIP("another phase");
    FacebookFixture fx;
    QVERIFY(waitLoaded());
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
    QCOMPARE(Client::instance().tokenCache().backend(), TokenCache::Backend::Keychain);
}

void TestFacebookKeychain::nobus_fallsBackToMemoryQuickly()
{
    if (phase() != QLatin1String("nobus"))
        QSKIP("another phase");
    FacebookFixture fx;
    fx.server.nextToken = kToken;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitLoaded());
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
    // The keychain said no at once; it was not the time limit that gave up.
    QCOMPARE(Client::instance().tokenCache().backend(), TokenCache::Backend::Memory);
    QVERIFY(!LogCapture::contains(QStringLiteral("did not answer")));

    SessionPtr session = Session::openActiveSessionWithReadPermissions({}, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    QVERIFY(waitIdle());

    // Kept for this run only: a relaunch inside the process still finds it...
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedTokenLoaded));
    // ...one warning said so, and nothing reached a file.
    QCOMPARE(LogCapture::count(QStringLiteral("no keychain is available")), 1);
    QVERIFY(!LogCapture::contains(kToken));
    QCOMPARE(plaintextCopies(), QStringList());
    QCOMPARE(fx.filesContaining(kToken.toUtf8()), QStringList());
}

QTEST_MAIN(TestFacebookKeychain)
#include "tst_facebook_keychain.moc"
