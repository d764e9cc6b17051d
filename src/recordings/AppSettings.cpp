#include "AppSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace {
const QString kDrunkennessLevelKey = QStringLiteral("drunkenness_level");
const QString kSelfTimerKey = QStringLiteral("self_timer");
const QString kMirrorPreviewKey = QStringLiteral("mirror_preview");
} // namespace

float AppSettings::drunkennessLevel()
{
    const QVariant stored
        = platform::UserDefaults::standardUserDefaults().objectForKey(kDrunkennessLevelKey);
    bool ok = false;
    const float level = stored.isValid() ? stored.toFloat(&ok) : 0.5f;
    return stored.isValid() && !ok ? 0.5f : level;
}

void AppSettings::setDrunkennessLevel(float level)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setFloat(level, kDrunkennessLevelKey);
    defaults.synchronize();
}

float AppSettings::strengthForLevel(float level)
{
    return (level * 45.0f + 50.0f) / 100.0f;
}

int AppSettings::selfTimerSeconds()
{
    const int seconds
        = platform::UserDefaults::standardUserDefaults().objectForKey(kSelfTimerKey).toInt();
    return seconds == 3 || seconds == 10 ? seconds : 0;
}

void AppSettings::setSelfTimerSeconds(int seconds)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(seconds == 3 || seconds == 10 ? seconds : 0, kSelfTimerKey);
    defaults.synchronize();
}

bool AppSettings::mirrorsPreview()
{
    return platform::UserDefaults::standardUserDefaults().objectForKey(kMirrorPreviewKey).toBool();
}

void AppSettings::setMirrorsPreview(bool mirrored)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(mirrored, kMirrorPreviewKey);
    defaults.synchronize();
}
