// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

namespace ui {

// A short message over the current screen that asks nothing of the user: it lets every
// touch through, stays a few seconds (longer for longer texts), then fades. Screen readers
// announce it as an alert. One at a time: a new notice replaces the one on screen. Use it
// for an outcome the user may want to know but need not act on ("Saved to Videos"); use an
// AlertView when something failed or was lost and the user must read why. Main thread only.
class Notice : public QWidget
{
    Q_OBJECT
public:
    // Shown over the key window (or the given widget's window); returns the notice, which
    // deletes itself once faded.
    static Notice *show(const QString &text, QWidget *over = nullptr);
    // The notice on screen, or null.
    static Notice *current();
    // How long a text stays before it fades.
    static int durationMs(const QString &text);

    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Notice(const QString &text, QWidget *host);
    void fit();
    void fadeOut();

    QString m_text;
    QLabel *m_label = nullptr;
    QTimer m_stay;
    QPointer<QPropertyAnimation> m_fade;
};

} // namespace ui
