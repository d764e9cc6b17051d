// SPDX-License-Identifier: GPL-3.0-or-later
#include "FacebookFixture.h"

#include "platform/facebook/Configuration.h"
#include "platform/facebook/GraphRequest.h"
#include "platform/facebook/Session.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace facebook;

namespace {

struct Outcome
{
    int calls = 0;
    QJsonValue result;
    std::optional<Error> error;
};

GraphCompletion into(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](const QJsonValue &result, const std::optional<Error> &error) {
        ++outcome->calls;
        outcome->result = result;
        outcome->error = error;
    };
}

SessionPtr logIn(FacebookFixture &fx, StateHandler handler = {})
{
    SessionPtr session
        = Session::openActiveSessionWithReadPermissions({}, true, std::move(handler));
    if (!session->handleOpenURL(fx.followDialog()))
        return nullptr;
    if (!QTest::qWaitFor([&] { return session->state() == Open; }, 5000))
        return nullptr;
    return session;
}

// A Graph server that misbehaves: it drips its answer a byte at a time, sends 100 MB, or
// drops the connection in the middle of an upload. It counts the requests that reach it.
class HostileServer : public QObject
{
public:
    enum class Mode { Drip, FloodWithLength, FloodWithoutLength, DropMidUpload };

    explicit HostileServer(Mode mode)
        : m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }

    int requests = 0;
    static constexpr qint64 kFloodBytes = 100 * 1024 * 1024;

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0 || *answered)
                return;
            if (m_mode == Mode::DropMidUpload) {
                if (buffer->size() - headerEnd < 64 * 1024)
                    return;
                *answered = true;
                ++requests;
                socket->abort();
                return;
            }
            *answered = true;
            ++requests;
            answer(socket);
        });
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (m_mode == Mode::Drip)
            head += "Content-Length: 1000000\r\n";
        else if (m_mode == Mode::FloodWithLength)
            head += "Content-Length: " + QByteArray::number(kFloodBytes) + "\r\n";
        else
            head += "Connection: close\r\n";
        socket->write(head + "\r\n{\"a\":\"");
        if (m_mode == Mode::Drip) {
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
            return;
        }
        auto sent = std::make_shared<qint64>(0);
        const auto more = [socket, sent] {
            if (socket->bytesToWrite() > 4 * 1024 * 1024 || *sent >= kFloodBytes)
                return;
            const QByteArray chunk(1024 * 1024, 'x');
            socket->write(chunk);
            *sent += chunk.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    Mode m_mode;
    QTcpServer m_server;
};

} // namespace

class TestFacebookGraph : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void upload_sendsTextsAndTheFileWhole();
    void upload_refusedWithoutPublishActions_reportsGraphError();
    void invalidToken_clearsTokenOnce_withoutLooping();
    void unreadableFile_sendsNothing();
    void notOpen_sendsNothing();
    void baseUrls_data();
    void baseUrls();
    void plainHttpGraphElsewhere_isNeverContacted();
    void configuration_fromIdentityFile_andOverrides();
    void hostileServer_isCutOff_andAPostIsSentOnce_data();
    void hostileServer_isCutOff_andAPostIsSentOnce();
};

void TestFacebookGraph::hostileServer_isCutOff_andAPostIsSentOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("failure");
    QTest::newRow("drips its answer")
        << int(HostileServer::Mode::Drip) << false << QStringLiteral("did not answer in time");
    QTest::newRow("drips its answer to an upload")
        << int(HostileServer::Mode::Drip) << true << QStringLiteral("did not answer in time");
    QTest::newRow("announces 100 MB")
        << int(HostileServer::Mode::FloodWithLength) << false << QStringLiteral("too large");
    QTest::newRow("sends 100 MB") << int(HostileServer::Mode::FloodWithoutLength) << false
                                  << QStringLiteral("too large");
    QTest::newRow("drops mid-upload")
        << int(HostileServer::Mode::DropMidUpload) << true << QString();
}

