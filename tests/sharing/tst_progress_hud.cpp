// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ProgressHUD.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

using ui::ProgressHUD;

// The display is reached through static calls and so is shared by the tests. cleanup() therefore
// dismisses it, and does so while the window it covers still exists.
class TestProgressHUD : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(320, 480);
        m_button = new QPushButton(QStringLiteral("Cancel"), m_window.get());
        m_button->setGeometry(0, 0, 320, 480); // right under the display
        m_window->show();
        // showWithStatus() is not told which window to cover, so the window has to be on screen
        // before a test begins.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        ProgressHUD::dismiss();
        m_window.reset();
    }

    void status_showsSpinnerText_andLetsTouchesThrough();
    void error_replacesStatus_andGoesByItself();
    void errorDuration_growsWithTheText();
    void dismiss_hides();

private:
    std::unique_ptr<QWidget> m_window;
    // The window owns the button as its child; the QPointer turns null when the window is reset.
    QPointer<QPushButton> m_button;
};

void TestProgressHUD::status_showsSpinnerText_andLetsTouchesThrough()
{
    QVERIFY(!ProgressHUD::isVisible());
    ProgressHUD::showWithStatus(QStringLiteral("Posting..."));
    QVERIFY(ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::status(), QStringLiteral("Posting..."));
    QVERIFY(!ProgressHUD::isShowingError());
    QWidget *overlay = ProgressHUD::overlay();
    QCOMPARE(overlay->window(), m_window.get());
    QCOMPARE(overlay->geometry(), m_window->rect());

    // What a tap in the middle of the display reaches is the button underneath.
    const QPoint middle = m_window->rect().center();
    // childAt() passes over widgets that are transparent for mouse events, so it finds the button
    // only if the overlay above it is one of them.
    QCOMPARE(m_window->childAt(middle), m_button.data());
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    m_window->resize(400, 500);
    // The overlay may follow the window a little later, so its new size is polled.
    QTRY_COMPARE(overlay->geometry(), m_window->rect());
    // grab() makes the overlay paint itself into a pixmap, so its drawing code runs as well.
    QVERIFY(!overlay->grab().isNull());
}

void TestProgressHUD::error_replacesStatus_andGoesByItself()
{
    ProgressHUD::showWithStatus(QStringLiteral("Posting..."));
    ProgressHUD::showErrorWithStatus(QStringLiteral("Post Failed"));
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(ProgressHUD::isShowingError());
    QCOMPARE(ProgressHUD::status(), QStringLiteral("Post Failed"));
    // The wait is the time the display gives for this very text, with 2000 ms to spare for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(!ProgressHUD::isVisible(),
                             ProgressHUD::errorDurationMs(QStringLiteral("Post Failed")) + 2000);

    // A new status after an error is a plain status again.
    ProgressHUD::showErrorWithStatus(QStringLiteral("x"));
    ProgressHUD::showWithStatus(QStringLiteral("Posting..."));
    QVERIFY(!ProgressHUD::isShowingError());
    QVERIFY(ProgressHUD::isVisible());
}

void TestProgressHUD::errorDuration_growsWithTheText()
{
    const int shortText = ProgressHUD::errorDurationMs(QStringLiteral("Post Failed"));
    const int longer = ProgressHUD::errorDurationMs(QString(40, u'a'));
    // The 11 characters of "Post Failed" stay for at least 1500 ms and 40 characters stay longer,
    // but 10,000 stop at the ceiling of 5000 ms, so even a very long text goes away.
    QVERIFY(shortText >= 1500);
    QVERIFY(longer > shortText);
    QCOMPARE(ProgressHUD::errorDurationMs(QString(10'000, u'a')), 5000);
}

void TestProgressHUD::dismiss_hides()
{
    ProgressHUD::dismiss(); // nothing shown: harmless
    ProgressHUD::showWithStatus(QStringLiteral("Posting..."));
    ProgressHUD::dismiss();
    QVERIFY(!ProgressHUD::isVisible());
}

QTEST_MAIN(TestProgressHUD)
#include "tst_progress_hud.moc"
