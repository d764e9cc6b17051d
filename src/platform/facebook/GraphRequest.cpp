// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphRequest.h"

#include "platform/foundation/RegularFile.h"

#include "Client.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <memory>

namespace facebook {

namespace {

// Sends Graph API requests and turns each outcome into one call of the completion, with either a
// JSON value or an Error. start() adds the session's token and send() checks the input, builds the
// URL and body and posts them; bound() then limits the reply in time and size, and finish() judges
// what came. The Received object is shared by the last two: the limits write the reason for a
// cut-off there, and finish() reads it. Requests refused before sending report through
// failLater().
Q_LOGGING_CATEGORY(lcGraph, "vantory.facebook.graph")

constexpr int kTransferTimeoutMs = 60'000;

// Atomic so that setDeadlinesMs() can replace them at run time. They are read when a timer starts;
// one already running keeps its time.
std::atomic<int> g_responseDeadlineMs {GraphRequest::kResponseDeadlineMs};
std::atomic<int> g_uploadDeadlineMs {GraphRequest::kUploadDeadlineMs};

// The movie's bytes for an upload body, readable once: the transport rewinds its body to
// send a request again after a dropped connection, and a POST that may have arrived must
// not be sent twice. Refusing the rewind ends the request in an error instead.
class SendOnceFile : public QFile
{
public:
    using QFile::QFile;
    // A rewind before the first read still works, as nothing can have been sent by then.
    bool reset() override { return !m_read && QFile::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Set before reading, so even a read that fails counts as a use.
        m_read = true;
        return QFile::readData(data, maxSize);
    }

private:
    bool m_read = false;
};

// What one reply has brought so far, and why it was cut off, if it was.
struct Received
{
    // Grows with each readyRead; finish() adds whatever is still unread in the reply.
    QByteArray body;
    // Empty while nothing has cut the reply off.
    QString failure;
};

// Quotes, slashes, spaces and percent signs do not pass. disposition() relies on this, as it puts
// names between quotes without escaping them.
bool isSafeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,100}$"));
    return pattern.match(name).hasMatch();
}

