#include "TurnedHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTransform>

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
    m_proxy = scene->addWidget(control);
    m_proxy->setTransformOriginPoint(QPointF(artworkSize.width(), artworkSize.height()) / 2.0);
}

QRect TurnedHost::screenRect(QPointF centre, QSize ownSize, QSize artworkSize, int quarterTurns)
{
    const QRectF artwork(QPointF(-ownSize.width() / 2.0, -ownSize.height() / 2.0), artworkSize);
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(90.0 * quarterTurns);
    const QRectF box = turn.mapRect(artwork);
    return QRect(qRound(box.x()), qRound(box.y()), qRound(box.width()), qRound(box.height()));
}

void TurnedHost::place(QPointF centre, QSize ownSize, int quarterTurns)
{
    m_quarterTurns = ((quarterTurns % 4) + 4) % 4;
    m_proxy->setRotation(90.0 * m_quarterTurns);
    const QRectF turned = m_proxy->sceneBoundingRect();
    setSceneRect(turned);
    setGeometry(screenRect(centre, ownSize, m_artworkSize, m_quarterTurns));
    centerOn(turned.center());
}
