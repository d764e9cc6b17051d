// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "TempHome.h"

#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>

using app::SingleInstance;

namespace {

// The other process's side, on a thread of its own so the owner's loop turns.
template<typename F> auto onOtherThread(F work)
{
    // The async policy forces a real thread. A deferred task would run only inside get(), on the
    // owner's thread, whose event loop would then stand still. The future has to be kept in a
    // variable, as its destructor waits for the thread.
    return std::async(std::launch::async, std::move(work));
}

// A second start without a URL, from its own thread: delivered, and the owner asked to come
// forward.
void secondStartRaisesTheOwner(const QString &home, QSignalSpy &raises)
{
    // The home is captured by value, since the lambda runs on another thread. The spy has to be
    // empty when this is called: the wait below expects exactly one signal in all.
    auto handed = onOtherThread([home] { return SingleInstance(home).handOverToOwner({}); });
    // Waiting this way keeps the event loop running, and the owner answers through it. get() comes
    // after, because it blocks this thread.
    QTRY_COMPARE_WITH_TIMEOUT(raises.size(), 1, 10000);
    QCOMPARE(handed.get(), SingleInstance::HandOver::Delivered);
}

// A message as it goes over the socket: four bytes of length, highest first, then the payload.
// "raise" becomes 0 0 0 5 and its five letters, nine bytes in all.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

// What another owner holds: the lock on the library's lock file.
struct HeldLock
{
    explicit HeldLock(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // flock belongs to the opened file and not to the process, so this conflicts with a lock
        // taken elsewhere in the same program too. LOCK_NB makes it fail at once where it would
        // otherwise wait.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            // Marks the lock as not held; tests check fd before they rely on it.
            fd = -1;
        }
    }
    // Closing the descriptor gives up the lock, unless a forked child still holds a copy of it.
    ~HeldLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// A socket bound at path, not yet listening.
int boundSocket(const QString &path)
{
    // The caller owns the returned descriptor; -1 means failure. bind() creates the socket's file,
    // but connections are refused until someone calls listen().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path needs room for a closing zero byte, so one that exactly fills sun_path is already
    // too long. The zero itself comes from the cleared structure.
    if (fd < 0 || size_t(native.size()) >= sizeof(address.sun_path))
        return -1;
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Fails when the path already exists, even if no process uses that socket any more.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The runtime folder stays as the test program has it; a test that wants another one adds it to
// the result.
QProcessEnvironment appEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORY_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VANTORY_TOKEN_STORE"), QStringLiteral("memory"));
    return environment;
}

struct Finished
{
    // Stays at -1 for a run that crashed or did not end, so it cannot be mistaken for an exit code
    // the tests expect.
    int exitCode = -1;
    QByteArray output;
};

// Runs a second start of the application to its end.
Finished runApp(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QProcess app;
    app.setProgram(QStringLiteral(VANTORY_EXECUTABLE));
    app.setArguments(arguments);
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
    Finished finished;
    // This wait does not turn the test's own event loop, so the owner a run talks to has to be
    // another process. A program that cannot be started ends up in this branch too.
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished();
        finished.output = "did not end: " + app.readAll();
        return finished;
    }
    // The exit code means something only after a normal exit.
    finished.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    finished.output = app.readAll();
    return finished;
}

// The processes that have the file open, from /proc.
QList<qint64> processesWithOpen(const QString &path)
{
    // The links in /proc name the real path, so a path that goes through a link has to be resolved
    // before comparing.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // Process folders are the ones with purely numeric names; entries such as "self" do not
        // convert and are skipped.
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(entry));
        // The System flag is needed, because links to sockets and pipes point to no real file and
        // would otherwise be left out.
        const QStringList links
            = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : links) {
            // A process that ends during the scan, or that may not be looked into, gives no links
            // and so is not listed.
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted) {
                pids.append(pid);
                // A process can have the file open several times but is listed once.
                break;
            }
        }
    }
    return pids;
}