// "me/permissions" passes as two segments. A leading, trailing or doubled slash makes an empty
// segment and fails, as does an empty path.
bool isSafeGraphPath(const QString &path)
{
    const QStringList segments = path.split(u'/');
    for (const QString &segment : segments) {
        // The name pattern allows dots, so the two segments that would climb or stay in the path
        // need their own test.
        if (!isSafeName(segment) || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return !segments.isEmpty();
}

// Calls back from the event loop, so a caller never sees its completion run before start() or
// send() has returned. The client is the timer's context: if it is destroyed first, the call is
// dropped.
void failLater(const GraphCompletion &completion, const QString &message)
{
    Error error;
    error.localizedDescription = message;
    error.type = QStringLiteral("ClientError");
    QTimer::singleShot(
        0, &Client::instance(), [completion, error] { completion(QJsonValue(), error); });
}

QByteArray formEncode(const QString &text)
{
    // Escapes a space as %20 and '&' as %26, so a value cannot run into the next parameter.
    return QUrl::toPercentEncoding(text);
}

QString disposition(const QString &name, bool file)
{
    QString value = QStringLiteral("form-data; name=\"%1\"").arg(name);
    // The parameter's own name serves as the file name, so the local path is not sent.
    if (file)
        value += QStringLiteral("; filename=\"%1\"").arg(name);
    return value;
}

// Judges the outcome in a fixed order: our own cut-off, the Graph API's error object, a transport
// or HTTP failure, then an unreadable body. The first that applies decides, and completion is
// called once on each path.
void finish(QNetworkReply *reply,
            const QString &graphPath,
            const Received &received,
            const GraphCompletion &completion)
{
    // abort() leaves only a general "cancelled" error on the reply, so the recorded reason is used
    // instead.
    if (!received.failure.isEmpty()) {
        qCWarning(lcGraph).noquote()
            << "Graph request" << graphPath << "cut off:" << received.failure;
        completion(QJsonValue(), Error {received.failure, QStringLiteral("NetworkError"), 0, 0});
        return;
    }
    const QByteArray body = received.body + reply->readAll();
    // Reads as 0 when no HTTP answer came.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const bool isJson = parseError.error == QJsonParseError::NoError;

    std::optional<Error> error;
    // Tested before the transport error, because Graph errors come with an HTTP failure status and
    // the generic branch would lose their type and code. An error object under status 200 counts
    // as a failure too.
    if (isJson && document.isObject() && document.object().value(u"error").isObject()) {
        const QJsonObject object = document.object().value(u"error").toObject();
        error = Error {object.value(u"message").toString(),
                       object.value(u"type").toString(),
                       object.value(u"code").toInt(),
                       status};
        if (error->localizedDescription.isEmpty())
            error->localizedDescription = QStringLiteral("The Graph API refused the request");
    } else if (reply->error() != QNetworkReply::NoError || status >= 400 || status == 0) {
        error = Error {reply->errorString(), QStringLiteral("NetworkError"), 0, status};
    } else if (!isJson) {
        // Reached by a 200 with an HTML page or an empty body, and by a redirect without JSON,
        // since redirects are not followed.
        error = Error {QStringLiteral("The Graph API answered with something other than JSON"),
                       QStringLiteral("ParseError"),
                       0,
                       status};
    }
    if (error) {
        // The log gets the path, status, type and code; the message goes to the caller only.
        qCWarning(lcGraph).noquote() << "Graph request" << graphPath << "failed: HTTP" << status
                                     << "type" << error->type << "code" << error->code;
        completion(QJsonValue(), error);
        return;
    }
    completion(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
               std::nullopt);
}

// Size cap and overall deadline: a server that drips bytes or never stops sending must not
// hold the request, or memory, for good.
std::shared_ptr<Received> bound(QNetworkReply *reply, bool upload)
{
    // Shared by the handlers below and the finished handler in send(), so it lives as long as any
    // of them.
    auto received = std::make_shared<Received>();
    const auto cutOff = [reply, received](const QString &why) {
        // The first reason is kept. It must be set before abort(), which makes the reply emit
        // finished, and finish() reads it then.
        if (received->failure.isEmpty())
            received->failure = why;
        reply->abort();
    };
    // A child of the reply, so it goes with it and cannot fire afterwards.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [cutOff] {
        cutOff(QStringLiteral("The Graph API did not answer in time"));
    });
    // Unlike the transfer timeout, which only runs out when no bytes move, this one is not
    // extended by a trickle of data.
    deadline->start(upload ? g_uploadDeadlineMs.load() : g_responseDeadlineMs.load());
    if (upload) {
        QObject::connect(
            reply, &QNetworkReply::uploadProgress, deadline, [deadline](qint64 sent, qint64 total) {
                // Once the whole body is out, at 300 of 300 bytes say, the long upload time gives
                // way to the shorter wait for an answer. The "sent" property lets this happen
                // once, as repeated progress signals would keep restarting the timer. An unknown
                // total is -1 and does not count.
                if (total > 0 && sent == total && deadline->property("sent").isNull()) {
                    deadline->setProperty("sent", true);
                    deadline->start(g_responseDeadlineMs.load());
                }
            });
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff] {
        // Refuses an oversized answer by its announced length, before its body is collected. The
        // header may be absent, so the readyRead handler counts the real bytes as well.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > GraphRequest::kMaxResponseBytes)
            cutOff(QStringLiteral("The Graph API's answer is too large"));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, cutOff] {
        received->body += reply->readAll();
        if (received->body.size() > GraphRequest::kMaxResponseBytes) {
            // Frees the memory at once; with a failure recorded, finish() does not look at the
            // body.
            received->body.clear();
            cutOff(QStringLiteral("The Graph API's answer is too large"));
        }
    });
    return received;
}

} // namespace

GraphRequest::GraphRequest(SessionPtr session,
                           QString graphPath,
                           GraphParameters parameters,
                           QString httpMethod)
    : m_session(std::move(session))
    , m_graphPath(std::move(graphPath))
    , m_parameters(std::move(parameters))
    , m_httpMethod(std::move(httpMethod))
{ }

void GraphRequest::startWithGraphPath(const QString &graphPath,
                                      const GraphParameters &parameters,
                                      const QString &httpMethod,
                                      GraphCompletion completion)
{
    // The temporary may go as soon as start() returns, because the pending request keeps copies
    // and no pointer to it.
    GraphRequest(Session::activeSession(), graphPath, parameters, httpMethod)
        .start(std::move(completion));
}

void GraphRequest::start(GraphCompletion completion) const
{
    // Calling an empty std::function throws, so a caller who wants no answer gets one that does
    // nothing.
    if (!completion)
        completion = [](const QJsonValue &, const std::optional<Error> &) {
        };
    if (!m_session || !m_session->isOpen()) {
        failLater(completion, QStringLiteral("The Facebook session is not open"));
        return;
    }
    // Held weakly, so a request under way does not keep its session alive.
    std::weak_ptr<Session> weakSession = m_session;
    send(m_session->accessToken(),
         m_graphPath,
         m_parameters,
         m_httpMethod,
         [weakSession, completion](const QJsonValue &result, const std::optional<Error> &error) {
             // A dead token is forgotten once; the caller decides whether to log in again.
             if (error && error->isInvalidToken()) {
                 // Done before the completion runs, so the caller already finds the session
                 // closed.
                 if (SessionPtr session = weakSession.lock())
                     session->closeAndClearTokenInformation();
             }
             completion(result, error);
         });
}

