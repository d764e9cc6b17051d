// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QWidget>

namespace ui {

// Declares a widget that shows one Image, fitted into its rectangle by a content mode; replacing
// the image repaints it and tells listeners.
enum class ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

// Shows an image, drawn at the screen's pixel ratio.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const Image &image, QWidget *parent = nullptr);

    Image image() const { return m_image; }
    void setImage(const Image &image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);
    // The ui:: is required: a plain setFrame would find this one-argument member instead.
    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Not sent when setImage() receives the data already shown.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Image m_image;
    ContentMode m_mode = ContentMode::ScaleAspectFit;
};

} // namespace ui
