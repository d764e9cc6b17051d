// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextField.h"

#include <QKeyEvent>
#include <QPalette>

namespace ui {

// Extends Qt's single-line and multi-line editors with constructors that take a frame and setters
// that replace one palette color and keep the rest. The single-line one can also hand Return and
// Enter to a callback.
TextField::TextField(QWidget *parent)
    : QLineEdit(parent)
{ }

TextField::TextField(const QRect &frame, QWidget *parent)
    : TextField(parent)
{
    setGeometry(frame);
}

void TextField::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void TextField::setBackgroundColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, color);
    setPalette(palette);
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    // With a callback set, these keys don't reach QLineEdit, so its returnPressed signal isn't
    // emitted for them. A true result gives up the focus, false keeps it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_shouldReturn) {
        if (m_shouldReturn(this))
            clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TextView::TextView(QWidget *parent)
    : QPlainTextEdit(parent)
{ }

TextView::TextView(const QRect &frame, QWidget *parent)
    : TextView(parent)
{
    setGeometry(frame);
}

void TextView::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void TextView::setBackgroundColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, color);
    setPalette(palette);
}

} // namespace ui
