// SPDX-License-Identifier: GPL-3.0-or-later
#include "MoviePlayer.h"

#include "platform/foundation/MainQueue.h"

#include "platform/media/still/PosterFrame.h"

#include "VideoSurface.h"
#include "platform/media/still/Thumbnailer.h"

#include "platform/foundation/SerialQueue.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoSink>

// Plays one local movie file in a widget with its own control bar, on top of QMediaPlayer.
// Construction opens no file: the first prepareToPlay or play posts a check of the container to a
// worker queue, and only when its result is back on the main thread does the player get its
// source. From then on the player's signals drive the load state, slider, clock labels, play
// button and the poster that covers the video while it is not playing. Whoever embeds the view may
// delete it before the player, so the widget pointers are cleared at that moment and code that can
// run later tests them first.
Q_LOGGING_CATEGORY(lcMoviePlayer, "vantory.media.player")

namespace media {

namespace {

// Rounds to the nearest second: 61499 ms gives "1:01" and 61500 ms gives "1:02". Hours appear only
// when there are some, so 3725000 ms gives "1:02:05".
QString clockText(qint64 ms)
{
    // A negative time is shown as zero: -2000 ms comes to -1 here and is raised to 0.
    const qint64 totalS = qMax<qint64>(0, (ms + 500) / 1000);
    const qint64 hours = totalS / 3600;
    const qint64 minutes = (totalS / 60) % 60;
    const qint64 seconds = totalS % 60;
    if (hours)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

enum class ControlGlyph { Play, Pause, EnterFullscreen, ExitFullscreen };

// White glyphs for the dark control bar, drawn at twice their size for dense screens.
QIcon controlIcon(ControlGlyph glyph)
{
    // The shapes below are drawn in a square of 20 units. The pixmap has 40 pixels a side, and the
    // painter's scale maps one onto the other.
    constexpr int kSizePt = 20;
    constexpr qreal kScale = 2.0;
    QPixmap pixmap(QSize(kSizePt, kSizePt) * kScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kScale, kScale);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    switch (glyph) {
    case ControlGlyph::Play:
        painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(17, 10), QPointF(5, 17)}));
        break;
    case ControlGlyph::Pause:
        painter.drawRect(QRectF(5, 4, 3, 12));
        painter.drawRect(QRectF(12, 4, 3, 12));
        break;
    case ControlGlyph::EnterFullscreen:
    case ControlGlyph::ExitFullscreen: {
        painter.setBrush(Qt::NoBrush);
        const bool out = glyph == ControlGlyph::EnterFullscreen;
        // Four corners, pointing outwards to enter and inwards to leave.
        for (const QPointF &corner :
             {QPointF(3, 3), QPointF(17, 3), QPointF(3, 17), QPointF(17, 17)}) {
            // dx and dy point from the corner towards the middle: (17, 3) gives -1 and 1.
            const qreal dx = corner.x() < 10 ? 1 : -1;
            const qreal dy = corner.y() < 10 ? 1 : -1;
            // To enter, the tip is the corner itself and both arms run inwards: (17, 8), (17, 3),
            // (12, 3). To leave, the tip moves 5 units inwards and the arms turn back towards the
            // edges: (12, 3), (12, 8), (17, 8).
            const QPointF tip = out ? corner : corner + QPointF(dx * 5, dy * 5);
            const qreal sx = out ? dx : -dx;
            const qreal sy = out ? dy : -dy;
            painter.drawPolyline(
                QPolygonF({tip + QPointF(0, sy * 5), tip, tip + QPointF(sx * 5, 0)}));
        }
        break;
    }
    }
    painter.end();
    // With a ratio of 2 the 40 pixels count as 20 points, so the icon keeps its size and gains
    // detail on a dense screen.
    pixmap.setDevicePixelRatio(kScale);
    return QIcon(pixmap);
}

} // namespace