int openDescriptors()
{
    // Listing the folder opens a descriptor itself, which is counted too. It is there in every
    // call and cancels out in a difference.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// Whether the other end has hung up on fd, without waiting.
bool hungUp(int fd)
{
    // With a timeout of 0 the poll returns at once. No event means that the connection is open and
    // silent.
    pollfd entry = {fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char byte = 0;
    // A closed connection reads as 0 bytes and a reset one as an error, and both count as hung up.
    // If data is waiting, one byte of it is consumed.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

} // namespace

// The first group of tests runs the owner inside the test program and the other side mostly on a
// second thread. The later ones start the built application and look at its exit code, its output
// and what it left in the home.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStart_handsUrlToOwner();
    void secondStart_withoutUrl_raisesOwnersWindow();
    void lock_isOnTheFile_soEveryPathMeetsIt();
    void lock_isReleasedWithItsOwner();
    void lockHeld_nobodyListening_handOverFails();
    void staleSocket_isReplacedByTheOwner();
    void lockAndSocket_liveInTheHome_forThisUserOnly();
    void homeTooLongForASocketAddress_stillServes();
    void longUrl_isHandedOver_tooLongOneRefusedUnsent();
    void badMessages_areDropped_data();
    void badMessages_areDropped();
    void tricklingMessage_isDroppedAtItsDeadline();
    void connectionsBeyondTheLimit_areRefused();
    void lockFileDeleted_otherStartsStillFindTheLibraryOwned();

    // Real starts of the application.
    void secondStarts_whileFirstRecords_handOverAndLeaveRecordingWhole();
    void secondStart_afterTheLockFileWasDeleted_handsOver();
    void secondStart_ownerNotAnswering_endsWithoutTouchingLibrary();
    void secondStart_listenerOfAnotherUser_receivesNothing();
    void start_onAStoreLockedByAnotherProgram_endsWithoutTouchingIt();
};

void TestSingleInstance::secondStart_handsUrlToOwner()
{
    TempHome home;
    SingleInstance owner(home.path());
    // The owner takes the lock first and listens second, an order the tests here keep throughout.
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy urls(&owner, &SingleInstance::urlReceived);
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);

    const QUrl reply(QStringLiteral("vantory-fb://authorize#access_token=x&expires_in=5&state=s"));
    const QString path = home.path();
    // The second instance is created and used on the same thread. It goes the way of a real start:
    // try the lock, and hand over only when that fails. Getting the lock would be wrong here, so
    // that case returns Invalid, which the comparison below rejects.
    auto handed = onOtherThread([path, reply] {
        SingleInstance second(path);
        return second.tryLock() ? SingleInstance::HandOver::Invalid : second.handOverToOwner(reply);
    });
    QTRY_COMPARE_WITH_TIMEOUT(urls.size(), 1, 10000);
    QCOMPARE(handed.get(), SingleInstance::HandOver::Delivered);
    // The part after the # has to survive as well, since it carries the login's answer.
    QCOMPARE(urls.first().first().toUrl(), reply);
    QCOMPARE(raises.size(), 1); // after the URL, so the login completes before activation
}

void TestSingleInstance::secondStart_withoutUrl_raisesOwnersWindow()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy urls(&owner, &SingleInstance::urlReceived);
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);
    secondStartRaisesTheOwner(home.path(), raises);
    // A start without a URL must not show up as an empty one.
    QCOMPARE(urls.size(), 0);
}

void TestSingleInstance::lock_isOnTheFile_soEveryPathMeetsIt()
{
    TempHome home;
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("library"));
    QVERIFY(QFile::link(home.path(), link));
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    // Three spellings of the same folder: through a symbolic link, through a detour over a
    // subfolder and with a slash at the end.
    for (const QString &path :
         {link, home.path() + QStringLiteral("/Documents/.."), home.path() + u'/'}) {
        SingleInstance other(path);
        QVERIFY2(!other.tryLock(), qPrintable(path));
        QVERIFY(other.lockError().isEmpty()); // held, not broken
        // With the same address, a start by any of these paths also reaches the owner, and does
        // not just find the library locked.
        QCOMPARE(other.serverPath(), owner.serverPath());
    }
}

