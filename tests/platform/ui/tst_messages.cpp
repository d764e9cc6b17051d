// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/AlertView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Notice.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Shows the notice and the alert in a real window and checks where they sit, which font they use,
// what happens to the screen below and when they go away. Each test first builds a Stage, because
// neither Notice::show nor AlertView is told which window to use. Accessibility alerts reach one
// handler for the whole process, which fills two global lists; init() empties them before each
// test, so a count belongs to that test alone. QPointers show when a notice or an alert has been
// deleted.
QList<QAccessible::Event> g_announced;
QList<QString> g_announcedNames;

// Has to be a plain function to be installed as the update handler, hence the global lists. Name
// and description are joined, so the text is found whichever of the two carries it.
void recordAccessibility(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Alert) {
        g_announced.append(event->type());
        if (QAccessibleInterface *face = event->accessibleInterface())
            g_announcedNames.append(face->text(QAccessible::Name)
                                    + face->text(QAccessible::Description));
    }
}

struct Stage
{
    ui::Window window;
    ui::ViewController root;
    explicit Stage(QSize size = ui::Window::kDefaultSize)
    {
        window.setRootViewController(&root);
        window.makeKeyAndVisible();
        // Comes after the window is shown, so that the size the test asked for is applied last.
        window.resize(size);
    }
};

} // namespace

// The application's two ways of telling the user something: the notice, which asks
// nothing and goes by itself, and the alert, which waits for an answer.
class TestMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Installed once, before the first test, and left in place for all of them.
        QAccessible::installUpdateHandler(recordAccessibility);
        QFont face;
        face.setFamilies({QStringLiteral("Lato"), QStringLiteral("sans-serif")});
        face.setPixelSize(15);
        // Sets a family the tests can recognise. QFont::family() returns the requested name, not
        // the font the system picked, so Lato need not be installed.
        ui::Appearance::setMessageFont(face);
    }
    void init()
    {
        g_announced.clear();
        g_announcedNames.clear();
    }

    void notice_showsOverTheScreen_letsTouchesThrough_andFades()
    {
        Stage stage;
        QPointer<ui::Notice> notice = ui::Notice::show(QStringLiteral("Saved to Videos"));
        QVERIFY(notice);
        QCOMPARE(ui::Notice::current(), notice.data());
        QCOMPARE(notice->text(), QStringLiteral("Saved to Videos"));
        QCOMPARE(notice->window(), &stage.window);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(stage.window.rect().contains(notice->geometry()));
        auto *label = notice->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->font().family(), QStringLiteral("Lato"));
        // Announced to screen readers, with its text (events flow only where a platform
        // bridge is active; the offscreen platform has none).
        if (QAccessible::isActive()) {
            QCOMPARE(g_announced.size(), 1);
            QVERIFY(g_announcedNames.first().contains(QStringLiteral("Saved to Videos")));
        }
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(notice.data());
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Saved to Videos"));
        // A screen presented afterwards stays under it.
        auto *above = new QWidget(&stage.window);
        above->show();
        // Qt keeps sibling widgets in stacking order with the topmost last, so the notice has to
        // move back to the end after a newer widget is shown.
        QCOMPARE(stage.window.children().last(), notice.data());
        // Gone by itself, a few seconds later.
        QVERIFY(ui::Notice::durationMs(notice->text()) >= 3000);
        // The shortest text sets the base time, and five more seconds leave room for fading and
        // deletion.
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), ui::Notice::durationMs(QString()) + 5000);
        QVERIFY(!ui::Notice::current());
    }

    void notice_replacesTheOneOnScreen()
    {
        Stage stage;
        QPointer<ui::Notice> first = ui::Notice::show(QStringLiteral("One"));
        QPointer<ui::Notice> second = ui::Notice::show(QStringLiteral("Two"));
        QCOMPARE(ui::Notice::current(), second.data());
        // current() changes at once, but the old notice may be deleted later, so this waits.
        QTRY_VERIFY(first.isNull());
        // The time on screen grows with the text, yet even 4000 characters may not keep a notice
        // longer than eight seconds.
        QVERIFY(ui::Notice::durationMs(QString(400, u'x'))
                > ui::Notice::durationMs(QStringLiteral("Two")));
        QVERIFY(ui::Notice::durationMs(QString(4000, u'x')) <= 8000);
    }

    void alert_staysInsideANarrowWindow_inTheMessageFont()
    {
        // At 240 the window is narrower than the 270 the box takes further down, so the box has to
        // shrink to fit.
        Stage stage(QSize(240, 480));
        QPointer<ui::AlertView> alert = new ui::AlertView(
            QStringLiteral("Storage Full"),
            QStringLiteral("A long explanation that would make a dialog of the platform wider "
                           "than this window if it were allowed to choose its own width."),
            QStringLiteral("OK"));
        alert->show();
        QWidget *box = alert->box();
        QVERIFY(box);
        QCOMPARE(box->window(), &stage.window);
        // The box lies inside a layer, so its own position is mapped to window coordinates before
        // the comparison.
        const QRect onWindow(box->mapTo(&stage.window, QPoint(0, 0)), box->size());
        QVERIFY2(stage.window.rect().contains(onWindow),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(onWindow.x())
                                .arg(onWindow.y())
                                .arg(onWindow.width())
                                .arg(onWindow.height())));
        for (QLabel *label : box->findChildren<QLabel *>())
            QCOMPARE(label->font().family(), QStringLiteral("Lato"));
        if (QAccessible::isActive())
            QCOMPARE(g_announced.size(), 1);
        // The window grows: the box stays centred and keeps its width.
        stage.window.resize(414, 736);
        QTRY_COMPARE(alert->box()->width(), 270);
        // Escape is the cancel button.
        int pressed = -1;
        alert->setClickedButtonHandler([&](int index) { pressed = index; });
        // The key goes to the layer around the box. The handler must have run when this returns,
        // while the alert itself may be deleted a little later.
        QTest::keyClick(alert->box()->parentWidget(), Qt::Key_Escape);
        QCOMPARE(pressed, 0);
        QTRY_VERIFY(alert.isNull());
    }

    // The layer takes the touches meant for the screen below.
    void alert_blocksTheScreenBelow()
    {
        Stage stage;
        auto *button = new QPushButton(QStringLiteral("Below"), stage.root.view());
        // Covers the whole stage, so a click at (10, 10) would land on it if the alert let it
        // through.
        button->setGeometry(0, 0, 414, 736);
        button->show();
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        auto *alert
            = new ui::AlertView(QStringLiteral("Error"), QStringLiteral("x"), QStringLiteral("OK"));
        alert->show();
        QTest::mouseClick(&stage.window, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicks, 0);
        // Answers the alert to dismiss it. The click that follows counts, which shows that the
        // earlier zero was not due to a button or a counter that didn't work.
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicks, 1);
    }
};

// Widgets need a full QApplication, which this macro creates when QtWidgets is in use.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
