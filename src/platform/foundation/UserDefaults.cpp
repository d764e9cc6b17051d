// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <mutex>

namespace platform {

namespace {
// Guards the creation and the dropping of the instance, not the calls made on it afterwards.
std::mutex g_mutex;
std::unique_ptr<UserDefaults> g_instance;
} // namespace

// An empty VANTORY_HOME counts as unset. With it set to /tmp/t, the file is
// /tmp/t/Library/Preferences/app.vantory.Vantory.ini, and the folders are made when missing.
UserDefaults::UserDefaults()
{
    const QString home = qEnvironmentVariable("VANTORY_HOME");
    if (home.isEmpty()) {
        m_settings
            = std::make_unique<QSettings>(QStringLiteral("Vantory"), QStringLiteral("Vantory"));
    } else {
        const QString dir = home + QStringLiteral("/Library/Preferences");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/app.vantory.Vantory.ini");
        // Made private before QSettings writes it: it keeps the mode of the file it replaces.
        QFile file(path);
        if (!file.exists())
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standardUserDefaults()
{
    std::lock_guard lock(g_mutex);
    if (!g_instance)
        g_instance.reset(new UserDefaults);
    return *g_instance;
}

// References handed out earlier by standardUserDefaults() are dangling after this. Destroying the
// QSettings writes out changes still pending, and the next call builds a new instance.
void UserDefaults::resetStandardUserDefaults()
{
    std::lock_guard lock(g_mutex);
    g_instance.reset();
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return m_settings->value(key);
}

// The value comes before the key here, the reverse of QSettings::setValue().
void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    m_settings->setValue(key, value);
}

// QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
void UserDefaults::removeObjectForKey(const QString &key)
{
    m_settings->remove(key);
}

// A stored value that cannot be read as a number gives 0 as well, so it looks the same as an unset
// key.
float UserDefaults::floatForKey(const QString &key) const
{
    return m_settings->value(key, 0.0f).toFloat();
}

void UserDefaults::setFloat(float value, const QString &key)
{
    m_settings->setValue(key, value);
}

// QSettings writes changes in its own time; this writes them now, and also picks up what other
// processes have changed in the same store.
bool UserDefaults::synchronize()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

} // namespace platform
