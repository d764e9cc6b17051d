// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace ui {

namespace {

const char *const kStandInProperty = "ui_accessibleStandIn";
const char *const kFocusRectProperty = "ui_focusRect";
const char *const kFocusClipProperty = "ui_focusClip";
const char *const kRoleProperty = "ui_accessibleRole";

// A widget without the property yields an invalid QVariant, which casts to null; the factory and
// the key filter use that to tell hosts from other widgets.
QWidget *standInTarget(const QObject *host)
{
    return qvariant_cast<QWidget *>(host->property(kStandInProperty));
}

// The host answers for its control: what it is, what it says, what it does.
class StandInAccessible : public QAccessibleWidget
{
public:
    explicit StandInAccessible(QWidget *host)
        : QAccessibleWidget(host)
    { }

    // Looked up on each call and not cached, so a host pointed at another control answers for the
    // new one.
    QAccessibleInterface *target() const
    {
        QWidget *control = standInTarget(widget());
        return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    }
    QAccessible::Role role() const override
    {
        QAccessibleInterface *t = target();
        return t ? t->role() : QAccessible::Client;
    }
    // The host's own text wins, so a caption set on it replaces the control's, except for Value,
    // where the control is asked whenever there is one. With a host named "Volume" over a slider,
    // Name gives "Volume" and Value gives the slider's position.
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty() && t != QAccessible::Value)
            return own;
        QAccessibleInterface *control = target();
        return control ? control->text(t) : own;
    }
    // Starts from the host's state, because the host has the focus and the place on screen; only
    // the four bits that describe the control's condition are taken from it.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (QAccessibleInterface *t = target()) {
            const QAccessible::State c = t->state();
            s.checkable = c.checkable;
            s.checked = c.checked;
            s.pressed = c.pressed;
            s.disabled = c.disabled;
        }
        return s;
    }
    // The host is a leaf: its inner widgets are not reported as children, so the control is not
    // read a second time below it.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // Only the value interface comes from the control. Actions stay with this object, whose
    // overrides below forward them.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            if (QAccessibleInterface *t = target())
                return t->interface_cast(type);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override
    {
        QAccessibleInterface *t = target();
        return t && t->actionInterface() ? t->actionInterface()->actionNames() : QStringList();
    }
    void doAction(const QString &name) override
    {
        if (QAccessibleInterface *t = target(); t && t->actionInterface())
            t->actionInterface()->doAction(name);
    }
};

// A row reads as what it shows: its caption and whatever else its labels say.
class CellAccessible : public QAccessibleWidget
{
public:
    explicit CellAccessible(TableViewCell *cell)
        : QAccessibleWidget(cell, QAccessible::ListItem)
    { }

    // A name set on the cell wins over its labels. Otherwise labels reading "Clip", "" and "0:42"
    // give "Clip, 0:42". The test is isHidden() and not isVisible(), so a label counts even while
    // the row around it is off screen.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        QStringList parts;
        const QList<QLabel *> labels = widget()->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->isHidden() && !label->text().isEmpty())
                parts << label->text();
        }
        return parts.join(QStringLiteral(", "));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The cast holds because the constructor accepts nothing but a TableViewCell.
        auto *cell = static_cast<TableViewCell *>(widget());
        s.selectable = true;
        s.selected = cell->isSelected();
        return s;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *cell = qobject_cast<TableViewCell *>(widget))
        return new CellAccessible(cell);
    if (qobject_cast<TableView *>(widget))
        return new QAccessibleWidget(widget, QAccessible::List);
    if (standInTarget(widget))
        return new StandInAccessible(widget);
    if (const QVariant role = widget->property(kRoleProperty); role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    return nullptr;
}

