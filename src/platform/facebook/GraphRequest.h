// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "Session.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace facebook {

// A file sent as a file part, streamed from the disk: memory does not grow with the file.
struct GraphFile
{
    QString path;
    QString contentType = QStringLiteral("application/octet-stream");
};

// Texts are form fields; bytes and files are file parts whose field name and file name
// are both the parameter's name.
using GraphValue = std::variant<QString, QByteArray, GraphFile>;
struct GraphParameter
{
    QString name;
    GraphValue value;
};
using GraphParameters = QList<GraphParameter>;
using GraphCompletion
    = std::function<void(const QJsonValue &result, const std::optional<Error> &error)>;

// One Graph API call on behalf of an open session. The completion is called once, on the
// main thread, with the parsed JSON result or the Graph error. An invalid-token error
// (code 190) also closes the session and clears its cached token.
class GraphRequest
{
public:
    GraphRequest(SessionPtr session,
                 QString graphPath,
                 GraphParameters parameters = {},
                 QString httpMethod = QStringLiteral("GET"));

    // On the active session.
    static void startWithGraphPath(const QString &graphPath,
                                   const GraphParameters &parameters,
                                   const QString &httpMethod,
                                   GraphCompletion completion);

    void start(GraphCompletion completion) const;

    // The transport under both: sends with the given token (empty: none).
    static void send(const QString &accessToken,
                     const QString &graphPath,
                     const GraphParameters &parameters,
                     const QString &httpMethod,
                     GraphCompletion completion);

    // A reply is bounded: at most kMaxResponseBytes, and an answer within the response
    // deadline of the request's start (of the upload's end, for an upload, which itself has
    // the upload deadline), besides the idle timeout. A request is never sent twice: a
    // dropped connection ends in an error.
    static constexpr qint64 kMaxResponseBytes = 16 * 1024 * 1024;
    static constexpr int kResponseDeadlineMs = 120'000;
    static constexpr int kUploadDeadlineMs = 3'600'000;
    // Shorter deadlines, for tests; 0 puts the default back.
    static void setDeadlinesMs(int responseMs, int uploadMs);

private:
    SessionPtr m_session;
    QString m_graphPath;
    GraphParameters m_parameters;
    QString m_httpMethod;
};

} // namespace facebook