// The order matters: the sink must exist before buildView hands it to the video surface, and the
// view must exist before its destroyed signal can be connected.
MoviePlayer::MoviePlayer(const QUrl &contentUrl, QObject *parent)
    : QObject(parent)
    , m_url(contentUrl)
    , m_player(new QMediaPlayer(this))
    , m_sink(new QVideoSink(this)) // outlives the view, as the player holds it
{
    // Without an output device a QAudioOutput brings the media backend down: play silently.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    buildView();
    m_player->setVideoSink(m_sink);
    // The screen that embeds the view may delete it first: from then on nothing is shown.
    connect(m_view.data(), &QObject::destroyed, this, [this] {
        m_player->stop();
        // The position handler uses m_slider without a test, so the player's signals must no
        // longer arrive once the pointers below are null.
        m_player->disconnect(this);
        m_video = nullptr;
        m_controls = nullptr;
        m_playButton = nullptr;
        m_fullscreenButton = nullptr;
        m_slider = nullptr;
        m_elapsed = nullptr;
        m_remaining = nullptr;
        m_failed = nullptr;
        m_poster = nullptr;
    });

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        switch (s) {
        case QMediaPlayer::LoadedMedia:
            // A failure already reported stands, even if the backend announces loaded media
            // afterwards.
            if (m_loadState != MovieLoadState::Failed) {
                setLoadState(MovieLoadState::Playable);
                if (m_autoplay)
                    play();
            }
            break;
        case QMediaPlayer::InvalidMedia:
            fail();
            break;
        case QMediaPlayer::EndOfMedia:
            // The last position reported may fall short of the duration shown, so the labels are
            // set to the full length and the remaining time reads "-0:00".
            updateTimes(durationMs());
            break;
        default:
            break;
        }
    });
    // One bad file can raise both this signal and InvalidMedia. The second call of fail returns at
    // once, so the failure is logged and announced once.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            fail();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { updateDuration(); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user holds the handle, playback must not pull it away. QSlider counts in int,
        // hence the cap at INT_MAX milliseconds, a little under 25 days.
        if (!m_slider->isSliderDown())
            m_slider->setValue(static_cast<int>(qMin<qint64>(ms, INT_MAX)));
        updateTimes(ms);
        // A seek while paused or stopped changes no playback state, so the poster has to be
        // brought to the new position from here.
        if (m_player->playbackState() != QMediaPlayer::PlayingState)
            updatePoster();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        updatePoster();
        updatePlayButton();
        Q_EMIT playbackStateChanged(playbackState());
    });
}

MoviePlayer::~MoviePlayer()
{
    // Detach the picture before the widget goes.
    m_player->stop();
    // The player would otherwise keep using an output whose widget is about to be deleted.
    m_player->setVideoOutput(nullptr);
    // Nothing happens here if the embedding screen has already deleted the view. Otherwise the
    // destroyed handler set up in the constructor still runs, while the members it clears exist.
    delete m_view.data();
}

