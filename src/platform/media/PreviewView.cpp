#include "PreviewView.h"

#include <QMetaObject>
#include <QPainter>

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
    update();
}

void PreviewView::setQuarterTurns(int turns)
{
    m_quarterTurns = ((turns % 4) + 4) % 4;
    update();
}

void PreviewView::newFrame(const VideoFrame &frame)
{
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_mailbox = frame; // an older frame not yet drawn is simply replaced
        schedule = !m_updatePending;
        m_updatePending = true;
    }
    ++m_received;
    if (schedule) {
        // Bound to this view: dropped if the view is gone before the main thread gets to it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    std::lock_guard lock(m_mutex);
                    m_updatePending = false;
                }
                update();
            },
            Qt::QueuedConnection);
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
    painter.fillRect(rect(), Qt::black);
    const VideoFrame frame = currentFrame();
    if (!frame.isValid())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90.0 * m_quarterTurns);
    if (m_mirrored)
        painter.scale(-1, 1); // in the picture's own upright axes, so also when turned
    painter.drawImage(targetRect(frame.size()), frame.toImage());
    ++m_painted;
    Q_EMIT frameShown();
}

} // namespace media
