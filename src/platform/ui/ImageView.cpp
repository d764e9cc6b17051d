// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageView.h"

#include <QPainter>

namespace ui {

// Paints one Image inside the widget by the chosen content mode. setImage() stores a shared copy
// and schedules a repaint; paintEvent() works out the target rectangle and leaves scaling and
// pixel ratio to Image::draw().
ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::ImageView(const Image &image, QWidget *parent)
    : ImageView(parent)
{
    setImage(image);
    resize(image.size());
}

void ImageView::setImage(const Image &image)
{
    // Compares shared data, not pixels: an equal picture loaded separately still counts as a
    // change.
    if (image == m_image)
        return;
    m_image = image;
    updateGeometry();
    update();
    Q_EMIT imageChanged();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    update();
}

QSize ImageView::sizeHint() const
{
    return m_image.size();
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    const QSizeF natural = m_image.size();
    QRectF target = area;
    switch (m_mode) {
    case ContentMode::ScaleToFill:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A 200 x 100 image in a 100 x 100 view becomes 100 x 50 when fitted, and stays 200 x 100
        // when filling, with 50 points cut from either side by the clip below.
        QSizeF scaled = natural.scaled(area.size(),
                                       m_mode == ContentMode::ScaleAspectFit
                                           ? Qt::KeepAspectRatio
                                           : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(0, 0), scaled);
        target.moveCenter(area.center());
        break;
    }
    case ContentMode::Center:
        target = QRectF(QPointF(0, 0), natural);
        target.moveCenter(area.center());
        break;
    }
    painter.setClipRect(area);
    m_image.draw(&painter, target);
}

} // namespace ui
