/*
 * Lets a later start of the program pass a URL, or a plain request to come forward, to the copy
 * already running, over a local socket. The later one calls handOverToRunningInstance, which
 * writes one framed message and closes; the running one has called listen, and accept reads a
 * connection until its frame is whole and gives it to handleMessage, which raises the signals.
 * Both sides must use the same key, since the socket path comes from it.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "vantory.instance")

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kOpenCommand = QByteArrayLiteral("open\n");
const QByteArray kRaiseCommand = QByteArrayLiteral("raise");

// Four length bytes, most significant first, then the payload: "raise" becomes 00 00 00 05 and its
// five letters, nine bytes in all.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

bool isSameUser(QLocalSocket *socket)
{
#ifdef Q_OS_LINUX
    // The kernel fills in who connected, so the sender cannot claim to be another user.
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length)
        != 0)
        return false;
    return credentials.uid == geteuid();
#else
    // Elsewhere the socket's own permissions (user access only) keep other users out.
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    // Hashing gives a short name fit for a file whatever the key holds; 16 hex digits are the
    // first 8 bytes of the digest.
    const QByteArray digest
        = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString name = QStringLiteral("vantory-%1.sock").arg(QString::fromLatin1(digest));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_path = runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance(const QUrl &url)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    const QByteArray payload
        = url.isEmpty() ? kRaiseCommand : kOpenCommand + url.toString(QUrl::FullyEncoded).toUtf8();
    // The receiver drops anything longer, so it is not sent. True at the end means the bytes went
    // out, not that they were accepted.
    if (payload.size() > kMaxMessageBytes)
        return false;
    socket.write(frame(payload));
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Listening would replace a live instance's socket file: ask first whether anyone
    // answers there, and only then take the place of what a crash left behind.
    {
        // The probe's scope ends before the server starts. A live instance sees a connection that
        // closes without a byte, which the disconnected handler in accept disposes of.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            qCWarning(lcInstance) << "another instance answers on the local socket";
            return false;
        }
    }
    QLocalServer::removeServer(m_path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        qCWarning(lcInstance).noquote()
            << "cannot listen on the local socket:" << server->errorString();
        delete server;
        return false;
    }
    // Set on success only, so a failed listen can be tried again.
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(socket)) {
            qCWarning(lcInstance) << "refused a local connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto *stall = new QTimer(socket);
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, socket, [socket] {
            qCWarning(lcInstance) << "dropped a stalled local message";
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, stall] {
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            // For a length of 5, eight bytes wait for more, nine are complete and ten are refused:
            // a connection carries one message.
            if (length == 0 || length > quint32(kMaxMessageBytes)
                || buffer->size() > qsizetype(length) + 4) {
                qCWarning(lcInstance) << "dropped a malformed local message";
                stall->stop();
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (buffer->size() < qsizetype(length) + 4)
                return;
            stall->stop();
            const QByteArray message = buffer->mid(4);
            buffer->clear();
            socket->disconnectFromServer();
            handleMessage(message);
        });
        // Started once and not renewed by later pieces, so it limits the whole message, not the
        // gaps.
        stall->start(kStallTimeoutMs);
        // Bytes that came before the handler was connected may bring no further signal, so it is
        // raised by hand.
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
    const QUrl url(QString::fromUtf8(message.mid(kOpenCommand.size())), QUrl::StrictMode);
    // A relative text such as "page" is a valid QUrl but has no scheme.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(lcInstance) << "dropped a local message that is not a URL";
        return;
    }
    // The URL goes first: Session::handleDidBecomeActive drops a pending login, so a listener
    // passing both on needs this order.
    Q_EMIT urlReceived(url);
    Q_EMIT activationRequested();
}

} // namespace platform
