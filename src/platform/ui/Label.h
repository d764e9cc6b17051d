// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"

#include <QLabel>

namespace ui {

// A line of plain text (never markup), transparent unless given a background colour.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QRect &frame, QWidget *parent = nullptr);

    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setBackgroundColor(const QColor &color) { ui::setBackgroundColor(this, color); }
    void setTextAlignment(Qt::Alignment alignment) { setAlignment(alignment); }
    // Long text ends in an ellipsis instead of being cut.
    void setElided(bool elided);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor = Qt::black;
    bool m_elided = true;
};

} // namespace ui
