/*
 * Lists the cameras and microphones and announces when either list changes, taking both from Qt's
 * multimedia devices or from a Source set in their place. While a Source is set, the system's
 * change signals are held back and sourceChanged() does the announcing. Both origins end in lists
 * with the default devices first, and pick() relies on that order when the wanted id is not found.
 */
#include "CaptureDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>

namespace media {

namespace {

// The default first, the others in the system's order.
template<typename Device> QList<CaptureDevice> listOf(const QList<Device> &devices)
{
    QList<CaptureDevice> list;
    for (const Device &device : devices)
        list.append({device.id(), device.description(), device.isDefault()});
    // The partition is stable, so A, B (default), C becomes B, A, C and the others keep their
    // places.
    std::stable_partition(
        list.begin(), list.end(), [](const CaptureDevice &device) { return device.isDefault; });
    return list;
}

} // namespace

CaptureDevices &CaptureDevices::shared()
{
    static CaptureDevices *devices = new CaptureDevices; // lives with the process
    return *devices;
}

CaptureDevices::CaptureDevices()
{
    auto *system = new QMediaDevices(this);
    // The test is made when the signal arrives, not when connecting, so setting or removing a
    // source later needs no new connections.
    connect(system, &QMediaDevices::videoInputsChanged, this, [this] {
        if (!m_source)
            Q_EMIT camerasChanged();
    });
    connect(system, &QMediaDevices::audioInputsChanged, this, [this] {
        if (!m_source)
            Q_EMIT microphonesChanged();
    });
}

// A null source goes back to the system's devices. The new source is in place before the signals
// go out, so a slot that asks for the lists at once gets the new ones.
void CaptureDevices::setSource(std::unique_ptr<Source> source)
{
    m_source = std::move(source);
    sourceChanged();
}

void CaptureDevices::sourceChanged()
{
    Q_EMIT camerasChanged();
    Q_EMIT microphonesChanged();
}

QList<CaptureDevice> CaptureDevices::cameras() const
{
    // Sorted here as well, so a source need not put its default first.
    if (m_source) {
        QList<CaptureDevice> list = m_source->cameras();
        std::stable_partition(
            list.begin(), list.end(), [](const CaptureDevice &device) { return device.isDefault; });
        return list;
    }
    return listOf(QMediaDevices::videoInputs());
}

QList<CaptureDevice> CaptureDevices::microphones() const
{
    if (m_source) {
        QList<CaptureDevice> list = m_source->microphones();
        std::stable_partition(
            list.begin(), list.end(), [](const CaptureDevice &device) { return device.isDefault; });
        return list;
    }
    return listOf(QMediaDevices::audioInputs());
}

// Falls back to the first device when id is empty or no longer present, and to null when there are
// none. With A (default) and B listed, B's id gives B and an unplugged device's id gives A. The
// result points into devices, so the caller must keep that list alive and unchanged while using
// it.
const CaptureDevice *CaptureDevices::pick(const QList<CaptureDevice> &devices, const QByteArray &id)
{
    for (const CaptureDevice &device : devices) {
        if (!id.isEmpty() && device.id == id)
            return &device;
    }
    return devices.isEmpty() ? nullptr : &devices.first();
}

} // namespace media
