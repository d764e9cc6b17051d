// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace ui {

// One line of text input. The return handler decides whether Return ends editing.
class TextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);
    explicit TextField(const QRect &frame, QWidget *parent = nullptr);

    // Hides QLineEdit::setFrame(bool) on a TextField. The ui:: prefix is needed: a bare setFrame
    // would find this member instead of the free function.
    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }
    void setPlaceholder(const QString &text) { setPlaceholderText(text); }
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    // Replaces any earlier handler; an empty function clears it.
    void setShouldReturnHandler(std::function<bool(TextField *)> handler)
    {
        m_shouldReturn = std::move(handler);
    }
    void becomeFirstResponder() { setFocus(Qt::OtherFocusReason); }
    void resignFirstResponder() { clearFocus(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<bool(TextField *)> m_shouldReturn;
};

// Several lines of plain text input.
class TextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);
    explicit TextView(const QRect &frame, QWidget *parent = nullptr);

    // As in TextField, the ui:: prefix reaches the free function past this member.
    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }
    // Builds the string from the document on each call, so keep the result rather than calling it
    // in a loop.
    QString text() const { return toPlainText(); }
    // Replaces the whole document; setPlainText also clears the undo history.
    void setText(const QString &text) { setPlainText(text); }
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    void becomeFirstResponder() { setFocus(Qt::OtherFocusReason); }
    void resignFirstResponder() { clearFocus(); }
};

} // namespace ui
