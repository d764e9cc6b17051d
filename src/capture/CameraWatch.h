// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CaptureControls;
class QLabel;
class QObject;
class QWidget;
struct RecordingSession;

namespace media {
struct MovieSummary;
class PreviewView;
} // namespace media

// The capture screen's watch over what it records with, and what it tells when that
// fails: a camera that gives no picture (or one plugged in since), chosen devices that are
// not connected, no microphone or little storage at Record, and a movie that could not be
// written further. Main thread only.
class CameraWatch
{
    Q_DECLARE_TR_FUNCTIONS(VideoViewController)
public:
    // Less free space than this at Record (about a minute at a camera's rate) is told.
    static constexpr qint64 kMinuteOfRecordingBytes = 30'000'000;

    // The alerts are children of owner.
    CameraWatch(std::shared_ptr<RecordingSession> session,
                CaptureControls &controls,
                QObject *owner);
    ~CameraWatch();

    // Notices show over view; the status is written over the preview.
    void attach(QWidget *view, media::PreviewView *preview, std::function<qint64()> freeBytes);
    // Watches the camera made from spec, which the preview shows.
    void start(const QString &spec);

    // A device chosen in the settings that is not there: the system camera opens the
    // default instead, and the user is told.
    void tellAboutMissingDevices();
    // What the user should know as a recording starts; it starts all the same.
    void tellBeforeRecording();
    // The movie could not be written on: the recording stops as if the user had stopped
    // it, and the user is told what was kept once the file is finished.
    void recordingInterrupted(const QString &reason);

    // What the preview says over the picture when the camera gives none; empty when it does.
    QString previewStatus() const { return m_previewStatus; }
    // The last notice given about the devices.
    QString lastNotice() const { return m_lastNotice; }

    // What the user reads when a recording was cut short: why, and what was kept.
    static QString cutShortMessage(const QString &reason, const media::MovieSummary &summary);

private:
    void watchCamera();
    void setPreviewStatus(const QString &status);
    void useNewCamera();
    void tellUser(const QString &title, const QString &text);

    std::shared_ptr<RecordingSession> m_session;
    CaptureControls &m_controls;
    QObject *m_owner;
    QWidget *m_view = nullptr;
    QPointer<media::PreviewView> m_preview;
    std::function<qint64()> m_freeBytes;
    QLabel *m_statusLabel = nullptr;
    QString m_previewStatus;
    QString m_lastNotice;
    QTimer m_timer;
    int64_t m_framesSeen = 0;
    int m_quietMs = 0;
};
