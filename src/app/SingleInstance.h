// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;

namespace app {

// One owner per library. The owner holds an exclusive lock on the home folder itself for
// the life of the process; the kernel drops it when the process ends, however it ends, so
// a crash never leaves a stale lock. The lock is on the folder, not on a name, so every path
// that reaches the home (a symbolic link, another spelling) meets the same lock, and no file
// deleted or made anew inside the home lets a second owner in.
//
// A second start on a locked library hands its URL (the login reply the browser opened on
// the application's scheme), or just a request to raise the window, to the owner through a
// local socket inside the home (a folder only this user can enter; never a shared one) and
// exits. Each side checks the other's credentials: the owner serves this user only, and the
// second start speaks only to a listener of this user. Messages are length-prefixed and
// answered once taken; a message that is too long, partial or not whole within its deadline
// is dropped, and connections beyond a few at once are refused. The owner never blocks: it
// reads as bytes arrive.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class HandOver {
        Invalid,
        Delivered, // the owner took the message
        NoOwner, // nobody listens: the owner is starting, hung or has no socket
        ForeignListener, // a listener of another user: nothing was sent
        TooLong,
    };

    // home is the library's folder; it must exist.
    explicit SingleInstance(const QString &home, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the library's lock without waiting; true when this process owns the library
    // (also when it already did). lockError() says why not when the lock itself failed.
    bool tryLock();
    bool ownsLibrary() const { return m_ownsLibrary; }
    QString lockError() const { return m_lockError; }

    // Not the owner: hands the URL (or, when empty, a raise request) to the owner. Waits a
    // few seconds at most: it runs before any window exists.
    HandOver handOverToOwner(const QUrl &url);

    // The owner: serves hand-offs. Whatever is left at the socket's name is stale, since
    // the lock is ours.
    bool listen();
    QString listenError() const { return m_listenError; }

    // The whole start-up rule for main: nothing when this process owns the library now
    // (and listens), or the exit code after telling the user on stderr why it ends.
    std::optional<int> claimOrHandOver(const QUrl &url);

    QString lockPath() const;
    QString serverPath() const;

    // Far above any URL a browser opens (they stop near 2 MB).
    static constexpr qsizetype kMaxMessageBytes = 8 * 1024 * 1024;
    static constexpr int kStallTimeoutMs = 2000; // from the connection to its first byte
    static constexpr int kMessageTimeoutMs = 5000; // from the first byte to the last
    static constexpr int kMaxConnections = 32;
    static constexpr int kHandOverTimeoutMs = 5000;

Q_SIGNALS:
    void urlReceived(const QUrl &url);
    void activationRequested();

private:
    void accept();
    void handleMessage(const QByteArray &message);

    QString m_home; // canonical: links resolved
    int m_homeFd = -1; // locked; names the socket when its path is too long for an address
    int m_homeOpenError = 0;
    int m_lockFd = -1; // instance.lock, for an earlier Vantory
    bool m_ownsLibrary = false;
    QString m_lockError;
    QString m_listenError;
    QLocalServer *m_server = nullptr;
    int m_connections = 0;
};

} // namespace app
