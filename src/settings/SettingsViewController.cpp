// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsViewController.h"

#include "platform/facebook/Session.h"
#include "platform/facebook/SessionOpener.h"
#include "platform/media/capture/CaptureDevices.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Slider.h"
#include "recordings/AppSettings.h"
#include "util/Avenir.h"
#include "util/Dispatch.h"

#include <QPointer>

#include <QWidget>
#include <algorithm>

namespace {
// Fills a seven-row table from AppSettings, the capture devices and the Facebook session, and
// changes them when a row is tapped. didSelectRowAtIndexPath writes the new choice and reloads the
// table; the reload comes back through cellForRowAtIndexPath and valueTextForRow, which read the
// stored value afresh, so a row cannot drift from what is stored. Device changes take the same
// road by way of devicesChanged, which also reports a remembered device that is missing. The one
// slider is shared by the recycled cells and handed to whichever shows the first row. Callbacks
// that may arrive after the panel has gone hold it through a QPointer.
const QString kCellIdentifier = QStringLiteral("UITableViewCell");
const QColor kDarkGray(0x55, 0x55, 0x55);
} // namespace

SettingsViewController::SettingsViewController(QObject *parent)
    : ViewController(parent)
{ }

// A slider taken out of a reused cell has no parent, so no widget would delete it. If a cell has
// already destroyed it, the QPointer is null and the delete does nothing.
SettingsViewController::~SettingsViewController()
{
    // The slider lives in whichever cell holds it; it goes with the panel.
    delete m_drunkenessSlider.data();
}

void SettingsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(tr("Settings"));
    // Button, slider and session callbacks capture this guarded pointer instead of this, so a late
    // call finds null rather than a destroyed panel.
    QPointer<SettingsViewController> self(this);
    navigationItem()->setRightBarButtonItem(
        new ui::BarButtonItem(ui::BarButtonSystemItem::Done, [self] {
            if (self)
                self->done();
        }));

    ui::setBackgroundColor(view(), kDarkGray);
    m_tableView = new ui::TableView(ui::bounds(view()), ui::TableViewStyle::Plain, view());
    m_tableView->setObjectName(QStringLiteral("settingsTable"));
    m_tableView->setAccessibleName(tr("Settings"));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setBackgroundColor(kDarkGray);
    m_tableView->setSeparatorColor(Qt::transparent);
    m_tableView->show();

    // Made without a parent on purpose: cellForRowAtIndexPath puts it into the cell of the first
    // row, and the rectangle is in that cell's coordinates.
    m_drunkenessSlider = new ui::Slider(QRect(110, 10, 130, 14));
    m_drunkenessSlider->setObjectName(QStringLiteral("drunkenessSlider"));
    m_drunkenessSlider->setAccessibilityLabel(tr("Drunkenness"));
    m_drunkenessSlider->setAction([self](ui::Slider *slider) {
        if (self)
            self->drunkenessSlider(slider);
    });
    m_drunkenessSlider->setValue(AppSettings::drunkennessLevel());
    // The device rows follow devices that come and go while the panel is open.
    auto &devices = media::CaptureDevices::shared();
    // Plain this is enough here, because Qt drops the connection when the context object, the
    // panel, is destroyed.
    connect(&devices, &media::CaptureDevices::camerasChanged, this, [this] { devicesChanged(); });
    connect(
        &devices, &media::CaptureDevices::microphonesChanged, this, [this] { devicesChanged(); });
    m_tableView->reloadData();
    // The signals tell only of later changes, so one check by hand notices a device that was
    // already absent when the panel was built.
    devicesChanged();
    // The login row tells the cached login once the keychain has answered.
    facebook::Session::whenActiveSessionKnown(this, [self] {
        if (self && self->m_tableView)
            self->m_tableView->reloadData();
    });
}

