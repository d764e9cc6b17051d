// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/FacebookVideoActivity.h"

#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"

// Offers a shared movie to the Facebook composer. The sheet's items are first tested for a URL,
// then copied into two members, and the composer reads those back through this object as its
// delegate. Preparing therefore has to come before the composer asks for its content.
FacebookVideoActivity::FacebookVideoActivity(QObject *parent)
    : ui::Activity(parent)
{ }

FacebookVideoActivity::~FacebookVideoActivity() = default;

ui::Image FacebookVideoActivity::activityImage() const
{
    // Without a current device the general icon is used.
    const ui::Device *device = ui::Device::currentDevice();
    if (device && device->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
        return ui::imageNamed(QStringLiteral("facebook_icon_iPad.png"));
    return ui::imageNamed(QStringLiteral("facebook_icon.png"));
}

bool FacebookVideoActivity::canPerformWithActivityItems(const ui::ActivityItems &items) const
{
    // Text alone is not enough, and an empty list gives false.
    for (const ui::ActivityItem &item : items) {
        if (ui::isUrlItem(item))
            return true;
    }
    return false;
}

void FacebookVideoActivity::prepareWithActivityItems(const ui::ActivityItems &items)
{
    // With several URLs or texts the last one wins; a kind that is absent leaves its member as it
    // was.
    for (const ui::ActivityItem &item : items) {
        if (ui::isUrlItem(item))
            m_videoURL = std::get<QUrl>(item);
        else if (ui::isStringItem(item))
            m_textString = std::get<QString>(item);
    }
}

ui::ViewController *FacebookVideoActivity::activityViewController()
{
    auto *composer = new FacebookShareViewController;
    composer->setDelegate(this);
    return new ui::NavigationController(composer);
}
