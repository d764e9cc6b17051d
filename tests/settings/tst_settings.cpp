// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/media/capture/CaptureDevices.h"
#include "platform/ui/Label.h"
#include "platform/ui/SidePanelController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "recordings/AppSettings.h"
#include "settings/SettingsViewController.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>

namespace {

// What the defaults file holds, read anew from disk.
QVariant storedLevel()
{
    // Drops the shared object with whatever it holds in memory, so the next call has to load the
    // file again.
    platform::UserDefaults::resetStandardUserDefaults();
    // A key that was never stored gives an invalid variant. That is how the tests tell "nothing
    // stored" from a stored level of 0.
    return platform::UserDefaults::standardUserDefaults().objectForKey(
        QStringLiteral("drunkenness_level"));
}

// Keeps the panel and its window together for one test. The panel is a plain pointer owned here,
// and the window only shows it.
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
        // The window must let go of the panel before the delete, because the window is a member
        // and is destroyed only after this body has run.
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
        // QColor::value() is the HSV value, the largest of the three channels: 85 for a grey of
        // 0x55.
        QCOMPARE(table->backgroundColor().value(), QColor(0x55, 0x55, 0x55).value());
        QWidget *header = table->headerViewForSection(0);
        QVERIFY(header);
        QCOMPARE(header->geometry(), QRect(0, 0, 320, 33));
        const QList<QLabel *> labels = header->findChildren<QLabel *>();
        // The count is checked first because first() needs a list that is not empty.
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

