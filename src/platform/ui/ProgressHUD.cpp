// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ProgressHUD.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// Draws a centred box with a status text and either a turning spinner or an error mark, over the
// window in use. The static functions share one HudView through g_view: viewOnHost() finds or
// creates it on the current window, and showStatus() switches its content and timers. A plain
// status stays until dismiss() is called, while an error hides itself after a time based on its
// length. Hiding keeps the view for reuse.
constexpr int kBoxMinSidePt = 100;
constexpr int kBoxMaxWidthPt = 240;
constexpr int kPaddingPt = 16;
constexpr int kMarkSidePt = 32;
constexpr int kSpinnerFrameMs = 80;
constexpr int kSpinnerSpokes = 12;

// Covers the whole host and lets mouse input through. The host must not be null, since the
// constructor installs an event filter on it; viewOnHost() checks this first.
class HudView : public QWidget
{
public:
    explicit HudView(QWidget *host)
        : QWidget(host)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(this, QAccessible::AlertMessage);
        m_spin.setInterval(kSpinnerFrameMs);
        QObject::connect(&m_spin, &QTimer::timeout, this, [this] {
            // Wraps from 11 to 0, so a full turn takes 12 steps of 80 ms, or 960 ms.
            m_phase = (m_phase + 1) % kSpinnerSpokes;
            update();
        });
        m_hide.setSingleShot(true);
        QObject::connect(&m_hide, &QTimer::timeout, this, [this] { dismiss(); });
        host->installEventFilter(this);
        fitHost();
    }

    void showStatus(const QString &text, bool error)
    {
        m_text = text;
        m_error = error;
        // A timer left from an earlier error would otherwise hide the new status too early.
        m_hide.stop();
        if (error) {
            m_spin.stop();
            m_hide.start(ProgressHUD::errorDurationMs(text));
        } else {
            m_spin.start();
        }
        fitHost();
        show();
        raise();
        update();
        announce(this, text);
    }

    void dismiss()
    {
        m_spin.stop();
        m_hide.stop();
        hide();
    }

    QString text() const { return m_text; }
    bool isError() const { return m_error; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize)
                fitHost();
            else if (event->type() == QEvent::ChildAdded && isVisible())
                QTimer::singleShot(0, this, [this] { raise(); }); // stay above new layers
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setPointSizeF(15);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // Measures the wrapped text first, because the box grows with it. Text 100 wide and 20
        // high gives a width of 132, and a height of 32 + 10 + 20 + 32 = 94, raised to the minimum
        // of 100.
        const QRect textBounds
            = metrics.boundingRect(QRect(0, 0, kBoxMaxWidthPt - 2 * kPaddingPt, 1000),
                                   Qt::AlignCenter | Qt::TextWordWrap,
                                   m_text);
        const int width = std::max(kBoxMinSidePt, textBounds.width() + 2 * kPaddingPt);
        const int markGap = m_text.isEmpty() ? 0 : 10;
        const int height
            = std::max(kBoxMinSidePt, kMarkSidePt + markGap + textBounds.height() + 2 * kPaddingPt);
        const QRect box((this->width() - width) / 2, (this->height() - height) / 2, width, height);

        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, QColor(0, 0, 0, 190));

        const QRectF mark(
            box.center().x() - kMarkSidePt / 2.0, box.top() + kPaddingPt, kMarkSidePt, kMarkSidePt);
        if (m_error) {
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawEllipse(mark.adjusted(1.5, 1.5, -1.5, -1.5));
            const QRectF cross = mark.adjusted(10, 10, -10, -10);
            painter.drawLine(cross.topLeft(), cross.bottomRight());
            painter.drawLine(cross.topRight(), cross.bottomLeft());
        } else {
            painter.save();
            painter.translate(mark.center());
            for (int i = 0; i < kSpinnerSpokes; ++i) {
                // Steps since the spoke was the leading one; adding kSpinnerSpokes keeps the
                // remainder from going negative. At phase 3, spoke 3 has age 0 and is opaque,
                // spoke 2 has age 1 and alpha about 0.93, and spoke 4 has age 11 and alpha about
                // 0.22.
                const int age = (m_phase - i + kSpinnerSpokes) % kSpinnerSpokes;
                QColor spoke(Qt::white);
                spoke.setAlphaF(1.0 - age / double(kSpinnerSpokes) * 0.85);
                painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -kMarkSidePt / 4.0), QPointF(0, -kMarkSidePt / 2.0));
                painter.rotate(360.0 / kSpinnerSpokes);
            }
            // Undoes the translation and rotation, so the text below is drawn in widget
            // coordinates.
            painter.restore();
        }
        painter.setPen(Qt::white);
        painter.drawText(QRect(box.left() + kPaddingPt,
                               int(mark.bottom()) + markGap,
                               box.width() - 2 * kPaddingPt,
                               textBounds.height()),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         m_text);
    }

private:
    void fitHost()
    {
        if (parentWidget())
            setGeometry(parentWidget()->rect());
    }

    QString m_text;
    bool m_error = false;
    int m_phase = 0;
    QTimer m_spin;
    QTimer m_hide;
};

// Guarded because the host window owns the view and deletes it along with itself; the next call
// then creates a new one.
QPointer<HudView> g_view;

// Prefers the application's key window, then the active window, then the first visible one that is
// not minimized. Null means there is nowhere to draw, and the show calls then do nothing.
QWidget *hostWindow()
{
    if (Application *app = Application::sharedApplication(); app && app->keyWindow())
        return app->keyWindow();
    // Never a dialog: it is about to close, and the display with it.
    if (QWidget *active = QApplication::activeWindow(); active && !qobject_cast<QDialog *>(active))
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && !window->isMinimized() && !qobject_cast<QDialog *>(window))
            return window;
    }
    return nullptr;
}

HudView *viewOnHost()
{
    QWidget *host = hostWindow();
    if (!host)
        return nullptr;
    // The view follows the user to another window by being replaced. Clearing the pointer at once
    // matters, because deleteLater() leaves the old view alive for now and it would be reused
    // below.
    if (g_view && g_view->parentWidget() != host) {
        g_view->deleteLater();
        g_view = nullptr;
    }
    if (!g_view)
        g_view = new HudView(host); // owned by the window
    return g_view;
}

} // namespace

void ProgressHUD::showWithStatus(const QString &status)
{
    if (HudView *view = viewOnHost())
        view->showStatus(status, false);
}

void ProgressHUD::showErrorWithStatus(const QString &status)
{
    if (HudView *view = viewOnHost())
        view->showStatus(status, true);
}

void ProgressHUD::dismiss()
{
    if (g_view)
        g_view->dismiss();
}

bool ProgressHUD::isVisible()
{
    return g_view && g_view->isVisible();
}

// The text outlives dismissal, so this can return the last status while nothing is on screen;
// isVisible() tells the two apart.
QString ProgressHUD::status()
{
    return g_view ? g_view->text() : QString();
}

bool ProgressHUD::isShowingError()
{
    return g_view && g_view->isVisible() && g_view->isError();
}

int ProgressHUD::errorDurationMs(const QString &status)
{
    // 60 ms per character plus 500, kept between 1.5 and 5 s: 10 characters give 1100, raised to
    // 1500; 40 give 2900; 75 or more give 5000.
    return std::clamp(int(status.size()) * 60 + 500, 1500, 5000);
}

// Null until something has been shown, and again after the host window is destroyed.
QWidget *ProgressHUD::overlay()
{
    return g_view;
}

} // namespace ui
