// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;

// One HTTP request as the server received it.
struct HttpRequest
{
    struct Part
    {
        QString name;
        QString fileName; // empty for a plain field
        QByteArray contentType;
        QByteArray data;
    };
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QList<Part> parts; // multipart/form-data
    QUrlQuery form; // application/x-www-form-urlencoded

    const Part *part(const QString &name) const;
    QByteArray bearerToken() const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QByteArray &json);
    // The Graph API's error format: {"error": {"message", "type", "code"}}.
    static HttpResponse
    graphError(int status, const QString &message, const QString &type, int code);
    static HttpResponse redirect(const QUrl &location);
};

// A small Graph API and login dialog of our own on 127.0.0.1 (port 0), for the Facebook
// tests. It logs the user in at the dialog (or refuses, when told to), knows which tokens
// it issued with which permissions, answers me/permissions and takes me/videos uploads.
// A route set with setRoute replaces the built-in answer for that method and path.
class GraphServer : public QObject
{
    Q_OBJECT
public:
    explicit GraphServer(QObject *parent = nullptr);
    ~GraphServer() override;

    bool isListening() const;
    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QString version() const { return QStringLiteral("v22.0"); }

    using Route = std::function<HttpResponse(const HttpRequest &)>;
    void setRoute(const QByteArray &method, const QString &path, Route route);

    // The dialog's behaviour.
    bool denyLogin = false;
    QString denialDescription = QStringLiteral("Permissions error"); // its error_description
    bool grantPublishActions = true; // the real one refuses it nowadays
    QString nextToken = QStringLiteral("EAAtoken-one");

    QSet<QString> grantedPermissions(const QString &token) const;
    void issueToken(const QString &token, const QSet<QString> &permissions);
    void revokeToken(const QString &token);

    QList<HttpRequest> requests; // in arrival order
    QList<HttpRequest> requestsTo(const QString &path) const;

Q_SIGNALS:
    void requestReceived();

private:
    void handleConnection(QTcpSocket *socket);
    bool parseOne(QByteArray &buffer, HttpRequest &request);
    HttpResponse answer(const HttpRequest &request);

    QTcpServer *m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, QSet<QString>> m_tokens; // token -> granted permissions
};
