// SPDX-License-Identifier: GPL-3.0-or-later
#include "Image.h"

#include "platform/foundation/RegularFile.h"

#include <QBuffer>

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QSvgRenderer>
#include <QtWidgets/qdrawutil.h>

#include <cmath>
#include <mutex>

namespace ui {

namespace {
// Turns named artwork, image files and bitmaps into pixmaps for a wanted size in points and a
// pixel ratio. An Image is a pointer to shared, constant Data; only the pixmap cache inside it
// changes after creation. pixmap() and draw() call each other: for a resizable image at another
// size, pixmap() lets draw() paint a canvas, and draw() asks pixmap() for the natural size, which
// is rendered directly and so ends the recursion. The static tables in named() and the caches have
// no locks, so calls must stay on one thread.
Q_LOGGING_CATEGORY(lcImage, "vantory.ui.image")
} // namespace

// Either svg or bitmap is filled, never both; pixmap() tests svg first and otherwise falls back to
// the bitmap.
struct Image::Data
{
    QString name;
    std::shared_ptr<QSvgRenderer> svg; // artwork; or
    QImage bitmap; // a picture read from a file
    // Bitmap pixels per point: at 2.0 a picture 200 pixels wide is 100 points wide.
    qreal bitmapScale = 1.0;
    QSize sizePt;
    EdgeInsets caps;
    bool resizable = false;
    mutable QHash<QString, QPixmap> cache; // by size and ratio
};

namespace {

QString artworkPath(const QString &name)
{
    // "navback-ls.png" is drawn from ":/artwork/navback-ls.svg".
    QString base = name;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    return QStringLiteral(":/artwork/") + base + QStringLiteral(".svg");
}

QPixmap renderSvg(QSvgRenderer &renderer, QSize sizePt, qreal dpr)
{
    // Rounded up and at least 1, since a QImage with no pixels cannot be painted: 25 x 31 points
    // at 1.5 give 38 x 47 pixels.
    const QSize pixels(qMax(1, qCeil(sizePt.width() * dpr)), qMax(1, qCeil(sizePt.height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // Set only after painting: with the ratio already on the image, the painter would scale the
    // pixel-sized rectangle a second time.
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

// A name found before returns the same Data, so its copies compare equal and share rendered
// pixmaps. A failed name is not stored in loaded: the next call tries again, but missing keeps the
// warning to one.
Image Image::named(const QString &name)
{
    static QHash<QString, Image> loaded;
    static QSet<QString> missing;
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;

    const QString path = artworkPath(name);
    auto renderer = std::make_shared<QSvgRenderer>();
    if (!QFile::exists(path) || !renderer->load(path) || !renderer->isValid()) {
        if (!missing.contains(name)) {
            missing.insert(name);
            qCWarning(lcImage) << "no artwork named" << name;
        }
        return {};
    }
    auto data = std::make_shared<Data>();
    data->name = name;
    data->svg = std::move(renderer);
    data->sizePt = data->svg->defaultSize();
    Image image;
    image.m_data = std::move(data);
    loaded.insert(name, image);
    return image;
}

Image Image::withContentsOfFile(const QString &path)
{
    // Read whole and bounded first: a FIFO or a device under the name would block the
    // reader on the main thread.
    const auto bytes = platform::readRegularFile(path, kMaxImageFileBytes);
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes.value());
    QImageReader reader(&buffer);
    // Applies the rotation or mirroring recorded in the file, so that size() describes the upright
    // picture.
    reader.setAutoTransform(true);
    QImage bitmap = reader.read();
    if (bitmap.isNull())
        return {};
    return fromImage(bitmap);
}

Image Image::fromImage(const QImage &bitmap, qreal scale)
{
    if (bitmap.isNull() || scale <= 0)
        return {};
    auto data = std::make_shared<Data>();
    data->bitmap = bitmap;
    data->bitmapScale = scale;
    data->sizePt = QSize(qRound(bitmap.width() / scale), qRound(bitmap.height() / scale));
    Image image;
    image.m_data = std::move(data);
    return image;
}

QString Image::name() const
{
    return m_data ? m_data->name : QString();
}

QSize Image::size() const
{
    return m_data ? m_data->sizePt : QSize();
}

// Builds new Data because the present one may be shared by other images. The result therefore
// starts with an empty cache and does not compare equal to its source.
Image Image::resizableImageWithCapInsets(const EdgeInsets &capInsets) const
{
    if (!m_data)
        return {};
    auto data = std::make_shared<Data>();
    data->name = m_data->name;
    data->svg = m_data->svg;
    data->bitmap = m_data->bitmap;
    data->bitmapScale = m_data->bitmapScale;
    data->sizePt = m_data->sizePt;
    data->caps = capInsets;
    data->resizable = true;
    Image image;
    image.m_data = std::move(data);
    return image;
}

EdgeInsets Image::capInsets() const
{
    return m_data ? m_data->caps : EdgeInsets();
}

bool Image::isResizable() const
{
    return m_data && m_data->resizable;
}

QPixmap Image::pixmap(qreal devicePixelRatio, QSize sizePt) const
{
    if (!m_data)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (sizePt.isEmpty())
        sizePt = m_data->sizePt;
    const QString key
        = QStringLiteral("%1x%2@%3").arg(sizePt.width()).arg(sizePt.height()).arg(dpr);
    if (const auto hit = m_data->cache.constFind(key); hit != m_data->cache.constEnd())
        return *hit;

    QPixmap result;
    if (m_data->resizable && sizePt != m_data->sizePt) {
        // Cap insets: the edges keep their size, the middle stretches.
        QImage canvas(QSize(qCeil(sizePt.width() * dpr), qCeil(sizePt.height() * dpr)),
                      QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        // The ratio goes on before painting here, as draw() works in points and reads the ratio
        // from its device.
        canvas.setDevicePixelRatio(dpr);
        {
            QPainter painter(&canvas);
            draw(&painter, QRectF(QPointF(0, 0), QSizeF(sizePt)));
        }
        result = QPixmap::fromImage(std::move(canvas));
    } else if (m_data->svg) {
        result = renderSvg(*m_data->svg, sizePt, dpr);
    } else {
        const QSize pixels(qCeil(sizePt.width() * dpr), qCeil(sizePt.height() * dpr));
        QImage scaled = m_data->bitmap.size() == pixels
            ? m_data->bitmap
            : m_data->bitmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Changes this copy alone: QImage detaches on write, so the stored bitmap keeps its own
        // ratio.
        scaled.setDevicePixelRatio(dpr);
        result = QPixmap::fromImage(std::move(scaled));
    }
    // Emptied whole once it holds 17 entries, which bounds the memory taken by a view being
    // resized through many sizes.
    if (m_data->cache.size() > 16)
        m_data->cache.clear();
    m_data->cache.insert(key, result);
    return result;
}

QIcon Image::icon() const
{
    if (!m_data)
        return {};
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0, 3.0})
        icon.addPixmap(pixmap(dpr));
    return icon;
}

void Image::draw(QPainter *painter, const QRectF &target) const
{
    if (!m_data || !painter || target.isEmpty())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!m_data->resizable || target.size().toSize() == m_data->sizePt) {
        painter->drawPixmap(target,
                            pixmap(dpr, target.size().toSize()),
                            QRectF(QPointF(0, 0), QSizeF(target.size() * dpr)));
        return;
    }
    const EdgeInsets &c = m_data->caps;
    const QPixmap natural = pixmap(dpr, m_data->sizePt);
    // QMargins takes left, top, right, bottom, whereas EdgeInsets starts with top.
    qDrawBorderPixmap(
        painter, target.toRect(), QMargins(c.left, c.top, c.right, c.bottom), natural);
}

} // namespace ui
