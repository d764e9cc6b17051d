// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace ui {

// What a screen reader and a keyboard user need from the screen layer beyond Qt's own:
// controls that stand in for another widget, table rows read as their text, notices
// spoken, and one focus ring drawn over whatever the screen shows. Main thread only.

// Installs the accessibility factories once; the window does it when it is made.
void installAccessibility();

// The host is what the user focuses and what assistive technology sees; it takes the
// control's role, name, state, actions and value (a control shown inside a graphics view
// is not in the accessibility tree by itself).
void setAccessibleStandIn(QWidget *host, QWidget *control);

// The role a plain widget has for assistive technology (a notice: AlertMessage). Set it
// before the widget is first shown.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Tells assistive technology that a notice appeared on the widget (read once, at once).
void announce(QWidget *widget, const QString &text);

// A control's tooltip with its key, the way desktop applications show them:
// "Back (Escape)".
QString withShortcut(const QString &text, const QString &keys);

// Where the ring goes for a widget that draws its own focus (a table's current row):
// a rectangle in the widget's coordinates; an empty one puts it round the whole widget.
void setFocusRect(QWidget *widget, const QRect &rect);

// The part of a container that shows, where another layer lies over the rest (a panel half
// covered by the screen slid over it): rings inside it stay in that part. A rectangle in the
// container's coordinates; an empty one lifts the limit.
void setFocusClip(QWidget *container, const QRect &shown);

// Draws the ring just inside the frame of the window's keyboard focus, over every layer. Shown only
// while the keyboard is in use: a tap or a click puts it away until the next key.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidthPx = 2; // each of the two bands
    static const QColor kOuter;
    static const QColor kInner;

    explicit FocusRing(QWidget *window);
    // The ring's rectangle in the window, or an empty one when none is shown.
    QRect ringRect() const { return isVisible() ? m_ring : QRect(); }
    void refresh();

    static FocusRing *forWindow(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void track(QWidget *focus);

    QPointer<QWidget> m_focus;
    QRect m_ring;
    bool m_keyboard = false;
};

} // namespace ui
