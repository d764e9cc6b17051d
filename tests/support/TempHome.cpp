// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/foundation/UserDefaults.h"

TempHome::TempHome()
    : m_previous(qgetenv("VANTORY_HOME"))
    , m_hadPrevious(qEnvironmentVariableIsSet("VANTORY_HOME"))
{
    QDir().mkpath(documents());
    qputenv("VANTORY_HOME", m_dir.path().toUtf8());
    platform::UserDefaults::resetStandardUserDefaults();
}

TempHome::~TempHome()
{
    if (m_hadPrevious)
        qputenv("VANTORY_HOME", m_previous);
    else
        qunsetenv("VANTORY_HOME");
    platform::UserDefaults::resetStandardUserDefaults();
}

QString TempHome::writeFile(const QString &relativePath, const QByteArray &bytes) const
{
    const QString target = m_dir.path() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return target;
}
