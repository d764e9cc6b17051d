// SPDX-License-Identifier: GPL-3.0-or-later
#include "NavigationBar.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace ui {

namespace {

// Draws the bars above and below a screen and the buttons on them. Items hold the content; a
// BarButton watches its item, copies its text, image and state in refresh(), and passes clicks
// back to trigger(). The bars throw their buttons away and build new ones in rebuild() when they
// get other items or are turned, since a button's kind, border and landscape flag are fixed at
// construction. Items are held by QPointer because they may be destroyed first; only the back
// button's item belongs to the navigation bar.
constexpr int kButtonHeight = 30;
constexpr int kButtonHeightLandscape = 24;
constexpr int kEdgeMargin = 5;

// A QWidget subclass gets no style sheet background of its own accord; drawing PE_Widget in its
// paint event supplies it.
void paintStyledBackground(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

// Selectors on properties are resolved at polish time.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

BarButton::BarButton(BarButtonItem *item, Kind kind, bool bordered, bool landscape, QWidget *parent)
    : QPushButton(parent)
    , m_item(item)
    , m_kind(kind)
    , m_bordered(bordered)
    , m_landscape(landscape)
{
    Appearance::ensureInstalled();
    // Reached by Tab, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // Checked at click time: the item may be gone while its button still exists.
        if (m_item)
            m_item->trigger();
    });
    if (item)
        connect(item, &BarButtonItem::changed, this, &BarButton::refresh);
    refresh();
}

bool BarButton::isDone() const
{
    return m_item && m_item->style() == BarButtonItemStyle::Done;
}

void BarButton::refresh()
{
    if (!m_item)
        return;
    setText(m_item->title());
    setAccessibleName(m_item->accessibilityLabel().isEmpty() ? m_item->title()
                                                             : m_item->accessibilityLabel());
    setToolTip(m_item->toolTip().isEmpty() ? m_item->accessibilityLabel() : m_item->toolTip());
    Image image = m_item->image();
    if (m_landscape && !m_item->landscapeImagePhone().isNull())
        image = m_item->landscapeImagePhone();
    if (!image.isNull()) {
        setIcon(image.icon());
        // A landscape bar is lower: an image without a smaller variant is scaled to fit it.
        QSize size = image.size();
        // This is 20 points in landscape and 32 upright. A 30 x 40 image in a landscape bar is
        // shrunk to 15 x 20.
        const int maximumHeight = m_landscape ? kButtonHeightLandscape - 4 : kButtonHeight + 2;
        if (size.height() > maximumHeight)
            size = size.scaled(QSize(size.width(), maximumHeight), Qt::KeepAspectRatio);
        setIconSize(size);
    } else {
        // Needed when an item loses its image: the button would go on showing the former one.
        setIcon(QIcon());
    }
    setEnabled(m_item->isEnabled());
    updateGeometry();
    update();
}

QSize BarButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    // The item's width replaces the natural one, but the minimum still applies: a width of 20
    // gives 36 on a bordered button.
    if (m_item && m_item->width() > 0)
        hint.setWidth(m_item->width());
    hint.setWidth(qMax(hint.width(), m_bordered ? 36 : 30));
    return hint;
}

void BarButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (isDown()) {
        // The pressed look, whatever the artwork: a veil over the button.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
{
    Appearance::ensureInstalled();
    m_titleLabel->setObjectName(QStringLiteral("navigationTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One item serves every back button this bar makes. The lambda reads m_backAction when
    // clicked, so setItems() can replace the action without touching the item.
    m_backItem = std::make_unique<BarButtonItem>(tr("Back"), BarButtonItemStyle::Bordered, [this] {
        if (m_backAction)
            m_backAction();
    });
    m_backItem->setToolTip(withShortcut(tr("Back"), tr("Escape, Alt+Left")));
}

void NavigationBar::setItems(NavigationItem *top,
                             NavigationItem *below,
                             const QString &belowTitle,
                             std::function<void()> backAction)
{
    // Without this, changes to the former top item would still rebuild the bar.
    if (m_top)
        disconnect(m_top, nullptr, this, nullptr);
    m_top = top;
    m_below = below;
    m_belowTitle = belowTitle;
    m_backAction = std::move(backAction);
    if (m_top)
        connect(m_top, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

void NavigationBar::setLandscape(bool landscape)
{
    if (landscape == m_landscape)
        return;
    m_landscape = landscape;
    // The style sheet selects on the landscape property, so the bar is polished again before new
    // buttons are measured.
    repolish(this);
    rebuild();
}

QString NavigationBar::titleText() const
{
    return m_titleLabel->text();
}

BarButton *NavigationBar::backButton() const
{
    return m_leftButton && m_leftButton->isBack() ? m_leftButton : nullptr;
}

void NavigationBar::rebuild()
{
    // The old buttons may be the ones whose click got us here: let them finish first.
    for (BarButton *old : {m_leftButton, m_rightButton}) {
        if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    m_leftButton = nullptr;
    m_rightButton = nullptr;
    m_titleLabel->setText(m_top ? m_top->title() : QString());
    if (m_top) {
        // A real left item wins over the back button; a space does not count as one.
        if (BarButtonItem *left = m_top->leftBarButtonItem(); left && !left->isSpace()) {
            m_leftButton = new BarButton(left, BarButton::Kind::Item, true, m_landscape, this);
        } else if (m_below && !m_top->hidesBackButton()) {
            BarButtonItem *back = m_below->backBarButtonItem();
            // The back item's title comes first, or without such an item the title of the screen
            // below; if the one chosen is empty, "Back" is used.
            QString title = back ? back->title() : m_belowTitle;
            if (title.isEmpty())
                title = tr("Back");
            m_backItem->setTitle(title);
            m_leftButton
                = new BarButton(m_backItem.get(), BarButton::Kind::Back, true, m_landscape, this);
        }
        if (BarButtonItem *right = m_top->rightBarButtonItem(); right && !right->isSpace())
            m_rightButton = new BarButton(right, BarButton::Kind::Item, true, m_landscape, this);
    }
    // A child created after its parent became visible stays hidden until shown.
    if (m_leftButton)
        m_leftButton->show();
    if (m_rightButton)
        m_rightButton->show();
    layoutContents();
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    layoutContents();
}

// Places the buttons first and gives the title what is left. In a bar 320 wide with a left button
// of 60 alone, leftEdge is 70 and rightEdge 315, so side is 70 and the title spans 180, still
// centred.
void NavigationBar::layoutContents()
{
    const int buttonHeight = m_landscape ? kButtonHeightLandscape : kButtonHeight;
    const int y = (height() - buttonHeight) / 2;
    int leftEdge = kEdgeMargin;
    int rightEdge = width() - kEdgeMargin;
    const int maxButton = width() / 3;
    if (m_leftButton) {
        const int w = qMin(maxButton, m_leftButton->sizeHint().width());
        m_leftButton->setGeometry(kEdgeMargin, y, w, buttonHeight);
        leftEdge = kEdgeMargin + w + kEdgeMargin;
    }
    if (m_rightButton) {
        const int w = qMin(maxButton, m_rightButton->sizeHint().width());
        m_rightButton->setGeometry(width() - kEdgeMargin - w, y, w, buttonHeight);
        rightEdge = width() - kEdgeMargin - w - kEdgeMargin;
    }
    // The title is centred on the bar, unless the buttons push it aside.
    const int side = qMax(leftEdge, width() - rightEdge);
    QRect title(side, 0, width() - 2 * side, height());
    // Centring would leave too little room, so the title fills the gap between the buttons: in a
    // bar 200 wide with a left button of 66 alone, 48 centred points become 119 starting at 76.
    if (title.width() < 60)
        title = QRect(leftEdge, 0, qMax(0, rightEdge - leftEdge), height());
    m_titleLabel->setGeometry(title);
    // Elided anew from the item's full title, not from the label, so that text cut in a narrow bar
    // returns when the bar widens.
    const QString full = m_top ? m_top->title() : QString();
    m_titleLabel->setText(
        m_titleLabel->fontMetrics().elidedText(full, Qt::ElideRight, title.width()));
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    Appearance::ensureInstalled();
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(8);
}

void Toolbar::setItems(const QList<BarButtonItem *> &items)
{
    for (const QPointer<BarButtonItem> &item : std::as_const(m_items)) {
        if (item)
            disconnect(item, nullptr, this, nullptr);
    }
    m_items.clear();
    for (BarButtonItem *item : items) {
        if (!item)
            continue;
        m_items.append(item);
        // Buttons refresh themselves, but a space has no widget to do so; a new width needs the
        // layout rebuilt.
        if (item->isSpace())
            connect(item, &BarButtonItem::changed, this, &Toolbar::rebuild);
    }
    rebuild();
}

QList<BarButtonItem *> Toolbar::items() const
{
    QList<BarButtonItem *> list;
    for (const QPointer<BarButtonItem> &item : m_items) {
        if (item)
            list.append(item);
    }
    return list;
}

QList<BarButton *> Toolbar::buttons() const
{
    // Buttons awaiting deletion are not listed, because rebuild() has already taken their parent
    // away.
    return findChildren<BarButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void Toolbar::setLandscape(bool landscape)
{
    if (landscape == m_landscape)
        return;
    m_landscape = landscape;
    repolish(this);
    rebuild();
}

void Toolbar::rebuild()
{
    // takeAt() hands over the layout entry, which must be deleted here; deleting it leaves its
    // widget alive, so that is disposed of separately.
    while (QLayoutItem *entry = m_layout->takeAt(0)) {
        if (QWidget *old = entry->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete entry;
    }
    for (const QPointer<BarButtonItem> &item : std::as_const(m_items)) {
        if (!item)
            continue;
        if (item->isFlexibleSpace()) {
            // Equal stretch factors divide the spare width evenly among the flexible spaces.
            m_layout->addStretch(1);
        } else if (item->isSpace()) {
            m_layout->addSpacing(item->width());
        } else {
            const bool bordered = item->style() != BarButtonItemStyle::Plain;
            auto *button = new BarButton(item, BarButton::Kind::Item, bordered, m_landscape, this);
            button->setFixedHeight(m_landscape ? kButtonHeightLandscape : kButtonHeight + 6);
            m_layout->addWidget(button, 0, Qt::AlignVCenter);
            button->show(); // at once, not on the layout's later turn
        }
    }
}

void Toolbar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

} // namespace ui
