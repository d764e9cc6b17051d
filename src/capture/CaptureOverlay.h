// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

// The movie's time as the capture screen shows it: m:ss, h:mm:ss from an hour on.
QString recordingTimeText(int64_t durationUs);

// The recording time over the preview: a red dot and the movie's length so far (two bars
// instead of the dot while paused), and under it the space left when there is little.
// Drawn on a dark plate so it reads on any picture.
class RecordingTimeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize {180, 58};

    explicit RecordingTimeView(QWidget *parent = nullptr);

    void setTime(int64_t durationUs, bool paused);
    // Empty: nothing shown under the time.
    void setSpaceLeft(const QString &text);

    QString timeText() const { return m_time; }
    QString spaceLeftText() const { return m_spaceLeft; }
    bool showsPaused() const { return m_paused; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_time;
    QString m_spaceLeft;
    bool m_paused = false;
};

// The self-timer's countdown: one large number over the middle of the preview.
class CountdownView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize {160, 160};

    explicit CountdownView(QWidget *parent = nullptr);

    void setSeconds(int seconds);
    int seconds() const { return m_seconds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_seconds = 0;
};
