// SPDX-License-Identifier: GPL-3.0-or-later
#include "TurnedHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTransform>

#include <cmath>

// Shows one control at any angle by drawing it through a graphics scene. The constructor wraps the
// control in a proxy; place() then turns that proxy and fits the view to the box from
// screenRect(). between() only computes a pose, which takes effect once passed to place().
TurnedHost::TurnedHost(QWidget *control, QSize artworkSize, QWidget *parent)
    : QGraphicsView(parent)
    , m_control(control)
    , m_artworkSize(artworkSize)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scene = new QGraphicsScene(this);
    scene->setBackgroundBrush(Qt::NoBrush);
    setScene(scene);
    control->resize(artworkSize);
    control->setAttribute(Qt::WA_TranslucentBackground);
    // The scene owns the proxy and the proxy the control, so the control is deleted with this
    // host.
    m_proxy = scene->addWidget(control);
    // Painted again with every preview frame beneath it: from a pixmap, redrawn only when
    // the control changes or turns.
    m_proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    m_proxy->setTransformOriginPoint(QPointF(artworkSize.width(), artworkSize.height()) / 2.0);
    m_pose.ownSize = artworkSize;
}

QRect TurnedHost::screenRect(const Pose &pose, QSize artworkSize)
{
    // The artwork starts at the top-left of the own bounds, so when the two sizes differ it swings
    // around centre: 40x40 in 60x60 at (100, 100) lands at (70, 70) unturned, (90, 70) at 90
    // degrees.
    const QRectF artwork(QPointF(-pose.ownSize.width() / 2.0, -pose.ownSize.height() / 2.0),
                         QSizeF(artworkSize));
    QTransform turn;
    turn.translate(pose.centre.x(), pose.centre.y());
    turn.rotate(pose.angleDeg);
    const QRectF box = turn.mapRect(artwork);
    return QRect(qRound(box.x()), qRound(box.y()), qRound(box.width()), qRound(box.height()));
}

TurnedHost::Pose TurnedHost::between(const Pose &from, const Pose &to, double progress)
{
    // From 270 to 0 the difference of -270 becomes +90, so the angle runs up to 360, not back
    // through 180.
    const double turn = std::remainder(to.angleDeg - from.angleDeg, 360.0);
    Pose pose;
    pose.centre = from.centre + (to.centre - from.centre) * progress;
    pose.ownSize = from.ownSize + (to.ownSize - from.ownSize) * progress;
    pose.angleDeg = from.angleDeg + turn * progress;
    return pose;
}

void TurnedHost::place(const Pose &pose)
{
    m_pose = pose;
    // Folded into 0 up to 360: -90 is kept as 270, 360 as 0.
    m_pose.angleDeg = std::fmod(std::fmod(pose.angleDeg, 360.0) + 360.0, 360.0);
    m_proxy->setRotation(m_pose.angleDeg);
    // Read after the rotation, since the bounds depend on it.
    const QRectF turned = m_proxy->sceneBoundingRect();
    setSceneRect(turned);
    setGeometry(screenRect(m_pose, m_artworkSize));
    centerOn(turned.center());
}