// A remembered device that is missing: the default stands in (the camera layer falls back
// by itself) and the user is told, once while it stays away.
void SettingsViewController::devicesChanged()
{
    auto &devices = media::CaptureDevices::shared();
    // The missing argument keeps the id last reported. Say camera "A" is chosen and unplugged:
    // missing becomes "A" and a notice is given. Another camera coming or going finds missing
    // equal to chosen and stays silent. When "A" returns, missing is cleared, so its next absence
    // is told again. An empty choice also clears it, as nothing is remembered that could be
    // absent.
    const auto check = [this](const QList<media::CaptureDevice> &list,
                              const QByteArray &chosen,
                              QByteArray &missing,
                              bool camera) {
        const bool present = std::any_of(
            list.begin(), list.end(), [&](const auto &device) { return device.id == chosen; });
        if (chosen.isEmpty() || present) {
            missing.clear();
            return;
        }
        if (missing == chosen)
            return;
        missing = chosen;
        // An empty id names no device, which leaves the choice to pick; with no result, the
        // sentences without a device name are used.
        const std::optional<media::CaptureDevice> fallback = media::CaptureDevices::pick(list, {});
        // Whole sentences, each device its own: the languages decline the words apart.
        QString instead;
        if (fallback)
            instead = camera ? tr("The chosen camera is not connected; %1 is used instead.")
                             : tr("The chosen microphone is not connected; %1 is used instead.");
        else
            instead = camera ? tr("The chosen camera is not connected, and there is no other.")
                             : tr("The chosen microphone is not connected, and there is no other.");
        tellUser(fallback ? instead.arg(fallback->description) : instead);
    };
    check(devices.cameras(), AppSettings::cameraDevice(), m_missingCamera, true);
    check(devices.microphones(), AppSettings::microphoneDevice(), m_missingMicrophone, false);
    // Reloaded whether or not a notice was given, since the camera, microphone and quality rows
    // all depend on the device lists.
    if (m_tableView)
        m_tableView->reloadData();
}

void SettingsViewController::chooseNextDevice(int row)
{
    auto &devices = media::CaptureDevices::shared();
    const bool camera = row == kCameraRow;
    const QList<media::CaptureDevice> list = camera ? devices.cameras() : devices.microphones();
    // Besides having nothing to choose, an empty list would make the remainder below a division by
    // zero.
    if (list.isEmpty())
        return;
    const std::optional<media::CaptureDevice> current = media::CaptureDevices::pick(
        list, camera ? AppSettings::cameraDevice() : AppSettings::microphoneDevice());
    // Relies on pick giving a device whenever the list is not empty.
    const auto at = list.indexOf(*current);
    // Wraps at the end: with three devices and the last in use, (2 + 1) % 3 gives 0, the first. A
    // single device yields itself, and its id is then stored as an explicit choice.
    const QByteArray next = list.at((at + 1) % list.size()).id;
    if (camera)
        AppSettings::setCameraDevice(next);
    else
        AppSettings::setMicrophoneDevice(next);
    m_tableView->reloadData();
}

// The one door of the panel's notices.
void SettingsViewController::tellUser(const QString &text)
{
    // Recorded before the visibility test, so lastNotice also tells of a notice for which no alert
    // was raised.
    m_lastNotice = text;
    // isViewLoaded is asked first, so view() is reached here only once the view exists.
    if (!isViewLoaded() || !view()->isVisible())
        return;
    auto *alert = new ui::AlertView(tr("Device not found"), text, tr("OK"), {}, this);
    alert->show();
}

void SettingsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The capture screen's slider may have moved the level since: show the stored one.
    if (m_drunkenessSlider)
        m_drunkenessSlider->setValue(AppSettings::drunkennessLevel());
    if (m_tableView)
        m_tableView->reloadData();
    // Called directly to fit the table to the view's present bounds, which may have changed while
    // the panel was away.
    willAnimateRotationToInterfaceOrientation(interfaceOrientation(), kRefitDurationS);
}

// Neither argument is used: the table takes the view's current bounds at once, whatever the
// orientation or duration.
void SettingsViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation,
                                                                       double)
{
    if (m_tableView)
        m_tableView->setFrame(ui::bounds(view()));
}

void SettingsViewController::didReceiveMemoryWarning()
{
    ViewController::didReceiveMemoryWarning();
}

// Stores every value the slider reports, with no separate save step, so Done has nothing left to
// write.
void SettingsViewController::drunkenessSlider(ui::Slider *slider)
{
    if (slider)
        AppSettings::setDrunkennessLevel(slider->value());
}

void SettingsViewController::done()
{
    if (presentingViewController())
        dismissViewController(true);
}

int SettingsViewController::numberOfRowsInSection(ui::TableView *, int)
{
    return kRowCount;
}

