// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Notice.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// Shows a brief text box over a window and removes it without user input. show() replaces the
// previous notice and records the new one; the constructor sizes it and starts the m_stay timer,
// whose timeout leads to fadeOut() and then to deletion. While it lives, an event filter on the
// host keeps it placed and on top.
Q_LOGGING_CATEGORY(lcNotice, "vantory.ui.notice")

namespace {

constexpr int kMarginPt = 16;
constexpr int kPaddingPt = 12;
constexpr int kMaxWidthPt = 320;
constexpr int kBottomPt = 110; // above a capture screen's record button and a toolbar
constexpr int kFadeMs = 400;

// The guarded pointer turns null when the notice is deleted, so nothing has to reset it after a
// fade.
QPointer<Notice> &shownNotice()
{
    static QPointer<Notice> notice;
    return notice;
}

} // namespace

Notice *Notice::show(const QString &text, QWidget *over)
{
    if (Notice *previous = shownNotice())
        previous->deleteLater();
    qCInfo(lcNotice).noquote() << "notice:" << text;
    auto *notice = new Notice(text, hostWindow(over));
    shownNotice() = notice;
    // Qualified because the static show() of this class hides the inherited one.
    notice->QWidget::show();
    notice->raise();
    QAccessibleEvent announcement(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
    return notice;
}

Notice *Notice::current()
{
    return shownNotice();
}

int Notice::durationMs(const QString &text)
{
    // About a reading speed, within bounds a glance and a sentence need.
    return std::clamp(2000 + int(text.size()) * 60, 3000, 8000);
}

Notice::Notice(const QString &text, QWidget *host)
    : QWidget(host)
    , m_text(text)
{
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without a parent the notice is a window of its own, so it needs flags that remove the frame.
    if (!host)
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAccessibleName(text);
    setAccessibleDescription(text);

    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText); // may name a folder the user chose
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(Appearance::messageFont());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingPt, kPaddingPt, kPaddingPt, kPaddingPt);
    layout->addWidget(m_label);

    if (host)
        host->installEventFilter(this);
    fit();

    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, &Notice::fadeOut);
    m_stay.start(durationMs(text));
}

// Centres the box near the bottom of the host, or of a 414 by 736 area if there is none. In that
// area the width is 320 and the label gets 296; a label 20 high makes the box 44 high, at x 47 and
// y 582. On a low host the top stops at the margin.
void Notice::fit()
{
    QWidget *host = parentWidget();
    const int hostWidth = host ? host->width() : 414;
    const int hostHeight = host ? host->height() : 736;
    const int width = std::min(kMaxWidthPt, hostWidth - 2 * kMarginPt);
    const int labelWidth = std::max(1, width - 2 * kPaddingPt);
    const int height = m_label->heightForWidth(labelWidth) + 2 * kPaddingPt;
    const int top = std::max(kMarginPt, hostHeight - kBottomPt - height);
    setGeometry((hostWidth - width) / 2, top, width, height);
}

bool Notice::eventFilter(QObject *watched, QEvent *event)
{
    // Events are only observed; the host still receives them.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            fit();
        else if (event->type() == QEvent::ChildAdded)
            raise(); // a screen presented later stays under the notice
    }
    return QWidget::eventFilter(watched, event);
}

void Notice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(box, QColor(0, 0, 0, 200));
}

void Notice::fadeOut()
{
    // The widget owns the effect, and the animation is a child of the notice, so both go with it.
    // Until that deletion current() still returns the fading notice.
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_fade->start();
}

} // namespace ui
