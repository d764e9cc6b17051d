// How the share sheet looks and answers the keyboard: one size for every activity, its
// titles in the application's face, Escape as Cancel.
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestShareSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { ui::Appearance::reset(); }
    void activities_shareOneSize_andTheApplicationsFace();
    void escape_closesTheSheetAsCancelDoes();
};

namespace {

struct Sheet
{
    QTemporaryDir dir;
    ui::Window window;
    ui::ViewController *presenter = new ui::ViewController(&window);
    ui::ActivityViewController *sheet = nullptr;
    QString chosen = QStringLiteral("not yet");
    int completed = -1;

    Sheet()
    {
        const QString movie = dir.filePath(QStringLiteral("movie.m4v"));
        QFile file(movie);
        if (file.open(QIODevice::WriteOnly))
            file.write("movie");
        window.resize(414, 736);
        window.setRootViewController(presenter);
        window.makeKeyAndVisible();
        sheet = new ui::ActivityViewController(
            {QStringLiteral("Check this out"), QUrl::fromLocalFile(movie)}, {});
        sheet->setCompletionHandler([this](const QString &type, bool done) {
            chosen = type;
            completed = done ? 1 : 0;
        });
        presenter->presentViewController(sheet, false);
    }
    ~Sheet() { window.setRootViewController(nullptr); }
};

} // namespace

void TestShareSheet::activities_shareOneSize_andTheApplicationsFace()
{
    QFont face(QStringLiteral("Lato"));
    face.setPixelSize(14);
    ui::Appearance::barButtonItem().setTitleTextAttributes({QColor(Qt::white), face},
                                                           ui::ControlState::Normal);
    ui::Appearance::barButtonItem().setBackgroundImage(ui::imageNamed(QStringLiteral("navbtn.png")),
                                                       ui::ControlState::Normal,
                                                       ui::BarMetrics::Default);
    ui::Appearance::apply();
    Sheet s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QTRY_VERIFY(s.sheet->isViewLoaded());
    const QList<QToolButton *> buttons = s.sheet->view()->findChildren<QToolButton *>();
    QVERIFY(buttons.size() >= 2);
    for (QToolButton *button : buttons) {
        QCOMPARE(button->size(), ui::ActivityViewController::kActivityButtonSizePt);
        QCOMPARE(button->iconSize(), ui::ActivityViewController::kActivityIconSizePt);
        // The icon really is that large, not a smaller picture left small.
        QCOMPARE(button->icon().actualSize(QSize(200, 200)),
                 ui::ActivityViewController::kActivityIconSizePt);
        QCOMPARE(button->font().family(), face.family());
        QCOMPARE(button->font().pixelSize(), 14);
    }
    // Labels on one baseline: buttons of one size, and those of a row at one height.
    const int firstRowTop = buttons.first()->y();
    for (QToolButton *button : buttons) {
        if (button->y() != firstRowTop)
            QVERIFY(qAbs(button->y() - firstRowTop) >= button->height());
    }
    auto *cancel = s.sheet->view()->findChild<QPushButton *>(QStringLiteral("activityCancel"));
    QVERIFY(cancel);
    QCOMPARE(cancel->font().family(), face.family());
    QCOMPARE(cancel->palette().color(QPalette::ButtonText), QColor(Qt::white));
    const QString dir = qEnvironmentVariable("VANTORY_TEST_GRAB_DIR");
    if (!dir.isEmpty())
        s.window.grab().save(dir + QStringLiteral("/share-sheet.png"));
}

void TestShareSheet::escape_closesTheSheetAsCancelDoes()
{
    Sheet s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QApplication::setActiveWindow(&s.window);
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTest::keyClick(s.sheet->view(), Qt::Key_Escape);
    QTRY_COMPARE(s.completed, 0);
    QCOMPARE(s.chosen, QString());
    QTRY_VERIFY(!s.presenter->presentedViewController());
}

QTEST_MAIN(TestShareSheet)
#include "tst_sharesheet.moc"