void TestSingleInstance::lock_isReleasedWithItsOwner()
{
    TempHome home;
    {
        SingleInstance owner(home.path());
        QVERIFY(owner.tryLock());
        // The temporary instance is destroyed right away. Its failed attempt must not take the
        // owner's lock with it.
        QVERIFY(!SingleInstance(home.path()).tryLock());
    }
    SingleInstance next(home.path());
    // The lock file may still lie there from the first owner; what counts is whether someone holds
    // it.
    QVERIFY(next.tryLock());
}

void TestSingleInstance::lockHeld_nobodyListening_handOverFails()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock()); // owns the library, never listens
    // Called on the owner's thread without a deadlock, as no answer from its event loop is
    // awaited. NoOwner speaks of the socket here: the lock is held, but nobody takes the message.
    QCOMPARE(SingleInstance(home.path()).handOverToOwner({}), SingleInstance::HandOver::NoOwner);
}

void TestSingleInstance::staleSocket_isReplacedByTheOwner()
{
    TempHome home;
    // This instance is only asked for the path; it neither locks nor listens.
    const QString path = SingleInstance(home.path()).serverPath();
    const int stale = boundSocket(path); // what a crash leaves: bound, nobody listening
    QVERIFY(stale >= 0);
    ::close(stale);
    // Closing a bound socket does not remove its file. That file would make a plain bind fail, so
    // listen() below has to get it out of the way.
    QVERIFY(QFileInfo::exists(path));

    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);
    secondStartRaisesTheOwner(home.path(), raises);
}

void TestSingleInstance::lockAndSocket_liveInTheHome_forThisUserOnly()
{
    // Whatever the runtime folder says: nothing of it goes to a shared place.
    QTemporaryDir runtime;
    // Set before the owner is created, so that it has every chance to use this folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    const QString canonicalHome = QFileInfo(home.path()).canonicalFilePath();
    for (const QString &path : {owner.serverPath(), owner.lockPath()}) {
        const QFileInfo info(path);
        QVERIFY(info.exists());
        // Compared in canonical form, as the temporary home may itself be reached through a link.
        QCOMPARE(info.canonicalPath(), canonicalHome);
        QCOMPARE(info.ownerId(), uint(geteuid()));
        // Neither the group nor others may read or write. For the socket this matters because
        // Linux asks for write permission to connect.
        QVERIFY(!(info.permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }
    // Checked while the owner is still listening, so files it would only clean up later are caught
    // too.
    QVERIFY(QDir(runtime.path()).isEmpty());
}

void TestSingleInstance::homeTooLongForASocketAddress_stillServes()
{
    TempHome home;
    // The 120 letters alone are more than a socket address can hold, wherever the temporary folder
    // lies, yet short enough for a folder name.
    const QString deep = home.path() + u'/' + QString(120, u'd');
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QFile::encodeName(deep).size() > 108); // longer than sun_path holds
    SingleInstance owner(deep);
    QVERIFY(owner.tryLock());
    QVERIFY2(owner.listen(), qPrintable(owner.listenError()));
    QVERIFY(QFileInfo::exists(owner.serverPath()));
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);
    // Both sides have to cope with the long path: the owner when it binds and the second start
    // when it connects.
    secondStartRaisesTheOwner(deep, raises);
}

