// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoSurface.h"

#include <QPainter>
#include <QVideoSink>

namespace media {

VideoSurface::VideoSurface(QVideoSink *sink, QWidget *parent)
    : QWidget(parent)
    , m_sink(sink)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The sink may report from the backend's thread: the frame reaches the widget on its
    // own thread, and the newest replaces any not yet painted.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        update();
    });
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    const QImage image = m_frame.toImage();
    if (image.isNull())
        return;
    QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace media
