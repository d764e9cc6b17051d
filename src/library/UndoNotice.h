// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QTimer;

// A short notice at the bottom of a screen with an "Undo" button, also reached with Ctrl+Z
// while it shows. It ends by itself after a few seconds, when another notice takes its
// place, or when it is dismissed; finished runs exactly once, with whether the user undid.
class UndoNotice : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShownMs = 5000;

    // Shows a notice over the bottom of host (the one function the list calls).
    static UndoNotice *show(QWidget *host,
                            const QString &text,
                            std::function<void(bool undone)> finished,
                            int shownMs = kShownMs);

    QAbstractButton *undoButton() const { return m_undo; }
    // Ends the notice now without undoing.
    void dismiss();
    void undo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    UndoNotice(QWidget *host, const QString &text, std::function<void(bool)> finished);
    void finish(bool undone);
    void place();

    std::function<void(bool)> m_finished;
    QAbstractButton *m_undo = nullptr;
    QTimer *m_timer = nullptr;
};
