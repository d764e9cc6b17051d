// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "vantory.instance")

const QByteArray kOpenCommand = QByteArrayLiteral("open\n");
const QByteArray kRaiseCommand = QByteArrayLiteral("raise");
const QByteArray kTaken = QByteArrayLiteral("ok");
constexpr auto kLockName = "instance.lock";
constexpr auto kSocketName = "instance.sock";
constexpr int kRetryMs = 20;

// Puts a 4-byte big-endian length before the payload. The length does not count itself: "raise"
// becomes 00 00 00 05 and five letters, 9 bytes in all, which is why accept adds 4 when it
// compares sizes.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The user at the other end of a connected local socket, as the kernel saw it when that
// end connected or started listening.
std::optional<uid_t> peerUid(int fd)
{
#ifdef SO_PEERCRED
    // No value means the user could not be found out, and both callers treat that like a foreign
    // user.
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(fd, &uid, &gid) != 0)
        return std::nullopt;
    return uid;
#endif
}

// The socket's address: its path in the home, or, when that is longer than an address
// holds, the same file reached through the open home folder.
std::optional<sockaddr_un> socketAddress(const QString &home, int homeFd)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    QByteArray path = QFile::encodeName(home + u'/' + QLatin1String(kSocketName));
    // The comparison keeps one byte for the terminating zero, which the zeroed address already
    // holds. Where sun_path has 108 bytes, a path of 107 fits, and one of 108 becomes, with
    // descriptor 7, /proc/self/fd/7/instance.sock.
    if (size_t(path.size()) >= sizeof(address.sun_path) && homeFd >= 0)
        path = "/proc/self/fd/" + QByteArray::number(homeFd) + '/' + kSocketName;
    // Still too long when the home folder could not be opened, as there is then no short form to
    // fall back on.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

