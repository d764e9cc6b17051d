// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Image.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ui {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// The platform's stock items, by its values.
enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9, // share
    Trash = 16,
    Play = 17,
    Pause = 18,
};

// A button of a navigation bar or a toolbar, or a space between them. The action runs when
// the button is tapped while enabled. Main thread only.
class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    BarButtonItem(const Image &image,
                  const Image &landscapeImagePhone,
                  BarButtonItemStyle style,
                  Action action,
                  QObject *parent = nullptr);
    BarButtonItem(const Image &image,
                  BarButtonItemStyle style,
                  Action action,
                  QObject *parent = nullptr);
    BarButtonItem(const QString &title,
                  BarButtonItemStyle style,
                  Action action,
                  QObject *parent = nullptr);
    BarButtonItem(BarButtonSystemItem systemItem, Action action, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    Image image() const { return m_image; }
    void setImage(const Image &image);
    Image landscapeImagePhone() const { return m_landscapeImage; }
    // What a screen reader says for the button (its title when empty), and its tooltip.
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(const QString &label);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip);
    void setLandscapeImagePhone(const Image &image);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    bool isSpace() const
    {
        return isFlexibleSpace() || m_systemItem == BarButtonSystemItem::FixedSpace;
    }
    // A fixed space's width, or a button's width when set (0: its natural width).
    int width() const { return m_width; }
    void setWidth(int widthPt);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void setAction(Action action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }
    // What a tap does: runs the action when enabled.
    void trigger();

Q_SIGNALS:
    void changed();
    void triggered();

private:
    QString m_title;
    Image m_image;
    Image m_landscapeImage;
    QString m_accessibilityLabel;
    QString m_toolTip;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> m_systemItem;
    int m_width = 0;
    bool m_enabled = true;
    Action m_action;
};

} // namespace ui
