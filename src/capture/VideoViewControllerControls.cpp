#include "VideoViewController.h"

#include "CaptureOverlay.h"
#include "TurnedHost.h"
#include "recordings/AppSettings.h"
#include "recordings/RecordingSession.h"

#include "platform/foundation/Home.h"
#include "platform/media/capture/CaptureDevices.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QShortcut>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

// The capture screen's recording controls: record and pause with the self-timer, the
// recording time and the space left, the keys, and the notices about devices.

namespace {

constexpr int64_t kSpaceLeftAfterUs = 2000000; // a bit rate worth trusting
constexpr int64_t kSpaceLeftWarningUs = 600000000; // ten minutes

} // namespace

// Record and Space: a tap while the self-timer counts down cancels it; with the timer set,
// a tap to start counts down first.
void VideoViewController::recordAction()
{
    if (isCountingDown()) {
        cancelCountdown();
        return;
    }
    const int timer = AppSettings::selfTimerSeconds();
    if (!m_isRecording && timer > 0) {
        m_countdownLeft = timer;
        m_countdownView->setSeconds(timer);
        m_countdownHost->show();
        m_countdownHost->raise();
        m_countdownTimer->start();
        // Record now cancels, and the count is read out once, as it starts.
        const QString cancel = tr("Cancel self-timer");
        m_recordHost->setAccessibleName(cancel);
        m_recordHost->setToolTip(ui::withShortcut(cancel, tr("Space")));
        ui::announce(m_countdownHost, tr("Recording in %n seconds", "", timer));
        return;
    }
    toggleRecording();
}

void VideoViewController::toggleRecording()
{
    if (m_isRecording) {
        m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_off.png")),
                                           ui::ControlState::Normal);
        m_isRecording = false;
        setRecordName();
        // The movie ends here, at the tap; the time shown stays its length.
        m_session->stopTapped();
        updateRecordingTime();
        m_clock->stop();
        m_isPaused = false;
        m_pauseHost->hide();
        m_timeHost->hide();
        stopRecording();
    } else {
        m_recordButton->setBackgroundImage(ui::imageNamed(QStringLiteral("record_on.png")),
                                           ui::ControlState::Normal);
        m_isRecording = true;
        m_isPaused = false;
        setRecordName();
        setPauseName();
        m_recordingTimeUs = 0;
        m_spaceCheckedAtUs = 0;
        m_session->recordTapped();
        m_pauseButton->setBackgroundImage(ui::imageNamed(QStringLiteral("pause_off.png")),
                                          ui::ControlState::Normal);
        m_timeView->setTime(0, false);
        m_timeView->setSpaceLeft({});
        m_pauseHost->show();
        m_timeHost->show();
        m_clock->start();
        startRecording();
        tellBeforeRecording();
    }
}

void VideoViewController::pauseAction()
{
    if (!m_isRecording)
        return;
    m_isPaused = !m_isPaused;
    m_session->setPaused(m_isPaused);
    m_pauseButton->setBackgroundImage(ui::imageNamed(m_isPaused ? QStringLiteral("resume_off.png")
                                                                : QStringLiteral("pause_off.png")),
                                      ui::ControlState::Normal);
    setPauseName();
    updateRecordingTime();
}

// The pause button says what it does now; the record button the same.
void VideoViewController::setPauseName()
{
    const QString name = m_isPaused ? tr("Resume recording") : tr("Pause");
    m_pauseHost->setAccessibleName(name);
    m_pauseHost->setToolTip(ui::withShortcut(name, tr("P")));
}

void VideoViewController::setRecordName()
{
    const QString name = m_isRecording ? tr("Stop recording") : tr("Record");
    m_recordHost->setAccessibleName(name);
    m_recordHost->setToolTip(ui::withShortcut(name, tr("Space")));
}

void VideoViewController::updateRecordingTime()
{
    m_recordingTimeUs = m_session->recordingTimeUs();
    m_timeView->setTime(m_recordingTimeUs, m_isPaused);
    // The space left, once a second, from the bit rate of the movie so far.
    if (m_recordingTimeUs < kSpaceLeftAfterUs
        || m_recordingTimeUs / 1000000 == m_spaceCheckedAtUs / 1000000)
        return;
    m_spaceCheckedAtUs = m_recordingTimeUs;
    const qint64 movieBytes = QFileInfo(currentMovieUrl()).size();
    const qint64 freeBytes = m_freeSpace
        ? m_freeSpace()
        : QStorageInfo(platform::Home::documentsDirectory()).bytesAvailable();
    if (movieBytes <= 0 || freeBytes < 0)
        return;
    const double bytesPerSecond = movieBytes / (m_recordingTimeUs / 1e6);
    const auto leftUs = int64_t(freeBytes / bytesPerSecond * 1e6);
    m_timeView->setSpaceLeft(leftUs < kSpaceLeftWarningUs
                                 ? tr("Space left: %1").arg(recordingTimeText(leftUs))
                                 : QString());
}

void VideoViewController::countdownTick()
{
    --m_countdownLeft;
    m_countdownView->setSeconds(m_countdownLeft);
    if (m_countdownLeft > 0)
        return;
    cancelCountdown();
    toggleRecording();
}

void VideoViewController::cancelCountdown()
{
    m_countdownLeft = 0;
    m_countdownTimer->stop();
    m_countdownView->setSeconds(0);
    m_countdownHost->hide();
    setRecordName();
}

// Space starts and stops, P pauses and resumes; Escape (through goBack(), from the window)
// closes unless a recording runs; Return on a focused button presses it.
void VideoViewController::installKeys()
{
    const auto bind = [this](QKeySequence key, void (VideoViewController::*action)()) {
        auto *shortcut = new QShortcut(key, view());
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::Key_Space), &VideoViewController::recordAction);
    bind(QKeySequence(Qt::Key_P), &VideoViewController::pauseAction);
    // The hosts take the focus for their buttons (ui::setAccessibleStandIn); a key sent to
    // a button itself still acts on it.
    for (ui::Button *button : {m_recordButton, m_pauseButton, m_closeButton})
        button->installEventFilter(this);
}

bool VideoViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *button = qobject_cast<ui::Button *>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return ui::ViewController::eventFilter(watched, event);
}

void VideoViewController::escapeAction()
{
    if (!m_isRecording)
        closeAction();
}

// A device chosen in the settings that is not there: the system camera opens the default
// instead, and the user is told.
void VideoViewController::tellAboutMissingDevices()
{
    const auto absent = [](const QList<media::CaptureDevice> &list, const QByteArray &id) {
        return !id.isEmpty() && std::none_of(list.begin(), list.end(), [&](const auto &device) {
            return device.id == id;
        });
    };
    auto &devices = media::CaptureDevices::shared();
    const bool camera = absent(devices.cameras(), AppSettings::cameraDevice());
    const bool microphone = absent(devices.microphones(), AppSettings::microphoneDevice());
    // Whole sentences: the languages decline the words apart.
    if (camera && microphone)
        tellUser(tr("Device not found"),
                 tr("The chosen camera and microphone are not connected; the defaults are used "
                    "instead."));
    else if (camera)
        tellUser(tr("Device not found"),
                 tr("The chosen camera is not connected; the default is used instead."));
    else if (microphone)
        tellUser(tr("Device not found"),
                 tr("The chosen microphone is not connected; the default is used instead."));
}

// The one door of the screen's notices about its devices.
void VideoViewController::tellUser(const QString &title, const QString &text)
{
    m_lastNotice = text;
    auto *alert = new ui::AlertView(title, text, tr("OK"), {}, this);
    alert->show();
}