void TestSingleInstance::longUrl_isHandedOver_tooLongOneRefusedUnsent()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy urls(&owner, &SingleInstance::urlReceived);
    const QString path = home.path();

    // Far longer than the 16 KB the hand-off once refused.
    const QUrl longUrl(QStringLiteral("vantory-fb://authorize#state=")
                       + QString(1024 * 1024, u'a'));
    // A message of this size need not fit into the socket's buffer, so the owner has to read while
    // the other side is still writing. That takes two threads.
    auto handed
        = onOtherThread([path, longUrl] { return SingleInstance(path).handOverToOwner(longUrl); });
    QTRY_COMPARE_WITH_TIMEOUT(urls.size(), 1, 10000);
    QCOMPARE(handed.get(), SingleInstance::HandOver::Delivered);
    QCOMPARE(urls.first().first().toUrl(), longUrl);

    // The state alone fills the limit, and the 29 characters in front of it push the message over.
    const QUrl tooLong(QStringLiteral("vantory-fb://authorize#state=")
                       + QString(SingleInstance::kMaxMessageBytes, u'a'));
    // No second thread is needed, because the length is refused before anything is sent.
    QCOMPARE(SingleInstance(path).handOverToOwner(tooLong), SingleInstance::HandOver::TooLong);
    // Lets the event loop turn once, so that a message sent after all would be counted below.
    QTest::qWait(0);
    QCOMPARE(urls.size(), 1);
}

void TestSingleInstance::badMessages_areDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfterWriting");
    QTest::newRow("stalled half a message")
        << frame("open\nvantory-fb://authorize").left(12) << false;
    QTest::newRow("partial then gone") << frame("open\nvantory-fb://authorize").left(12) << true;
    // The length field is one above the limit and only five bytes follow. The owner has to refuse
    // on the number alone, as the announced bytes never arrive.
    QByteArray tooLong(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), tooLong.data());
    QTest::newRow("announced too long") << tooLong + "open\n" << false;
    QTest::newRow("empty") << frame({}) << false;
    // The field says five bytes and nine follow. The valid command in front must not be carried
    // out.
    QTest::newRow("more than announced") << frame("raise") + "junk" << false;
    QTest::newRow("unknown command") << frame("delete everything") << false;
    QTest::newRow("not a URL") << frame("open\n::not a url::") << false;
}

void TestSingleInstance::badMessages_areDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfterWriting);
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy urls(&owner, &SingleInstance::urlReceived);
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);

    const QString path = owner.serverPath();
    // True from the peer means the expected end: it left by itself, or the owner hung up within
    // three stall timeouts. A failed connection or an owner that keeps the line open gives false.
    auto peer = onOtherThread([path, bytes, closeAfterWriting] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return false;
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        if (closeAfterWriting) {
            socket.disconnectFromServer();
            return true;
        }
        // The owner hangs up on a bad or stalled message by itself.
        return socket.waitForDisconnected(3 * SingleInstance::kStallTimeoutMs);
    });
    // Asking with a wait of zero only looks whether the thread is done, so the owner's loop keeps
    // turning and its timers can fire. The limit is wider than the peer's own three timeouts, so
    // the peer gets to report its result.
    QTRY_VERIFY_WITH_TIMEOUT(peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             4 * SingleInstance::kStallTimeoutMs);
    QVERIFY(peer.get());
    QCOMPARE(urls.size(), 0);
    // Has to hold before the last step as well, which counts the first raise on this same spy.
    QCOMPARE(raises.size(), 0);

    // And it still serves the next one.
    secondStartRaisesTheOwner(home.path(), raises);
}

