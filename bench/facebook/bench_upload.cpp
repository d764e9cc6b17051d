// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of a movie upload: streamed from its file (what the client does) against the
// movie read whole into memory first (its peer), to a server on 127.0.0.1 that discards the
// body. Prints the growth of the peak resident set for each and their ratio.
//   bench_upload [size in MiB, default 256]

#include "platform/facebook/Client.h"
#include "platform/facebook/GraphRequest.h"
#include "platform/facebook/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

// Peak resident set in KiB since the last reset.
long peakRssKiB()
{
    // The kernel keeps this figure as a high-water mark, so memory that was taken and given back
    // between two readings still counts.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A line such as "VmHWM:    20480 kB" loses its six-character label, then its padding, and
        // the part before the next space gives 20480.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Writing 5 makes the kernel lower the peak to what is resident now. The write reaches the kernel
// when the QFile closes at the end of the function. If the file cannot be opened the old peak
// stays, and only growth beyond it would show.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Reads each request's head, throws the body away and answers a video id.
class DiscardingServer : public QTcpServer
{
public:
    DiscardingServer()
    {
        // Port 0 lets the system pick a free one; main reads it back with serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The first member gathers the head, the second counts the body bytes still to
                // come and is -1 while the head is incomplete. Both live as long as the socket's
                // readyRead connection.
                auto state = std::make_shared<std::pair<QByteArray, qint64>>(QByteArray(), -1);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket, state] {
                    if (state->second < 0) {
                        state->first += socket->readAll();
                        const qsizetype end = state->first.indexOf("\r\n\r\n");
                        // A head may arrive in several pieces, so nothing is parsed before its
                        // blank line is there.
                        if (end < 0)
                            return;
                        qint64 length = 0;
                        for (const QByteArray &line : state->first.left(end).split('\n')) {
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        }
                        // Body bytes that came along with the head are taken off: with a length of
                        // 1000, 500 bytes read and the blank line at 196, 300 are body and 700
                        // remain.
                        state->second = length - (state->first.size() - end - 4);
                    } else {
                        // The server shares the process whose peak is measured, so the body is
                        // dropped piece by piece and never gathered.
                        state->second -= socket->readAll().size();
                    }
                    if (state->second <= 0) {
                        const QByteArray body = R"({"id":"1"})";
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                        // Back to waiting for a head, so that a further request on the same
                        // connection is read afresh.
                        state->first.clear();
                        state->second = -1;
                    }
                });
            }
        });
    }
};

struct Run
{
    long peakGrowthKiB = 0;
    double seconds = 0;
    bool ok = false;
};

// Client and server both run on this thread's event loop, so the wait below also drives the
// server. The handler writes to locals by reference, which holds because the function does not
// return before the handler has set done.
Run upload(const facebook::GraphValue &movie)
{
    Run run;
    resetPeak();
    const long before = peakRssKiB();
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    facebook::GraphRequest::startWithGraphPath(
        QStringLiteral("me/videos"),
        {{QStringLiteral("title"), QStringLiteral("Vantory Video")},
         {QStringLiteral("description"),
          QStringLiteral("Check out this video I made with Vantory")},
         {QStringLiteral("video.m4v"), movie}},
        QStringLiteral("POST"),
        [&](const QJsonValue &, const std::optional<facebook::Error> &error) {
            done = true;
            run.ok = !error;
            if (error)
                std::fprintf(
                    stderr, "upload failed: %s\n", qPrintable(error->localizedDescription));
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.elapsed() / 1000.0;
    run.peakGrowthKiB = peakRssKiB() - before;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const long sizeMiB = argc > 1 ? std::max(1L, std::atol(argv[1])) : 256;

    QTemporaryDir home;
    qputenv("VANTORY_HOME", home.path().toUtf8());
    qputenv("VANTORY_TOKEN_STORE", "memory");
    DiscardingServer server;
    qputenv("VANTORY_FACEBOOK_GRAPH_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(server.serverPort()));

    const QString path = home.path() + QStringLiteral("/movie.m4v");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // One patterned MiB is written over and over, so making the movie never holds all of it,
        // and the chunk is gone before the first upload.
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 31 % 251);
        for (long i = 0; i < sizeMiB; ++i)
            file.write(chunk);
    }

    // The token goes into the cache before the session is opened.
    facebook::Client::instance().tokenCache().save(facebook::AccessToken {
        QStringLiteral("bench-token"), QDateTime::currentDateTimeUtc().addDays(1), {}});
    facebook::Client::reset();
    facebook::Session::openActiveSessionWithReadPermissions({}, false, {});

    const Run streamed = upload(facebook::GraphFile {path});
    Run inMemory;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // This baseline is taken before the movie is read. The one inside upload() already
        // includes the movie, so that run alone would miss its size; the larger of the two growths
        // is kept.
        resetPeak();
        const long before = peakRssKiB();
        const QByteArray whole = file.readAll(); // the peer reads the movie whole first
        inMemory = upload(whole);
        inMemory.peakGrowthKiB = std::max(inMemory.peakGrowthKiB, peakRssKiB() - before);
    }

    std::printf("movie: %ld MiB\n", sizeMiB);
    std::printf("streamed from the file: peak RSS +%ld KiB, %.2f s%s\n",
                streamed.peakGrowthKiB,
                streamed.seconds,
                streamed.ok ? "" : " (FAILED)");
    std::printf("read whole first (peer): peak RSS +%ld KiB, %.2f s%s\n",
                inMemory.peakGrowthKiB,
                inMemory.seconds,
                inMemory.ok ? "" : " (FAILED)");
    // A growth of zero or less gives no meaningful ratio, so none is printed.
    if (streamed.peakGrowthKiB > 0)
        std::printf("peer / streamed peak growth: %.1fx\n",
                    double(inMemory.peakGrowthKiB) / double(streamed.peakGrowthKiB));
    return streamed.ok && inMemory.ok ? 0 : 1;
}
