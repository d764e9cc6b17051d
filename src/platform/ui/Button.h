// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QAbstractButton>
#include <QColor>
#include <QMap>

namespace ui {

enum class ButtonType { Custom = 0, RoundedRect = 1 };

// A button drawn from images and titles per control state (normal, highlighted while
// pressed, disabled, selected), with the normal state's as fallback. Block actions from
// util's ButtonBlock work on it, as on any QAbstractButton.
class Button : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Button(ButtonType type = ButtonType::Custom, QWidget *parent = nullptr);
    static Button *buttonWithType(ButtonType type, QWidget *parent = nullptr);

    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }
    void setImage(const Image &image, ControlState state);
    Image imageForState(ControlState state) const;
    void setBackgroundImage(const Image &image, ControlState state);
    void setTitle(const QString &title, ControlState state);
    QString titleForState(ControlState state) const;
    void setTitleColor(const QColor &color, ControlState state);
    void setBackgroundColor(const QColor &color)
    {
        m_background = color;
        update();
    }
    // Selected: the platform's sticky "on" state (a record button while recording).
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    ControlState currentState() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    template<typename T> T forState(const QMap<ControlState, T> &map) const;

    ButtonType m_type;
    QMap<ControlState, Image> m_images;
    QMap<ControlState, Image> m_backgrounds;
    QMap<ControlState, QString> m_titles;
    QMap<ControlState, QColor> m_titleColors;
    QColor m_background = Qt::transparent;
    bool m_selected = false;
    bool m_keyboardFocus = false;
};

} // namespace ui