// The host takes the keys its control would take when focused: Space and Return press a
// button; arrows, Page Up/Down, Home and End move a slider. Tab is left to the host.
class StandInKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *host = static_cast<QWidget *>(watched);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && host->parentWidget()) {
            // A graphics view hands Tab to its scene, which keeps it: the focus moves on
            // from the host as from any widget.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            // sendEvent() delivers before it returns, so a copy on the stack is enough.
            QCoreApplication::sendEvent(host->parentWidget(), &copy);
            return true;
        }
        QWidget *control = standInTarget(watched);
        // Keys with a modifier pass through, so Ctrl+Space remains a shortcut. The keypad flag is
        // masked out because the keypad's Enter and arrows carry it.
        if (!control || !control->isEnabled() || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
                || key->key() == Qt::Key_Enter) {
                button->click();
                return true;
            }
        }
        if (qobject_cast<QAbstractSlider *>(control)) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End: {
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
                // The control has no focus of its own, so the key is delivered to it directly and
                // the slider applies its own step and range.
                QCoreApplication::sendEvent(control, &copy);
                if (QAccessible::isActive()) {
                    // Sent after the slider has handled the key, and for the host, since that is
                    // the widget assistive technology knows.
                    QAccessibleEvent name(host, QAccessible::NameChanged);
                    QAccessible::updateAccessibility(&name);
                }
                return true;
            }
            default:
                break;
            }
        }
        return false;
    }
};

// Return and Enter press the focused button, as Space does: Qt's buttons outside dialogs
// take Space only.
class ReturnPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Auto-repeat is left out so that holding Return down clicks once.
        if (!button || !button->isEnabled() || key->isAutoRepeat()
            || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        button->click();
        return true;
    }
};

} // namespace

// Needs the QApplication to exist, as the filter is installed on it and owned by it. The static
// flag lets each setter call this freely while one factory and one filter are installed.
void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    qApp->installEventFilter(new ReturnPresses(qApp));
}

// The property goes first, because the factory reads it when the host's interface is next made.
// After that the host becomes the one focus stop, and the control with its surroundings gives up
// focus.
void setAccessibleStandIn(QWidget *host, QWidget *control)
{
    installAccessibility();
    host->setProperty(kStandInProperty, QVariant::fromValue(control));
    // An interface made before this one answered for the host as a plain view.
    if (QAccessible::isActive()) {
        // Qt keeps interfaces by id; removing this one makes the next query go through the factory
        // again, which now finds the control.
        if (const QAccessible::Id id
            = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(host)))
            QAccessible::deleteAccessibleInterface(id);
    }
    host->setFocusPolicy(Qt::StrongFocus);
    control->setFocusPolicy(Qt::NoFocus);
    for (QWidget *inner : control->findChildren<QWidget *>())
        inner->setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(new StandInKeys(host));
    // This reaches every widget under the control's parent, so the host has to lie outside that
    // parent to keep the StrongFocus given above.
    if (control->parentWidget()) {
        control->parentWidget()->setFocusPolicy(Qt::NoFocus);
        for (QWidget *sibling : control->parentWidget()->findChildren<QWidget *>())
            sibling->setFocusPolicy(Qt::NoFocus);
    }
}

// Stored as an int, which the factory turns back into a role when it makes the interface.
void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    installAccessibility();
    widget->setProperty(kRoleProperty, int(role));
}

