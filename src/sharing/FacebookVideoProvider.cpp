// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/FacebookVideoProvider.h"

// Passes both arguments on unchanged, so the base class alone decides which item, if any, is
// given.
std::optional<ui::ActivityItem>
FacebookVideoProvider::itemForActivityType(ui::ActivityViewController *sheet,
                                           const QString &activityType)
{
    return ui::ActivityItemProvider::itemForActivityType(sheet, activityType);
}
