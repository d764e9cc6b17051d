// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Activity.h"

// The first of the viewer's share items. It has no placeholder and no item of its own,
// so it adds nothing to what any activity receives.
class FacebookVideoProvider : public ui::ActivityItemProvider
{
public:
    FacebookVideoProvider() = default;
    std::optional<ui::ActivityItem> itemForActivityType(ui::ActivityViewController *sheet,
                                                        const QString &activityType) override;
};