void TestSingleInstance::tricklingMessage_isDroppedAtItsDeadline()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy urls(&owner, &SingleInstance::urlReceived);

    // A byte every half second: each well inside the wait for the first byte, the whole far
    // beyond the message's deadline.
    const QByteArray bytes = frame("open\nvantory-fb://authorize#state=trickled");
    // The frame has 46 bytes, 4 of length and 42 of payload. At two a second that takes 23000 ms,
    // which has to be more than twice the deadline for the hang-up to fall clearly in the middle.
    QVERIFY(bytes.size() / 2 * 1000 > 2 * SingleInstance::kMessageTimeoutMs);
    const QString path = owner.serverPath();
    auto peer = onOtherThread([path, bytes] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return -1;
        // The result tells the cases apart: -1 for no connection, 47 if all 46 bytes went out and
        // nobody hung up, otherwise the number of bytes sent by then.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            socket.write(bytes.mid(i, 1));
            socket.waitForBytesWritten(1000);
            // Serves as the half-second pause between bytes and notices the hang-up at the same
            // time.
            if (socket.waitForDisconnected(500))
                return int(i + 1); // the owner hung up
        }
        return int(bytes.size()) + 1;
    });
    // 46 bytes give the peer 56 seconds, about twice what it needs to send them all.
    QTRY_VERIFY_WITH_TIMEOUT(peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             bytes.size() * 1000 + 10000);
    const int sentBeforeHangUp = peer.get();
    // Strictly between the ends: this rules out the failed connection, the peer that was never cut
    // off and a cut only after the last byte.
    QVERIFY2(sentBeforeHangUp > 0 && sentBeforeHangUp < bytes.size(),
             qPrintable(QString::number(sentBeforeHangUp)));
    QCOMPARE(urls.size(), 0);
}

void TestSingleInstance::connectionsBeyondTheLimit_areRefused()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);
    // Counted after listen(), so the listening socket is already part of the base.
    const int before = openDescriptors();

    // Connections that send nothing, made from another thread while the owner's loop turns.
    constexpr int kHeld = 4 * SingleInstance::kMaxConnections;
    const QByteArray address = QFile::encodeName(owner.serverPath());
    // connect() can block while the queue of the listening socket is full. The owner empties that
    // queue from its event loop, so connecting from this thread could hang.
    auto connecting = onOtherThread([address] {
        QList<int> fds;
        for (int i = 0; i < kHeld; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un name = {};
            name.sun_family = AF_UNIX;
            memcpy(name.sun_path, address.constData(), size_t(address.size()));
            // A failure ends the loop early, and the shorter list is caught by the size check
            // below.
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&name), sizeof(name)) != 0)
                break;
            fds.append(fd);
        }
        return fds;
    });
    QTRY_VERIFY_WITH_TIMEOUT(
        connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 20000);
    const QList<int> fds = connecting.get();
    const auto closeAll = qScopeGuard([&fds] {
        for (const int fd : fds)
            ::close(fd);
    });
    QCOMPARE(fds.size(), kHeld);

    // Asks all connections afresh on every call. They send nothing and the owner sends nothing, so
    // the one-byte read in hungUp loses no data.
    const auto refused = [&fds] {
        return int(std::count_if(fds.begin(), fds.end(), hungUp));
    };
    // With a limit of n there are 4n connections, and exactly 3n have to be closed while n stay
    // open. Stall timeouts would raise the count later, so this is looked at first.
    QTRY_COMPARE_WITH_TIMEOUT(refused(), kHeld - SingleInstance::kMaxConnections, 10000);
    // The owner holds a descriptor for the connections it took, and none for the others.
    QVERIFY2(openDescriptors() <= before + kHeld + SingleInstance::kMaxConnections + 4,
             qPrintable(QString::number(openDescriptors() - before)));

    // Those it took are dropped for want of a first byte, and it serves the next one.
    QTRY_COMPARE_WITH_TIMEOUT(refused(), kHeld, 4 * SingleInstance::kStallTimeoutMs);
    secondStartRaisesTheOwner(home.path(), raises);
}

void TestSingleInstance::lockFileDeleted_otherStartsStillFindTheLibraryOwned()
{
    TempHome home;
    SingleInstance owner(home.path());
    QVERIFY(owner.tryLock());
    QVERIFY(owner.listen());
    // The owner's lock stays on the deleted file, which no longer has a name. A start that creates
    // a new file at this path could lock that one, so the file lock alone does not tell it that
    // the library is owned.
    QVERIFY(QFile::remove(owner.lockPath()));
    SingleInstance other(home.path());
    QVERIFY(!other.tryLock());
    // An empty error is how tryLock tells a library that is owned from a lock that could not be
    // tried.
    QVERIFY2(other.lockError().isEmpty(), qPrintable(other.lockError()));
    QSignalSpy raises(&owner, &SingleInstance::activationRequested);
    secondStartRaisesTheOwner(home.path(), raises);
}