void announce(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    // The name is set before the alert goes out, so a reader answering the alert finds the new
    // text. It is set even with accessibility inactive, for a reader started later.
    widget->setAccessibleName(text);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent shown(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

// Both values go into one arg() call, which replaces in a single pass: a text "Zoom %2" with key
// "Z" gives "Zoom %2 (Z)".
QString withShortcut(const QString &text, const QString &keys)
{
    //: A tooltip: what a control does, then its keys.
    return QCoreApplication::translate("ui::Accessibility", "%1 (%2)").arg(text, keys);
}

// Works before the window has a ring: the property stays on the widget and is read at the next
// refresh.
void setFocusRect(QWidget *widget, const QRect &rect)
{
    widget->setProperty(kFocusRectProperty, rect);
    if (FocusRing *ring = FocusRing::forWindow(widget->window()))
        ring->refresh();
}

void setFocusClip(QWidget *container, const QRect &shown)
{
    // An unset property reads as a null rectangle, so lifting a limit that was never set ends here
    // too.
    if (container->property(kFocusClipProperty).toRect() == shown)
        return;
    container->setProperty(kFocusClipProperty, shown);
    if (FocusRing *ring = FocusRing::forWindow(container->window()))
        ring->refresh();
}

const QColor FocusRing::kOuter = QColor(0, 64, 160);
const QColor FocusRing::kInner = QColor(255, 255, 255);

// The ring spans the whole window once shown, so it must let the mouse through and never take
// focus. It filters application events to learn of key presses, clicks and moves anywhere, and
// starts hidden because no key has been seen.
FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
    connect(
        qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { track(now); });
}

FocusRing *FocusRing::forWindow(const QWidget *window)
{
    return window ? window->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Focus in another window counts as none, so with several windows only the ring of the focused one
// shows.
void FocusRing::track(QWidget *focus)
{
    m_focus = focus && focus->window() == parentWidget() ? focus : nullptr;
    refresh();
}

// Takes the rectangle from the most specific source: one set by setFocusRect(), else a table's
// current row, else the whole widget. It can be called at any time; when there is nothing to mark
// it hides the ring.
void FocusRing::refresh()
{
    QWidget *window = parentWidget();
    if (!m_keyboard || !m_focus || !m_focus->isVisible() || !window) {
        hide();
        return;
    }
    QRect local = m_focus->rect();
    if (auto *table = qobject_cast<TableView *>(m_focus.data())) {
        const QRect row = table->rectForCurrentRow();
        if (!row.isEmpty())
            local = row;
    }
    const QRect asked = m_focus->property(kFocusRectProperty).toRect();
    if (!asked.isEmpty())
        local = asked;
    // Inside the control's own frame: nothing next to it (a neighbour drawn by the video
    // system, the window's edge, a panel sliding over) can cover or cut it there.
    const QRect inWindow(m_focus->mapTo(window, local.topLeft()), local.size());
    QRect ring = inWindow.intersected(window->rect());
    // Each container on the way up may cut the ring further. With a shown part 120 wide at the
    // window's left edge, a control at x 100 and 60 wide gets a ring from 100 to 119, 20 wide.
    for (QWidget *w = m_focus->parentWidget(); w && w != window; w = w->parentWidget()) {
        const QRect shown = w->property(kFocusClipProperty).toRect();
        if (!shown.isEmpty())
            ring = ring.intersected(QRect(w->mapTo(window, shown.topLeft()), shown.size()));
    }
    if (ring.isEmpty()) {
        hide();
        return;
    }
    // The ring widget covers the window exactly, so window coordinates serve as its own when
    // painting. An unchanged rectangle causes no repaint.
    if (ring != m_ring || geometry() != window->rect()) {
        m_ring = ring;
        setGeometry(window->rect());
        update();
    }
    show();
    raise();
}

// Only watches: it returns false throughout, so the events go on to their receivers.
bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard) {
            // The first key after a click picks up the present focus, which may have been given by
            // that click.
            m_keyboard = true;
            track(QApplication::focusWidget());
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (m_keyboard) {
            m_keyboard = false;
            hide();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Only changes to the focused widget, its ancestors or its descendants can matter. The
        // ring's own events are left out because refresh() moves and shows it and could call
        // itself through them.
        if (m_keyboard && m_focus && watched != this && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_focus || widget->isAncestorOf(m_focus) || m_focus->isAncestorOf(widget))
                refresh();
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (m_ring.isEmpty())
        return;
    QPainter painter(this);
    const int w = kWidthPx;
    // Two bands, dark outside and light inside: one of them stands out from any ground,
    // also from a moving picture.
    const QRect outer = m_ring;
    const QRect inner = outer.adjusted(w, w, -w, -w);
    // QRect's bottom() and right() are the last pixel inside, hence the + 1. For a ring 40 by 20
    // at the origin with bands of 2, the outer lower band covers rows 18 and 19 and the inner one
    // rows 16 and 17.
    const auto frame = [&](const QRect &r, const QColor &color) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), color);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
        painter.fillRect(QRect(r.left(), r.top(), w, r.height()), color);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), color);
    };
    frame(outer, kOuter);
    frame(inner, kInner);
}

} // namespace ui
