// SPDX-License-Identifier: GPL-3.0-or-later
// The translations as a German user meets them: the alerts of the application delegate,
// and every language complete, each placeholder kept.

#include "TempHome.h"

#include "app/AppDelegate.h"
#include "app/Translations.h"
#include "platform/facebook/Error.h"
#include "platform/facebook/Session.h"
#include "platform/ui/AlertView.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// Checks the translations by two routes. One puts a failed login through the application delegate
// and reads the alert it shows, which relies on initTestCase() having installed German first. The
// other reads every source text out of a language's .ts file with sourcesOf(), looks each one up
// in the built .qm, and compares the placeholders of the two texts. A Message carries the three
// parts such a lookup needs.
struct Message
{
    QString context;
    QString source;
    QString comment; // what tells two messages of one source apart
};

// Relies on the element order of a .ts file: a context's name comes before its messages, and a
// message's comment comes after its source. The last name read therefore applies to each source
// that follows, and a comment belongs to the last message added. An unreadable file gives an empty
// list, which the caller must check.
QList<Message> sourcesOf(const QString &tsPath)
{
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> found;
    QXmlStreamReader xml(&file);
    QString context;
    // atEnd() is also true after a parse error, so a damaged file ends the loop.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"source")
            found.append({context, xml.readElementText(), {}});
        else if (xml.name() == u"comment" && !found.isEmpty())
            found.last().comment = xml.readElementText();
    }
    return found;
}

// Sorted because a translation may reorder its arguments: "%1 of %2" and "%2: %1" both give %1,
// %2. Repeats are kept, so a text that uses %1 twice needs it twice in the translation.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The directory and the default locale are both set before installTranslations() runs, so
        // it starts with them in place.
        qputenv("VANTORY_TRANSLATIONS", VANTORY_QM_DIR);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        installTranslations(*QCoreApplication::instance());
    }

    void loginError_alertIsGerman()
    {
        TempHome home;
        AppDelegate delegate;
        facebook::Error error;
        error.localizedDescription = QStringLiteral("Permissions error");
        // The failure is handed to the delegate directly, so no login has to take place.
        delegate.sessionStateChanged(
            facebook::Session::activeSession(), facebook::ClosedLoginFailed, error);
        QTRY_COMPARE(ui::AlertView::visibleAlerts().size(), 1);
        ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QStringLiteral("Fehler"));
        QCOMPARE(alert->buttonTitles(), QStringList {QStringLiteral("OK")});
        alert->dismissWithClickedButtonIndex(0);
    }

    void everyLanguage_translatesEveryText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << QStringLiteral("de");
        QTest::newRow("French") << QStringLiteral("fr");
        QTest::newRow("Spanish") << QStringLiteral("es");
    }
    void everyLanguage_translatesEveryText()
    {
        QFETCH(QString, language);
        const QString ts
            = QStringLiteral(VANTORY_SOURCE_TRANSLATIONS "/vantory_%1.ts").arg(language);
        const QList<Message> messages = sourcesOf(ts);
        // With an empty list the loop below would pass without checking anything.
        QVERIFY2(!messages.isEmpty(), qPrintable(ts));
        QTranslator translator;
        QVERIFY(
            translator.load(QStringLiteral("vantory_") + language, QStringLiteral(VANTORY_QM_DIR)));
        // The translator is asked directly and is not installed. It returns an empty string for an
        // unknown text, where tr() would fall back to the source and hide the gap.
        for (const Message &m : messages) {
            const QByteArray comment = m.comment.toUtf8();
            const QString text
                = translator.translate(m.context.toUtf8().constData(),
                                       m.source.toUtf8().constData(),
                                       m.comment.isEmpty() ? nullptr : comment.constData());
            QVERIFY2(!text.isEmpty(), qPrintable(m.context + QStringLiteral(": ") + m.source));
            QCOMPARE(placeholders(text), placeholders(m.source));
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