// Builds a column of two parts: the picture, which stacks video, poster and failure message, and
// the control bar below it. The view has no parent here and is a window of its own until someone
// embeds it.
void MoviePlayer::buildView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("moviePlayerView"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    view->setPalette(palette);
    m_view = view;

    auto *picture = new QWidget(view);
    auto *stack = new QStackedLayout(picture);
    // StackAll keeps the layers visible together, so what is seen depends on show, hide and raise,
    // not on the layout's current index.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_video = new VideoSurface(m_sink, picture);
    m_failed = new QLabel(tr("This movie cannot be played."), picture);
    m_failed->setObjectName(QStringLiteral("moviePlayerFailed"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setWordWrap(true);
    // White on the player's black, whatever the application's style sheet gives labels.
    m_failed->setStyleSheet(QStringLiteral("color: white; background: black;"));
    m_failed->hide();
    stack->addWidget(m_video);
    // Above the video until it plays: the backend draws nothing before it has started.
    m_poster = new PosterFrame(m_url.isLocalFile() ? m_url.toLocalFile() : QString(), picture);
    stack->addWidget(m_poster);
    stack->addWidget(m_failed);

    m_controls = new QWidget(view);
    m_controls->setObjectName(QStringLiteral("moviePlayerControls"));
    m_controls->setAutoFillBackground(true);
    QPalette barPalette = m_controls->palette();
    barPalette.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
    barPalette.setColor(QPalette::WindowText, Qt::white);
    m_controls->setPalette(barPalette);
    // The white glyphs need a dark button in every state, whatever the application's sheet.
    m_controls->setStyleSheet(
        QStringLiteral("QLabel { color: #ffffff; font-size: 13px; }"
                       "QToolButton { background: transparent; border: none; padding: 3px; }"
                       "QToolButton:hover, QToolButton:pressed, QToolButton:focus {"
                       " background: rgba(255, 255, 255, 40); border-radius: 4px; }"));
    auto *bar = new QHBoxLayout(m_controls);
    bar->setContentsMargins(6, 2, 6, 2);
    m_playButton = new QToolButton(m_controls);
    m_playButton->setObjectName(QStringLiteral("moviePlayerPlay"));
    m_playButton->setAutoRaise(true);
    m_elapsed = new QLabel(clockText(0), m_controls);
    m_elapsed->setObjectName(QStringLiteral("moviePlayerElapsed"));
    m_slider = new QSlider(Qt::Horizontal, m_controls);
    m_slider->setObjectName(QStringLiteral("moviePlayerPosition"));
    // The range stays empty until updateDuration knows a length. Until then eventFilter leaves
    // clicks on the groove to the slider itself.
    m_slider->setRange(0, 0);
    m_remaining = new QLabel(QStringLiteral("-") + clockText(0), m_controls);
    m_remaining->setObjectName(QStringLiteral("moviePlayerRemaining"));
    m_fullscreenButton = new QToolButton(m_controls);
    m_fullscreenButton->setObjectName(QStringLiteral("moviePlayerFullscreen"));
    m_fullscreenButton->setAutoRaise(true);
    m_fullscreenButton->setIcon(controlIcon(ControlGlyph::EnterFullscreen));
    m_fullscreenButton->setToolTip(tr("%1 (F)").arg(tr("Full Screen")));
    m_fullscreenButton->setAccessibleName(tr("Full Screen"));
    m_slider->setAccessibleName(tr("Position"));
    //: The keys of the position slider.
    m_slider->setToolTip(tr("Position (Left, Right: 5 seconds)"));
    // Keys the player's controls leave come to its view: Space, Left, Right and F.
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
    bar->addWidget(m_playButton);
    bar->addWidget(m_elapsed);
    bar->addWidget(m_slider, 1);
    bar->addWidget(m_remaining);
    bar->addWidget(m_fullscreenButton);

    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(picture, 1);
    column->addWidget(m_controls);

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            pause();
        else
            play();
    });
    connect(
        m_fullscreenButton, &QToolButton::clicked, this, [this] { setFullscreen(!m_fullscreen); });
    // Dragging seeks as it goes; a click on the groove jumps to that point.
    m_slider->installEventFilter(this);
    // sliderMoved comes only from the user's dragging. The setValue that follows playback does not
    // emit it, so playback never seeks itself.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int ms) { m_player->setPosition(ms); });
    // Covers the slider's own steps and pages. When this signal arrives sliderPosition already
    // holds the new place while value does not yet, so the former is read. SliderMove is left out
    // because sliderMoved has handled it.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_player->setPosition(m_slider->sliderPosition());
    });
    updatePlayButton();
}

QWidget *MoviePlayer::view() const
{
    return m_view.data();
}

// Null once the view is gone, although the sink itself lives as long as the player: callers then
// have no picture to draw into.
QVideoSink *MoviePlayer::videoSink() const
{
    return m_video ? m_sink : nullptr;
}

void MoviePlayer::setLoadState(MovieLoadState state)
{
    if (m_loadState == state)
        return;
    // Stored before the signal, so a slot that asks for the state gets the new one.
    m_loadState = state;
    Q_EMIT loadStateChanged(state);
}

