// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoSink;
class QWidget;

namespace media {

class VideoSurface;
class PosterFrame;

enum class MoviePlaybackState { Stopped, Playing, Paused };

// Loading, drawn once:
//   Unknown --prepareToPlay--> Loading --media loaded--> Playable
//                                      \--error or invalid media--> Failed
enum class MovieLoadState { Unknown, Loading, Playable, Failed };

// An embedded movie player: a view with the picture and the controls a phone player has
// (play and pause, a position slider that seeks, elapsed and remaining time, full screen and
// back). Whoever embeds view() adds it to a screen; the player deletes it when it goes.
// Main thread only. A file that cannot be played shows the failed state.
class MoviePlayer : public QObject
{
    Q_OBJECT
public:
    explicit MoviePlayer(const QUrl &contentUrl, QObject *parent = nullptr);
    ~MoviePlayer() override;

    QUrl contentUrl() const { return m_url; }
    QWidget *view() const;

    void setShouldAutoplay(bool autoplay) { m_autoplay = autoplay; }
    bool shouldAutoplay() const { return m_autoplay; } // true until turned off

    void prepareToPlay();
    bool isPreparedToPlay() const { return m_loadState == MovieLoadState::Playable; }
    void play();
    void pause();
    void stop();

    MoviePlaybackState playbackState() const;
    MovieLoadState loadState() const { return m_loadState; }
    double durationS() const;
    double currentPlaybackTimeS() const;
    void setCurrentPlaybackTimeS(double timeS);

    // Full screen fills the window the view lives in; back puts it where it was.
    void setFullscreen(bool fullscreen);
    bool isFullscreen() const { return m_fullscreen; }

    // Where the pictures go, for whoever needs to see them (a grab of the view is blank).
    QVideoSink *videoSink() const;
    // What shows while the movie does not play: its first frame, then the frame seeked to.
    PosterFrame *posterFrame() const { return m_poster; }
    bool hasAudioOutput() const { return m_audio != nullptr; }

Q_SIGNALS:
    void loadStateChanged(media::MovieLoadState state);
    void playbackStateChanged(media::MoviePlaybackState state);
    void durationChanged(double durationS);
    void fullscreenChanged(bool fullscreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void setLoadState(MovieLoadState state);
    void ensureSource();
    void sourceChecked(bool isMovie, qint64 containerDurationMs);
    void updateTimes(qint64 positionMs);
    void updatePlayButton();
    void fail(const QString &reason = {});
    qint64 durationMs() const;
    void updateDuration();
    void updatePoster();

    QUrl m_url;
    bool m_autoplay = true;
    bool m_sourceSet = false;
    bool m_playRequested = false;
    bool m_fullscreen = false;
    MovieLoadState m_loadState = MovieLoadState::Unknown;
    qint64 m_containerDurationMs = 0;
    qint64 m_shownDurationMs = -1;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QPointer<QWidget> m_view;
    QVideoSink *m_sink = nullptr;
    VideoSurface *m_video = nullptr; // these live in the view: null once it is gone
    QWidget *m_controls = nullptr;
    QToolButton *m_playButton = nullptr;
    QToolButton *m_fullscreenButton = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_failed = nullptr;
    PosterFrame *m_poster = nullptr;
    QPointer<QWidget> m_embedParent; // where the view was before full screen
    QRect m_embedGeometry;
};

} // namespace media
