// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace media {

struct CaptureDevice
{
    QByteArray id; // the system's identity of the device, what a choice is remembered by
    QString description;
    bool isDefault = false;
    bool operator==(const CaptureDevice &other) const { return id == other.id; }
};

// The cameras and microphones the system offers, the default first, and the ones chosen
// (empty: the system's default). The system camera opens the chosen devices when they are
// there. Main thread.
class CaptureDevices : public QObject
{
    Q_OBJECT
public:
    // What the list is read from: Qt Multimedia's device lists unless a source of devices
    // is handed in (tests bring two cameras and two microphones of their own).
    struct Source
    {
        virtual ~Source() = default;
        virtual QList<CaptureDevice> cameras() const = 0;
        virtual QList<CaptureDevice> microphones() const = 0;
        virtual QList<QSize> frameSizes(const QByteArray &cameraId) const = 0;
    };

    static CaptureDevices &shared();
    // Replaces where the devices come from (null: the system's again); lists are re-read.
    void setSource(std::unique_ptr<Source> source);

    QList<CaptureDevice> cameras() const;
    QList<CaptureDevice> microphones() const;

    // The picture sizes a camera offers, smallest first (empty for none).
    QList<QSize> frameSizes(const QByteArray &cameraId) const;
    // The size the camera is asked for; 1280 by 720 unless the user chose another.
    QSize preferredFrameSize() const { return m_frameSize; }
    void setPreferredFrameSize(QSize size) { m_frameSize = size.isValid() ? size : kDefaultSize; }
    static constexpr QSize kDefaultSize {1280, 720};
    // The offered size nearest to the one wanted (invalid when none is offered).
    static QSize nearest(const QList<QSize> &sizes, QSize wanted);

    QByteArray preferredCamera() const { return m_camera; }
    QByteArray preferredMicrophone() const { return m_microphone; }
    void setPreferredCamera(const QByteArray &id) { m_camera = id; }
    void setPreferredMicrophone(const QByteArray &id) { m_microphone = id; }

    // The device a preference picks from a list: the one with that identity, else the
    // default (none when the list is empty). A copy: lists are read afresh each time.
    static std::optional<CaptureDevice> pick(const QList<CaptureDevice> &devices,
                                             const QByteArray &id);

Q_SIGNALS:
    // A device appeared or went.
    void camerasChanged();
    void microphonesChanged();

public:
    // For a source of ours: its lists changed.
    void sourceChanged();

private:
    CaptureDevices();
    std::unique_ptr<Source> m_source;
    QByteArray m_camera;
    QByteArray m_microphone;
    QSize m_frameSize = kDefaultSize;
};

} // namespace media