void TestSingleInstance::secondStarts_whileFirstRecords_handOverAndLeaveRecordingWhole()
{
    TempHome home;
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("library-link"));
    QVERIFY(QFile::link(home.path(), link));
    const QString otherRuntime = elsewhere.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(otherRuntime));
    // Qt expects a runtime folder that only its user can enter and complains about other
    // permissions.
    QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Used both as the recording time passed to the application and as the measure for the
    // finished movie.
    constexpr double kRecordS = 4;
    QProcess first;
    first.setProgram(QStringLiteral(VANTORY_EXECUTABLE));
    first.setArguments({QStringLiteral("--camera"),
                        QStringLiteral("demo"),
                        QStringLiteral("--record"),
                        QString::number(kRecordS)});
    first.setProcessEnvironment(appEnvironment(home.path()));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start();
    QVERIFY(first.waitForStarted(10000));
    // Ends the process on every way out, also when a check fails halfway.
    const auto stop = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    QByteArray firstOutput;
    // From here on the library is in use and a movie is being written, which is the state the
    // other starts have to leave alone.
    QTRY_VERIFY_WITH_TIMEOUT(
        (firstOutput += first.readAll()).contains("automation: recording started"), 60000);

    // Through a link to the home, with a runtime folder of its own, with a 17 KB URL: each
    // start reaches the one owner, hands over and ends.
    QProcessEnvironment throughLink = appEnvironment(link);
    QProcessEnvironment otherRuntimeFolder = appEnvironment(home.path());
    otherRuntimeFolder.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    // 17 * 1024 letters and the 29 characters before them make 17437, more than 16 KB.
    const QString longUrl
        = QStringLiteral("vantory-fb://authorize#state=") + QString(17 * 1024, u'b');
    // Each entry reaches the same library in its own way, and two of the three carry a URL. The
    // --record options are there to show that a start which hands over does not act on them.
    const struct
    {
        QProcessEnvironment environment;
        QStringList arguments;
    } starts[] = {
        {throughLink,
         {QStringLiteral("--camera"),
          QStringLiteral("demo"),
          QStringLiteral("--record"),
          QStringLiteral("1"),
          QStringLiteral("vantory-fb://authorize#state=short")}},
        {otherRuntimeFolder, {QStringLiteral("--record"), QStringLiteral("1")}},
        {appEnvironment(home.path()), {longUrl}},
    };
    for (const auto &start : starts) {
        // One after the other, each run to its end. Blocking is fine here because the owner is a
        // process of its own.
        const Finished second = runApp(start.environment, start.arguments);
        QVERIFY2(second.exitCode == 0, second.output.constData());
        // The application prefixes its recording messages with this word, so its absence means
        // that the second start did not begin one.
        QVERIFY2(!second.output.contains("automation"), second.output.constData());
    }
    QVERIFY(QDir(otherRuntime).isEmpty());
    const QString store = home.documents() + QStringLiteral("/Model.sqlite");
    // The first process still has the store open, and none of the others has left a process behind
    // that does.
    QCOMPARE(processesWithOpen(store), QList<qint64> {first.processId()});

    // The owner took both URLs; the recording went on to its end and was taken in once.
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("recording stopped"), 60000);
    // Of the three starts, the first and the last carried a URL.
    QCOMPARE(firstOutput.count("took a handed-over URL"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(storedVideoCount(store), 1, 30000);
    const QStringList movies
        = QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files);
    QCOMPARE(movies.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(home.documents()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(), 30000);
    const MovieInfo info = movieprobe::probe(home.documents() + u'/' + movies.first());
    QVERIFY2(info.ok, qPrintable(info.error));
    // The last picture has to lie beyond 3 seconds of the 4 asked for. One second of slack allows
    // for a slow start or end, but not for a recording cut off by a second start.
    QVERIFY2(info.lastVideoS > kRecordS - 1, qPrintable(QString::number(info.lastVideoS)));
    // Handed-over starts and the end of the recording must not have ended the owner.
    QVERIFY2(first.state() == QProcess::Running, (firstOutput + first.readAll()).constData());
}

void TestSingleInstance::secondStart_afterTheLockFileWasDeleted_handsOver()
{
    TempHome home;
    constexpr double kRecordS = 4;
    QProcess first;
    first.setProgram(QStringLiteral(VANTORY_EXECUTABLE));
    first.setArguments({QStringLiteral("--camera"),
                        QStringLiteral("demo"),
                        QStringLiteral("--record"),
                        QString::number(kRecordS)});
    first.setProcessEnvironment(appEnvironment(home.path()));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start();
    QVERIFY(first.waitForStarted(10000));
    const auto stop = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    QByteArray firstOutput;
    QTRY_VERIFY_WITH_TIMEOUT(
        (firstOutput += first.readAll()).contains("automation: recording started"), 60000);

    // Deleted while the first process runs and records. The instance made here only supplies the
    // path.
    QVERIFY(QFile::remove(SingleInstance(home.path()).lockPath()));
    const Finished second = runApp(appEnvironment(home.path()),
                                   {QStringLiteral("--camera"),
                                    QStringLiteral("demo"),
                                    QStringLiteral("--record"),
                                    QStringLiteral("1")});
    // Exit code 0 means handed over; a start that finds the library in use but gets no answer ends
    // with 1.
    QVERIFY2(second.exitCode == 0, second.output.constData());
    QVERIFY2(!second.output.contains("automation"), second.output.constData());
    const QString store = home.documents() + QStringLiteral("/Model.sqlite");
    // A second owner would have opened the store as well and would be an extra entry here or, once
    // ended, a second record or movie below.
    QCOMPARE(processesWithOpen(store), QList<qint64> {first.processId()});

    // The first one's recording is its own, listed once.
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("recording stopped"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(storedVideoCount(store), 1, 30000);
    QCOMPARE(QDir(home.documents()).entryList({QStringLiteral("*.m4v")}, QDir::Files).size(), 1);
}

void TestSingleInstance::secondStart_ownerNotAnswering_endsWithoutTouchingLibrary()
{
    TempHome home;
    // A movie file that no record names. A start that took over the library would try to recover
    // it, so it serves as a tripwire.
    const QString orphan
        = home.writeFile(QStringLiteral("Documents/2020-01-01 cut.m4v"), QByteArray(4096, 'x'));
    const QDateTime orphanModified = QFileInfo(orphan).lastModified();
    // An owner that has the library and does not listen (hung, or still starting).
    HeldLock held(SingleInstance(home.path()).lockPath());
    QVERIFY(held.fd >= 0);

    const Finished second = runApp(appEnvironment(home.path()),
                                   {QStringLiteral("--camera"),
                                    QStringLiteral("demo"),
                                    QStringLiteral("--record"),
                                    QStringLiteral("1")});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.output.contains("is in use by another Vantory, which did not answer"),
             second.output.constData());
    // No store opened, so no recovery; nothing recorded.
    QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/Model.sqlite")));
    // Hidden files are listed too, so a journal or a half-written file would also break the
    // comparison.
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList {QFileInfo(orphan).fileName()});
    // The name alone would not show a file that was repaired or rewritten in place.
    QCOMPARE(QFileInfo(orphan).lastModified(), orphanModified);
}