namespace {

// The camera in use and its sizes, and the one of them nearest to the size chosen.
QList<QSize> offeredFrameSizes()
{
    // Goes through pick, so the sizes belong to the camera really in use, even when it stands in
    // for a missing one. Without a camera the list is empty.
    auto &devices = media::CaptureDevices::shared();
    const std::optional<media::CaptureDevice> camera
        = media::CaptureDevices::pick(devices.cameras(), AppSettings::cameraDevice());
    return camera ? devices.frameSizes(camera->id) : QList<QSize>();
}

QSize currentFrameSize()
{
    // The stored size may come from another camera, so it is matched to the nearest one this
    // camera offers and is not itself changed. A size never chosen is invalid and gives way to
    // kDefaultSize. Callers must allow for an invalid result, which the quality row shows as
    // "Default".
    const QSize chosen = AppSettings::cameraFrameSize();
    return media::CaptureDevices::nearest(
        offeredFrameSizes(), chosen.isValid() ? chosen : media::CaptureDevices::kDefaultSize);
}

} // namespace

// Reads the settings on each call and caches nothing. Rows it does not know, among them the drinks
// and Facebook rows, get an empty string, which makes cellForRowAtIndexPath hide the value label.
QString SettingsViewController::valueTextForRow(int row)
{
    if (row == kMirrorRow)
        return AppSettings::mirrorsPreview() ? tr("On") : tr("Off");
    if (row == kSelfTimerRow) {
        const int seconds = AppSettings::selfTimerSeconds();
        //: The self-timer's delay, in seconds.
        return seconds > 0 ? tr("%1 s").arg(seconds) : tr("Off");
    }
    if (row == kCameraRow || row == kMicrophoneRow) {
        auto &devices = media::CaptureDevices::shared();
        const std::optional<media::CaptureDevice> device = row == kCameraRow
            ? media::CaptureDevices::pick(devices.cameras(), AppSettings::cameraDevice())
            : media::CaptureDevices::pick(devices.microphones(), AppSettings::microphoneDevice());
        if (device)
            return device->description;
        // Apart, as the languages give "none" the gender of the device.
        if (row == kCameraRow)
            //: No camera at all.
            return tr("None", "camera");
        //: No microphone at all.
        return tr("None", "microphone");
    }
    if (row == kQualityRow) {
        const QSize size = currentFrameSize();
        return size.isValid() ? QStringLiteral("%1×%2").arg(size.width()).arg(size.height())
                              : tr("Default");
    }
    return {};
}

