// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;

namespace ui {

class BarButtonItem;
class NavigationItem;

// The widget that draws one bar button item. Its look comes from the application style
// sheet (Appearance); the properties "bordered", "back", "landscape" and "done" select it.
class BarButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool bordered READ isBordered CONSTANT)
    Q_PROPERTY(bool back READ isBack CONSTANT)
    Q_PROPERTY(bool landscape READ isLandscape CONSTANT)
    Q_PROPERTY(bool done READ isDone CONSTANT)
public:
    enum class Kind { Item, Back };
    BarButton(
        BarButtonItem *item, Kind kind, bool bordered, bool landscape, QWidget *parent = nullptr);

    BarButtonItem *item() const { return m_item; }
    bool isBordered() const { return m_bordered; }
    bool isBack() const { return m_kind == Kind::Back; }
    bool isLandscape() const { return m_landscape; }
    bool isDone() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QPointer<BarButtonItem> m_item;
    Kind m_kind;
    bool m_bordered;
    bool m_landscape;
};

// The bar at the top of a navigation controller: the left item or the back button, the
// title, the right item.
class NavigationBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool landscape READ isLandscape CONSTANT)
public:
    explicit NavigationBar(QWidget *parent = nullptr);

    // The item shown, and the back button's item and title when there is a screen below.
    void setItems(NavigationItem *top,
                  NavigationItem *below,
                  const QString &belowTitle,
                  std::function<void()> backAction);
    void setLandscape(bool landscape);
    bool isLandscape() const { return m_landscape; }

    QString titleText() const;
    BarButton *leftButton() const { return m_leftButton; }
    BarButton *rightButton() const { return m_rightButton; }
    BarButton *backButton() const; // the left button when it is the back button
    QLabel *titleLabel() const { return m_titleLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layoutContents();

    QPointer<NavigationItem> m_top;
    QPointer<NavigationItem> m_below;
    QString m_belowTitle;
    std::function<void()> m_backAction;
    QLabel *m_titleLabel = nullptr;
    BarButton *m_leftButton = nullptr;
    BarButton *m_rightButton = nullptr;
    std::unique_ptr<BarButtonItem> m_backItem;
    bool m_landscape = false;
};

// The bar at the bottom: items left to right, flexible spaces sharing what is left.
class Toolbar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool landscape READ isLandscape CONSTANT)
public:
    explicit Toolbar(QWidget *parent = nullptr);

    void setItems(const QList<BarButtonItem *> &items);
    QList<BarButtonItem *> items() const;
    QList<BarButton *> buttons() const;
    void setLandscape(bool landscape);
    bool isLandscape() const { return m_landscape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QList<QPointer<BarButtonItem>> m_items;
    QHBoxLayout *m_layout = nullptr;
    bool m_landscape = false;
};

} // namespace ui
