// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QMetaType>
#include <QRect>

class QWidget;

namespace ui {

// Device-independent pixels are this layer's points: a phone's point is Qt's logical pixel.

// Insets in points, in the platform's order: top, left, bottom, right.
struct EdgeInsets
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    friend bool operator==(const EdgeInsets &, const EdgeInsets &) = default;
};

// How the interface is held. The values are the platform's own.
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// A set of orientations as a bit mask: bit n set for orientation n.
enum class InterfaceOrientationMask : unsigned {
    Portrait = 1u << 1,
    PortraitUpsideDown = 1u << 2,
    LandscapeRight = 1u << 3,
    LandscapeLeft = 1u << 4,
    Landscape = (1u << 3) | (1u << 4),
    All = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    AllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4), // 26
};

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

inline bool maskContains(InterfaceOrientationMask mask, InterfaceOrientation o)
{
    return (static_cast<unsigned>(mask) & (1u << static_cast<unsigned>(o))) != 0;
}

// Bars are drawn with one set of images upright and another, lower one, on a phone held
// sideways.
enum class BarMetrics { Default = 0, LandscapePhone = 1 };

enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

// Places a view in its parent, in points. The frame is the only layout: screens set it in
// code and again when they rotate.
void setFrame(QWidget *view, const QRect &frame);
QRect bounds(const QWidget *view); // (0, 0, width, height)
// Fills the view with the colour behind its children; a transparent colour clears it.
void setBackgroundColor(QWidget *view, const QColor &color);
// Adds a child view on top of its siblings and shows it (when the parent is shown).
void addSubview(QWidget *parent, QWidget *child);

} // namespace ui

Q_DECLARE_METATYPE(ui::InterfaceOrientation)