// A dequeued cell may last have served any other row, so whatever one row sets must be set or
// undone for the others: title, selection style, slider and value label.
ui::TableViewCell *SettingsViewController::cellForRowAtIndexPath(ui::TableView *tableView,
                                                                 const ui::IndexPath &indexPath)
{
    ui::TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->textLabel()->setTextColor(Qt::white);
        cell->textLabel()->setFont(avenirMediumWithSize(17));
    }
    if (indexPath.row == kDrinksRow) {
        cell->textLabel()->setText(tr("# of Drinks"));
        // On the cell itself, not its content; this moves it out of any cell that held it.
        if (m_drunkenessSlider)
            ui::addSubview(cell, m_drunkenessSlider);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else {
        // Undoes the None that a cell keeps from serving the drinks row.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        // Only the cell that holds the slider lets go of it; otherwise the slider would show on
        // another row. Qt hides a widget when its parent changes, and the slider then waits
        // without a parent for the drinks row to take it again.
        if (m_drunkenessSlider && m_drunkenessSlider->parentWidget() == cell)
            m_drunkenessSlider->setParent(nullptr);
        if (indexPath.row == kFacebookRow) {
            cell->textLabel()->setText(isLoggedInToFacebook() ? tr("Logout of Facebook")
                                                              : tr("Login with Facebook"));
        } else if (indexPath.row == kMirrorRow) {
            cell->textLabel()->setText(tr("Mirror preview"));
        } else if (indexPath.row == kSelfTimerRow) {
            cell->textLabel()->setText(tr("Self-timer"));
        } else if (indexPath.row == kCameraRow) {
            cell->textLabel()->setText(tr("Camera"));
        } else if (indexPath.row == kMicrophoneRow) {
            cell->textLabel()->setText(tr("Microphone"));
        } else if (indexPath.row == kQualityRow) {
            cell->textLabel()->setText(tr("Quality"));
        }
    }
    // The value at the row's end, in a label of the cell's own that reuse keeps.
    auto *value
        = cell->findChild<ui::Label *>(QStringLiteral("settingsValue"), Qt::FindDirectChildrenOnly);
    const QString valueText = valueTextForRow(indexPath.row);
    // Made only when a row first needs it. A cell that showed "Off" and is reused for the drinks
    // row keeps its label, but emptied and hidden.
    if (!value && !valueText.isEmpty()) {
        value = new ui::Label(QRect(120, 11, 120, 22), cell);
        value->setObjectName(QStringLiteral("settingsValue"));
        value->setFont(avenirMediumWithSize(15));
        value->setTextColor(QColor(0xcc, 0xcc, 0xcc));
        value->setBackgroundColor(Qt::transparent);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (value) {
        value->setText(valueText);
        value->setVisible(!valueText.isEmpty());
    }
    return cell;
}

QWidget *SettingsViewController::viewForHeaderInSection(ui::TableView *, int)
{
    // Built anew on each call and returned without a parent; the label is its child and is
    // destroyed with it.
    auto *header = new QWidget;
    header->setGeometry(0, 0, 320, kHeaderHeightPt);
    ui::setBackgroundColor(header, Qt::transparent);
    auto *label = new ui::Label(QRect(10, 4, 200, 22), header);
    label->setFont(avenirHeavyWithSize(17));
    label->setText(tr("Settings"));
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    return header;
}

// Each branch stores first and reloads second, because the reload reads the stored value. The
// drinks row matches no branch and leaves at the kFacebookRow test, as its slider does the work.
void SettingsViewController::didSelectRowAtIndexPath(ui::TableView *tableView,
                                                     const ui::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row == kMirrorRow) {
        AppSettings::setMirrorsPreview(!AppSettings::mirrorsPreview());
        m_tableView->reloadData();
        return;
    }
    if (indexPath.row == kSelfTimerRow) {
        const int seconds = AppSettings::selfTimerSeconds();
        // Goes 0, 3, 10 and back to 0. Any other stored value, such as 5, also goes to 0, so the
        // cycle recovers.
        AppSettings::setSelfTimerSeconds(seconds == 0 ? 3 : seconds == 3 ? 10 : 0);
        m_tableView->reloadData();
        return;
    }
    if (indexPath.row == kCameraRow || indexPath.row == kMicrophoneRow) {
        chooseNextDevice(indexPath.row);
        return;
    }
    if (indexPath.row == kQualityRow) {
        const QList<QSize> sizes = offeredFrameSizes();
        if (!sizes.isEmpty()) {
            // Starts from the matched size, not the stored one, so it is looked up among the sizes
            // on offer. With two sizes and the second in use, (1 + 1) % 2 returns to the first.
            const auto at = sizes.indexOf(currentFrameSize());
            AppSettings::setCameraFrameSize(sizes.at((at + 1) % sizes.size()));
        }
        m_tableView->reloadData();
        return;
    }
    if (indexPath.row != kFacebookRow)
        return;
    if (isLoggedInToFacebook()) {
        facebook::Session::activeSession()->closeAndClearTokenInformation();
        m_tableView->reloadData();
        return;
    }
    ui::Application *application = ui::Application::sharedApplication();
    // The application's delegate need not be able to open sessions; without one that can, the tap
    // does nothing.
    auto *opener
        = application ? dynamic_cast<facebook::SessionOpener *>(application->delegate()) : nullptr;
    if (!opener)
        return;
    // The client calls back when it chooses; the table is reloaded on the main queue.
    QPointer<SettingsViewController> self(this);
    opener->openFacebookSessionWithCompletionHandler([self] {
        // The panel is tested inside the queued call, not before it, since it may be destroyed
        // while the call waits.
        runOnMainQueue([self] {
            if (self && self->m_tableView)
                self->m_tableView->reloadData();
        });
    });
}

// A session with a cached token counts as logged in although it is not open yet, so the row offers
// Logout and a tap clears that token.
bool SettingsViewController::isLoggedInToFacebook()
{
    const facebook::SessionState state = facebook::Session::activeSession()->state();
    return state == facebook::Open || state == facebook::CreatedTokenLoaded;
}
