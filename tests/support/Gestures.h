// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events sent straight to a widget, as a finger or a mouse makes them, without the
// window system between (so they need no focus and no pointer position).
inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A press, moves in steps and a release, as a finger or a mouse drag makes them.
inline void drag(QWidget *widget, QPoint from, QPoint to, int steps = 8)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}
