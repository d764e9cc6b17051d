// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestClock.h"

#include "platform/media/MediaClock.h"

#include <QString>

namespace testclock {

// Picks the media clock from an environment variable: only the exact value "real" keeps real time,
// and anything else means virtual.
bool isRealTime()
{
    return qEnvironmentVariable("VANTORY_TEST_CLOCK") == QLatin1String("real");
}

bool useVirtualUnlessRealTime()
{
    if (isRealTime())
        return false;
    media::useVirtualMediaClock();
    return true;
}

} // namespace testclock
