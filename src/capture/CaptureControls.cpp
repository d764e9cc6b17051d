// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureControls.h"

#include "CaptureOverlay.h"
#include "TurnedHost.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"

#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Slider.h"
#include "util/ButtonBlock.h"

#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QSlider>

namespace {

// Builds the capture screen's buttons, slider and indicators, each inside a TurnedHost, and runs
// the start, stop, pause and self-timer of a recording. recordAction() is the gate: it cancels a
// running countdown, starts one, or goes straight on to toggleRecording(), which the last
// countdown tick also calls. toggleRecording() drives the shared session and then reports through
// the Actions callbacks. While a movie runs, a repeating timer polls the session for its length
// and refreshes the time and the space estimate. build() must come first, because the other
// methods use the widgets without testing for null.
constexpr int kClockIntervalMs = 100;
constexpr int64_t kSpaceLeftAfterUs = 2000000; // a bit rate worth trusting
constexpr int64_t kSpaceLeftWarningUs = 600000000; // ten minutes

} // namespace

CaptureControls::CaptureControls(std::shared_ptr<RecordingSession> session)
    : m_session(std::move(session))
{
    m_clock.setInterval(kClockIntervalMs);
    // The timer is its own context object, so the connection ends with this member and the
    // captured this is not used after it.
    QObject::connect(&m_clock, &QTimer::timeout, &m_clock, [this] { updateRecordingTime(); });
    // m_countdownLeft counts seconds and drops by one per tick, so this interval has to stay at
    // one second.
    m_countdownTimer.setInterval(1000);
    QObject::connect(
        &m_countdownTimer, &QTimer::timeout, &m_countdownTimer, [this] { countdownTick(); });
}

CaptureControls::~CaptureControls() = default;

void CaptureControls::build(QWidget *root, float level, Actions actions)
{
    // The callbacks are later called without a test, and an empty std::function throws when
    // called, so the caller must fill all four.
    m_actions = std::move(actions);
    // Record is built first because both later steps chain their tab order to its host.
    buildRecord(root);
    buildToolsAndClose(root, level);
    buildPauseAndIndicators(root);
}

void CaptureControls::buildRecord(QWidget *root)
{
    m_recordButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_off.png")),
                                       ui::ControlState::Normal);
    m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_on.png")),
                                       ui::ControlState::Highlighted);
    setAction(m_recordButton, QStringLiteral("TouchInside"), [this] { recordAction(); });
    m_hosts.record = new TurnedHost(m_recordButton, kRecordButtonSize, root);
    ui::addSubview(root, m_hosts.record);
    ui::setAccessibleStandIn(m_hosts.record, m_recordButton);
    // The name and tooltip are set on the host, so this has to follow its creation.
    setRecordName();
}

void CaptureControls::buildToolsAndClose(QWidget *root, float level)
{
    m_toolsView = new QWidget;
    m_toolsView->setAttribute(Qt::WA_TranslucentBackground);
    auto *fullGlass
        = new ui::ImageView(ui::imageNamed(QStringLiteral("beer_full.png")), m_toolsView);
    fullGlass->setFrame(QRect(QPoint(0, 0), fullGlass->image().size()));
    m_drunkennessSlider = new ui::Slider(QRect(35, 5, 140, 14), m_toolsView);
    // The value goes in before the action is attached, so the starting level is not sent back
    // through levelChanged() into the filter and the settings.
    m_drunkennessSlider->setValue(level);
    m_drunkennessSlider->setMinimumTrackTintColor(Qt::darkGray);
    m_drunkennessSlider->setAccessibilityLabel(tr("Drunkenness"));
    m_drunkennessSlider->setAction([this](ui::Slider *slider) { levelChanged(slider); });
    auto *emptyGlass
        = new ui::ImageView(ui::imageNamed(QStringLiteral("beer_empty.png")), m_toolsView);
    emptyGlass->setFrame(QRect(QPoint(180, 0), emptyGlass->image().size()));
    // The host has to exist before the opacity is set below: graphicsProxyWidget() returns null
    // until the widget is embedded in a graphics scene.
    m_hosts.tools = new TurnedHost(m_toolsView, kToolsSize, root);
    ui::setAccessibleStandIn(m_hosts.tools, m_drunkennessSlider->track());
    // The strip itself is clear, so its alpha is its three parts' alpha of 0.6.
    m_toolsView->graphicsProxyWidget()->setOpacity(0.6);
    ui::addSubview(root, m_hosts.tools);

    m_closeButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_closeButton->setBackgroundImage(ui::imageNamed(QStringLiteral("close_off.png")),
                                      ui::ControlState::Normal);
    setAction(m_closeButton, QStringLiteral("TouchInside"), [this] { m_actions.closeRequested(); });
    m_hosts.close = new TurnedHost(m_closeButton, kCloseButtonSize, root);
    ui::addSubview(root, m_hosts.close);
    m_hosts.close->setAccessibleName(tr("Close camera"));
    ui::setAccessibleStandIn(m_hosts.close, m_closeButton);
    m_hosts.close->setToolTip(ui::withShortcut(tr("Close camera"), tr("Escape")));
    // Reading order: close (top left), the slider (top right), record (bottom).
    QWidget::setTabOrder(m_hosts.close, m_hosts.tools);
    QWidget::setTabOrder(m_hosts.tools, m_hosts.record);
}

