// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

// The left side panel: a dark table under a "Settings" header whose first row, "# of
// Drinks", holds the slider of the drunkenness level shared with the capture screen. It
// keeps no copy of the level: the slider is set from the stored one when the view is built
// and again each time the panel appears, and stores every move.
class SettingsViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kDrinksRow = 0;
    static constexpr int kFacebookRow = 1;
    static constexpr int kMirrorRow = 2; // "Mirror preview": On / Off, a tap turns it over
    static constexpr int kSelfTimerRow = 3; // "Self-timer": Off, 3 s, 10 s, a tap the next
    static constexpr int kCameraRow = 4; // the device's name, a tap the next one offered
    static constexpr int kMicrophoneRow = 5;
    static constexpr int kQualityRow = 6; // the camera's picture size, a tap the next larger
    static constexpr int kRowCount = 7;
    static constexpr int kHeaderHeightPt = 33;
    static constexpr double kRefitDurationS = 0.2;

    explicit SettingsViewController(QObject *parent = nullptr);
    ~SettingsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                   double durationS) override;
    bool shouldAutorotate() const override { return true; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::AllButUpsideDown;
    }
    void didReceiveMemoryWarning() override;

    // The slider's value-changed action: stores the level as it stands.
    void drunkenessSlider(ui::Slider *slider);
    // The Done item's action: dismisses the panel when it was presented.
    void done();

    int numberOfRowsInSection(ui::TableView *tableView, int section) override;
    ui::TableViewCell *cellForRowAtIndexPath(ui::TableView *tableView,
                                             const ui::IndexPath &indexPath) override;
    QWidget *viewForHeaderInSection(ui::TableView *tableView, int section) override;
    double heightForHeaderInSection(ui::TableView *, int) override { return kHeaderHeightPt; }
    void didSelectRowAtIndexPath(ui::TableView *tableView, const ui::IndexPath &indexPath) override;

    ui::TableView *tableView() const { return m_tableView; }
    ui::Slider *drunkenessSliderControl() const { return m_drunkenessSlider; }

    // The value a settings row shows at its trailing end (empty for the first two).
    static QString valueTextForRow(int row);

    // The last notice the panel gave (a remembered device that has gone), for tests.
    QString lastNotice() const { return m_lastNotice; }

    // Logged in: the active session is open (513) or holds a cached token (1).
    static bool isLoggedInToFacebook();

private:
    void devicesChanged();
    void chooseNextDevice(int row);
    void tellUser(const QString &text);

    ui::TableView *m_tableView = nullptr;
    QString m_lastNotice;
    QByteArray m_missingCamera; // told once per absence
    QByteArray m_missingMicrophone;
    QPointer<ui::Slider> m_drunkenessSlider;
};
