#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class CountdownView;
class QTimer;
class QVariantAnimation;
class RecordingTimeView;
class TurnedHost;
struct RecordingSession;

namespace media {
class LowPassFilter;
class MovieWriter;
struct MovieSummary;
class PreviewView;
} // namespace media
namespace platform {
class DateFormatter;
}
namespace ui {
class Button;
class Slider;
} // namespace ui

// The full-screen camera screen: the live image through the drunkenness effect, a record
// button, a close button and the level slider between a full and an empty glass. Its
// interface stays portrait; when the device turns (and no recording runs) it turns its
// controls and preview itself and has the camera deliver frames upright for the new hold.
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
    bool goBack() override; // Escape or Alt+Left: as the close button
    bool shouldAutorotate() const override { return false; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::Portrait;
    }

    // The window was resized: the screen fills it again.
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                   double durationS) override;

    void rotationDidChange(const platform::Notification &notification);
    void drunkennessSlider(ui::Slider *slider);
    void startRecording();
    void stopRecording();
    // The pause button and P: pauses a running recording, or resumes a paused one.
    void pauseAction();

    // While recording, the movie's length so far as shown (the last value at the stop).
    int64_t recordingTimeUs() const { return m_recordingTimeUs; }
    bool isPaused() const { return m_isPaused; }
    // Counting down to a recording (the self-timer); the seconds still to go.
    bool isCountingDown() const { return m_countdownLeft > 0; }
    // The last notice the screen gave about its devices (for tests).
    QString lastNotice() const { return m_lastNotice; }
    // Where the free space of the home comes from (tests hand in a nearly full disk).
    void setFreeSpaceSource(std::function<qint64()> source) { m_freeSpace = std::move(source); }
    int countdownSeconds() const { return m_countdownLeft; }

    // The screen's parts (null before the view loads).
    QWidget *toolsView() const { return m_toolsView; }
    media::CameraSource *videoCamera() const;
    media::PreviewView *imageView() const;
    ui::Button *closeButton() const { return m_closeButton; }
    ui::Button *recordButton() const { return m_recordButton; }
    ui::Button *pauseButton() const { return m_pauseButton; }
    RecordingTimeView *recordingTimeView() const { return m_timeView; }
    CountdownView *countdownView() const { return m_countdownView; }
    // Where the new indicators are on the screen (empty while hidden).
    QRect pauseButtonScreenRect() const;
    QRect recordingTimeScreenRect() const;
    QRect countdownScreenRect() const;
    media::LowPassFilter *filter() const;
    platform::DateFormatter *dateFormatter() const;
    std::shared_ptr<media::MovieWriter> movieWriter() const;
    // The pipeline and recording state the recording steps share with the screen.
    std::shared_ptr<RecordingSession> session() const { return m_session; }
    bool isRecording() const { return m_isRecording; }
    ui::Slider *drunkennessSliderControl() const { return m_drunkennessSlider; }
    QString currentMovieUrl() const;
    QString currentMoviePath() const;

    // The frames last assigned (the rotation table's), and the turn in quarter turns.
    QRect closeButtonFrame() const { return m_closeFrame; }
    QRect toolsViewFrame() const { return m_toolsFrame; }
    int quarterTurns() const { return m_quarterTurns; }
    // Where the controls are on the screen, in the root view's coordinates.
    QRect closeButtonScreenRect() const;
    QRect toolsViewScreenRect() const;
    QRect recordButtonScreenRect() const;

    // What the preview says over the picture when the camera gives none; empty when it does.
    QString previewStatus() const { return m_previewStatus; }
    // Less free space than this at Record (about a minute at a camera's rate) is told.
    static constexpr qint64 kMinuteOfRecordingBytes = 30'000'000;

    // What the user reads when a recording was cut short: why, and what was kept.
    static QString cutShortMessage(const QString &reason, const media::MovieSummary &summary);

private:
    void startWatchingCamera(const QString &spec);
    void watchCamera();
    void setPreviewStatus(const QString &status);
    void useNewCamera();
    void tellBeforeRecording();
    void recordAction();
    void toggleRecording();
    void setRecordName();
    void setPauseName();
    void countdownTick();
    void cancelCountdown();
    void closeAction();
    void escapeAction();
    void updateRecordingTime();
    void installKeys();
    void tellAboutMissingDevices();
    void tellUser(const QString &title, const QString &text);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void recordingInterrupted(const QString &reason);
    void relayout(double durationS);
    void applyLayout(double durationS);
    void placeIndicators(double angleDeg);

    std::shared_ptr<RecordingSession> m_session;
    QWidget *m_toolsView = nullptr;
    QPointer<media::PreviewView> m_imageView;
    ui::Button *m_closeButton = nullptr;
    ui::Button *m_recordButton = nullptr;
    ui::Slider *m_drunkennessSlider = nullptr;
    TurnedHost *m_closeHost = nullptr;
    TurnedHost *m_recordHost = nullptr;
    TurnedHost *m_toolsHost = nullptr;
    ui::Button *m_pauseButton = nullptr;
    TurnedHost *m_pauseHost = nullptr;
    RecordingTimeView *m_timeView = nullptr;
    TurnedHost *m_timeHost = nullptr;
    CountdownView *m_countdownView = nullptr;
    TurnedHost *m_countdownHost = nullptr;
    QTimer *m_clock = nullptr;
    QTimer *m_countdownTimer = nullptr;
    int m_countdownLeft = 0;
    int64_t m_recordingTimeUs = 0;
    int64_t m_spaceCheckedAtUs = 0;
    std::function<qint64()> m_freeSpace;
    QString m_lastNotice;
    bool m_isPaused = false;
    bool m_isRecording = false;
    QPointer<QVariantAnimation> m_animation;
    platform::NotificationObserver m_rotationObserver;
    bool m_generatingOrientation = false;

    QLabel *m_statusLabel = nullptr;
    QString m_previewStatus;
    QTimer *m_cameraWatch = nullptr;
    int64_t m_framesSeen = 0;
    int m_quietMs = 0;

    QRect m_closeFrame;
    QRect m_toolsFrame;
    QRect m_recordFrame;
    int m_quarterTurns = 0;
};