void TestSingleInstance::secondStart_listenerOfAnotherUser_receivesNothing()
{
    if (geteuid() != 0)
        QSKIP("needs root to run a listener as another user");
    TempHome home;
    // With the lock taken, the start below cannot become the owner and has to turn to the socket.
    HeldLock held(SingleInstance(home.path()).lockPath());
    QVERIFY(held.fd >= 0);
    // Bound while still root, since the other user could not create a file in this home. The child
    // inherits the descriptor and only has to listen.
    const int listener = boundSocket(SingleInstance(home.path()).serverPath());
    QVERIFY(listener >= 0);
    int report[2];
    QCOMPARE(::pipe(report), 0);

    // The other user: listens on the socket as nobody and reports how many bytes reached it.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child uses plain system calls and leaves through _exit, so no cleanup of the test
    // program runs a second time.
    if (child == 0) {
        ::close(report[0]);
        // -1 reports that the listener was never set up, which is different from 0, a listener
        // that received nothing.
        long received = -1;
        // The group is given up first, as this is no longer allowed once the user is changed.
        // listen() comes last because Linux shows a connecting client the user who called it.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 && ::listen(listener, 4) == 0) {
            received = 0;
            pollfd entry = {listener, POLLIN, 0};
            // Waits up to 20 seconds for a connection. With none, the child still reports 0.
            if (::poll(&entry, 1, 20000) > 0) {
                const int peer = ::accept(listener, nullptr, nullptr);
                char buffer[4096];
                ssize_t n = 0;
                // Counts until the other side closes, so one that connects, looks at the peer and
                // leaves adds nothing.
                while (peer >= 0 && (n = ::read(peer, buffer, sizeof(buffer))) > 0)
                    received += n;
            }
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &received, sizeof(received));
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(listener);
    // The parent has closed its copy of the writing end, so if the child dies early the read below
    // sees the end of the pipe and does not hang. The guard also collects the child, so that no
    // zombie is left.
    const auto reap = qScopeGuard([child, &report] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(report[0]);
    });

    const Finished second
        = runApp(appEnvironment(home.path()),
                 {QStringLiteral("vantory-fb://authorize#access_token=secret&state=s")});
    // Refusing the listener counts as a failed hand-over, so the start ends with 1.
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.output.contains("belongs to another user"), second.output.constData());
    // A third value, so a failed read cannot pass for either report of the child.
    long received = -2;
    // Blocks until the child has counted or its wait has run out.
    QCOMPARE(::read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
    QCOMPARE(received, 0L);
}

