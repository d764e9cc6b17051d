// SPDX-License-Identifier: GPL-3.0-or-later
#include "Geometry.h"

#include <QPalette>
#include <QWidget>

namespace ui {

// Places, colours and stacks plain widgets through free functions that do nothing on a null
// widget, apart from bounds(), which then returns an empty rectangle.
void setFrame(QWidget *view, const QRect &frame)
{
    if (view)
        view->setGeometry(frame);
}

QRect bounds(const QWidget *view)
{
    return view ? QRect(QPoint(0, 0), view->size()) : QRect();
}

void setBackgroundColor(QWidget *view, const QColor &color)
{
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    // A clear colour lets the parent show through; any other fills the view.
    view->setAutoFillBackground(color.alpha() == 255);
    if (color.alpha() != 255 && color.alpha() != 0)
        view->setAttribute(Qt::WA_TranslucentBackground, false);
}

void addSubview(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    // Changing the parent hides a widget, so show() must come after this; a child already in place
    // is only raised and shown.
    if (child->parentWidget() != parent)
        child->setParent(parent);
    child->raise();
    child->show();
}

} // namespace ui
