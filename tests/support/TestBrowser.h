// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Stands in for the system browser in tests: it takes the URLs the application opens for
// http (through QDesktopServices' handler) and can load one from the local server,
// answering where its redirect leads, as a browser would follow it to the app's scheme.
class TestBrowser : public QObject
{
    Q_OBJECT
public:
    TestBrowser();
    ~TestBrowser() override;

    QList<QUrl> openedUrls;
    // The Location of the page's redirect, or an empty URL when none came in time.
    QUrl follow(const QUrl &url);

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    QNetworkAccessManager *m_network;
};
