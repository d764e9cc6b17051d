// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

// Runs a small HTTP/1.1 server on loopback. Bytes from a socket gather in a per-connection buffer,
// parseOne cuts whole requests out of it, and answer turns each into a response written back on
// the same socket. A request is stored in requests before it is answered, so a test can look at
// what arrived. The login dialog and the API calls share m_tokens: a login stores nextToken there
// with its permissions, and later calls are checked against that entry. The work hangs on Qt
// signals, so an event loop has to run while a client waits.
const HttpRequest::Part *HttpRequest::part(const QString &name) const
{
    // The first part with the name wins. The pointer refers into parts, so it is good only while
    // this request lives and its list stays unchanged.
    for (const Part &candidate : parts) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

QByteArray HttpRequest::bearerToken() const
{
    // parseOne stores header names in lower case, so this lookup works however the client wrote
    // the name.
    const QByteArray authorization = headers.value("authorization");
    if (!authorization.startsWith("Bearer "))
        return {};
    // Drops the seven characters of "Bearer ". Another scheme, or no header, has already given an
    // empty token above.
    return authorization.mid(7);
}

HttpResponse HttpResponse::json(int status, const QByteArray &json)
{
    HttpResponse response;
    response.status = status;
    response.body = json;
    return response;
}

HttpResponse
HttpResponse::graphError(int status, const QString &message, const QString &type, int code)
{
    // The code in the body is separate from the HTTP status: an unknown token is answered with
    // status 400 and code 190.
    const QJsonObject error {{QStringLiteral("message"), message},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("fbtrace_id"), QStringLiteral("AbCdEf")}};
    return json(status,
                QJsonDocument(QJsonObject {{QStringLiteral("error"), error}})
                    .toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::redirect(const QUrl &location)
{
    HttpResponse response;
    response.status = 302;
    response.contentType = "text/html";
    // Encoded in full, so escapes inside the state or token reach the client unchanged and the
    // header stays plain ASCII.
    response.headers.append({"Location", location.toString(QUrl::FullyEncoded).toUtf8()});
    return response;
}

GraphServer::GraphServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which baseUrl reads back. A failed listen shows
    // only through isListening.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Takes all waiting connections, since several may be queued by the time the signal is
        // handled.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            handleConnection(socket);
    });
}

GraphServer::~GraphServer() = default;

bool GraphServer::isListening() const
{
    return m_server->isListening();
}

QUrl GraphServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    return url;
}

void GraphServer::setRoute(const QByteArray &method, const QString &path, Route route)
{
    // The key has the form "GET /v22.0/me", built the same way in answer. The path is matched
    // decoded and without its query, and a second route for the same key replaces the first.
    m_routes.insert(QString::fromLatin1(method) + u' ' + path, std::move(route));
}

QSet<QString> GraphServer::grantedPermissions(const QString &token) const
{
    // An unknown token and a token without permissions both give an empty set.
    return m_tokens.value(token);
}

void GraphServer::issueToken(const QString &token, const QSet<QString> &permissions)
{
    // Replaces the token's earlier permissions rather than adding to them.
    m_tokens.insert(token, permissions);
}

void GraphServer::revokeToken(const QString &token)
{
    // From here on answer treats the token as one it never issued, and its permissions no longer
    // carry over into a new login.
    m_tokens.remove(token);
}

QList<HttpRequest> GraphServer::requestsTo(const QString &path) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest &request : requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void GraphServer::handleConnection(QTcpSocket *socket)
{
    socket->setParent(this);
    // Shared with the lambda so that a request split over several reads keeps its first bytes
    // until the rest comes.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        HttpRequest request;
        // One read may hold several requests, or only part of one. Whole ones are answered in
        // order and the remainder stays in the buffer.
        while (parseOne(*buffer, request)) {
            requests.append(request);
            const HttpResponse response = answer(request);
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            head += "Content-Type: " + response.contentType + "\r\n";
            // The connection stays open after the answer, so the client needs this length to know
            // where the body ends.
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            for (const auto &[name, value] : response.headers)
                head += name + ": " + value + "\r\n";
            head += "\r\n";
            socket->write(head + response.body);
            Q_EMIT requestReceived();
            // parseOne appends to parts and sets form only for form bodies, so a reused object
            // would carry them into the next request.
            request = HttpRequest();
        }
    });
}

namespace {

// Appends each complete part to request.parts. With boundary "B", "--B" opens a part and "--B--"
// ends the body. A part cut short ends the walk, and the parts before it are kept.
void parseMultipart(HttpRequest &request, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = request.body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (request.body.mid(position, 2) == "--")
            return;
        position += 2; // CRLF
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", position);
        // The line break before the delimiter belongs to the delimiter, so searching for both
        // keeps it out of the data while line breaks within the data survive.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headerEnd);
        if (headerEnd < 0 || next < 0)
            return;
        HttpRequest::Part part;
        const QList<QByteArray> lines
            = request.body.mid(position, headerEnd - position).split('\n');
        // Splitting at the line feed leaves a carriage return on each line, which trimmed removes.
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.toLower().startsWith("content-type:"))
                part.contentType = line.mid(13).trimmed();
            if (!line.toLower().startsWith("content-disposition:"))
                continue;
            // 20 is the length of "content-disposition:", as 13 is that of "content-type:" above.
            const QList<QByteArray> fields = line.mid(20).split(';');
            for (QByteArray field : fields) {
                field = field.trimmed();
                const auto unquote = [](QByteArray value) {
                    if (value.startsWith('"') && value.endsWith('"'))
                        value = value.mid(1, value.size() - 2);
                    return QString::fromUtf8(value);
                };
                if (field.startsWith("name="))
                    part.name = unquote(field.mid(5));
                else if (field.startsWith("filename="))
                    part.fileName = unquote(field.mid(9));
            }
        }
        part.data = request.body.mid(headerEnd + 4, next - headerEnd - 4);
        request.parts.append(part);
        // Steps over the line break to the next delimiter, the same position the loop started
        // from.
        position = next + 2;
    }
}

} // namespace

