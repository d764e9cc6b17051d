// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosterFrame.h"

#include "platform/foundation/MainQueue.h"

#include "Thumbnailer.h"

#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

namespace media {

namespace {

// The posters' frames, one at a time, on a thread of their own. Never released: a decode
// still running at quit ends with the process.
platform::SerialQueue &posterQueue()
{
    static auto *queue = new platform::SerialQueue("poster");
    return *queue;
}

} // namespace

PosterFrame::PosterFrame(QString moviePath, QWidget *parent)
    : QWidget(parent)
    , m_moviePath(std::move(moviePath))
{
    setObjectName(QStringLiteral("moviePlayerPoster"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PosterFrame::~PosterFrame() = default;

void PosterFrame::showFrameAt(qint64 positionMs)
{
    const quint64 request = ++m_request;
    QPointer<PosterFrame> self(this);
    posterQueue().post([self, request, positionMs, path = m_moviePath] {
        Thumbnailer reader(path);
        auto frame
            = reader.thumbnailImageAtTime(double(positionMs) / 1000.0, MovieTimeOption::Exact);
        const QImage image = frame ? frame.value().toImage() : QImage();
        platform::runOnMainQueue([self, request, positionMs, image] {
            if (self)
                self->frameDecoded(request, positionMs, image);
        });
    });
}

void PosterFrame::frameDecoded(quint64 request, qint64 positionMs, const QImage &image)
{
    if (request != m_request || image.isNull())
        return; // a newer position was asked for, or nothing could be read
    m_image = image;
    m_shownMs = positionMs;
    update();
    Q_EMIT frameShown(positionMs);
}

void PosterFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

} // namespace media
