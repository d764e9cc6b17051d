// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace media {

namespace {

// The default first, the others in the system's order.
template<typename Device> QList<CaptureDevice> listOf(const QList<Device> &devices)
{
    QList<CaptureDevice> list;
    for (const Device &device : devices)
        list.append({device.id(), device.description(), device.isDefault()});
    // Stable, so the other devices keep the system's order: a, b (default), c becomes b, a, c.
    // pick() relies on the default being in front when it falls back to the first entry.
    std::stable_partition(
        list.begin(), list.end(), [](const CaptureDevice &device) { return device.isDefault; });
    return list;
}

} // namespace

CaptureDevices &CaptureDevices::shared()
{
    // Never deleted, so no destructor runs at exit, when the Qt application object may already be
    // gone.
    static CaptureDevices *devices = new CaptureDevices; // lives with the process
    return *devices;
}

CaptureDevices::CaptureDevices()
{
    auto *system = new QMediaDevices(this);
    connect(system, &QMediaDevices::videoInputsChanged, this, [this] {
        // With a source set the lists come from it, so a change among the system's devices is not
        // passed on.
        if (!m_source)
            Q_EMIT camerasChanged();
    });
    connect(system, &QMediaDevices::audioInputsChanged, this, [this] {
        if (!m_source)
            Q_EMIT microphonesChanged();
    });
}

void CaptureDevices::setSource(std::unique_ptr<Source> source)
{
    m_source = std::move(source);
    // Signalled after the swap, so a listener that reads the lists at once gets the new source's
    // devices.
    sourceChanged();
}

void CaptureDevices::sourceChanged()
{
    Q_EMIT camerasChanged();
    Q_EMIT microphonesChanged();
}

QList<CaptureDevice> CaptureDevices::cameras() const
{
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

QList<QSize> CaptureDevices::frameSizes(const QByteArray &cameraId) const
{
    QList<QSize> sizes;
    if (m_source) {
        sizes = m_source->frameSizes(cameraId);
    } else {
        // Stands when no camera has the id, as with an empty preference: the sizes are then the
        // default camera's.
        QCameraDevice device = QMediaDevices::defaultVideoInput();
        for (const QCameraDevice &candidate : QMediaDevices::videoInputs()) {
            if (candidate.id() == cameraId)
                device = candidate;
        }
        for (const QCameraFormat &format : device.videoFormats())
            sizes.append(format.resolution());
    }
    // By area, then by width, which puts equal sizes side by side: std::unique below removes only
    // neighbours, and a camera can list one resolution under several pixel formats.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
        return qint64(a.width()) * a.height() < qint64(b.width()) * b.height()
            || (qint64(a.width()) * a.height() == qint64(b.width()) * b.height()
                && a.width() < b.width());
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

QSize CaptureDevices::nearest(const QList<QSize> &sizes, QSize wanted)
{
    QSize best;
    int bestScore = INT_MAX;
    for (QSize size : sizes) {
        // The width and height differences added up. For a wanted 1280 by 720, 640 by 480 scores
        // 640 + 240 = 880 and 1920 by 1080 scores 640 + 360 = 1000, so the smaller one wins. On a
        // tie the earlier entry stays.
        const int score
            = std::abs(size.width() - wanted.width()) + std::abs(size.height() - wanted.height());
        if (score < bestScore) {
            bestScore = score;
            best = size;
        }
    }
    return best;
}

std::optional<CaptureDevice> CaptureDevices::pick(const QList<CaptureDevice> &devices,
                                                  const QByteArray &id)
{
    for (const CaptureDevice &device : devices) {
        // An empty id stands for no choice and is never compared, so the default is taken.
        if (!id.isEmpty() && device.id == id)
            return device;
    }
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

} // namespace media
