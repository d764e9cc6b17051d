// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CameraWatch.h"
#include "CaptureControls.h"
#include "HoldLayout.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

struct RecordingSession;

namespace media {
class LowPassFilter;
class MovieWriter;
class PreviewView;
} // namespace media
namespace platform {
class DateFormatter;
}

// The full-screen camera screen: the live image through the drunkenness effect, a record
// button, a close button and the level slider between a full and an empty glass. It is the
// screen over three parts of its own: the controls and their states, the layout for the
// device's hold, and the watch over the camera with what it tells when something fails.
// Recording steps run on the background queue and share the pipeline with the screen, so
// a recording stopped by closing is still finished and announced afterwards.
class VideoViewController : public ui::ViewController
{
    Q_OBJECT
public:
    explicit VideoViewController(QObject *parent = nullptr);
    ~VideoViewController() override;

    // (level × 45 + 50) / 100 in single precision: 0.50 to 0.95.
    static float strengthForLevel(float level);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool goBack() override; // Escape or Alt+Left: as the close button unless recording
    bool shouldAutorotate() const override { return false; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::Portrait;
    }

    // The window was resized: the screen fills it again.
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                   double durationS) override;

    void rotationDidChange(const platform::Notification &notification);
    // The recording steps, queued to the background; the controls call them.
    void startRecording();
    void stopRecording();

    // Where the free space of the home comes from (tests hand in a nearly full disk).
    void setFreeSpaceSource(std::function<qint64()> source) { m_freeSpace = std::move(source); }
    static constexpr qint64 kMinuteOfRecordingBytes = CameraWatch::kMinuteOfRecordingBytes;

    // The screen's parts; their views are null before the view loads.
    const CaptureControls &controls() const { return m_controls; }
    const HoldLayout &holdLayout() const { return m_layout; }
    const CameraWatch &cameraWatch() const { return m_watch; }
    media::CameraSource *videoCamera() const;
    media::PreviewView *imageView() const;
    media::LowPassFilter *filter() const;
    platform::DateFormatter *dateFormatter() const;
    // The pipeline and recording state the recording steps share with the screen.
    std::shared_ptr<RecordingSession> session() const { return m_session; }
    std::shared_ptr<media::MovieWriter> movieWriter() const;
    QString currentMovieUrl() const;
    QString currentMoviePath() const;

private:
    void closeAction();
    void relayout(double durationS);
    void installKeys();
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::shared_ptr<RecordingSession> m_session;
    CaptureControls m_controls;
    HoldLayout m_layout;
    CameraWatch m_watch;
    QPointer<media::PreviewView> m_imageView;
    std::function<qint64()> m_freeSpace;
    platform::NotificationObserver m_rotationObserver;
    bool m_generatingOrientation = false;
};
