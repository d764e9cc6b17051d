// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButtonBlock.h"

#include <QAbstractButton>

namespace {
// Attaches named callbacks to a button through two dynamic properties: one holds the pointer to
// its table, the other records that clicked is already connected. setAction fills the table, and
// the one connection calls doTouchUpInside, which looks the block up at each click.
constexpr char kActionsProperty[] = "_vantory_block_actions";
constexpr char kBoundProperty[] = "_vantory_touch_inside_bound";
} // namespace

ButtonActions::ButtonActions(QAbstractButton *button)
    : QObject(button)
{ }

ButtonActions *actions(QAbstractButton *button)
{
    // A property never set yields an invalid QVariant, which converts to a null pointer.
    return button->property(kActionsProperty).value<ButtonActions *>();
}

void setActions(QAbstractButton *button, ButtonActions *table)
{
    button->setProperty(kActionsProperty, QVariant::fromValue(table));
}

void setAction(QAbstractButton *button, const QString &name, std::function<void()> block)
{
    ButtonActions *table = actions(button);
    if (!table) {
        table = new ButtonActions(button);
        setActions(button, table);
    }
    table->table.insert(name, std::move(block));
    // One registration per button: storing the block again replaces what runs.
    if (name == u"TouchInside" && !button->property(kBoundProperty).toBool()) {
        button->setProperty(kBoundProperty, true);
        QObject::connect(
            button, &QAbstractButton::clicked, button, [button] { doTouchUpInside(button); });
    }
}

void doTouchUpInside(QAbstractButton *button)
{
    ButtonActions *table = actions(button);
    if (!table)
        return;
    // This is a copy, so a block that replaces its own entry through setAction doesn't destroy the
    // function being run.
    const auto block = table->table.value(QStringLiteral("TouchInside"));
    if (block)
        block();
}
