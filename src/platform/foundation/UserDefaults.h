// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace platform {

// The user's defaults: QSettings in the native format, or a file inside VANTORY_HOME when
// that is set, so a test or a second library never touches the user's own settings.
class UserDefaults
{
public:
    static UserDefaults &standardUserDefaults();

    QVariant objectForKey(const QString &key) const; // invalid when unset
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    float floatForKey(const QString &key) const; // 0 when unset, as the platform does
    void setFloat(float value, const QString &key);
    bool synchronize();

    // Where the defaults are kept, for tests that read the file itself.
    QString fileName() const;

    // Drops the cached instance so the next call reads VANTORY_HOME again (tests).
    static void resetStandardUserDefaults();

private:
    UserDefaults();
    std::unique_ptr<QSettings> m_settings;

public:
    ~UserDefaults();
};

} // namespace platform