    // Below the first two: Mirror preview and Self-timer, each showing its value; a tap
    // turns the mirror over and takes the timer to its next setting, stored at once.
    void captureRows_showAndStoreTheirValues()
    {
        TempHome home;
        Panel panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        ui::TableView *table = panel.settings->tableView();
        // Gives "title: value" for a row. The cell is looked up at each call, so a reload between
        // two calls does no harm. A missing cell gives an empty string, while a missing or hidden
        // value label leaves the part after the colon empty.
        const auto valueOf = [table](int row) {
            ui::TableViewCell *cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row));
            auto *value
                = cell ? cell->findChild<QLabel *>(QStringLiteral("settingsValue")) : nullptr;
            return cell ? cell->textLabel()->text() + QStringLiteral(": ")
                    + (value && value->isVisible() ? value->text() : QString())
                        : QString();
        };
        QCOMPARE(valueOf(SettingsViewController::kMirrorRow),
                 QStringLiteral("Mirror preview: Off"));
        QCOMPARE(valueOf(SettingsViewController::kSelfTimerRow), QStringLiteral("Self-timer: Off"));
        // Calls the selection method directly, so the row need not be scrolled into view or hit
        // with the mouse.
        const auto tap = [&](int row) {
            panel.settings->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(row));
        };
        tap(SettingsViewController::kMirrorRow);
        QCOMPARE(valueOf(SettingsViewController::kMirrorRow), QStringLiteral("Mirror preview: On"));
        QVERIFY(AppSettings::mirrorsPreview());
        const QStringList timer {
            QStringLiteral("3 s"), QStringLiteral("10 s"), QStringLiteral("Off")};
        const QList<int> stored {3, 10, 0};
        // The timer starts at Off. The first tap gives 3 s, the second 10 s, and the third goes
        // round to Off, which is stored as 0.
        for (int i = 0; i < 3; ++i) {
            tap(SettingsViewController::kSelfTimerRow);
            QCOMPARE(valueOf(SettingsViewController::kSelfTimerRow),
                     QStringLiteral("Self-timer: ") + timer.at(i));
            platform::UserDefaults::resetStandardUserDefaults(); // read back from storage
            QCOMPARE(AppSettings::selfTimerSeconds(), stored.at(i));
        }
        // The first rows keep no value of this kind.
        QCOMPARE(valueOf(SettingsViewController::kDrinksRow), QStringLiteral("# of Drinks: "));
        tap(SettingsViewController::kMirrorRow);
        QVERIFY(!AppSettings::mirrorsPreview());
    }

    // Two cameras and two microphones of ours: the rows show the default first, a tap takes
    // the next device and remembers it by identity, and a chosen microphone that goes
    // while the panel is open gives way to the default with a notice.
    void deviceRows_followTheDevicesOffered()
    {
        TempHome home;
        // A device source whose lists the test can edit while the panel is open. The last field of
        // a device marks the default one.
        struct Devices : media::CaptureDevices::Source
        {
            // The default camera stands second on purpose of the check below: the panel must show
            // it first, whatever the order of the source.
            QList<media::CaptureDevice> cams {{"cam-usb", QStringLiteral("USB camera"), false},
                                              {"cam-built-in", QStringLiteral("Built-in"), true}};
            QList<media::CaptureDevice> mics {{"mic-a", QStringLiteral("Headset"), true},
                                              {"mic-b", QStringLiteral("Desk mic"), false}};
            QList<media::CaptureDevice> cameras() const override { return cams; }
            QList<media::CaptureDevice> microphones() const override { return mics; }
            QList<QSize> frameSizes(const QByteArray &id) const override
            {
                // The sizes are out of order, so stepping to the next larger one works only if
                // they are sorted first: 640×480, 1280×720, 1920×1080.
                if (id == "cam-usb")
                    return {QSize(1920, 1080), QSize(640, 480), QSize(1280, 720)};
                // 1280×800 has the wanted width and is 80 lines off 1280×720, while 640×360 has
                // half of each, so the first is the nearest.
                return {QSize(640, 360), QSize(1280, 800)};
            }
        };
        auto owned = std::make_unique<Devices>();
        // The plain pointer is taken before ownership moves to CaptureDevices, and is valid as
        // long as this source stays set.
        Devices *devices = owned.get();
        media::CaptureDevices::shared().setSource(std::move(owned));
        // Locals are destroyed in reverse order, so the panel, declared later, is gone before the
        // source is taken away, and the home is still there when that happens.
        const auto restore
            = qScopeGuard([] { media::CaptureDevices::shared().setSource(nullptr); });
        Panel panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        ui::TableView *table = panel.settings->tableView();
        // Unlike the helper in the test above, this one does not look at visibility, and gives an
        // empty string when the row has no value label.
        const auto valueOf = [table](int row) {
            ui::TableViewCell *cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row));
            auto *value
                = cell ? cell->findChild<QLabel *>(QStringLiteral("settingsValue")) : nullptr;
            return value ? cell->textLabel()->text() + QStringLiteral(": ") + value->text()
                         : QString();
        };
        const auto tap = [&](int row) {
            panel.settings->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(row));
        };
        const int cameraRow = SettingsViewController::kCameraRow;
        const int micRow = SettingsViewController::kMicrophoneRow;
        QCOMPARE(media::CaptureDevices::shared().cameras().first().id, QByteArray("cam-built-in"));
        QCOMPARE(valueOf(cameraRow), QStringLiteral("Camera: Built-in"));
        QCOMPARE(valueOf(micRow), QStringLiteral("Microphone: Headset"));

        // Quality: the built-in camera's size nearest to 1280 by 720.
        const int qualityRow = SettingsViewController::kQualityRow;
        QCOMPARE(valueOf(qualityRow), QStringLiteral("Quality: 1280×800"));
        // The offered order is Built-in, then USB camera, so one tap moves from the default to the
        // second.
        tap(cameraRow);
        QCOMPARE(valueOf(cameraRow), QStringLiteral("Camera: USB camera"));
        // The USB camera's sizes, from 1280 by 720 to the next larger, then round.
        QCOMPARE(valueOf(qualityRow), QStringLiteral("Quality: 1280×720"));
        // In ascending order 1280×720 is the middle size. This tap goes up to 1920×1080, and the
        // one after it passes the end and starts again at 640×480.
        tap(qualityRow);
        QCOMPARE(valueOf(qualityRow), QStringLiteral("Quality: 1920×1080"));
        QCOMPARE(media::CaptureDevices::shared().preferredFrameSize(), QSize(1920, 1080));
        tap(qualityRow);
        QCOMPARE(valueOf(qualityRow), QStringLiteral("Quality: 640×480"));
        platform::UserDefaults::resetStandardUserDefaults();
        QCOMPARE(AppSettings::cameraFrameSize(), QSize(640, 480));
        tap(micRow);
        QCOMPARE(valueOf(micRow), QStringLiteral("Microphone: Desk mic"));
        platform::UserDefaults::resetStandardUserDefaults(); // read back from storage
        // What is stored is the device's id, not its title or its place in the list, both of which
        // may change.
        QCOMPARE(AppSettings::cameraDevice(), QByteArray("cam-usb"));
        QCOMPARE(AppSettings::microphoneDevice(), QByteArray("mic-b"));
        // The camera layer opens the chosen ones.
        QCOMPARE(media::CaptureDevices::shared().preferredCamera(), QByteArray("cam-usb"));
        QCOMPARE(media::CaptureDevices::shared().preferredMicrophone(), QByteArray("mic-b"));
        // The devices chosen so far are all connected, so a notice here would be a false one.
        QVERIFY(panel.settings->lastNotice().isEmpty());

        // A new camera shows up in the list at once; the chosen microphone goes.
        devices->cams.append({"cam-new", QStringLiteral("New camera"), false});
        // The last microphone is mic-b, the one chosen above.
        devices->mics.removeLast();
        // Editing the lists tells nobody, so the change has to be announced before the rows can
        // follow.
        media::CaptureDevices::shared().sourceChanged();
        QCOMPARE(valueOf(micRow), QStringLiteral("Microphone: Headset"));
        QCOMPARE(
            panel.settings->lastNotice(),
            QStringLiteral("The chosen microphone is not connected; Headset is used instead."));
        // The cameras are now Built-in, USB camera and New camera. The USB camera is still chosen,
        // so the next one is the newcomer.
        tap(cameraRow);
        QCOMPARE(valueOf(cameraRow), QStringLiteral("Camera: New camera"));
        // Still remembered: back when it comes back.
        QCOMPARE(AppSettings::microphoneDevice(), QByteArray("mic-b"));
        // It returns with the same id, which is all that is needed to match the remembered choice;
        // no row is tapped.
        devices->mics.append({"mic-b", QStringLiteral("Desk mic"), false});
        media::CaptureDevices::shared().sourceChanged();
        QCOMPARE(valueOf(micRow), QStringLiteral("Microphone: Desk mic"));
    }

    void slider_opensAtHalf_andStoresItsEnds()
    {
        TempHome home;
        // A new home must hold no level, or the 0.5 below could come from storage and not from the
        // panel's own default.
        QVERIFY(!storedLevel().isValid());
        Panel panel;
        ui::Slider *slider = panel.settings->drunkenessSliderControl();
        QCOMPARE(slider->value(), 0.5f);
        QVERIFY(!storedLevel().isValid()); // opening stores nothing

        slider->track()->setFocus();
        // Home and End take the slider to its ends, 0 and 1. The level is read from disk right
        // after each key, so it has to be stored with the key press itself and not when the panel
        // closes.
        QTest::keyClick(slider->track(), Qt::Key_Home);
        QCOMPARE(storedLevel().toFloat(), 0.0f);
        QTest::keyClick(slider->track(), Qt::Key_End);
        QCOMPARE(storedLevel().toFloat(), 1.0f);
        QCOMPARE(AppSettings::drunkennessLevel(), 1.0f);
    }

    void slider_opensAtTheStoredLevel_andSurvivesReloads()
    {
        TempHome home;
        // Stored before the panel is built, because the slider takes its level then.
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

    // Uses a side panel container and not Panel, because the settings have to go away and come
    // back without being built again.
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
        // Even without animation the test waits for the container to report that it is at rest
        // before it reads the slider.
        QTRY_VERIFY(!container.isAnimating());
        QCOMPARE(settings->drunkenessSliderControl()->value(), 1.0f);
        container.showCenterPanelAnimated(false);
        QTRY_VERIFY(!container.isAnimating());

        // What the capture screen's slider does with its value, while the panel is away.
        ui::Slider captureSlider(QRect(0, 0, 100, 20));
        captureSlider.setValue(0.9f);
        // The level is written straight to the settings, so the hidden panel's slider still stands
        // at 1.0 and has to pick up 0.9 when it is shown.
        AppSettings::setDrunkennessLevel(captureSlider.value());

        container.showLeftPanelAnimated(false);
        QTRY_VERIFY(!container.isAnimating());
        QCOMPARE(settings->drunkenessSliderControl()->value(), captureSlider.value());
        QCOMPARE(storedLevel().toFloat(), 0.9f); // showing it stored nothing of its own
        // The container is a local declared after the window, so it is destroyed first and must be
        // detached before that.
        window.setRootViewController(nullptr);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
