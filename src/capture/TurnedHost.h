// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QRect>
#include <QSize>

class QGraphicsProxyWidget;

// Shows one control turned, as a phone turns a view with a transform: the control keeps
// its own size and layout, and on the screen it takes the rotated box. The control still
// takes touches (through the graphics proxy). Main thread only.
class TurnedHost : public QGraphicsView
{
    Q_OBJECT
public:
    // Where a turned control stands: its own bounds (laid out from their top-left corner)
    // centred on centre, turned clockwise by angleDeg.
    struct Pose
    {
        QPointF centre;
        QSizeF ownSize;
        double angleDeg = 0;
    };

    // Takes the control, which must have no parent; it is laid out at artworkSize.
    TurnedHost(QWidget *control, QSize artworkSize, QWidget *parent);

    QWidget *control() const { return m_control; }
    Pose pose() const { return m_pose; }
    // The host covers exactly where the control's artwork lands on the screen.
    void place(const Pose &pose);

    // Where artwork of artworkSize lands on the screen for a pose.
    static QRect screenRect(const Pose &pose, QSize artworkSize);
    // A pose between two, the turn taken the short way round.
    static Pose between(const Pose &from, const Pose &to, double progress);

private:
    QWidget *m_control;
    QGraphicsProxyWidget *m_proxy;
    QSize m_artworkSize;
    Pose m_pose;
};
