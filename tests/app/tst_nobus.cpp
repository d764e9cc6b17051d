// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// Started on a real X server with no session bus: nothing the application starts may stay
// behind once it has gone (D-Bus would autolaunch a bus over X11 and keep it up).
class TestNoBus : public QObject
{
    Q_OBJECT
private:
    // Processes that still carry the mark in their environment.
    static QStringList marked(const QByteArray &mark)
    {
        QStringList found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &pid : pids) {
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environment.open(QIODevice::ReadOnly) && environment.readAll().contains(mark)) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                cmdline.open(QIODevice::ReadOnly);
                found << pid + u' ' + QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
            }
        }
        return found;
    }

private Q_SLOTS:
    void noSessionBus_nothingOutlivesTheApplication()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (scripts/deps installs it)");
        QProcess server;
        server.setProgram(xvfb);
        server.setArguments({QStringLiteral("-displayfd"),
                             QStringLiteral("1"),
                             QStringLiteral("-screen"),
                             QStringLiteral("0"),
                             QStringLiteral("1024x768x24"),
                             QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        server.start();
        QVERIFY(server.waitForStarted());
        QByteArray display;
        QTRY_VERIFY_WITH_TIMEOUT(
            (display += server.readAllStandardOutput(), display.contains('\n')), 10000);
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(5000);
        });

        TempHome home;
        QTemporaryDir runtime; // a user's runtime folder without a bus in it
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner));
        const QByteArray mark
            = "VANTORY_TEST_MARK=" + QUuid::createUuid().toByteArray(QUuid::Id128);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("VANTORY_TOKEN_STORE")); // the real keychain is asked
        env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // libxkbcommon-x11 hands strndup an unterminated buffer while xcb connects, which a
        // sanitizer build's strict string checks refuse.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS"))
                           .replace(QStringLiteral("strict_string_checks=1"),
                                    QStringLiteral("strict_string_checks=0")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("VANTORY_HOME"), home.path());
        const QList<QByteArray> markParts = mark.split('=');
        env.insert(QString::fromLatin1(markParts[0]), QString::fromLatin1(markParts[1]));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VANTORY_EXECUTABLE),
                  {QStringLiteral("--camera"), QStringLiteral("demo")});
        QVERIFY(app.waitForStarted());
        QByteArray log;
        // Up, with its list shown and the login store asked.
        QTRY_VERIFY2_WITH_TIMEOUT((log += app.readAll(), log.contains("no keychain is available")),
                                  log.constData(),
                                  30000);
        app.terminate();
        QVERIFY(app.waitForFinished(20000));
        log += app.readAll();
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(!log.contains("autolaunch") || log.contains("disabled"), log.constData());
        // The X server is still up: a bus launched over it would still be running.
        const QStringList left = marked(markParts[1]);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }
};

QTEST_MAIN(TestNoBus)
#include "tst_nobus.moc"
