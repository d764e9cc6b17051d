// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointF>
#include <QString>

#include <optional>

namespace ui {

enum class ToolbarPosition { Any = 0, Bottom = 1, Top = 2 };

struct TextAttributes
{
    std::optional<QColor> textColor;
    std::optional<QFont> font;
};

// The theme of every bar in the application, set once before the first bar shows. Each
// setting becomes part of one application style sheet: an image with cap insets is a
// border-image with those slices, a title position adjustment shifts the padding. Settings
// not made keep the platform's look. Main thread only.
class NavigationBarAppearance
{
public:
    void setBackgroundImage(const Image &image, BarMetrics metrics);
    void setBackgroundColor(const QColor &color);
    void setTitleTextAttributes(const TextAttributes &attributes);

    Image backgroundImage(BarMetrics metrics) const; // falls back to the default metrics
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    TextAttributes titleTextAttributes() const { return m_title; }

private:
    friend class Appearance;
    QMap<BarMetrics, Image> m_background;
    std::optional<QColor> m_backgroundColor;
    TextAttributes m_title;
};

class BarButtonItemAppearance
{
public:
    void setBackgroundImage(const Image &image, ControlState state, BarMetrics metrics);
    void setTitleTextAttributes(const TextAttributes &attributes, ControlState state);
    void setBackButtonBackgroundImage(const Image &image, ControlState state, BarMetrics metrics);
    void setTitlePositionAdjustment(const QPointF &offset, BarMetrics metrics);
    void setBackButtonTitlePositionAdjustment(const QPointF &offset, BarMetrics metrics);

    Image backgroundImage(ControlState state, BarMetrics metrics) const;
    Image backButtonBackgroundImage(ControlState state, BarMetrics metrics) const;
    TextAttributes titleTextAttributes(ControlState state) const;
    QPointF titlePositionAdjustment(BarMetrics metrics) const;
    QPointF backButtonTitlePositionAdjustment(BarMetrics metrics) const;

private:
    friend class Appearance;
    QMap<std::pair<ControlState, BarMetrics>, Image> m_background;
    QMap<std::pair<ControlState, BarMetrics>, Image> m_backBackground;
    QMap<ControlState, TextAttributes> m_title;
    QMap<BarMetrics, QPointF> m_titleAdjustment;
    QMap<BarMetrics, QPointF> m_backTitleAdjustment;
};

class ToolbarAppearance
{
public:
    void setBackgroundImage(const Image &image, ToolbarPosition position, BarMetrics metrics);
    Image backgroundImage(ToolbarPosition position, BarMetrics metrics) const;

private:
    friend class Appearance;
    QMap<std::pair<ToolbarPosition, BarMetrics>, Image> m_background;
};

class Appearance
{
public:
    // The proxies; every setter installs the rebuilt style sheet on the application.
    static NavigationBarAppearance &navigationBar();
    static BarButtonItemAppearance &barButtonItem();
    static ToolbarAppearance &toolbar();

    // The application style sheet made of every setting so far.
    static QString styleSheet();
    static void apply();
    // Installs the platform's look once, for bars made before any setting.
    static void ensureInstalled();
    // Forgets every setting and removes the style sheet (tests).
    static void reset();

    // The bars' own look where nothing is set.
    static QColor defaultBarColor();
    static QColor defaultTintColor();

    // The face of the application's own messages: alerts and notices.
    static void setMessageFont(const QFont &font);
    static QFont messageFont();
};

} // namespace ui
