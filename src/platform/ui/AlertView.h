// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QWidget;

namespace ui {

// A small message with buttons that the user must answer, drawn inside the key window over
// a dimmed layer that takes every touch (window-modal, never a second OS window), in the
// application's message font and never wider than the window. show() returns at once; the
// handler gets the index of the button pressed (0 the cancel button, then the others in
// order); Escape presses the cancel button. The alert deletes itself once dismissed.
// Main thread only.
class AlertView : public QObject
{
    Q_OBJECT
public:
    using ClickedHandler = std::function<void(int buttonIndex)>;

    AlertView(const QString &title,
              const QString &message,
              const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles = {},
              QObject *parent = nullptr);
    ~AlertView() override;

    void setClickedButtonHandler(ClickedHandler handler) { m_handler = std::move(handler); }
    void show();
    void dismissWithClickedButtonIndex(int buttonIndex);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QStringList buttonTitles() const; // the cancel button first
    bool isVisible() const;

    // The alerts on screen, oldest first (tests, and the window when it closes).
    static QList<AlertView *> visibleAlerts();
    // The box on screen (null before show() and after dismissal) and its buttons, in the
    // order of buttonTitles().
    QWidget *box() const;
    QList<QAbstractButton *> buttons() const;

private:
    QString m_title;
    QString m_message;
    QString m_cancel;
    QStringList m_others;
    ClickedHandler m_handler;
    QPointer<QWidget> m_layer;
    QPointer<QWidget> m_box;
    QList<QAbstractButton *> m_buttons;
    bool m_done = false;
};

} // namespace ui
