// SPDX-License-Identifier: GPL-3.0-or-later
#include "Activity.h"

namespace ui {

// Gives the default behaviour that providers and activities inherit: a provider answers its
// placeholder through item() whatever the activity, so overriding item() alone is enough, and an
// activity has no image or screen and finishes as not completed.
ActivityItemProvider::ActivityItemProvider(ActivityItem placeholderItem)
    : m_placeholder(std::move(placeholderItem))
{ }

ActivityItemProvider::~ActivityItemProvider() = default;

std::optional<ActivityItem> ActivityItemProvider::itemForActivityType(ActivityViewController *,
                                                                      const QString &)
{
    return item();
}

std::optional<ActivityItem> ActivityItemProvider::item()
{
    return m_placeholder;
}

Activity::Activity(QObject *parent)
    : QObject(parent)
{ }

Activity::~Activity() = default;

Image Activity::activityImage() const
{
    return {};
}

void Activity::prepareWithActivityItems(const ActivityItems &) { }

ViewController *Activity::activityViewController()
{
    return nullptr;
}

void Activity::performActivity()
{
    activityDidFinish(false);
}

// The flag is set before the signal goes out, so a slot that calls back in here finds the activity
// already finished.
void Activity::activityDidFinish(bool completed)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(completed);
}

} // namespace ui