namespace {

// The players' checks of their files, one at a time, on a thread of their own. Never
// released: a check still reading at quit ends with the process.
platform::SerialQueue &playerQueue()
{
    static auto *queue = new platform::SerialQueue("player");
    return *queue;
}

} // namespace

// Starts the check of the file, once in the life of this object. It returns before the answer is
// known, except that a URL that is not a local file fails right away.
void MoviePlayer::ensureSource()
{
    if (m_sourceSet)
        return;
    // Set before the signal below, so a slot that calls play or prepareToPlay in response does not
    // post a second check.
    m_sourceSet = true;
    setLoadState(MovieLoadState::Loading);
    // Only movie files of this device are played, and only once they open as a movie
    // container: the media backend would otherwise guess the format itself and could follow a
    // playlist to other files or the network.
    if (!m_url.isLocalFile()) {
        fail(QStringLiteral("not a file on this device"));
        return;
    }
    // The check also gives the container's duration: the media backend counts only part of a
    // fragmented movie. It reads the file off the main thread.
    QPointer<MoviePlayer> self(this);
    // The worker gets its own copy of the path and does not touch the player, which belongs to the
    // main thread and may be destroyed while the file is read.
    playerQueue().post([self, path = m_url.toLocalFile()] {
        const auto duration = movieDurationS(path);
        const bool isMovie = duration.ok();
        // Fractions of a millisecond are cut off: 12.3456 s becomes 12345. A failed check gives 0,
        // which sourceChecked does not use.
        const auto ms = isMovie ? static_cast<qint64>(duration.value() * 1000.0) : 0;
        // self is tested on the main thread, where the player lives, so it cannot vanish between
        // the test and the call.
        platform::runOnMainQueue([self, isMovie, ms] {
            if (self)
                self->sourceChecked(isMovie, ms);
        });
    });
}

// The second half of ensureSource, on the main thread. This is the only place where the player is
// given a file.
void MoviePlayer::sourceChecked(bool isMovie, qint64 containerDurationMs)
{
    if (m_loadState == MovieLoadState::Failed)
        return;
    if (!isMovie) {
        fail(QStringLiteral("not a movie"));
        return;
    }
    // Stored before setSource, because durationMs reads it when the player's own signals start to
    // arrive.
    m_containerDurationMs = containerDurationMs;
    m_player->setSource(m_url);
    // Shows the container's length at once, without waiting for the player to report one.
    updateDuration();
    updatePoster();
    // A play made during the check had no source to act on, so it is repeated here. pause or stop
    // in the meantime has cleared the request.
    if (m_playRequested)
        m_player->play();
}

// The first reason wins and later calls return. Without a reason, the player's own error text goes
// to the log.
void MoviePlayer::fail(const QString &reason)
{
    if (m_loadState == MovieLoadState::Failed)
        return;
    qCInfo(lcMoviePlayer) << "cannot play" << m_url.fileName() << ":"
                          << (reason.isEmpty() ? m_player->errorString() : reason);
    // Comes before the message is raised: a change of playback state runs updatePoster, which
    // raises the poster above the other layers.
    m_player->stop();
    // m_failed and m_controls are cleared together when the view goes, so one test covers both.
    if (m_failed) {
        m_failed->show();
        m_failed->raise();
        m_controls->setEnabled(false);
    }
    setLoadState(MovieLoadState::Failed);
}

void MoviePlayer::prepareToPlay()
{
    ensureSource();
}

void MoviePlayer::play()
{
    ensureSource();
    // Tested after ensureSource, which can fail on the spot for a URL that is not a local file.
    if (m_loadState == MovieLoadState::Failed)
        return;
    m_playRequested = true; // kept for when the file has been checked
    m_player->play();
}

void MoviePlayer::pause()
{
    // Cleared whatever the load state, so that a play still waiting for the check does not start
    // the movie afterwards.
    m_playRequested = false;
    if (m_loadState != MovieLoadState::Failed)
        m_player->pause();
}