void CaptureControls::buildPauseAndIndicators(QWidget *root)
{
    // Beside Record while recording.
    m_pauseButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_pauseButton->setBackgroundImage(ui::imageNamed(QStringLiteral("pause_off.png")),
                                      ui::ControlState::Normal);
    setAction(m_pauseButton, QStringLiteral("TouchInside"), [this] { pauseAction(); });
    m_hosts.pause = new TurnedHost(m_pauseButton, kPauseButtonSize, root);
    ui::addSubview(root, m_hosts.pause);
    ui::setAccessibleStandIn(m_hosts.pause, m_pauseButton);
    setPauseName();
    // Completes the tab chain: close, tools, record, pause.
    QWidget::setTabOrder(m_hosts.record, m_hosts.pause);
    m_hosts.pause->hide();

    // The new indicators go above the four controls, where none of them is drawn.
    m_timeView = new RecordingTimeView;
    m_hosts.time = new TurnedHost(m_timeView, RecordingTimeView::kSize, root);
    ui::addSubview(root, m_hosts.time);
    m_hosts.time->setFocusPolicy(Qt::NoFocus); // shows, takes nothing
    m_hosts.time->hide();
    m_countdownView = new CountdownView;
    m_hosts.countdown = new TurnedHost(m_countdownView, CountdownView::kSize, root);
    ui::addSubview(root, m_hosts.countdown);
    m_hosts.countdown->setFocusPolicy(Qt::NoFocus);
    ui::setAccessibleRole(m_hosts.countdown, QAccessible::AlertMessage);
    m_hosts.countdown->hide();
}

void CaptureControls::levelChanged(ui::Slider *slider)
{
    const float v = slider->value();
    // The filter gets the mapped strength, while the settings keep the plain slider level.
    m_session->filter->setStrength(AppSettings::strengthForLevel(v));
    AppSettings::setDrunkennessLevel(v);
}

void CaptureControls::setRecordEnabled(bool enabled)
{
    m_recordButton->setEnabled(enabled);
}

// A tap while the self-timer counts down cancels it; with the timer set, a tap to start
// counts down first.
void CaptureControls::recordAction()
{
    // Tested before the timer setting, or a second tap would restart the count instead of
    // cancelling it.
    if (isCountingDown()) {
        cancelCountdown();
        return;
    }
    const int timer = AppSettings::selfTimerSeconds();
    // Only a start is delayed; a tap during a recording stops it at once. With 3 set, the view
    // shows 3, 2, 1 and the movie starts after three seconds.
    if (!m_isRecording && timer > 0) {
        // A count above zero is itself the counting-down state that isCountingDown() reports.
        m_countdownLeft = timer;
        m_countdownView->setSeconds(timer);
        m_hosts.countdown->show();
        m_hosts.countdown->raise();
        m_countdownTimer.start();
        // Record now cancels, and the count is read out once, as it starts.
        const QString cancel = tr("Cancel self-timer");
        m_hosts.record->setAccessibleName(cancel);
        m_hosts.record->setToolTip(ui::withShortcut(cancel, tr("Space")));
        ui::announce(m_hosts.countdown, tr("Recording in %n seconds", "", timer));
        return;
    }
    toggleRecording();
}

