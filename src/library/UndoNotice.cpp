// SPDX-License-Identifier: GPL-3.0-or-later
#include "UndoNotice.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"
#include "util/Avenir.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {
// Draws a bar over the bottom of a host widget and reports through a callback whether the user
// took the action back. show() builds the widget, starts its timer and puts it in place; after
// that the button, the shortcut, the timer and outside calls all end it through finish().
// m_finished doubles as the mark that the notice is still open, so a second ending finds it empty
// and does nothing. An event filter on the host brings its resizes to place().
constexpr int kHeightPt = 48;
constexpr int kMarginPt = 12;
constexpr int kMaxWidthPt = 480;
} // namespace

UndoNotice *UndoNotice::show(QWidget *host,
                             const QString &text,
                             std::function<void(bool undone)> finished,
                             int shownMs)
{
    auto *notice = new UndoNotice(host, text, std::move(finished));
    // start() with a value also stores it as the interval, which the bare start() in the timeout
    // handler uses again.
    notice->m_timer->start(shownMs);
    notice->place();
    // Qualified because the static show() of this class hides QWidget::show().
    notice->QWidget::show();
    notice->raise();
    ui::announce(notice, text);
    return notice;
}

UndoNotice::UndoNotice(QWidget *host, const QString &text, std::function<void(bool)> finished)
    : QWidget(host)
    , m_finished(std::move(finished))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("undoNotice"));
    // The close() in finish() also deletes the widget, so the pointer show() returned must not be
    // used after the notice has ended.
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setAccessibleRole(this, QAccessible::AlertMessage);
    auto *label = new ui::Label(this);
    label->setText(text);
    label->setFont(avenirMediumWithSize(16));
    label->setTextColor(Qt::white);
    auto *undoButton = new QToolButton(this);
    undoButton->setObjectName(QStringLiteral("undoButton"));
    undoButton->setText(tr("Undo"));
    undoButton->setAccessibleName(tr("Undo"));
    undoButton->setToolTip(ui::withShortcut(
        tr("Undo"), QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    undoButton->setFocusPolicy(Qt::StrongFocus);
    undoButton->setFont(avenirHeavyWithSize(16));
    undoButton->setCursor(Qt::PointingHandCursor);
    // A light gold on the dark bar: 8:1.
    undoButton->setStyleSheet(
        QStringLiteral("QToolButton { color: #ffd479; background: transparent; border: none;"
                       " padding: 4px 8px; } QToolButton:focus { text-decoration: underline; }"));
    m_undo = undoButton;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->addWidget(label, 1);
    layout->addWidget(undoButton);

    auto *shortcut = new QShortcut(QKeySequence::Undo, this);
    // Works wherever the focus is in the window, so the user need not enter the notice first.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &UndoNotice::undo);
    connect(undoButton, &QToolButton::clicked, this, &UndoNotice::undo);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A keyboard user who has reached the button is given the time to press it.
        if (m_undo->hasFocus())
            m_timer->start();
        else
            dismiss();
    });
    host->installEventFilter(this);
}

void UndoNotice::undo()
{
    finish(true);
}

void UndoNotice::dismiss()
{
    finish(false);
}

void UndoNotice::finish(bool undone)
{
    // A second ending can arrive before the deferred deletion, such as a click after the shortcut.
    if (!m_finished)
        return;
    m_timer->stop();
    hide();
    // Taken out first: what it runs may show the next notice, which ends this one.
    auto finished = std::move(m_finished);
    // A moved-from std::function has an unspecified state; only the explicit null makes the check
    // above reliable.
    m_finished = nullptr;
    close();
    finished(undone);
}

void UndoNotice::place()
{
    const QWidget *host = parentWidget();
    // A host 1000 wide gives min(480, 976) = 480 at x = 260; one 360 wide gives 336 at x = 12, the
    // bare margin.
    const int width = qMin(kMaxWidthPt, host->width() - 2 * kMarginPt);
    setGeometry(
        (host->width() - width) / 2, host->height() - kHeightPt - kMarginPt, width, kHeightPt);
}

bool UndoNotice::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed: the base filter gets the event too, so the host still handles
    // it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void UndoNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x32, 0x32, 0x34, 0xf2));
    painter.drawRoundedRect(rect(), 8, 8);
}
