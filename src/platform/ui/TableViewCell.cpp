// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace ui {

namespace {
// Builds, lays out and paints one table row. layoutContent() places the image and labels and
// records the separator inset that paintEvent() reads later, so a change of image, accessory or
// size has to pass through it. Two numbers hold the moving state: m_highlight, the strength of the
// selection tint, and m_editingOffset, how far the content is pushed to the left. Each has an
// animation created on first use; setSelected(), setShowingDeleteConfirmation() and
// prepareForReuse() stop a running one before they set a value, or its next tick would overwrite
// it.
constexpr int kDeleteButtonWidthPt = 82;
constexpr int kTextInsetPt = 15;
constexpr int kAccessoryWidthPt = 30;
constexpr int kSlideMs = 180;

// Gives the tint at full highlight. Every style but Gray gets the blue, None included, but
// setSelected() gives None a highlight of 0.
QColor highlightColor(TableViewCellSelectionStyle style)
{
    return style == TableViewCellSelectionStyle::Gray ? QColor(0x8e, 0x8e, 0x93, 0x80)
                                                      : QColor(0x1a, 0x82, 0xfb, 0x55);
}
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style,
                             const QString &reuseIdentifier,
                             QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
    , m_textLabel(new Label(m_contentView))
    , m_imageView(new ImageView(m_contentView))
{
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_imageView->setObjectName(QStringLiteral("imageView"));
    QFont font = m_textLabel->font();
    font.setPixelSize(18);
    font.setBold(true);
    m_textLabel->setFont(font);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    // Only Subtitle gets the second label; layoutContent() tests the pointer, not the style.
    // Bottom and top alignment bring the two lines together at the split between them.
    if (style == TableViewCellStyle::Subtitle) {
        m_detailTextLabel = new Label(m_contentView);
        m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
        QFont detailFont = m_detailTextLabel->font();
        detailFont.setPixelSize(14);
        m_detailTextLabel->setFont(detailFont);
        // The platform's secondary gray, 4.6:1 on white.
        m_detailTextLabel->setTextColor(QColor(0x6d, 0x6d, 0x72));
        m_detailTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    // Replaces the white default from the class, so the cell paints no fill of its own until
    // setBackgroundColor() gives it a visible color.
    m_background = Qt::transparent;
    m_separator = QColor(0xc8, 0xc7, 0xcc);
    // The text starts to the right of the image, so a new image moves the labels too.
    connect(m_imageView, &ImageView::imageChanged, this, &TableViewCell::layoutContent);
    resize(320, 44);
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    // An accessory takes 30 points from the labels' width, so a repaint alone would not be enough.
    layoutContent();
    update();
}

void TableViewCell::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void TableViewCell::setSeparator(const QColor &color)
{
    m_separator = color;
    update();
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    // With style None the target is 0 even for a selected row, so isSelected() reports the visible
    // tint and not the table's selection.
    const double target
        = selected && m_selectionStyle != TableViewCellSelectionStyle::None ? 1.0 : 0.0;
    if (m_highlightAnimation)
        m_highlightAnimation->stop();
    if (!animated || target == m_highlight) {
        m_highlight = target;
        update();
        return;
    }
    animateHighlight(target, 300);
}

void TableViewCell::animateHighlight(double to, int durationMs)
{
    if (!m_highlightAnimation) {
        m_highlightAnimation = new QVariantAnimation(this);
        connect(m_highlightAnimation,
                &QVariantAnimation::valueChanged,
                this,
                [this](const QVariant &value) {
                    m_highlight = value.toDouble();
                    update();
                });
    }
    m_highlightAnimation->setDuration(durationMs);
    // Starting from the current strength lets a fade that was cut short turn back without a jump,
    // for example from 0.4 to 0.
    m_highlightAnimation->setStartValue(m_highlight);
    m_highlightAnimation->setEndValue(to);
    m_highlightAnimation->start();
}

QAbstractButton *TableViewCell::deleteConfirmationButton() const
{
    return m_deleteButton;
}

void TableViewCell::setDeleteConfirmationTitle(const QString &title)
{
    // The button is made once, on first need, and stays hidden until setEditingOffset() uncovers
    // it. Later calls change only its text.
    if (!m_deleteButton) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("deleteConfirmationButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        QFont font = button->font();
        font.setPixelSize(16);
        font.setBold(true);
        button->setFont(font);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #e0302b; color: white; border: none; }"
                           "QPushButton:pressed { background-color: #b8231f; }"));
        connect(button, &QPushButton::clicked, this, &TableViewCell::deleteConfirmed);
        button->hide();
        m_deleteButton = button;
    }
    m_deleteButton->setText(title.isEmpty() ? tr("Delete") : title);
}

// The text's width plus 30, but at least 82: a title 60 wide gives 90, one 40 wide gives 82. The
// title must therefore be set before a slide is measured.
int TableViewCell::deleteButtonWidth() const
{
    if (!m_deleteButton)
        return kDeleteButtonWidthPt;
    return qMax(kDeleteButtonWidthPt,
                m_deleteButton->fontMetrics().horizontalAdvance(m_deleteButton->text()) + 30);
}

