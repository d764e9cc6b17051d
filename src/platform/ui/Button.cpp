// SPDX-License-Identifier: GPL-3.0-or-later
#include "Button.h"

#include <QFocusEvent>
#include <QPainter>

namespace ui {

// Draws a button from images, backgrounds, titles and colours kept in one map per kind, keyed by
// control state. Setters fill the maps and ask for a repaint; paintEvent() then picks each value
// through forState(), which relies on currentState() and falls back to the Normal entry. The
// layers go from background colour to background image, image, title and focus frame. The focus
// handlers record whether the keyboard brought the focus, which decides if that frame is drawn.
Button::Button(ButtonType type, QWidget *parent)
    : QAbstractButton(parent)
    , m_type(type)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    if (type == ButtonType::RoundedRect) {
        m_background = Qt::white;
        m_titleColors.insert(ControlState::Normal, QColor(0x32, 0x4f, 0x85));
    } else {
        m_titleColors.insert(ControlState::Normal, Qt::white);
    }
}

Button *Button::buttonWithType(ButtonType type, QWidget *parent)
{
    // With a null parent the caller owns the button.
    return new Button(type, parent);
}

// Looks for the current state's entry, then Normal's. A selected button that is pressed tries
// Selected in between, so it keeps its "on" look when it has no Highlighted entry. Without a
// Normal entry the result is a default value, such as an empty title.
template<typename T> T Button::forState(const QMap<ControlState, T> &map) const
{
    const ControlState state = currentState();
    if (map.contains(state))
        return map.value(state);
    if (state == ControlState::Highlighted && m_selected && map.contains(ControlState::Selected))
        return map.value(ControlState::Selected);
    return map.value(ControlState::Normal);
}

// The order sets the priority: a button both disabled and selected is Disabled, and one both
// pressed and selected is Highlighted.
ControlState Button::currentState() const
{
    if (!isEnabled())
        return ControlState::Disabled;
    if (isDown())
        return ControlState::Highlighted;
    if (m_selected)
        return ControlState::Selected;
    return ControlState::Normal;
}

void Button::setImage(const Image &image, ControlState state)
{
    m_images.insert(state, image);
    // sizeHint() depends on the Normal image, so layouts must ask again; background images do not
    // count towards it.
    updateGeometry();
    update();
}

Image Button::imageForState(ControlState state) const
{
    return m_images.value(state, m_images.value(ControlState::Normal));
}

void Button::setBackgroundImage(const Image &image, ControlState state)
{
    m_backgrounds.insert(state, image);
    update();
}

void Button::setTitle(const QString &title, ControlState state)
{
    m_titles.insert(state, title);
    // Keeps QAbstractButton's own text() in step with the Normal title.
    if (state == ControlState::Normal)
        setText(title);
    updateGeometry();
    update();
}

QString Button::titleForState(ControlState state) const
{
    return m_titles.value(state, m_titles.value(ControlState::Normal));
}

void Button::setTitleColor(const QColor &color, ControlState state)
{
    m_titleColors.insert(state, color);
    update();
}

void Button::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Only the Normal image and title count, so the hint stays the same when the button is pressed or
// selected. A 20x20 image with a 50x15 title gives 20 + 50 + 16 = 86 by max(20, 15 + 12) = 27. The
// minimum is 24x24.
QSize Button::sizeHint() const
{
    QSize size = imageForState(ControlState::Normal).size();
    const QString title = titleForState(ControlState::Normal);
    if (!title.isEmpty()) {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, title);
        size = QSize(size.width() + text.width() + 16, qMax(size.height(), text.height() + 12));
    }
    return size.expandedTo(QSize(24, 24));
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (m_background.alpha() > 0) {
        painter.setPen(m_type == ButtonType::RoundedRect ? QColor(0xb4, 0xb4, 0xb4) : Qt::NoPen);
        painter.setBrush(isDown() ? m_background.darker(115) : m_background);
        // The half-pixel inset centres a one-pixel outline on whole pixels, which keeps it sharp.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const Image background = forState(m_backgrounds);
    if (!background.isNull())
        background.draw(&painter, area);

    const Image image = forState(m_images);
    const QString title = forState(m_titles);
    if (!image.isNull()) {
        QSizeF size = image.size();
        // Images are only ever shrunk: 60x30 in a 30x30 button becomes 30x15.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(area.center());
        if (!title.isEmpty())
            target.moveLeft(area.left() + 4);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        image.draw(&painter, target);
        // Full opacity returns here because the title dims itself through its colour's alpha.
        painter.setOpacity(1.0);
        // A custom button dims its image while pressed when it has none of its own for it.
        if (isDown() && !m_images.contains(ControlState::Highlighted)) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(target, QColor(0, 0, 0, 90));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    if (!title.isEmpty()) {
        QColor color = forState(m_titleColors);
        if (!isEnabled())
            color.setAlphaF(0.4f);
        painter.setPen(color);
        painter.setFont(font());
        QRectF textArea = area;
        // An unscaled image 20 wide covers 4 to 24 from the left edge, and the text area starts at
        // 28.
        if (!image.isNull())
            textArea.setLeft(area.left() + image.size().width() + 8);
        painter.drawText(textArea,
                         Qt::AlignCenter,
                         fontMetrics().elidedText(title, Qt::ElideRight, int(textArea.width())));
    }
    // The focus frame is for keyboard users; a tap or a window activation shows none.
    if (hasFocus() && m_keyboardFocus && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 4, 4);
    }
}

void Button::focusInEvent(QFocusEvent *event)
{
    // hasFocus() does not tell how the focus came, so the reason is kept here. Focus regained by
    // activating the window clears the flag.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason
        || event->reason() == Qt::BacktabFocusReason || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Button::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace ui