void MoviePlayer::stop()
{
    m_playRequested = false;
    m_player->stop();
}

MoviePlaybackState MoviePlayer::playbackState() const
{
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return MoviePlaybackState::Playing;
    case QMediaPlayer::PausedState:
        return MoviePlaybackState::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return MoviePlaybackState::Stopped;
}

// The larger of the two figures: if the player counts 4000 ms of a fragmented movie and the
// container says 60000, the result is 60000.
qint64 MoviePlayer::durationMs() const
{
    return qMax(m_player->duration(), m_containerDurationMs);
}

double MoviePlayer::durationS() const
{
    return static_cast<double>(durationMs()) / 1000.0;
}

// Called when either figure may have changed. m_shownDurationMs holds back the signal and the
// slider update while the larger one stays the same.
void MoviePlayer::updateDuration()
{
    const qint64 ms = durationMs();
    if (ms == m_shownDurationMs)
        return;
    m_shownDurationMs = ms;
    if (m_slider) {
        m_slider->setRange(0, static_cast<int>(qMin<qint64>(ms, INT_MAX)));
        // A page is a tenth of the movie but at least one second: 90000 ms gives 9000, and 5000 ms
        // gives 1000 instead of 500.
        m_slider->setPageStep(static_cast<int>(qBound(qint64(1000), ms / 10, qint64(INT_MAX))));
    }
    updateTimes(m_player->position());
    Q_EMIT durationChanged(static_cast<double>(ms) / 1000.0);
}

double MoviePlayer::currentPlaybackTimeS() const
{
    return static_cast<double>(m_player->position()) / 1000.0;
}

void MoviePlayer::setCurrentPlaybackTimeS(double timeS)
{
    m_player->setPosition(static_cast<qint64>(timeS * 1000.0));
}

void MoviePlayer::updateTimes(qint64 positionMs)
{
    // m_elapsed and m_remaining are cleared together, so this test stands for both labels.
    if (!m_elapsed)
        return;
    m_elapsed->setText(clockText(positionMs));
    m_remaining->setText(QStringLiteral("-")
                         + clockText(qMax<qint64>(0, durationMs() - positionMs)));
}

void MoviePlayer::updatePlayButton()
{
    if (!m_playButton)
        return;
    // The button shows what a click will do, not what is going on: Pause while playing, Play when
    // paused or stopped.
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playButton->setIcon(controlIcon(playing ? ControlGlyph::Pause : ControlGlyph::Play));
    m_playButton->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    //: A tooltip: Play or Pause, then its key.
    m_playButton->setToolTip(tr("%1 (Space)").arg(m_playButton->accessibleName()));
}

// Full screen here means filling the window that holds the view: the view is moved out of its
// place to become a direct child of that window, and moved back later. The window's own size and
// state are not changed.
void MoviePlayer::setFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen || !m_view)
        return;
    QWidget *view = m_view.data();
    if (fullscreen) {
        QWidget *window = view->window();
        if (window == view)
            return; // not embedded: nothing to fill
        // Parent and geometry are remembered before setParent, which replaces the one and can
        // disturb the other.
        m_embedParent = view->parentWidget();
        m_embedGeometry = view->geometry();
        view->setParent(window);
        view->setGeometry(window->rect());
        // The view is in no layout of the window, so eventFilter watches the window to follow its
        // size and to catch Escape.
        window->installEventFilter(this);
        // setParent hides a widget, so it has to be shown again, here and on the way back.
        view->show();
        view->raise();
        m_fullscreenButton->setIcon(controlIcon(ControlGlyph::ExitFullscreen));
        m_fullscreenButton->setToolTip(tr("%1 (F)").arg(tr("Exit Full Screen")));
        m_fullscreenButton->setAccessibleName(tr("Exit Full Screen"));
    } else {
        // In full screen the view's parent is the window. The filter must come off before
        // setParent, after which parentWidget no longer leads there.
        if (QWidget *window = view->parentWidget())
            window->removeEventFilter(this);
        view->setParent(m_embedParent.data());
        // Set by hand, since setParent alone does not put a widget into its new parent's layout.
        view->setGeometry(m_embedGeometry);
        view->show();
        m_fullscreenButton->setIcon(controlIcon(ControlGlyph::EnterFullscreen));
        m_fullscreenButton->setToolTip(tr("%1 (F)").arg(tr("Full Screen")));
        m_fullscreenButton->setAccessibleName(tr("Full Screen"));
    }
    m_fullscreen = fullscreen;
    Q_EMIT fullscreenChanged(fullscreen);
}