// Takes one request off the front of buffer. On false both buffer and request are untouched, so
// the caller can try again when more bytes arrive.
bool GraphServer::parseOne(QByteArray &buffer, HttpRequest &request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped, and of a repeated header the last
        // value stays.
        if (colon > 0)
            headers.insert(lines[i].left(colon).trimmed().toLower(),
                           lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = headers.value("content-length", "0").toLongLong();
    // Waits for the whole body: with the header ending at 100 and a length of 50, the buffer must
    // hold 154 bytes. No Content-Length means no body.
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.method = requestLine.value(0);
    const QUrl target(QString::fromLatin1(requestLine.value(1)), QUrl::StrictMode);
    request.path = target.path();
    // The query is split while still encoded, so an escaped "&" or "=" inside a value, such as a
    // redirect_uri, does not break it apart.
    request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
    request.headers = headers;
    request.body = buffer.mid(headerEnd + 4, length);
    // What is left is the start of the next request.
    buffer.remove(0, headerEnd + 4 + length);

    const QByteArray contentType = headers.value("content-type");
    if (contentType.startsWith("multipart/form-data")) {
        const qsizetype at = contentType.indexOf("boundary=");
        QByteArray boundary = contentType.mid(at + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        parseMultipart(request, boundary);
    } else if (contentType.startsWith("application/x-www-form-urlencoded")) {
        request.form = QUrlQuery(QString::fromLatin1(request.body));
    }
    return true;
}

HttpResponse GraphServer::answer(const HttpRequest &request)
{
    const QString key = QString::fromLatin1(request.method) + u' ' + request.path;
    // Routes come before the token check, so a route also sees requests with no token or an
    // unknown one.
    if (m_routes.contains(key))
        return m_routes.value(key)(request);

    const QString prefix = u'/' + version();
    if (request.method == "GET" && request.path == prefix + QStringLiteral("/dialog/oauth")) {
        const QUrlQuery &query = request.query;
        QUrl reply(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                   QUrl::StrictMode);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        if (query.queryItemValue(QStringLiteral("response_type")) != QLatin1String("token")
            || query.queryItemValue(QStringLiteral("client_id")).isEmpty() || !reply.isValid()) {
            return HttpResponse::graphError(400,
                                            QStringLiteral("Invalid dialog request"),
                                            QStringLiteral("OAuthException"),
                                            100);
        }
        if (denyLogin) {
            // A refusal is reported in the query, a success in the fragment. The values are filled
            // in by one arg call on purpose: an escape such as "%20" in the description would look
            // like a placeholder to a second, chained call.
            reply.setQuery(QStringLiteral("error=access_denied&error_code=200&error_description=%1"
                                          "&error_reason=user_denied&state=%2")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(denialDescription)),
                                    QString::fromLatin1(QUrl::toPercentEncoding(state))));
            reply.setFragment(QStringLiteral("_=_"));
            return HttpResponse::redirect(reply);
        }
        QSet<QString> granted {QStringLiteral("public_profile")};
        const QStringList scope = query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded)
                                      .split(u',', Qt::SkipEmptyParts);
        for (const QString &permission : scope) {
            // A withheld publish_actions is left out silently, and the login still succeeds. The
            // client learns of it through me/permissions or a refused upload.
            if (permission != QLatin1String("publish_actions") || grantPublishActions)
                granted.insert(permission);
        }
        // A re-request keeps what the user had granted before.
        for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
            granted.unite(it.value());
        m_tokens.insert(nextToken, granted);
        reply.setFragment(QStringLiteral("access_token=%1&expires_in=5183944&state=%2")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(nextToken)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(state))),
                          QUrl::StrictMode);
        return HttpResponse::redirect(reply);
    }

    const QString token = QString::fromUtf8(request.bearerToken());
    // Checked before the path, so an unknown path without a known token gives 400, not 404.
    if (!m_tokens.contains(token)) {
        return HttpResponse::graphError(400,
                                        QStringLiteral("Invalid OAuth access token."),
                                        QStringLiteral("OAuthException"),
                                        190);
    }
    if (request.method == "GET" && request.path == prefix + QStringLiteral("/me/permissions")) {
        QJsonArray data;
        for (const QString &permission : m_tokens.value(token))
            data.append(QJsonObject {{QStringLiteral("permission"), permission},
                                     {QStringLiteral("status"), QStringLiteral("granted")}});
        return HttpResponse::json(200,
                                  QJsonDocument(QJsonObject {{QStringLiteral("data"), data}})
                                      .toJson(QJsonDocument::Compact));
    }
    if (request.method == "POST" && request.path == prefix + QStringLiteral("/me/videos")) {
        // A token holding only public_profile gets 403 here.
        if (!m_tokens.value(token).contains(QStringLiteral("publish_actions"))) {
            return HttpResponse::graphError(
                403,
                QStringLiteral("(#200) The user hasn't authorized the application to perform "
                               "this action"),
                QStringLiteral("OAuthException"),
                200);
        }
        // The upload itself is not looked at, and the id is the same each time. Tests check the
        // content through requests.
        return HttpResponse::json(200, R"({"id":"10150000000000001"})");
    }
    // Also reached by a known path with the wrong method.
    return HttpResponse::graphError(404,
                                    QStringLiteral("Unknown path components: ") + request.path,
                                    QStringLiteral("OAuthException"),
                                    2500);
}
