#include "TempHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "recordings/AppSettings.h"
#include "settings/SettingsViewController.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

// What the defaults file holds, read anew from disk.
QVariant storedLevel()
{
    platform::UserDefaults::resetStandardUserDefaults();
    return platform::UserDefaults::standardUserDefaults().objectForKey(
        QStringLiteral("drunkenness_level"));
}

struct Panel
{
    ui::Window window;
    SettingsViewController *settings = new SettingsViewController;
    Panel()
    {
        // Built before it has a window, as the side panel builds it.
        settings->view();
        window.setRootViewController(settings);
        window.makeKeyAndVisible();
    }
    ~Panel()
    {
        window.setRootViewController(nullptr);
        delete settings;
    }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panel_isADarkTable_underASettingsHeader()
    {
        TempHome home;
        Panel panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        ui::TableView *table = panel.settings->tableView();
        QCOMPARE(table->geometry(), ui::bounds(panel.settings->view()));
        QCOMPARE(table->backgroundColor().value(), QColor(0x55, 0x55, 0x55).value());
        QWidget *header = table->headerViewForSection(0);
        QVERIFY(header);
        QCOMPARE(header->geometry(), QRect(0, 0, 320, 33));
        const QList<QLabel *> labels = header->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Settings"));
        QCOMPARE(labels.first()->geometry(), QRect(10, 4, 200, 22));

        ui::TableViewCell *drinks = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0));
        QVERIFY(drinks);
        QCOMPARE(drinks->textLabel()->text(), QStringLiteral("# of Drinks"));
        QVERIFY(drinks->updatesEnabled()); // it paints
        QCOMPARE(drinks->textLabel()->textColor(), QColor(Qt::white));
        QCOMPARE(drinks->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        QCOMPARE(table->rectForRowAtIndexPath(ui::IndexPath::forRow(0)).height(), 44);
        // On the cell itself, where the content sliding aside would not move it.
        QCOMPARE(panel.settings->drunkenessSliderControl()->parentWidget(), drinks);
        QCOMPARE(panel.settings->drunkenessSliderControl()->geometry(), QRect(110, 10, 130, 14));

        // The Done item is there for a presentation in a navigation controller.
        QVERIFY(panel.settings->navigationItem()->rightBarButtonItem());
        QCOMPARE(panel.settings->navigationItem()->rightBarButtonItem()->title(),
                 QStringLiteral("Done"));

        // A tap outside the slider leaves nothing highlighted.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(30, 33 + 22));
        QCOMPARE(drinks->highlight(), 0.0);
    }

    void slider_opensAtHalf_andStoresItsEnds()
    {
        TempHome home;
        QVERIFY(!storedLevel().isValid());
        Panel panel;
        ui::Slider *slider = panel.settings->drunkenessSliderControl();
        QCOMPARE(slider->value(), 0.5f);
        QVERIFY(!storedLevel().isValid()); // opening stores nothing

        slider->track()->setFocus();
        QTest::keyClick(slider->track(), Qt::Key_Home);
        QCOMPARE(storedLevel().toFloat(), 0.0f);
        QTest::keyClick(slider->track(), Qt::Key_End);
        QCOMPARE(storedLevel().toFloat(), 1.0f);
        QCOMPARE(AppSettings::drunkennessLevel(), 1.0f);
    }

    void slider_opensAtTheStoredLevel_andSurvivesReloads()
    {
        TempHome home;
        AppSettings::setDrunkennessLevel(0.8f);
        Panel panel;
        ui::Slider *slider = panel.settings->drunkenessSliderControl();
        QCOMPARE(slider->value(), 0.8f);
        // A reload puts the same slider back into the row.
        panel.settings->tableView()->reloadData();
        QCOMPARE(slider->parentWidget(),
                 panel.settings->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0)));
        QVERIFY(slider->isVisible());
    }

    void slider_showsTheLevelTheCaptureScreenSet_whenShownAgain()
    {
        TempHome home;
        AppSettings::setDrunkennessLevel(1.0f);
        ui::Window window;
        ui::SidePanelController container;
        auto *settings = new SettingsViewController;
        auto *centre = new ui::ViewController;
        container.setLeftPanel(settings);
        container.setCenterPanel(centre);
        window.setRootViewController(&container);
        window.makeKeyAndVisible();
        container.showLeftPanelAnimated(false);
        QTRY_VERIFY(!container.isAnimating());
        QCOMPARE(settings->drunkenessSliderControl()->value(), 1.0f);
        container.showCenterPanelAnimated(false);
        QTRY_VERIFY(!container.isAnimating());

        // What the capture screen's slider does with its value, while the panel is away.
        ui::Slider captureSlider(QRect(0, 0, 100, 20));
        captureSlider.setValue(0.9f);
        AppSettings::setDrunkennessLevel(captureSlider.value());

        container.showLeftPanelAnimated(false);
        QTRY_VERIFY(!container.isAnimating());
        QCOMPARE(settings->drunkenessSliderControl()->value(), captureSlider.value());
        QCOMPARE(storedLevel().toFloat(), 0.9f); // showing it stored nothing of its own
        window.setRootViewController(nullptr);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