// The poster covers the video whenever it is not playing, and shows the frame at the player's
// position.
void MoviePlayer::updatePoster()
{
    if (!m_poster)
        return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_poster->hide();
        return;
    }
    m_poster->show();
    m_poster->raise();
    // No frame is asked for before the source was requested or after a failure, nor when the
    // poster already shows this position.
    if (m_sourceSet && m_loadState != MovieLoadState::Failed
        && m_poster->shownMs() != m_player->position())
        m_poster->showFrameAt(m_player->position());
}

// Serves three watched objects: the view for keys, the slider for clicks, and in full screen the
// window for resizing and Escape. Returning true ends the event there; the rest goes on as usual.
bool MoviePlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view.data() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's modifier is let through, so its arrow keys work too. With Ctrl, Alt or
        // Shift held, the key is left to others.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            constexpr qint64 kSeekMs = 5000;
            switch (key->key()) {
            case Qt::Key_Space:
                if (m_player->playbackState() == QMediaPlayer::PlayingState)
                    pause();
                else
                    play();
                return true;
            case Qt::Key_Left:
                // Stops at the start: from 3000 ms the result would be -2000, which becomes 0.
                m_player->setPosition(qMax<qint64>(0, m_player->position() - kSeekMs));
                return true;
            case Qt::Key_Right:
                m_player->setPosition(qMin(m_player->duration(), m_player->position() + kSeekMs));
                return true;
            case Qt::Key_F:
                setFullscreen(!m_fullscreen);
                return true;
            default:
                break;
            }
        }
    }
    if (watched == m_slider && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_slider->isEnabled()
        && m_slider->maximum() > m_slider->minimum()) {
        // The point clicked, not a page towards it.
        QStyleOptionSlider option;
        // initFrom fills in only what all widgets share, so the slider's own values follow by
        // hand. The style needs them to work out the groove and handle.
        option.initFrom(m_slider);
        option.orientation = m_slider->orientation();
        option.minimum = m_slider->minimum();
        option.maximum = m_slider->maximum();
        const QRect groove = m_slider->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, m_slider);
        // Has to be set before the handle is asked for, because its rectangle depends on the
        // position.
        option.sliderPosition = m_slider->sliderPosition();
        const QRect handle = m_slider->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!handle.contains(at)) { // the handle itself is dragged as usual
            // Half the handle's width is taken off so that its middle lands under the pointer.
            // With a groove 210 wide starting at 0, a handle of 10 and a range of 60000, a click
            // at 105 gives 100 of 200, so 30000 ms. qMax keeps the span above zero on a very
            // narrow slider.
            const int ms
                = QStyle::sliderValueFromPosition(m_slider->minimum(),
                                                  m_slider->maximum(),
                                                  at.x() - groove.x() - handle.width() / 2,
                                                  qMax(1, groove.width() - handle.width()));
            // setValue moves the handle at once but does not emit sliderMoved, so the seek is made
            // separately.
            m_slider->setValue(ms);
            m_player->setPosition(ms);
            return true;
        }
    }
    if (m_fullscreen && m_view && watched == m_view->parentWidget()) {
        // Keeps the view filling the window, as no layout does it.
        if (event->type() == QEvent::Resize) {
            m_view->setGeometry(m_view->parentWidget()->rect());
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape leaves full screen, as the button does.
            event->accept();
            // Key presses that the focused widget ignores travel up to its parents, which is how
            // Escape reaches the window.
            setFullscreen(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace media