void CaptureControls::toggleRecording()
{
    if (m_isRecording) {
        m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_off.png")),
                                           ui::ControlState::Normal);
        m_isRecording = false;
        setRecordName();
        // The movie ends here, at the tap; the time shown stays its length.
        m_session->stop();
        // The clock reads only every 100 ms, so one more reading after stop() picks up the last
        // part of the movie.
        updateRecordingTime();
        m_clock.stop();
        m_isPaused = false;
        m_hosts.pause->hide();
        m_hosts.time->hide();
        // Called last, so a handler that asks for the state already finds recording and pause
        // cleared.
        m_actions.recordingStopped();
    } else {
        m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_on.png")),
                                           ui::ControlState::Normal);
        m_isRecording = true;
        m_isPaused = false;
        setRecordName();
        setPauseName();
        m_recordingTimeUs = 0;
        // A value left at 2 s by a short earlier movie would make this one skip its first check at
        // 2 s and wait until 3 s.
        m_spaceCheckedAtUs = 0;
        m_session->start();
        // A movie stopped while paused leaves the resume artwork on the button.
        m_pauseButton->setBackgroundImage(ui::imageNamed(QStringLiteral("pause_off.png")),
                                          ui::ControlState::Normal);
        m_timeView->setTime(0, false);
        m_timeView->setSpaceLeft({});
        m_hosts.pause->show();
        m_hosts.time->show();
        m_clock.start();
        m_actions.recordingStarted();
    }
}

void CaptureControls::pauseAction()
{
    if (!m_isRecording)
        return;
    // Flipped first, because the session call, artwork, name and time view below all read the new
    // state.
    m_isPaused = !m_isPaused;
    m_session->setPaused(m_isPaused);
    m_pauseButton->setBackgroundImage(ui::imageNamed(m_isPaused ? QStringLiteral("resume_off.png")
                                                                : QStringLiteral("pause_off.png")),
                                      ui::ControlState::Normal);
    setPauseName();
    // Shows the changed mark at once instead of at the next tick.
    updateRecordingTime();
}

// The pause button says what it does now; the record button the same.
void CaptureControls::setPauseName()
{
    const QString name = m_isPaused ? tr("Resume recording") : tr("Pause");
    m_hosts.pause->setAccessibleName(name);
    m_hosts.pause->setToolTip(ui::withShortcut(name, tr("P")));
}

void CaptureControls::setRecordName()
{
    const QString name = m_isRecording ? tr("Stop recording") : tr("Record");
    m_hosts.record->setAccessibleName(name);
    m_hosts.record->setToolTip(ui::withShortcut(name, tr("Space")));
}

void CaptureControls::updateRecordingTime()
{
    m_recordingTimeUs = m_session->recordingTimeUs();
    m_timeView->setTime(m_recordingTimeUs, m_isPaused);
    // The space left, once a second, from the bit rate of the movie so far.
    if (m_recordingTimeUs < kSpaceLeftAfterUs
        || m_recordingTimeUs / 1000000 == m_spaceCheckedAtUs / 1000000)
        return;
    // Whole seconds are compared, so 2.1 s and 2.9 s count as the same check and 3.0 s brings the
    // next. Stamping before the sizes are read means a failed reading also waits for the next
    // second.
    m_spaceCheckedAtUs = m_recordingTimeUs;
    QString movie;
    {
        // The lock is held only to copy the path; the file system is asked after it is released.
        std::lock_guard lock(m_session->mutex);
        movie = m_session->currentMovieUrl;
    }
    const qint64 movieBytes = QFileInfo(movie).size();
    const qint64 freeBytes = m_actions.freeBytes();
    // A missing file has size 0, which would make the rate zero and the division below
    // meaningless. On either condition the text shown last stays.
    if (movieBytes <= 0 || freeBytes < 0)
        return;
    // For example, 20,000,000 bytes in 10 s is 2,000,000 bytes a second, so 600,000,000 free bytes
    // last 300 s and the note reads "5:00". With 1,500,000,000 free it would be 750 s, above the
    // limit, and the empty text removes any earlier note.
    const double bytesPerSecond = movieBytes / (m_recordingTimeUs / 1e6);
    const auto leftUs = int64_t(freeBytes / bytesPerSecond * 1e6);
    m_timeView->setSpaceLeft(leftUs < kSpaceLeftWarningUs
                                 ? tr("Space left: %1").arg(recordingTimeText(leftUs))
                                 : QString());
}

void CaptureControls::countdownTick()
{
    --m_countdownLeft;
    m_countdownView->setSeconds(m_countdownLeft);
    if (m_countdownLeft > 0)
        return;
    cancelCountdown();
    // Goes past recordAction(), which would find the self-timer still set and begin another count.
    toggleRecording();
}

void CaptureControls::cancelCountdown()
{
    // Harmless when nothing is counting, since each step then only sets the idle state again.
    m_countdownLeft = 0;
    m_countdownTimer.stop();
    m_countdownView->setSeconds(0);
    m_hosts.countdown->hide();
    // Replaces the "Cancel self-timer" name that recordAction() put on the host.
    setRecordName();
}