// Single place that moves the content and the button together, for drags, animation ticks and
// layout alike. In a cell 320 wide with an 82 wide button, an offset of 100 is cut to 82 and the
// button starts at 238; a negative offset becomes 0 and hides it.
void TableViewCell::setEditingOffset(int offsetPt)
{
    if (!m_deleteButton)
        setDeleteConfirmationTitle(tr("Delete"));
    const int buttonWidth = deleteButtonWidth();
    m_editingOffset = qBound(0, offsetPt, buttonWidth);
    m_contentView->move(-m_editingOffset, 0);
    m_deleteButton->setGeometry(width() - m_editingOffset, 0, buttonWidth, height());
    m_deleteButton->setVisible(m_editingOffset > 0);
    // Keeps the button above views that were added to the cell itself, which do not move aside.
    m_deleteButton->raise();
}

void TableViewCell::animateEditingOffset(int to)
{
    if (!m_offsetAnimation) {
        m_offsetAnimation = new QVariantAnimation(this);
        m_offsetAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_offsetAnimation,
                &QVariantAnimation::valueChanged,
                this,
                [this](const QVariant &value) { setEditingOffset(value.toInt()); });
    }
    m_offsetAnimation->stop();
    m_offsetAnimation->setDuration(kSlideMs);
    // A swipe released halfway goes on from where the finger left it.
    m_offsetAnimation->setStartValue(m_editingOffset);
    m_offsetAnimation->setEndValue(to);
    m_offsetAnimation->start();
}

void TableViewCell::setShowingDeleteConfirmation(bool shown, bool animated)
{
    // Set at once, so isShowingDeleteConfirmation() gives the state the slide is heading for, not
    // the one on screen.
    m_deleteShown = shown;
    const int target = shown ? deleteButtonWidth() : 0;
    if (m_offsetAnimation)
        m_offsetAnimation->stop();
    if (animated && isVisible())
        animateEditingOffset(target);
    else
        setEditingOffset(target);
}

void TableViewCell::prepareForReuse()
{
    if (m_highlightAnimation)
        m_highlightAnimation->stop();
    m_highlight = 0.0;
    m_deleteShown = false;
    if (m_offsetAnimation)
        m_offsetAnimation->stop();
    // Goes through setEditingOffset() so that the content returns to 0 and the button is hidden in
    // one step. A cell that is already closed is left alone, which also avoids creating a button
    // just to hide it.
    if (m_editingOffset != 0 || (m_deleteButton && m_deleteButton->isVisible()))
        setEditingOffset(0);
    update();
}

void TableViewCell::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void TableViewCell::layoutContent()
{
    m_contentView->setGeometry(-m_editingOffset, 0, width(), height());
    // The button's place depends on the cell's size, so the same offset is applied again. This
    // does not resize the cell and so cannot lead back here.
    if (m_deleteButton)
        setEditingOffset(m_editingOffset);
    int textLeft = kTextInsetPt;
    const Image image = m_imageView->image();
    if (!image.isNull() && !image.size().isEmpty()) {
        // The image at the leading edge, fitted into the row's height.
        QSize size = image.size();
        // Only shrinks. In a 320 by 44 cell a 100 by 80 image becomes 55 by 44 and the text starts
        // at 70; a smaller image keeps its size and is centered vertically.
        if (size.height() > height())
            size = size.scaled(QSize(width(), height()), Qt::KeepAspectRatio);
        m_imageView->setGeometry(0, (height() - size.height()) / 2, size.width(), size.height());
        m_imageView->show();
        textLeft = size.width() + kTextInsetPt;
    } else {
        m_imageView->hide();
    }
    // The right margin is 15 / 2, which is 7 in integers: 320 wide leaves 313, or 283 with an
    // accessory.
    int right = width() - kTextInsetPt / 2;
    if (m_accessoryType != TableViewCellAccessoryType::None)
        right -= kAccessoryWidthPt;
    const int textWidth = qMax(0, right - textLeft);
    if (m_detailTextLabel) {
        // The two lines meet a little above the middle, the caption the heavier one.
        const int split = height() / 2 + 2;
        // For a height of 44 the split is 24: the upper label gets 0 to 24, the lower one starts
        // at 26 and is 18 high.
        m_textLabel->setGeometry(textLeft, 0, textWidth, split);
        m_detailTextLabel->setGeometry(textLeft, split + 2, textWidth, height() - split - 2);
    } else {
        m_textLabel->setGeometry(textLeft, 0, textWidth, height());
    }
    // The separator starts under the text, as the platform's cells draw it.
    m_separatorInset = textLeft;
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.alpha() > 0)
        painter.fillRect(rect(), m_background);
    if (m_highlight > 0.0) {
        QColor color = highlightColor(m_selectionStyle);
        // Scales the tint's own alpha, so half a highlight gives half the tint's opacity.
        color.setAlphaF(color.alphaF() * float(m_highlight));
        painter.fillRect(rect(), color);
    }
    if (m_accessoryType == TableViewCellAccessoryType::DisclosureIndicator) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(QColor(0xc7, 0xc7, 0xcc), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow is painted on the cell and not in the content view, so the offset is
        // subtracted by hand to make it slide along.
        const QPointF c(width() - m_editingOffset - 20, height() / 2.0);
        painter.drawPolyline(
            QPolygonF({c + QPointF(-4, -7), c + QPointF(3, 0), c + QPointF(-4, 7)}));
    }
    if (m_separator.alpha() > 0) {
        painter.setPen(QPen(m_separator, 1));
        // Half a point up centers the one point line on the cell's last row of pixels.
        painter.drawLine(QPointF(m_separatorInset, height() - 0.5),
                         QPointF(width(), height() - 0.5));
    }
}

} // namespace ui
