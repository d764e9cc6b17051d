// SPDX-License-Identifier: GPL-3.0-or-later
#include "NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

namespace ui {

// Holds the title and buttons of one screen and emits changed() when one of them is set or a
// button itself changes, so a listener needs only this one signal.
NavigationItem::NavigationItem(QObject *parent)
    : QObject(parent)
{ }

// Takes ownership only of an item without a parent. The unique connection keeps an item used in
// two places, say left and back, from reporting each change twice. Null is accepted and clears the
// slot in the caller.
void NavigationItem::adopt(BarButtonItem *item)
{
    if (item && !item->parent())
        item->setParent(this);
    if (item)
        connect(
            item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
}

void NavigationItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item, bool)
{
    adopt(item);
    m_left = item;
    Q_EMIT changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item, bool)
{
    adopt(item);
    m_right = item;
    Q_EMIT changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItem *item)
{
    adopt(item);
    m_back = item;
    Q_EMIT changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    Q_EMIT changed();
}

} // namespace ui