void TestFacebookGraph::hostileServer_isCutOff_andAPostIsSentOnce()
{
    QFETCH(int, mode);
    QFETCH(bool, upload);
    QFETCH(QString, failure);
    FacebookFixture fx;
    HostileServer hostile {HostileServer::Mode(mode)};
    qputenv("VANTORY_FACEBOOK_GRAPH_URL", hostile.baseUrl().toString().toUtf8());
    Client::reset();
    GraphRequest::setDeadlinesMs(1500, 10000);
    const auto restore = qScopeGuard([] { GraphRequest::setDeadlinesMs(0, 0); });

    GraphParameters parameters {{QStringLiteral("title"), QStringLiteral("t")}};
    if (upload)
        parameters.append({QStringLiteral("video.m4v"),
                           GraphFile {fx.home.writeFile(QStringLiteral("Documents/a.m4v"),
                                                        QByteArray(4 * 1024 * 1024, 'm'))}});
    auto outcome = std::make_shared<Outcome>();
    GraphRequest::send(QStringLiteral("EAAtoken"),
                       QStringLiteral("me/videos"),
                       parameters,
                       upload ? QStringLiteral("POST") : QStringLiteral("GET"),
                       into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 30000);
    QVERIFY(outcome->error);
    QVERIFY2(outcome->error->localizedDescription.contains(failure),
             qPrintable(outcome->error->localizedDescription));
    // Reported at once, and after any retry the transport would have made: there was none.
    QCOMPARE(hostile.requests, 1);
}

