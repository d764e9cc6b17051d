// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewView.h"

#include "platform/foundation/MainQueue.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace media {

PreviewView::PreviewView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

PreviewView::~PreviewView()
{
    if (m_detachHook)
        m_detachHook();
}

void PreviewView::setFillMode(FillMode mode)
{
    m_fillMode = mode;
    updateGeometry();
    update();
}

void PreviewView::setQuarterTurns(int turns)
{
    m_quarterTurns = ((turns % 4) + 4) % 4;
    updateGeometry();
    update();
}

void PreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}

void PreviewView::updateGeometry()
{
    Geometry geometry;
    geometry.devicePixelRatio = devicePixelRatioF();
    geometry.viewPx = (QSizeF(size()) * geometry.devicePixelRatio).toSize();
    geometry.fillMode = m_fillMode;
    geometry.quarterTurns = m_quarterTurns;
    std::lock_guard lock(m_mutex);
    m_geometry = geometry;
}

QImage PreviewView::scaledForView(const VideoFrame &frame, const Geometry &geometry)
{
    const bool sideways = geometry.quarterTurns % 2 == 1;
    const QSize area = sideways ? geometry.viewPx.transposed() : geometry.viewPx;
    const QSize source = frame.size();
    if (area.isEmpty() || source.isEmpty())
        return {};
    // The part of the frame that shows, and the size it shows at.
    QRect crop(QPoint(0, 0), source);
    QSize target = area;
    const double sx = double(area.width()) / source.width();
    const double sy = double(area.height()) / source.height();
    if (geometry.fillMode == FillMode::AspectFill) {
        const double s = std::max(sx, sy);
        const QSize shown(std::clamp(int(std::lround(area.width() / s)), 1, source.width()),
                          std::clamp(int(std::lround(area.height() / s)), 1, source.height()));
        crop = QRect(
            QPoint((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
            shown);
    } else if (geometry.fillMode == FillMode::AspectFit) {
        const double s = std::min(sx, sy);
        target = QSize(std::max(1, int(std::lround(source.width() * s))),
                       std::max(1, int(std::lround(source.height() * s))));
    }
    QImage *buffer = nullptr;
    for (QImage &spare : m_spares) {
        if (spare.size() == target && spare.isDetached()) {
            buffer = &spare;
            break;
        }
    }
    if (!buffer) {
        // A new size, or every spare still held by a paint: replace one not in the mailbox.
        buffer = &m_spares[0];
        for (QImage &spare : m_spares)
            if (spare.isDetached() || spare.isNull()) {
                buffer = &spare;
                break;
            }
        *buffer = QImage(target, QImage::Format_RGB32);
        if (buffer->isNull())
            return {};
    }
    // Set while the buffer is ours alone: on a shared image it would copy the pixels.
    buffer->setDevicePixelRatio(geometry.devicePixelRatio);
    const uint8_t *origin = frame.bits() + std::ptrdiff_t(crop.y()) * frame.bytesPerLine()
        + std::ptrdiff_t(crop.x()) * 4;
    m_scaler.scale(origin,
                   frame.bytesPerLine(),
                   crop.width(),
                   crop.height(),
                   buffer->bits(),
                   int(buffer->bytesPerLine()),
                   target.width(),
                   target.height());
    return *buffer;
}

void PreviewView::newFrame(const VideoFrame &frame)
{
    Geometry geometry;
    {
        std::lock_guard lock(m_mutex);
        geometry = m_geometry;
    }
    QImage scaled = frame.isValid() ? scaledForView(frame, geometry) : QImage();
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_mailbox = frame; // an older frame not yet drawn is simply replaced
        m_scaled = std::move(scaled);
        m_scaledFor = geometry;
        schedule = !m_updatePending;
        m_updatePending = true;
    }
    ++m_received;
    if (schedule) {
        // Bound to this view: dropped if the view is gone before the main thread gets to it.
        platform::runOnMainQueue(this, [this] {
            {
                std::lock_guard lock(m_mutex);
                m_updatePending = false;
            }
            update();
        });
    }
}

VideoFrame PreviewView::currentFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_mailbox;
}

void PreviewView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

QRectF PreviewView::targetRect(QSize frameSize) const
{
    // Turned a quarter, the picture covers the view with width and height exchanged.
    const bool sideways = m_quarterTurns % 2 == 1;
    const QSizeF area = sideways ? QSizeF(height(), width()) : QSizeF(width(), height());
    if (frameSize.isEmpty() || area.isEmpty())
        return {};
    QSizeF drawn = frameSize;
    switch (m_fillMode) {
    case FillMode::AspectFill:
        drawn.scale(area, Qt::KeepAspectRatioByExpanding);
        break;
    case FillMode::AspectFit:
        drawn.scale(area, Qt::KeepAspectRatio);
        break;
    case FillMode::Stretch:
        drawn = area;
        break;
    }
    return QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn);
}

void PreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VideoFrame frame;
    QImage scaled;
    bool current = false;
    {
        std::lock_guard lock(m_mutex);
        frame = m_mailbox;
        scaled = m_scaled;
        current = !scaled.isNull() && m_scaledFor == m_geometry;
    }
    if (!current || m_fillMode != FillMode::AspectFill)
        painter.fillRect(rect(), Qt::black);
    if (!frame.isValid())
        return;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90.0 * m_quarterTurns);
    if (m_mirrored)
        painter.scale(-1, 1); // in the picture's own upright axes, so also when turned
    if (current) {
        // Already at the view's size in device pixels: a copy, no second scale.
        const QSizeF shown = scaled.deviceIndependentSize();
        painter.drawImage(QPointF(-shown.width() / 2, -shown.height() / 2), scaled);
    } else {
        // The view changed since the frame was scaled: this once, scale while painting.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(targetRect(frame.size()), frame.toImage());
    }
    ++m_painted;
    Q_EMIT frameShown();
}

} // namespace media