// Needs no session, which lets Client::confirmToken() use it with a token that belongs to none
// yet. All checks come before the network is touched, and each refusal is reported through
// failLater().
void GraphRequest::send(const QString &accessToken,
                        const QString &graphPath,
                        const GraphParameters &parameters,
                        const QString &httpMethod,
                        GraphCompletion completion)
{
    Client &client = Client::instance();
    const Configuration &config = client.configuration();
    if (!Configuration::isAllowedBaseUrl(config.graphBaseUrl)) {
        failLater(completion, QStringLiteral("The Graph API address must use HTTPS"));
        return;
    }
    if (!isSafeGraphPath(graphPath)) {
        failLater(completion, QStringLiteral("Not a Graph API path"));
        return;
    }
    // Upper-cased first, so "post" is accepted as well.
    const QByteArray method = httpMethod.toUpper().toLatin1();
    if (method != "GET" && method != "POST" && method != "DELETE") {
        failLater(completion, QStringLiteral("Not a Graph API method"));
        return;
    }
    bool hasBinary = false;
    for (const GraphParameter &parameter : parameters) {
        if (!isSafeName(parameter.name)) {
            failLater(completion, QStringLiteral("Not a Graph API parameter name"));
            return;
        }
        // Anything but text counts as binary, and one such parameter turns the whole body into
        // multipart.
        hasBinary = hasBinary || !std::holds_alternative<QString>(parameter.value);
    }
    // GET and DELETE carry their parameters in the query, which is built from text values only.
    if (hasBinary && method != "POST") {
        failLater(completion, QStringLiteral("Files can only be sent with POST"));
        return;
    }

    QUrl url = config.graphBaseUrl;
    QString basePath = url.path();
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + u'/' + config.graphApiVersion + u'/' + graphPath);

    // Holds the text parameters, for example "message=a%26b%20c" for the value "a&b c". It becomes
    // the query for GET and DELETE and the body of a plain POST; a multipart body does not use it.
    QByteArray form;
    for (const GraphParameter &parameter : parameters) {
        if (const auto *text = std::get_if<QString>(&parameter.value)) {
            if (!form.isEmpty())
                form += '&';
            form += formEncode(parameter.name) + '=' + formEncode(*text);
        }
    }
    if (method != "POST" && !form.isEmpty())
        url.setQuery(QString::fromLatin1(form), QUrl::StrictMode);

    QNetworkRequest request(url);
    // A redirect is not followed, so the token and the body go to the configured address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Vantory"));
    // In a header, not the URL, so that no proxy or server log keeps it.
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());

    QNetworkReply *reply = nullptr;
    if (method == "POST" && hasBinary) {
        // Owned here until a reply exists, so the early return for an unreadable file frees the
        // parts and the files opened so far.
        auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        for (const GraphParameter &parameter : parameters) {
            QHttpPart part;
            if (const auto *text = std::get_if<QString>(&parameter.value)) {
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               disposition(parameter.name, false));
                // Raw text: a multipart value is set apart by the boundary and must not be
                // percent-encoded.
                part.setBody(text->toUtf8());
            } else if (const auto *bytes = std::get_if<QByteArray>(&parameter.value)) {
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               disposition(parameter.name, true));
                part.setHeader(QNetworkRequest::ContentTypeHeader,
                               QStringLiteral("application/octet-stream"));
                part.setBody(*bytes);
            } else {
                const auto &file = std::get<GraphFile>(parameter.value);
                // Never a FIFO or a device: the upload would wait on it for good.
                auto regular = platform::RegularFile::open(file.path);
                // setBodyDevice() takes no ownership, so the multipart is made the parent and
                // keeps the file open for as long as the upload reads it.
                auto *device = new SendOnceFile(multiPart.get());
                if (!regular || !regular.value().moveInto(*device)) {
                    failLater(completion, QStringLiteral("The file to upload cannot be read"));
                    return;
                }
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               disposition(parameter.name, true));
                part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
                part.setBodyDevice(device);
            }
            multiPart->append(part);
        }
        reply = client.network()->post(request, multiPart.get());
        // The body is read after post() has returned, so it must live until the reply is deleted.
        multiPart.release()->setParent(reply);
    } else if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = client.network()->post(request, form);
    } else if (method == "DELETE") {
        reply = client.network()->deleteResource(request);
    } else {
        reply = client.network()->get(request);
    }
    // Connected before control returns to the event loop, so no part of the answer gets past the
    // limits.
    const std::shared_ptr<Received> received = bound(reply, hasBinary);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, graphPath, received, completion] {
            // Deferred, because finish() still reads the reply and this runs inside one of its
            // signals.
            reply->deleteLater();
            finish(reply, graphPath, *received, completion);
        });
}

void GraphRequest::setDeadlinesMs(int responseMs, int uploadMs)
{
    // Zero or less brings a default back: (200, 0) sets 200 ms for answers and the normal time for
    // uploads. The change applies to all requests of the process.
    g_responseDeadlineMs = responseMs > 0 ? responseMs : kResponseDeadlineMs;
    g_uploadDeadlineMs = uploadMs > 0 ? uploadMs : kUploadDeadlineMs;
}

} // namespace facebook
