// SPDX-License-Identifier: GPL-3.0-or-later
#include "Label.h"

#include <QPainter>
#include <QPalette>

namespace ui {

// Extends QLabel with a text colour and an ellipsis for text that is too wide. paintEvent() draws
// elided single lines itself and hands the other cases to QLabel.
Label::Label(QWidget *parent)
    : QLabel(parent)
{
    // Captions, file and device names are never markup, whatever they look like.
    setTextFormat(Qt::PlainText);
    setTextColor(Qt::black);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Label::Label(const QRect &frame, QWidget *parent)
    : Label(parent)
{
    setGeometry(frame);
}

void Label::setTextColor(const QColor &color)
{
    m_textColor = color;
    // The palette serves QLabel's own painting, m_textColor the elided path; both must change
    // together.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
    update();
}

void Label::setElided(bool elided)
{
    m_elided = elided;
    update();
}

QSize Label::sizeHint() const
{
    return QLabel::sizeHint();
}

QSize Label::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the label below its text, which is then shortened in
    // paintEvent().
    return m_elided ? QSize(0, QLabel::minimumSizeHint().height()) : QLabel::minimumSizeHint();
}

void Label::paintEvent(QPaintEvent *event)
{
    // elidedText() shortens one line of plain text, so wrapped or rich text takes QLabel's path.
    if (!m_elided || wordWrap() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(m_textColor);
    painter.setFont(font());
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()), shown);
}

} // namespace ui
