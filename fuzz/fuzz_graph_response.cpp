// SPDX-License-Identifier: GPL-3.0-or-later
// The Graph response parser over arbitrary answers: whatever a server (or anything between
// us and it) sends back, each request ends with exactly one completion, carrying either an
// error or a JSON result, and nothing crashes. The answers come over the real transport
// from a server of ours on 127.0.0.1, framed as well-formed HTTP on one kept-alive connection so
// that the fuzzing concentrates on what the client makes of the body and the status.
#include "platform/facebook/GraphRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kStatuses[] = {200, 201, 400, 401, 403, 404, 500, 503};

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

struct Harness
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTcpServer> server;
    QByteArray answer;
};

Harness *g_harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(dropMessages);
    g_harness = new Harness;
    g_harness->app = std::make_unique<QCoreApplication>(*argc, *argv);
    g_harness->server = std::make_unique<QTcpServer>();
    if (!g_harness->server->listen(QHostAddress::LocalHost, 0))
        std::abort();
    QTcpServer *server = g_harness->server.get();
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->peek(socket->bytesAvailable());
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->write(g_harness->answer);
            });
        }
    });
    qputenv("VANTORY_FACEBOOK_GRAPH_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(server->serverPort()));
    qputenv("VANTORY_TOKEN_STORE", "memory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    g_harness->answer = "HTTP/1.1 " + QByteArray::number(status)
        + " Answer\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;

    int completions = 0;
    QEventLoop loop;
    facebook::GraphRequest::send(
        QStringLiteral("token"),
        QStringLiteral("me/permissions"),
        {},
        QStringLiteral("GET"),
        [&](const QJsonValue &result, const std::optional<facebook::Error> &error) {
            ++completions;
            // An error comes alone; a success always with an object or an array.
            if (error ? !result.isNull() : !(result.isObject() || result.isArray()))
                std::abort();
            if (error && error->localizedDescription.isEmpty())
                std::abort();
            loop.quit();
        });
    QTimer::singleShot(10000, &loop, [] { std::abort(); }); // a request that never ends
    if (completions == 0)
        loop.exec();
    // A second completion would come on a later turn.
    QCoreApplication::processEvents();
    if (completions != 1)
        std::abort();
    return 0;
}
