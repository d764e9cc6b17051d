// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

// A scale factor of 2 halves the screen in points: the phone-shaped window must still fit
// the screen's available area, whatever it remembered.
class TestWindowFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row is one run of the test below, with the size and position a previous window left
    // behind.
    void window_fitsTheAvailableArea_data()
    {
        QTest::addColumn<QSize>("remembered"); // empty: nothing remembered
        QTest::addColumn<QPoint>("rememberedAt");
        // A default QSize is -1 by -1 and so not valid, which makes the test skip the saving step.
        QTest::newRow("first launch") << QSize() << QPoint();
        // Only the height is at odds with the screen here; the position is its plain origin.
        QTest::newRow("remembered from a taller screen") << QSize(414, 1400) << QPoint(0, 0);
        QTest::newRow("remembered off to the side") << QSize(414, 736) << QPoint(3000, 2000);
    }

    void window_fitsTheAvailableArea()
    {
        QFETCH(QSize, remembered);
        QFETCH(QPoint, rememberedAt);
        TempHome home;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // On a screen tall enough for the default size the window would fit without any adjustment
        // and the test would prove nothing, so that setup fails here.
        QVERIFY(available.height() < ui::Window::kDefaultSize.height()); // the case at hand
        if (remembered.isValid()) {
            ui::Window before;
            // A larger minimum size would make setGeometry() widen or heighten the remembered
            // rectangle before it is saved.
            before.setMinimumSize(QSize(1, 1));
            before.setGeometry(QRect(rememberedAt, remembered));
            before.saveGeometryToDefaults();
        }
        ui::Window window;
        ui::ViewController root;
        window.setRootViewController(&root);
        window.makeKeyAndVisible();
        // Polled, since a window system may apply the geometry only after the show call returns.
        // The frame is measured, not just the content, so any title bar has to fit too.
        QTRY_VERIFY2(available.contains(window.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                    .arg(window.frameGeometry().x())
                                    .arg(window.frameGeometry().y())
                                    .arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        // The screen fills the window, its bottom edge on screen too.
        QCOMPARE(root.view()->size(), window.size());
    }
};

int main(int argc, char **argv)
{
    // Qt reads this while the application object is constructed, so it has to be set first. With
    // it, a screen of 1600 by 1200 pixels measures 800 by 600 points.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
