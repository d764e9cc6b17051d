#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running Vantory per home. A second start hands its URL (the login reply the browser
// opened on the application's scheme), or just a request to raise the window, to the
// running one through a local socket and exits. The socket lives in the user's runtime
// directory, accepts peers of the same user only, and takes length-prefixed messages;
// a message that is too long, partial or stalled is dropped. The running side never
// blocks: it reads as bytes arrive.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // key tells instances apart (the home directory: a second library is a second app).
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands the URL (or, when empty, a raise request) to a running instance; false when
    // none answers. Waits at most about a second: it runs before any window exists.
    bool handOverToRunningInstance(const QUrl &url);

    // Becomes the running instance. A socket left behind by a crash is probed and only
    // replaced when nobody answers on it.
    bool listen();

    QString serverPath() const { return m_path; }

    static constexpr int kMaxMessageBytes = 16 * 1024;
    static constexpr int kStallTimeoutMs = 2000;

Q_SIGNALS:
    void urlReceived(const QUrl &url);
    void activationRequested();

private:
    void accept();
    void handleMessage(const QByteArray &message);

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace platform
