// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

namespace ui {

// An image of a size in points, drawn at whatever device pixel ratio it lands on: the
// artwork is vector (rendered from its SVG source for each ratio), a file read from disk
// keeps its pixels. Copies share their data. Main thread only.
class Image
{
public:
    Image() = default;

    // The artwork compiled into the program under the name the screens use ("camera.png"
    // is drawn from ":/artwork/camera.svg"). Null, logged once, for an unknown name.
    static Image named(const QString &name);
    // A PNG or JPEG read from the file now (a thumbnail); null when it cannot be read or
    // is not a regular file of at most kMaxImageFileBytes.
    static Image withContentsOfFile(const QString &path);
    static constexpr qint64 kMaxImageFileBytes = 32 * 1024 * 1024;
    static Image fromImage(const QImage &image, qreal scale = 1.0);

    bool isNull() const { return !m_data; }
    QString name() const; // the name it was looked up by; empty for other images
    QSize size() const; // in points

    // The same image, stretched only in its middle when drawn larger (cap insets).
    Image resizableImageWithCapInsets(const EdgeInsets &capInsets) const;
    EdgeInsets capInsets() const;
    bool isResizable() const;

    // A pixmap of sizePt points (the image's own size when empty) at the given ratio,
    // carrying that ratio.
    QPixmap pixmap(qreal devicePixelRatio, QSize sizePt = {}) const;
    QIcon icon() const;
    // Draws the image into target, honouring cap insets.
    void draw(class QPainter *painter, const QRectF &target) const;

    friend bool operator==(const Image &a, const Image &b) { return a.m_data == b.m_data; }

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// The platform's name for Image::named.
inline Image imageNamed(const QString &name)
{
    return Image::named(name);
}

} // namespace ui
