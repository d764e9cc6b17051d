// SPDX-License-Identifier: GPL-3.0-or-later
// Which backend a camera spec names: a registered one first, then the demo scene, the
// system camera ("auto" or empty) and, for anything else, a movie file played as the camera.
// Kept apart from CameraSource.cpp so that the base class knows none of its subclasses.
#include "CameraSource.h"

#include "DemoCamera.h"
#include "MovieFileCamera.h"
#include "SystemCamera.h"

#include <QCameraDevice>
#include <QHash>
#include <QMediaDevices>

namespace media {

namespace {
QString &chosenSpec()
{
    static QString spec;
    return spec;
}
QHash<QString, CameraSource::Factory> &registeredBackends()
{
    static QHash<QString, CameraSource::Factory> backends;
    return backends;
}
} // namespace

void CameraSource::registerBackend(const QString &spec, Factory factory)
{
    if (factory)
        registeredBackends().insert(spec, std::move(factory));
    else
        registeredBackends().remove(spec);
}

std::unique_ptr<CameraSource>
CameraSource::create(const QString &spec, CapturePreset preset, CameraPosition position)
{
    Q_UNUSED(preset); // the one preset every backend delivers
    if (const auto found = registeredBackends().constFind(spec);
        found != registeredBackends().cend())
        return (*found)();
    if (spec == u"demo")
        return std::make_unique<DemoCamera>();
    if (spec.isEmpty() || spec == u"auto")
        return std::make_unique<SystemCamera>(position);
    return std::make_unique<MovieFileCamera>(spec);
}

QString CameraSource::defaultSpec()
{
    if (!chosenSpec().isEmpty())
        return chosenSpec();
    const QString fromEnvironment = qEnvironmentVariable("VANTORY_CAMERA");
    return fromEnvironment.isEmpty() ? QStringLiteral("auto") : fromEnvironment;
}

void CameraSource::setDefaultSpec(const QString &spec)
{
    chosenSpec() = spec;
}

bool CameraSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

} // namespace media
