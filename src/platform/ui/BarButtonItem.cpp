// SPDX-License-Identifier: GPL-3.0-or-later
#include "BarButtonItem.h"

namespace ui {

// Holds what a bar shows for one button or space, and what a tap on it does. The constructors fill
// the fields from an image, a title or a stock item; only the stock one sets m_systemItem, which
// isSpace() reads. Setters store a value and emit changed(), so that whoever displays the item can
// follow it. trigger() is the path of a tap: it emits triggered(), then runs the action.
BarButtonItem::BarButtonItem(const Image &image,
                             const Image &landscapeImagePhone,
                             BarButtonItemStyle style,
                             Action action,
                             QObject *parent)
    : QObject(parent)
    , m_image(image)
    , m_landscapeImage(landscapeImagePhone)
    , m_style(style)
    , m_action(std::move(action))
{ }

BarButtonItem::BarButtonItem(const Image &image,
                             BarButtonItemStyle style,
                             Action action,
                             QObject *parent)
    : BarButtonItem(image, Image(), style, std::move(action), parent)
{ }

BarButtonItem::BarButtonItem(const QString &title,
                             BarButtonItemStyle style,
                             Action action,
                             QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_style(style)
    , m_action(std::move(action))
{ }

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action, QObject *parent)
    : QObject(parent)
    , m_systemItem(systemItem)
    , m_action(std::move(action))
{
    // Cases that set no style keep Plain. The titles are translated here, once, so a later change
    // of language does not alter an existing item.
    switch (systemItem) {
    case BarButtonSystemItem::Done:
        m_title = tr("Done");
        m_style = BarButtonItemStyle::Done;
        break;
    case BarButtonSystemItem::Cancel:
        m_title = tr("Cancel");
        m_style = BarButtonItemStyle::Bordered;
        break;
    case BarButtonSystemItem::Edit:
        m_title = tr("Edit");
        m_style = BarButtonItemStyle::Bordered;
        break;
    case BarButtonSystemItem::Save:
        m_title = tr("Save");
        m_style = BarButtonItemStyle::Done;
        break;
    case BarButtonSystemItem::Action:
        m_image = Image::named(QStringLiteral("action.png"));
        // This item has no title for a screen reader to fall back on, so it needs a label.
        m_accessibilityLabel = tr("Share");
        break;
    case BarButtonSystemItem::Add:
        m_title = QStringLiteral("+");
        m_accessibilityLabel = tr("Add");
        break;
    case BarButtonSystemItem::Compose:
        m_title = tr("New");
        break;
    case BarButtonSystemItem::Reply:
        m_title = tr("Reply");
        break;
    case BarButtonSystemItem::Trash:
        m_title = tr("Delete");
        break;
    case BarButtonSystemItem::Play:
        m_title = QStringLiteral("\u25B6");
        // The title is a symbol, so the label supplies the word to be spoken.
        m_accessibilityLabel = tr("Play");
        break;
    case BarButtonSystemItem::Pause:
        m_title = QStringLiteral("\u2759\u2759");
        m_accessibilityLabel = tr("Pause");
        break;
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
}

void BarButtonItem::setTitle(const QString &title)
{
    // An unchanged title emits nothing, which also ends the recursion if a slot of changed() sets
    // the same title again.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

// Emits even when the label is the same, as do the setters for the tooltip, images, style and
// width, so a slot of changed() must not call them unconditionally on this item.
void BarButtonItem::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    Q_EMIT changed();
}

void BarButtonItem::setToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
    Q_EMIT changed();
}

void BarButtonItem::setImage(const Image &image)
{
    m_image = image;
    Q_EMIT changed();
}

void BarButtonItem::setLandscapeImagePhone(const Image &image)
{
    m_landscapeImage = image;
    Q_EMIT changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    Q_EMIT changed();
}

void BarButtonItem::setWidth(int widthPt)
{
    // A negative width becomes 0, which stands for the natural width: -5 is stored as 0.
    m_width = qMax(0, widthPt);
    Q_EMIT changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void BarButtonItem::trigger()
{
    // A disabled item or a space neither emits triggered() nor runs its action.
    if (!m_enabled || isSpace())
        return;
    Q_EMIT triggered();
    // An item may have no action, and calling an empty std::function throws; triggered() has been
    // emitted either way.
    if (m_action) {
        // The action may replace this item's action, or the item itself: run a copy.
        const Action action = m_action;
        action();
    }
}

} // namespace ui
