// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Header only: tests that include it link vantory_platform_facebook themselves.

#include "GraphServer.h"
#include "TempHome.h"
#include "TestBrowser.h"

#include "platform/facebook/Client.h"
#include "platform/facebook/TokenCache.h"

#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QUrlQuery>

// Everything logged while a fixture lives, to show that no secret reaches a log line.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        previous() = m_previous;
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static bool contains(const QString &needle)
    {
        QMutexLocker lock(&mutex());
        for (const QString &line : lines()) {
            if (line.contains(needle))
                return true;
        }
        return false;
    }
    static int count(const QString &needle)
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(needle) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&mutex());
            lines().append(QString::fromLatin1(context.category ? context.category : "") + u' '
                           + message);
        }
        if (previous())
            previous()(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    QtMessageHandler m_previous = nullptr;
};

// A temporary home, our own Graph server and dialog on 127.0.0.1, a browser stand-in,
// and a Facebook client pointed at them with a fresh memory token store.
class FacebookFixture
{
public:
    static constexpr const char *kAppId = "4242424242";

    FacebookFixture()
    {
        qputenv("VANTORY_FACEBOOK_APP_ID", kAppId);
        qputenv("VANTORY_FACEBOOK_DIALOG_URL", server.baseUrl().toString().toUtf8());
        qputenv("VANTORY_FACEBOOK_GRAPH_URL", server.baseUrl().toString().toUtf8());
        facebook::TokenCache::resetMemoryStore();
        facebook::Client::reset();
    }
    ~FacebookFixture()
    {
        facebook::Client::reset();
        facebook::TokenCache::resetMemoryStore();
        qunsetenv("VANTORY_FACEBOOK_APP_ID");
        qunsetenv("VANTORY_FACEBOOK_DIALOG_URL");
        qunsetenv("VANTORY_FACEBOOK_GRAPH_URL");
    }
    FacebookFixture(const FacebookFixture &) = delete;
    FacebookFixture &operator=(const FacebookFixture &) = delete;

    // The state of the login the browser was last asked to show.
    QString pendingState() const
    {
        if (browser.openedUrls.isEmpty())
            return {};
        return QUrlQuery(browser.openedUrls.last())
            .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }
    // Plays the browser: loads the dialog and answers where it sends the user back.
    QUrl followDialog()
    {
        return browser.openedUrls.isEmpty() ? QUrl() : browser.follow(browser.openedUrls.last());
    }

    // Files under the home whose bytes contain the needle.
    QStringList filesContaining(const QByteArray &needle) const
    {
        QStringList found;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found.append(file.fileName());
        }
        return found;
    }

    LogCapture log;
    TempHome home;
    GraphServer server;
    TestBrowser browser;
};
