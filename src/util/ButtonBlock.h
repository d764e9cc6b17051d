// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;

// A button's table of named block actions. Only "TouchInside" is bound to an event: a
// click released inside the button. Owned by the button (a child object), main thread only.
class ButtonActions : public QObject
{
    Q_OBJECT
public:
    using Block = std::function<void()>;
    explicit ButtonActions(QAbstractButton *button);

    QHash<QString, Block> table;
};

// The button's table, or null before the first setAction.
ButtonActions *actions(QAbstractButton *button);
void setActions(QAbstractButton *button, ButtonActions *table);

void setAction(QAbstractButton *button, const QString &name, std::function<void()> block);
void doTouchUpInside(QAbstractButton *button);