void TestFacebookGraph::upload_sendsTextsAndTheFileWhole()
{
    FacebookFixture fx;
    fx.server.nextToken = QStringLiteral("EAApublisher");
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {QStringLiteral("publish_actions")}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(fx.followDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);
    // Bytes of every value, with CR LF and a boundary-like line inside, so that a part
    // cut short or re-encoded shows.
    QByteArray movie;
    for (int i = 0; i < 300'000; ++i)
        movie.append(char(i * 7 % 256));
    movie.append("\r\n--boundary\r\n");
    const QString path = fx.home.writeFile(QStringLiteral("Documents/clip.m4v"), movie);

    auto outcome = std::make_shared<Outcome>();
    GraphRequest::startWithGraphPath(
        QStringLiteral("me/videos"),
        {{QStringLiteral("title"), QStringLiteral("Ünïcode & \"quotes\"")},
         {QStringLiteral("description"), QStringLiteral("line one\n\nline two")},
         {QStringLiteral("video.m4v"), GraphFile {path}}},
        QStringLiteral("POST"),
        into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
    QVERIFY2(!outcome->error,
             outcome->error ? qPrintable(outcome->error->localizedDescription) : "");
    QCOMPARE(outcome->result.toObject().value(u"id").toString(),
             QStringLiteral("10150000000000001"));

    const auto uploads = fx.server.requestsTo(QStringLiteral("/v22.0/me/videos"));
    QCOMPARE(uploads.size(), 1);
    const HttpRequest &upload = uploads.first();
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.bearerToken(), QByteArray("EAApublisher"));
    QCOMPARE(upload.parts.size(), 3);
    QCOMPARE(upload.parts.at(0).name, QStringLiteral("title"));
    QCOMPARE(QString::fromUtf8(upload.parts.at(0).data), QStringLiteral("Ünïcode & \"quotes\""));
    QVERIFY(upload.parts.at(0).fileName.isEmpty());
    QCOMPARE(QString::fromUtf8(upload.part(QStringLiteral("description"))->data),
             QStringLiteral("line one\n\nline two"));
    const HttpRequest::Part *file = upload.part(QStringLiteral("video.m4v"));
    QVERIFY(file);
    QCOMPARE(file->fileName, QStringLiteral("video.m4v"));
    QCOMPARE(file->data.size(), movie.size());
    QVERIFY(file->data == movie);
    QVERIFY(!LogCapture::contains(QStringLiteral("EAApublisher")));
    QCOMPARE(fx.filesContaining("EAApublisher"), QStringList());
}

void TestFacebookGraph::upload_refusedWithoutPublishActions_reportsGraphError()
{
    FacebookFixture fx;
    fx.server.grantPublishActions = false; // as Facebook does since the permission retired
    SessionPtr session = logIn(fx);
    QVERIFY(session);
    const QString path = fx.home.writeFile(QStringLiteral("Documents/a.m4v"), "movie");
    auto outcome = std::make_shared<Outcome>();
    GraphRequest(session,
                 QStringLiteral("me/videos"),
                 {{QStringLiteral("title"), QStringLiteral("t")},
                  {QStringLiteral("video.m4v"), GraphFile {path}}},
                 QStringLiteral("POST"))
        .start(into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QVERIFY(outcome->error);
    QCOMPARE(outcome->error->code, 200);
    QCOMPARE(outcome->error->httpStatus, 403);
    QCOMPARE(outcome->error->type, QStringLiteral("OAuthException"));
    QVERIFY(outcome->error->localizedDescription.startsWith(QStringLiteral("(#200)")));
    QCOMPARE(session->state(), int(Open)); // a refusal is not a dead token
}

void TestFacebookGraph::invalidToken_clearsTokenOnce_withoutLooping()
{
    FacebookFixture fx;
    fx.server.nextToken = QStringLiteral("EAAsoon-revoked");
    // As the application delegate reacts: every closing clears the active session again.
    int closings = 0;
    SessionPtr session
        = logIn(fx, [&closings](const SessionPtr &, int state, const std::optional<Error> &) {
              if (state & 256) {
                  ++closings;
                  Session::activeSession()->closeAndClearTokenInformation();
              }
          });
    QVERIFY(session);
    fx.server.revokeToken(QStringLiteral("EAAsoon-revoked"));

    auto outcome = std::make_shared<Outcome>();
    GraphRequest::startWithGraphPath(QStringLiteral("me/videos"),
                                     {{QStringLiteral("title"), QStringLiteral("t")},
                                      {QStringLiteral("video.m4v"), QByteArray("bytes")}},
                                     QStringLiteral("POST"),
                                     into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QCOMPARE(outcome->error->code, 190);
    QCOMPARE(session->state(), int(Closed));
    QCOMPARE(closings, 1);
    QTest::qWait(0);
    QCOMPARE(fx.server.requestsTo(QStringLiteral("/v22.0/me/videos")).size(), 1);
    QCOMPARE(fx.browser.openedUrls.size(), 1); // no new login started by itself
    Client::reset();
    QCOMPARE(Session::activeSession()->state(), int(CreatedNoToken));
}

void TestFacebookGraph::unreadableFile_sendsNothing()
{
    FacebookFixture fx;
    SessionPtr session = logIn(fx);
    QVERIFY(session);
    const int before = fx.server.requests.size();
    auto outcome = std::make_shared<Outcome>();
    GraphRequest(session,
                 QStringLiteral("me/videos"),
                 {{QStringLiteral("video.m4v"),
                   GraphFile {fx.home.documents() + QStringLiteral("/missing.m4v")}}},
                 QStringLiteral("POST"))
        .start(into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QVERIFY(outcome->error);
    QCOMPARE(fx.server.requests.size(), before);
}

void TestFacebookGraph::notOpen_sendsNothing()
{
    FacebookFixture fx;
    auto outcome = std::make_shared<Outcome>();
    GraphRequest::startWithGraphPath(
        QStringLiteral("me"), {}, QStringLiteral("GET"), into(outcome));
    QCOMPARE(outcome->calls, 0); // never synchronously
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QVERIFY(outcome->error);
    QVERIFY(fx.server.requests.isEmpty());

    // Paths that would leave the Graph API are refused before anything is sent.
    SessionPtr session = logIn(fx);
    QVERIFY(session);
    const int before = fx.server.requests.size();
    for (const QString &path : {QStringLiteral("../dialog/oauth"),
                                QStringLiteral("me?x=1"),
                                QStringLiteral("/me"),
                                QStringLiteral("me//videos")}) {
        auto refused = std::make_shared<Outcome>();
        GraphRequest(session, path).start(into(refused));
        QTRY_COMPARE_WITH_TIMEOUT(refused->calls, 1, 5000);
        QVERIFY2(refused->error, qPrintable(path));
    }
    QCOMPARE(fx.server.requests.size(), before);
}

void TestFacebookGraph::baseUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://graph.facebook.com" << true;
    QTest::newRow("loopback v4") << "http://127.0.0.1:8080" << true;
    QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
    QTest::newRow("plain http elsewhere") << "http://graph.facebook.com" << false;
    QTest::newRow("localhost by name") << "http://localhost:8080" << false;
    QTest::newRow("other loopback lookalike") << "http://127.0.0.1.example.com" << false;
    QTest::newRow("user info") << "https://user:pass@graph.facebook.com" << false;
    QTest::newRow("another scheme") << "ftp://127.0.0.1" << false;
    QTest::newRow("no host") << "https:///v22.0" << false;
}

void TestFacebookGraph::baseUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(Configuration::isAllowedBaseUrl(QUrl(url)), allowed);
}

void TestFacebookGraph::plainHttpGraphElsewhere_isNeverContacted()
{
    FacebookFixture fx;
    SessionPtr session = logIn(fx);
    QVERIFY(session);
    qputenv("VANTORY_FACEBOOK_GRAPH_URL", "http://192.0.2.1");
    const SessionPtr cachedReopen = [] {
        Client::reset();
        return Session::openActiveSessionWithReadPermissions({}, false, {});
    }();
    QCOMPARE(cachedReopen->state(), int(Open));
    auto outcome = std::make_shared<Outcome>();
    GraphRequest::startWithGraphPath(
        QStringLiteral("me"), {}, QStringLiteral("GET"), into(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QVERIFY(outcome->error);
    QVERIFY(outcome->error->localizedDescription.contains(QStringLiteral("HTTPS")));
}

void TestFacebookGraph::configuration_fromIdentityFile_andOverrides()
{
    for (const char *name : {"VANTORY_FACEBOOK_APP_ID",
                             "VANTORY_FACEBOOK_DIALOG_URL",
                             "VANTORY_FACEBOOK_GRAPH_URL",
                             "VANTORY_FACEBOOK_GRAPH_VERSION"})
        qunsetenv(name);
    Configuration identity = Configuration::load();
    QCOMPARE(identity.bundleIdentifier, QStringLiteral("app.vantory.Vantory"));
    QCOMPARE(identity.urlScheme, QStringLiteral("vantory-fb"));
    QCOMPARE(identity.redirectUri().toString(), QStringLiteral("vantory-fb://authorize"));
    QCOMPARE(identity.dialogBaseUrl, QUrl(QStringLiteral("https://www.facebook.com")));
    QCOMPARE(identity.graphBaseUrl, QUrl(QStringLiteral("https://graph.facebook.com")));
    QVERIFY(identity.graphApiVersion.startsWith(u'v'));

    qputenv("VANTORY_FACEBOOK_APP_ID", "987654321");
    qputenv("VANTORY_FACEBOOK_GRAPH_VERSION", "v30.1");
    Configuration overridden = Configuration::load();
    QCOMPARE(overridden.appId, QStringLiteral("987654321"));
    QCOMPARE(overridden.graphApiVersion, QStringLiteral("v30.1"));

    // What cannot be an identifier or a version is not used to build URLs.
    qputenv("VANTORY_FACEBOOK_APP_ID", "123&redirect_uri=https://evil");
    qputenv("VANTORY_FACEBOOK_GRAPH_VERSION", "v1/../../x");
    QTest::ignoreMessage(QtWarningMsg, "ignoring a malformed Graph API version");
    QTest::ignoreMessage(QtWarningMsg, "ignoring a malformed Facebook application identifier");
    Configuration malformed = Configuration::load();
    QVERIFY(malformed.appId.isEmpty());
    QCOMPARE(malformed.graphApiVersion, identity.graphApiVersion);
    qunsetenv("VANTORY_FACEBOOK_APP_ID");
    qunsetenv("VANTORY_FACEBOOK_GRAPH_VERSION");
}

QTEST_MAIN(TestFacebookGraph)
#include "tst_facebook_graph.moc"
