// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlertView.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// Builds a message box and its buttons in code and lays them, on a dimming layer, over the host
// window. show() creates the widgets, records the alert in a shared list and returns at once. A
// button press, or Escape when there is a cancel button, then ends in
// dismissWithClickedButtonIndex(), which hides the layer, calls the handler and schedules the
// alert's deletion. The host window owns the layer and the layer owns the box, so the alert holds
// both through guarded pointers and its destructor removes the layer.
Q_LOGGING_CATEGORY(lcAlert, "vantory.ui.alert")

namespace {

constexpr int kBoxWidthPt = 270;
constexpr int kWindowMarginPt = 20;

QList<AlertView *> &shown()
{
    static QList<AlertView *> alerts;
    return alerts;
}

// The dimmed layer over the whole window: it takes every touch and key meant for the
// screens below, follows the window's size and keeps the box centred and inside it.
class AlertLayer : public QWidget
{
public:
    // Reparenting makes the layer the owner of the box and everything in it. The box must already
    // have its layout, because fit() asks that layout for the height.
    AlertLayer(QWidget *host, QWidget *box, std::function<void()> escape)
        : QWidget(host)
        , m_box(box)
        , m_escape(std::move(escape))
    {
        setObjectName(QStringLiteral("alertLayer"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        box->setParent(this);
        if (host)
            host->installEventFilter(this);
        fit();
    }

    void fit()
    {
        QWidget *host = parentWidget();
        if (host)
            setGeometry(host->rect());
        // A window 240 wide leaves 240 - 40 = 200 for the box; one 400 wide leaves 360, capped to
        // 270. Without a host the sum gives exactly 270.
        const int available
            = (host ? host->width() : kBoxWidthPt + 2 * kWindowMarginPt) - 2 * kWindowMarginPt;
        const int width = std::max(1, std::min(kBoxWidthPt, available));
        m_box->setFixedWidth(width);
        // Wrapped labels grow taller as the box narrows, so the height is asked for at the chosen
        // width. A layout whose height does not depend on its width answers -1, and the size hint
        // serves instead.
        const int height = m_box->layout()->heightForWidth(width) > 0
            ? m_box->layout()->heightForWidth(width)
            : m_box->sizeHint().height();
        if (!host)
            resize(width + 2 * kWindowMarginPt, height + 2 * kWindowMarginPt);
        m_box->setGeometry((this->width() - width) / 2,
                           std::max(0, (this->height() - height) / 2),
                           width,
                           std::min(height, std::max(1, this->height())));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            // A widget added to the window later would lie above the layer, so the layer raises
            // itself again. The event is passed on and the window still handles it.
            if (event->type() == QEvent::Resize)
                fit();
            else if (event->type() == QEvent::ChildAdded)
                raise();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_escape) {
            m_escape();
            return;
        }
        event->accept(); // nothing reaches the screens below
    }

private:
    QWidget *m_box;
    std::function<void()> m_escape;
};

} // namespace

AlertView::AlertView(const QString &title,
                     const QString &message,
                     const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles,
                     QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_message(message)
    , m_cancel(cancelButtonTitle)
    , m_others(otherButtonTitles)
{ }

AlertView::~AlertView()
{
    // Covers an alert deleted without being dismissed, which would otherwise leave a dangling
    // pointer in the list and a layer blocking the window.
    shown().removeAll(this);
    if (m_layer)
        m_layer->deleteLater();
}

QStringList AlertView::buttonTitles() const
{
    QStringList titles;
    // Positions here are the indexes the handler receives. With no cancel title and the others Yes
    // and No, Yes is 0 and No is 1.
    if (!m_cancel.isEmpty())
        titles << m_cancel;
    titles << m_others;
    return titles;
}

bool AlertView::isVisible() const
{
    return m_layer && !m_done;
}

QList<AlertView *> AlertView::visibleAlerts()
{
    return shown();
}

QWidget *AlertView::box() const
{
    return m_done ? nullptr : m_box.data();
}

QList<QAbstractButton *> AlertView::buttons() const
{
    return m_done ? QList<QAbstractButton *>() : m_buttons;
}

void AlertView::show()
{
    if (m_layer)
        return;
    QWidget *host = hostWindow();

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("alertBox"));
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor(248, 248, 248));
    palette.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(palette);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(8);

    const QFont font = Appearance::messageFont();
    QFont titleFont = font;
    titleFont.setBold(true);
    // A size of 15 gives a title of 17. A font sized in points reports -1 here, and its title only
    // turns bold.
    if (font.pixelSize() > 0)
        titleFont.setPixelSize(font.pixelSize() + 2);
    if (!m_title.isEmpty()) {
        auto *title = new QLabel(m_title, box);
        title->setObjectName(QStringLiteral("alertTitle"));
        title->setTextFormat(Qt::PlainText); // titles and messages carry servers' and files' words
        title->setFont(titleFont);
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
    }
    if (!m_message.isEmpty()) {
        auto *message = new QLabel(m_message, box);
        message->setObjectName(QStringLiteral("alertMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setFont(font);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(message);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QStringList titles = buttonTitles();
    // This button exists only in the local list: pressing it reports 0, while buttonTitles() stays
    // empty and Escape, with no cancel title, does nothing.
    if (titles.isEmpty())
        titles << tr("OK");
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), box);
        button->setFont(font);
        button->setMinimumHeight(32);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            dismissWithClickedButtonIndex(i);
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    column->addLayout(row);

    const bool hasCancel = !m_cancel.isEmpty();
    auto *layer = new AlertLayer(host, box, [this, hasCancel] {
        if (hasCancel)
            dismissWithClickedButtonIndex(0);
    });
    if (!host) {
        layer->setWindowFlags(Qt::Dialog);
        layer->setWindowTitle(m_title);
    }
    m_layer = layer;
    m_box = box;
    layer->setAccessibleName(m_title);
    layer->setAccessibleDescription(m_message);
    // What the user was told, for the log and for tests of the whole application.
    qCInfo(lcAlert).noquote() << "alert:" << m_title << "-" << m_message;
    shown().append(this);
    layer->show();
    // An earlier alert's layer on the same window raises itself when this one is added, so this
    // one has to be raised after that.
    layer->raise();
    layer->fit();
    if (auto *last = qobject_cast<QPushButton *>(m_buttons.last()))
        last->setDefault(true);
    m_buttons.last()->setFocus();
    QAccessibleEvent announcement(box, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex)
{
    if (m_done)
        return;
    // Marked done and hidden before the handler runs, so a second press or a call from the handler
    // returns early, and the handler can show another alert without this one still on screen.
    m_done = true;
    shown().removeAll(this);
    if (m_layer)
        m_layer->hide();
    if (m_handler)
        m_handler(buttonIndex);
    // Deferred, because this can run inside the click signal of one of the alert's own buttons.
    deleteLater();
}

} // namespace ui
