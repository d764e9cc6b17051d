/*
 * Plays both sides of a hand-over inside one process: a listening SingleInstance on the test's
 * thread, and a second start or a raw QLocalSocket on a worker thread. The worker may block on its
 * socket, while the QTRY_ macros keep the main event loop turning until the spies have seen the
 * result; only then is the future read. Each test takes a fresh random key, so no test meets
 * another's socket. initTestCase() has to run first, as it moves the runtime directory to a
 * private temporary one.
 */
#include "platform/facebook/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <thread>

using platform::SingleInstance;

namespace {

QString uniqueKey()
{
    return QUuid::createUuid().toString();
}

// The other process's side, on a thread of its own so the running side's loop turns.
template<typename F> auto onOtherThread(F work)
{
    // std::launch::async forces a real thread. The default policy may put the work off until
    // get(), which would then run it on the thread whose loop has to answer. The future's
    // destructor waits too, so a test that fails early still ends its worker.
    return std::async(std::launch::async, std::move(work));
}

// One message on the wire: the payload's length as four big-endian bytes, then the payload.
// frame("raise") gives 00 00 00 05 and the five letters.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Set before any test creates a SingleInstance, so that a socket path derived from it
        // lands here and not in the user's session.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // Mode 0700, which the XDG convention requires of a runtime directory.
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void secondStart_handsUrlToRunningInstance();
    void secondStart_withoutUrl_raisesRunningWindow();
    void noRunningInstance_handOverFails();
    void staleSocket_isReplaced_liveOneIsNot();
    void socket_isForThisUserOnly();
    void badMessages_areDropped_data();
    void badMessages_areDropped();

private:
    // Lives as long as the test object; its destructor removes the directory with any socket files
    // left in it.
    QTemporaryDir m_runtime;
};

void TestSingleInstance::secondStart_handsUrlToRunningInstance()
{
    const QString key = uniqueKey();
    SingleInstance running(key);
    QVERIFY(running.listen());
    // Both spies are in place before the second start begins, so no signal can slip past them.
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy raises(&running, &SingleInstance::activationRequested);

    const QUrl reply(QStringLiteral("vantory-fb://authorize#access_token=x&expires_in=5&state=s"));
    // The key and URL are captured by value, and the second SingleInstance is created, used and
    // destroyed on the worker, so its objects belong to that thread alone.
    auto handed = onOtherThread(
        [key, reply] { return SingleInstance(key).handOverToRunningInstance(reply); });
    // Polls with the event loop turning, so the running side can accept and read. Calling
    // handed.get() first would stop that loop and could leave both sides waiting for each other.
    QTRY_COMPARE_WITH_TIMEOUT(urls.size(), 1, 5000);
    QVERIFY(handed.get());
    QCOMPARE(urls.first().first().toUrl(), reply);
    QCOMPARE(raises.size(), 1); // after the URL, so the login completes before activation
}

void TestSingleInstance::secondStart_withoutUrl_raisesRunningWindow()
{
    const QString key = uniqueKey();
    SingleInstance running(key);
    QVERIFY(running.listen());
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy raises(&running, &SingleInstance::activationRequested);
    auto handed
        = onOtherThread([key] { return SingleInstance(key).handOverToRunningInstance({}); });
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 5000);
    QVERIFY(handed.get());
    // Looked at only after the raise has arrived; before that, a count of zero would prove
    // nothing.
    QCOMPARE(urls.size(), 0);
}

void TestSingleInstance::noRunningInstance_handOverFails()
{
    // Called on this thread: with a fresh key there is no peer that needs the event loop.
    QVERIFY(!SingleInstance(uniqueKey()).handOverToRunningInstance({}));
}

void TestSingleInstance::staleSocket_isReplaced_liveOneIsNot()
{
    const QString key = uniqueKey();
    // This instance never listens; it only tells the path that the same key will give below.
    const QString path = SingleInstance(key).serverPath();
    {
        // What a crash leaves: a bound socket file that nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        // Strictly less leaves room for the terminating zero, which comes from the zeroed address,
        // as memcpy() copies only the path's own bytes.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // bind() creates the file and close() does not remove it. Without a listen() in between,
        // connections to it are refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));
    }
    SingleInstance first(key);
    // Has to succeed although the path exists; a plain bind() on it would fail with "address in
    // use".
    QVERIFY(first.listen());
    SingleInstance second(key);
    QVERIFY(!second.listen()); // the first one answers: not replaced

    // The refused second listen() must also have left the first one's socket file in place, so a
    // hand-over with the same key still has to reach it.
    QSignalSpy raises(&first, &SingleInstance::activationRequested);
    auto handed
        = onOtherThread([key] { return SingleInstance(key).handOverToRunningInstance({}); });
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 5000);
    QVERIFY(handed.get());
}

void TestSingleInstance::socket_isForThisUserOnly()
{
    SingleInstance running(uniqueKey());
    QVERIFY(running.listen());
    const QFileInfo info(running.serverPath());
    QVERIFY(info.exists());
    QCOMPARE(info.ownerId(), uint(geteuid()));
    // On Linux, connecting to a socket file needs write permission on it.
    QVERIFY(!(info.permissions()
              & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
}

void TestSingleInstance::badMessages_areDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfterWriting");
    // left(12) keeps the four length bytes and eight of the payload's 27, so the header announces
    // 19 bytes that never come.
    QTest::newRow("stalled half a message")
        << frame("open\nvantory-fb://authorize").left(12) << false;
    QTest::newRow("partial then gone") << frame("open\nvantory-fb://authorize").left(12) << true;
    // One byte over the limit, under a header that states the length truthfully.
    QTest::newRow("too long") << frame(QByteArray(SingleInstance::kMaxMessageBytes + 1, 'a'))
                              << false;
    QTest::newRow("empty") << frame({}) << false;
    // The header says 5 but nine bytes follow. The valid "raise" in front must not be acted on.
    QTest::newRow("more than announced") << frame("raise") + "junk" << false;
    QTest::newRow("unknown command") << frame("delete everything") << false;
    QTest::newRow("not a URL") << frame("open\n::not a url::") << false;
}

void TestSingleInstance::badMessages_areDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfterWriting);
    SingleInstance running(uniqueKey());
    QVERIFY(running.listen());
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy raises(&running, &SingleInstance::activationRequested);

    const QString path = running.serverPath();
    auto peer = onOtherThread([path, bytes, closeAfterWriting] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return false;
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        // Here the peer leaves first, so there is no hang-up by the running side to wait for.
        if (closeAfterWriting) {
            socket.disconnectFromServer();
            return true;
        }
        // The running side hangs up on a bad or stalled message by itself.
        return socket.waitForDisconnected(3 * SingleInstance::kStallTimeoutMs);
    });
    // A zero wait only asks for the state, so the loop keeps turning; peer.get() would block the
    // side that has to hang up. The limit of four stall timeouts is above the three the peer
    // allows for the hang-up.
    QTRY_VERIFY_WITH_TIMEOUT(peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             4 * SingleInstance::kStallTimeoutMs);
    QVERIFY(peer.get());
    QCOMPARE(urls.size(), 0);
    QCOMPARE(raises.size(), 0);

    // And it still serves the next one.
    auto handed = onOtherThread([path] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return false;
        socket.write(frame("raise"));
        return socket.waitForBytesWritten(2000);
    });
    // One raise in all, so the bad message has added none, even late.
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 5000);
    QVERIFY(handed.get());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
