#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QRect>
#include <QSize>

class QGraphicsProxyWidget;

// Shows one control turned by quarter turns, as a phone turns a view with a transform:
// the control keeps its own size and layout, and on the screen it takes the rotated box.
// The control still takes touches (through the graphics proxy). Main thread only.
class TurnedHost : public QGraphicsView
{
    Q_OBJECT
public:
    // Takes the control, which must have no parent; it is laid out at artworkSize.
    TurnedHost(QWidget *control, QSize artworkSize, QWidget *parent);

    QWidget *control() const { return m_control; }
    int quarterTurns() const { return m_quarterTurns; }

    // Places the control: its own bounds (ownSize, laid out from their top-left corner)
    // centred on centre, turned clockwise by quarterTurns. The host covers exactly where
    // the control's artwork lands on the screen.
    void place(QPointF centre, QSize ownSize, int quarterTurns);

    // Where artwork of artworkSize, laid out from the top-left of own bounds of ownSize
    // centred on centre, lands on the screen after the turn.
    static QRect screenRect(QPointF centre, QSize ownSize, QSize artworkSize, int quarterTurns);

private:
    QWidget *m_control;
    QGraphicsProxyWidget *m_proxy;
    QSize m_artworkSize;
    int m_quarterTurns = 0;
};