void TestSingleInstance::start_onAStoreLockedByAnotherProgram_endsWithoutTouchingIt()
{
    TempHome home;
    const QString store = home.documents() + QStringLiteral("/Model.sqlite");
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(store).constData(), &other), SQLITE_OK);
    // The connection stays open to the end of the test, because closing it would give up the lock.
    const auto close = qScopeGuard([other] { sqlite3_close(other); });
    // The table puts content into the file first, so there is something to damage. The transaction
    // is left open on purpose and keeps the exclusive lock while the application starts.
    QCOMPARE(sqlite3_exec(other,
                          "CREATE TABLE t (x); PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                          nullptr,
                          nullptr,
                          nullptr),
             SQLITE_OK);
    const qint64 size = QFileInfo(store).size();

    const Finished start = runApp(appEnvironment(home.path()),
                                  {QStringLiteral("--camera"),
                                   QStringLiteral("demo"),
                                   QStringLiteral("--record"),
                                   QStringLiteral("1")});
    QCOMPARE(start.exitCode, 1);
    QVERIFY2(start.output.contains("locked by another program"), start.output.constData());
    // The size is taken once the lock is held and compared after the start has ended, so a store
    // that was replaced by an empty one or extended would show.
    QCOMPARE(QFileInfo(store).size(), size);
    // The start was asked to record but must give up before a movie file is created.
    QCOMPARE(QDir(home.documents()).entryList({QStringLiteral("*.m4v")}), QStringList());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
