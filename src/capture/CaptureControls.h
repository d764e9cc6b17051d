// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class CountdownView;
class QWidget;
class RecordingTimeView;
class TurnedHost;
struct RecordingSession;

namespace ui {
class Button;
class Slider;
} // namespace ui

// The capture screen's controls and their states: record with the self-timer, pause,
// close, the level strip between a full and an empty glass, and the recording time with
// the space left. Each control sits in a host that the hold layout turns; the screen
// builds them once its view exists. Main thread only.
class CaptureControls
{
    Q_DECLARE_TR_FUNCTIONS(VideoViewController)
public:
    // What the controls hand to the screen.
    struct Actions
    {
        std::function<void()> recordingStarted; // the session has begun a movie
        std::function<void()> recordingStopped; // the session has ended it
        std::function<void()> closeRequested;
        std::function<qint64()> freeBytes; // the space the movies may still take
    };
    // The hosts the layout places.
    struct Hosts
    {
        TurnedHost *record = nullptr;
        TurnedHost *close = nullptr;
        TurnedHost *tools = nullptr;
        TurnedHost *pause = nullptr;
        TurnedHost *time = nullptr;
        TurnedHost *countdown = nullptr;
    };

    // The artwork's sizes, which the hosts keep whatever the hold.
    static constexpr QSize kRecordButtonSize {150, 94};
    static constexpr QSize kToolsSize {210, 30};
    static constexpr QSize kCloseButtonSize {80, 53};
    static constexpr QSize kPauseButtonSize {64, 64};

    explicit CaptureControls(std::shared_ptr<RecordingSession> session);
    ~CaptureControls();

    // The tools strip starts at level; the hidden indicators are built too.
    void build(QWidget *root, float level, Actions actions);
    Hosts hosts() const { return m_hosts; }

    // Record and Space: cancels a countdown, counts down first with the self-timer set, or
    // starts and stops. The pause button and P: pauses a running recording, or resumes it.
    void recordAction();
    void pauseAction();
    void cancelCountdown();
    // Nothing can be recorded while the camera gives no picture.
    void setRecordEnabled(bool enabled);

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    // While recording, the movie's length so far as shown (the last value at the stop).
    int64_t recordingTimeUs() const { return m_recordingTimeUs; }
    // Counting down to a recording (the self-timer); the seconds still to go.
    bool isCountingDown() const { return m_countdownLeft > 0; }
    int countdownSeconds() const { return m_countdownLeft; }

    // The controls (null before the screen's view loads).
    ui::Button *recordButton() const { return m_recordButton; }
    ui::Button *pauseButton() const { return m_pauseButton; }
    ui::Button *closeButton() const { return m_closeButton; }
    QWidget *toolsView() const { return m_toolsView; }
    ui::Slider *drunkennessSliderControl() const { return m_drunkennessSlider; }
    RecordingTimeView *recordingTimeView() const { return m_timeView; }
    CountdownView *countdownView() const { return m_countdownView; }

private:
    void buildRecord(QWidget *root);
    void buildToolsAndClose(QWidget *root, float level);
    void buildPauseAndIndicators(QWidget *root);
    void toggleRecording();
    void setRecordName();
    void setPauseName();
    void updateRecordingTime();
    void countdownTick();
    void levelChanged(ui::Slider *slider);

    std::shared_ptr<RecordingSession> m_session;
    Actions m_actions;
    Hosts m_hosts;
    ui::Button *m_recordButton = nullptr;
    ui::Button *m_pauseButton = nullptr;
    ui::Button *m_closeButton = nullptr;
    QWidget *m_toolsView = nullptr;
    ui::Slider *m_drunkennessSlider = nullptr;
    RecordingTimeView *m_timeView = nullptr;
    CountdownView *m_countdownView = nullptr;
    QTimer m_clock;
    QTimer m_countdownTimer;
    int m_countdownLeft = 0;
    int64_t m_recordingTimeUs = 0;
    int64_t m_spaceCheckedAtUs = 0;
    bool m_isPaused = false;
    bool m_isRecording = false;
};
