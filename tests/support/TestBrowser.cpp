// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestBrowser.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

// Registers itself as the http and https handler for its lifetime, so opened URLs are only
// recorded. A test then passes one to follow() to request it and learn its redirect target.
TestBrowser::TestBrowser()
    : m_network(new QNetworkAccessManager(this))
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

TestBrowser::~TestBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestBrowser::openUrl(const QUrl &url)
{
    openedUrls.append(url);
}

QUrl TestBrowser::follow(const QUrl &url)
{
    // Only the tests' own server is ever loaded.
    if (url.host() != QLatin1String("127.0.0.1"))
        return {};
    QNetworkRequest request(url);
    // With automatic redirects the reply would be for the target page, and its Location header
    // would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A signal emitted before the spy existed would never be seen, hence the isFinished() check
    // before waiting up to five seconds.
    if (!reply->isFinished() && !finished.wait(5000)) {
        reply->deleteLater();
        return {};
    }
    const QUrl location(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode);
    reply->deleteLater();
    return location;
}
