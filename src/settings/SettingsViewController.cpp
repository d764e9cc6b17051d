#include "SettingsViewController.h"

#include "platform/facebook/Session.h"
#include "platform/facebook/SessionOpener.h"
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

namespace {
const QString kCellIdentifier = QStringLiteral("UITableViewCell");
const QColor kDarkGray(0x55, 0x55, 0x55);
} // namespace

SettingsViewController::SettingsViewController(QObject *parent)
    : ViewController(parent)
{ }

SettingsViewController::~SettingsViewController()
{
    // The slider lives in whichever cell holds it; it goes with the panel.
    delete m_drunkenessSlider.data();
}

void SettingsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(QStringLiteral("Settings"));
    QPointer<SettingsViewController> self(this);
    navigationItem()->setRightBarButtonItem(
        new ui::BarButtonItem(ui::BarButtonSystemItem::Done, [self] {
            if (self)
                self->done();
        }));

    ui::setBackgroundColor(view(), kDarkGray);
    m_tableView = new ui::TableView(ui::bounds(view()), ui::TableViewStyle::Plain, view());
    m_tableView->setObjectName(QStringLiteral("settingsTable"));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setBackgroundColor(kDarkGray);
    m_tableView->setSeparatorColor(Qt::transparent);
    m_tableView->show();

    m_drunkenessSlider = new ui::Slider(QRect(110, 10, 130, 14));
    m_drunkenessSlider->setObjectName(QStringLiteral("drunkenessSlider"));
    m_drunkenessSlider->setAction([self](ui::Slider *slider) {
        if (self)
            self->drunkenessSlider(slider);
    });
    m_drunkenessSlider->setValue(AppSettings::drunkennessLevel());
    m_tableView->reloadData();
}

void SettingsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The capture screen's slider may have moved the level since: show the stored one.
    if (m_drunkenessSlider)
        m_drunkenessSlider->setValue(AppSettings::drunkennessLevel());
    if (m_tableView)
        m_tableView->reloadData();
    willAnimateRotationToInterfaceOrientation(interfaceOrientation(), kRefitDurationS);
}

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
    return 2;
}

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
        cell->textLabel()->setText(QStringLiteral("# of Drinks"));
        // On the cell itself, not its content; this moves it out of any cell that held it.
        if (m_drunkenessSlider)
            ui::addSubview(cell, m_drunkenessSlider);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        if (m_drunkenessSlider && m_drunkenessSlider->parentWidget() == cell)
            m_drunkenessSlider->setParent(nullptr);
        if (indexPath.row == kFacebookRow) {
            cell->textLabel()->setText(isLoggedInToFacebook()
                                           ? QStringLiteral("Logout of Facebook")
                                           : QStringLiteral("Login with Facebook"));
        }
    }
    return cell;
}

QWidget *SettingsViewController::viewForHeaderInSection(ui::TableView *, int)
{
    auto *header = new QWidget;
    header->setGeometry(0, 0, 320, kHeaderHeightPt);
    ui::setBackgroundColor(header, Qt::transparent);
    auto *label = new ui::Label(QRect(10, 4, 200, 22), header);
    label->setFont(avenirHeavyWithSize(17));
    label->setText(QStringLiteral("Settings"));
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    return header;
}

void SettingsViewController::didSelectRowAtIndexPath(ui::TableView *tableView,
                                                     const ui::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row != kFacebookRow)
        return;
    if (isLoggedInToFacebook()) {
        facebook::Session::activeSession()->closeAndClearTokenInformation();
        m_tableView->reloadData();
        return;
    }
    ui::Application *application = ui::Application::sharedApplication();
    auto *opener
        = application ? dynamic_cast<facebook::SessionOpener *>(application->delegate()) : nullptr;
    if (!opener)
        return;
    // The client calls back when it chooses; the table is reloaded on the main queue.
    QPointer<SettingsViewController> self(this);
    opener->openFacebookSessionWithCompletionHandler([self] {
        runOnMainQueue([self] {
            if (self && self->m_tableView)
                self->m_tableView->reloadData();
        });
    });
}

bool SettingsViewController::isLoggedInToFacebook()
{
    const facebook::SessionState state = facebook::Session::activeSession()->state();
    return state == facebook::Open || state == facebook::CreatedTokenLoaded;
}