int remainingMs(const QDeadlineTimer &deadline)
{
    // Clamped at zero because poll takes a negative timeout as no limit at all.
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Waits for the descriptor to become ready for what events asks; false at the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry = {fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        // Errors and hang-ups count as ready too; the caller's next call on the descriptor brings
        // them out.
        if (ready > 0)
            return true;
        // A signal only interrupts the wait: the next round asks for the time still left, so
        // signals cannot stretch the deadline.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Closes the descriptor on every way out of a scope; setting fd to -1 passes it on to another
// owner instead.
struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

SingleInstance::SingleInstance(const QString &home, QObject *parent)
    : QObject(parent)
{
    const QString canonical = QFileInfo(home).canonicalFilePath();
    m_home = canonical.isEmpty() ? QDir::cleanPath(QDir(home).absolutePath()) : canonical;
    m_homeFd = ::open(QFile::encodeName(m_home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_homeOpenError = m_homeFd < 0 ? errno : 0;
}

SingleInstance::~SingleInstance()
{
    delete m_server; // before the lock goes: no hand-off may reach a process that let go
    m_server = nullptr;
    // Closing the descriptor releases the lock, but the file stays. Were it removed, one process
    // could hold the old file while another locked a new one under the same name.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_homeFd >= 0)
        ::close(m_homeFd);
}

QString SingleInstance::lockPath() const
{
    return m_home + u'/' + QLatin1String(kLockName);
}

QString SingleInstance::serverPath() const
{
    return m_home + u'/' + QLatin1String(kSocketName);
}

bool SingleInstance::tryLock()
{
    if (m_ownsLibrary)
        return true;
    m_lockError.clear();
    if (m_homeFd < 0) {
        m_lockError = errnoText(m_homeOpenError);
        return false;
    }
    // The folder itself: it cannot be unlinked and made anew under its owner the way a file
    // inside it can, and it locks on a read-only disk too.
    if (::flock(m_homeFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            m_lockError = errnoText(errno);
        return false; // another process owns the library
    }
    // The lock file as well, which is all an earlier Vantory looks at. Not blocking and never
    // through a link: whatever waits under the name must not stall the start or lock
    // something outside the home. A read-only library has none, and needs none.
    const int fd = ::openat(
        m_homeFd, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && errno != EROFS) {
        m_lockError = errnoText(errno);
        ::flock(m_homeFd, LOCK_UN);
        return false;
    }
    if (fd >= 0) {
        FdCloser closer {fd};
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            m_lockError = QStringLiteral("the lock file is not a regular file");
            ::flock(m_homeFd, LOCK_UN);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                m_lockError = errnoText(errno);
            ::flock(m_homeFd, LOCK_UN);
            return false;
        }
        closer.fd = -1;
        m_lockFd = fd;
    }
    m_ownsLibrary = true;
    return true;
}

SingleInstance::HandOver SingleInstance::handOverToOwner(const QUrl &url)
{
    const QByteArray payload
        = url.isEmpty() ? kRaiseCommand : kOpenCommand + url.toString(QUrl::FullyEncoded).toUtf8();
    // The limit covers the command word too: of 8388608 bytes, "open\n" takes 5, which leaves
    // 8388603 for the encoded URL. The owner applies the same limit to the length it reads.
    if (payload.size() > kMaxMessageBytes)
        return HandOver::TooLong;
    const auto address = socketAddress(m_home, m_homeFd);
    if (!address)
        return HandOver::NoOwner;

    // One deadline covers connecting, sending and waiting for the answer together.
    QDeadlineTimer deadline(kHandOverTimeoutMs);
    // The owner may have just taken the lock and not be listening yet: try again until the
    // deadline.
    int fd = -1;
    for (;;) {
        // Each attempt gets a new socket, since the state of one whose connect failed is not
        // specified.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return HandOver::NoOwner;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) == 0)
            break;
        const int error = errno;
        if (error == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            int result = 0;
            socklen_t length = sizeof(result);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0)
                break;
        }
        ::close(fd);
        fd = -1;
        // Tested after the attempt, so at least one is always made.
        if (deadline.hasExpired())
            return HandOver::NoOwner;
        QThread::msleep(kRetryMs);
    }
    FdCloser closer {fd};

    // Not one byte to a listener of another user: the message may be a login reply.
    const auto uid = peerUid(fd);
    if (!uid || *uid != geteuid())
        return HandOver::ForeignListener;

    const QByteArray bytes = frame(payload);
    for (qsizetype sent = 0; sent < bytes.size();) {
        // A send may take only part of the bytes, hence the running offset. MSG_NOSIGNAL turns a
        // listener that has gone away into an error here instead of a SIGPIPE that would end the
        // process.
        const ssize_t n
            = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return HandOver::NoOwner;
    }
    // Taken only when the owner says so.
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        if (!waitFor(fd, POLLIN, deadline))
            return HandOver::NoOwner;
        char buffer[8];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the owner closed the connection without a full answer, as it does when it
        // drops a message.
        if (n <= 0)
            return HandOver::NoOwner;
        answer.append(buffer, n);
    }
    return answer.startsWith(kTaken) ? HandOver::Delivered : HandOver::NoOwner;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    m_listenError.clear();
    if (!ownsLibrary()) {
        m_listenError = QStringLiteral("the library is not ours");
        return false;
    }
    const auto address = socketAddress(m_home, m_homeFd);
    if (!address) {
        m_listenError = QStringLiteral("the library's path is too long for a local socket");
        return false;
    }
    // Left by an owner that crashed; the lock says no one else serves this library.
    ::unlink(address->sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_listenError = errnoText(errno);
        return false;
    }
    FdCloser closer {fd};
    // The mode is narrowed between bind and listen: the socket file exists from bind on, but
    // nobody can connect before listen.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0
        || ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        m_listenError = errnoText(errno);
        return false;
    }
    auto *server = new QLocalServer(this);
    // On failure the descriptor still belongs to the closer, which closes it on return.
    if (!server->listen(qintptr(fd))) {
        m_listenError = server->errorString();
        delete server;
        return false;
    }
    closer.fd = -1; // the server's now
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

std::optional<int> SingleInstance::claimOrHandOver(const QUrl &url)
{
    const QByteArray home = QFile::encodeName(m_home);
    if (tryLock()) {
        // Failing to listen is no reason to stop: this process owns the library all the same, and
        // only the hand-off is lost.
        if (!listen())
            std::fprintf(stderr,
                         "vantory: later starts cannot reach this one (%s); a second start "
                         "on this library will end with a message\n",
                         qPrintable(m_listenError));
        return std::nullopt;
    }
    if (!m_lockError.isEmpty()) {
        std::fprintf(stderr,
                     "vantory: cannot lock the library in %s: %s\n",
                     home.constData(),
                     qPrintable(m_lockError));
        return 1;
    }
    // The exit code is 0 when the owner took the message, 2 when the URL is too long and 1 for the
    // rest.
    switch (handOverToOwner(url)) {
    case HandOver::Delivered:
        return 0;
    case HandOver::TooLong:
        std::fprintf(stderr,
                     "vantory: the URL is too long to hand to the running Vantory (at most %lld "
                     "bytes)\n",
                     static_cast<long long>(kMaxMessageBytes));
        return 2;
    case HandOver::ForeignListener:
        std::fprintf(stderr,
                     "vantory: the library in %s is in use by another Vantory, but the socket "
                     "there belongs to another user: nothing was handed over\n",
                     home.constData());
        return 1;
    case HandOver::NoOwner:
    case HandOver::Invalid:
        break;
    }
    std::fprintf(stderr,
                 "vantory: the library in %s is in use by another Vantory, which did not "
                 "answer; this start ends without touching it\n",
                 home.constData());
    return 1;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto uid = peerUid(int(socket->socketDescriptor()));
        if (!uid || *uid != geteuid()) {
            qCWarning(lcInstance) << "refused a local connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A hand-off takes one connection for a moment: many at once are not second starts,
        // and each would hold a descriptor.
        if (m_connections >= kMaxConnections) {
            qCWarning(lcInstance) << "refused a local connection: too many at once";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        auto buffer = std::make_shared<QByteArray>();
        // One limit for the first byte, then one for the whole message: never restarted by
        // the bytes that trickle in, so no connection is held longer than both.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            qCWarning(lcInstance) << "dropped a stalled local message";
            socket->abort();
            socket->deleteLater();
        });
        auto started = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline, started] {
            const QByteArray bytes = socket->readAll();
            if (bytes.isEmpty())
                return;
            if (!*started) {
                *started = true;
                deadline->start(kMessageTimeoutMs);
            }
            buffer->append(bytes);
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length == 0 || length > quint32(kMaxMessageBytes)
                || buffer->size() > qsizetype(length) + 4) {
                qCWarning(lcInstance) << "dropped a malformed local message";
                deadline->stop();
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (buffer->size() < qsizetype(length) + 4)
                return; // still coming
            deadline->stop();
            const QByteArray message = buffer->mid(4);
            buffer->clear();
            // Answered before the message is handled, which may take a while.
            socket->write(kTaken);
            socket->flush();
            socket->disconnectFromServer(); // once the answer is written
            handleMessage(message);
        });
        deadline->start(kStallTimeoutMs);
        if (socket->bytesAvailable() > 0)
            Q_EMIT socket->readyRead();
    }
}

void SingleInstance::handleMessage(const QByteArray &message)
{
    if (message == kRaiseCommand) {
        Q_EMIT activationRequested();
        return;
    }
    if (!message.startsWith(kOpenCommand)) {
        qCWarning(lcInstance) << "dropped an unknown local message";
        return;
    }
    // Strict parsing refuses a malformed URL where the tolerant mode would try to mend it.
    const QUrl url(QString::fromUtf8(message.mid(kOpenCommand.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(lcInstance) << "dropped a local message that is not a URL";
        return;
    }
    // The size only: a login reply carries a token.
    qCInfo(lcInstance) << "took a handed-over URL of" << message.size() << "bytes";
    // The URL goes out before the request to raise the window, so directly connected receivers see
    // them in that order.
    Q_EMIT urlReceived(url);
    Q_EMIT activationRequested();
}

} // namespace app
