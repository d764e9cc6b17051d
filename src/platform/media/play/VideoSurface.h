// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

namespace media {

// Draws a media player's frames inside the widget tree, fitted to its size with their
// aspect kept: no native window floats above the widgets stacked over it (a label, a
// presented screen), and it grabs like any widget. Only the newest frame is kept.
// The sink is the caller's: a player may hold on to it after the widget has gone.
// Main thread only.
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    explicit VideoSurface(QVideoSink *sink, QWidget *parent = nullptr);
    ~VideoSurface() override;

    QVideoSink *videoSink() const { return m_sink; }
    // The frame shown now (invalid before the first).
    QVideoFrame currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoSink *m_sink;
    QVideoFrame m_frame;
};

} // namespace media
