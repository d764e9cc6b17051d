#include "AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
QList<AlertView *> &shown()
{
    static QList<AlertView *> alerts;
    return alerts;
}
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
    shown().removeAll(this);
    if (m_box)
        m_box->deleteLater();
}

QStringList AlertView::buttonTitles() const
{
    QStringList titles;
    if (!m_cancel.isEmpty())
        titles << m_cancel;
    titles << m_others;
    return titles;
}

bool AlertView::isVisible() const
{
    return m_box && !m_done;
}

QList<AlertView *> AlertView::visibleAlerts()
{
    return shown();
}

void AlertView::show()
{
    if (m_box)
        return;
    QWidget *parentWindow = nullptr;
    if (Application *app = Application::sharedApplication())
        parentWindow = app->keyWindow();
    if (!parentWindow)
        parentWindow = QApplication::activeWindow();
    m_box = new QMessageBox(
        QMessageBox::NoIcon, m_title, m_message, QMessageBox::NoButton, parentWindow);
    m_box->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    const QStringList titles = buttonTitles();
    for (int i = 0; i < titles.size(); ++i) {
        const bool cancel = i == 0 && !m_cancel.isEmpty();
        QAbstractButton *button = m_box->addButton(
            titles.at(i), cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            dismissWithClickedButtonIndex(i);
        });
        if (cancel)
            m_box->setEscapeButton(button);
    }
    if (titles.isEmpty())
        m_box->addButton(QMessageBox::Ok);
    shown().append(this);
    m_box->open();
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex)
{
    if (m_done)
        return;
    m_done = true;
    shown().removeAll(this);
    if (m_box)
        m_box->hide();
    if (m_handler)
        m_handler(buttonIndex);
    deleteLater();
}

} // namespace ui
