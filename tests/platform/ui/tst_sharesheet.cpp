// SPDX-License-Identifier: GPL-3.0-or-later
// How the share sheet looks and answers the keyboard: one size for every activity, its
// titles in the application's face, Escape as Cancel, and a screen on its way out never
// keeping Escape from the one below.
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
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
    void escape_whileTheActivitysScreenComesAndGoes_data();
    void escape_whileTheActivitysScreenComesAndGoes();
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

// An activity with a screen of its own that Escape cancels, as the composer does.
class ScreenActivity : public ui::Activity
{
public:
    class Screen : public ui::ViewController
    {
    public:
        explicit Screen(ScreenActivity *activity)
            : m_activity(activity)
        { }
        bool goBack() override
        {
            ++m_activity->escapes;
            m_activity->activityDidFinish(false);
            return true;
        }

    private:
        ScreenActivity *m_activity;
    };

    QString activityType() const override { return QStringLiteral("test.screen"); }
    QString activityTitle() const override { return QStringLiteral("Screen"); }
    bool canPerformWithActivityItems(const ui::ActivityItems &) const override { return true; }
    ui::ViewController *activityViewController() override { return new Screen(this); }
    int escapes = 0;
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

void TestShareSheet::escape_whileTheActivitysScreenComesAndGoes_data()
{
    // When the first Escape comes after the activity's screen was asked for, and the second
    // after the first: each while something is still sliding, or once all is still.
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("secondMs");
    for (const int first : {0, 150, 600}) {
        for (const int second : {0, 150, 400, 1000}) {
            QTest::addRow("first at %d ms, second %d ms later", first, second) << first << second;
        }
    }
}

// Escape on the activity's screen ends the activity and puts the sheet away; the next Escape
// leaves the viewer for the list, whenever it comes.
void TestShareSheet::escape_whileTheActivitysScreenComesAndGoes()
{
    QFETCH(int, firstMs);
    QFETCH(int, secondMs);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("movie.m4v"));
    QFile file(movie);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();

    ui::Window window;
    window.resize(414, 736);
    auto *list = new ui::ViewController(&window);
    auto *navigation = new ui::NavigationController(list, &window);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *viewer = new ui::ViewController;
    navigation->pushViewController(viewer, false);

    auto activity = std::make_shared<ScreenActivity>();
    auto *sheet = new ui::ActivityViewController(
        {QStringLiteral("Look"), QUrl::fromLocalFile(movie)}, {activity});
    int reports = 0;
    sheet->setCompletionHandler([&reports](const QString &, bool completed) {
        QVERIFY(!completed);
        ++reports;
    });
    viewer->presentViewController(sheet, true);
    QTRY_VERIFY(sheet->hasAppeared());
    QVERIFY(sheet->selectActivityOfType(QStringLiteral("test.screen")));

    const auto escape = [&window] {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target && target->window() == &window ? target : &window, Qt::Key_Escape);
    };
    QTest::qWait(firstMs);
    escape();
    QTRY_COMPARE(activity->escapes, 1);
    QTest::qWait(secondMs);
    escape();
    // Once everything has come to rest: the sheet gone and told once, the second Escape taken
    // by none of what was leaving, and the list showing.
    QTRY_COMPARE(reports, 1);
    QTRY_VERIFY(window.presentedViewControllers().isEmpty());
    QTRY_COMPARE(navigation->viewControllers().size(), qsizetype(1));
    QCOMPARE(activity->escapes, 1);
    QTRY_VERIFY(list->hasAppeared());
}

QTEST_MAIN(TestShareSheet)
#include "tst_sharesheet.moc"
