// SPDX-License-Identifier: GPL-3.0-or-later
#include "EmptyLibraryHint.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "util/Avenir.h"

#include <QPainter>

namespace {
// Lays out and paints a round badge with a line of text below it, centred in the widget. Child
// widgets show the artwork and the text, while paintEvent() draws the disc beneath them. Layout
// and painting both take the disc's place from badgeRect(), which works from the current size, so
// artwork and disc stay together.
constexpr int kLabelHeightPt = 48;
constexpr int kGapPt = 16;
constexpr int kSideMarginPt = 24;
} // namespace

EmptyLibraryHint::EmptyLibraryHint(QWidget *parent)
    : QWidget(parent)
    , m_camera(new ui::ImageView(ui::imageNamed(QStringLiteral("camera.png")), this))
    , m_label(new ui::Label(this))
{
    setObjectName(QStringLiteral("emptyLibraryHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_camera->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_label->setText(text());
    m_label->setFont(avenirMediumWithSize(17));
    // 7.5:1 on the list's white.
    m_label->setTextColor(QColor(0x4a, 0x4a, 0x4f));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setWordWrap(true);
    m_label->setElided(false);
}

QString EmptyLibraryHint::text()
{
    return tr("No videos yet. Tap the camera to record one.");
}

QRect EmptyLibraryHint::badgeRect() const
{
    const int blockHeight = kBadgeSizePt + kGapPt + kLabelHeightPt;
    // The block is 96 + 16 + 48 = 160 high: in a height of 400 the badge starts at 120, and in
    // less than 160 it stays at the top edge.
    const int top = qMax(0, (height() - blockHeight) / 2);
    return QRect((width() - kBadgeSizePt) / 2, top, kBadgeSizePt, kBadgeSizePt);
}

void EmptyLibraryHint::resizeEvent(QResizeEvent *)
{
    const QRect badge = badgeRect();
    // The light artwork on a dark disc, as it stands in the toolbar.
    m_camera->setGeometry(badge.adjusted(22, 22, -22, -22));
    // QRect::bottom() is the last row inside the badge, hence the + 1: a badge from 120 ends at
    // 215 and the label starts at 232.
    m_label->setGeometry(kSideMarginPt,
                         badge.bottom() + 1 + kGapPt,
                         qMax(0, width() - 2 * kSideMarginPt),
                         kLabelHeightPt);
}

void EmptyLibraryHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x48, 0x48, 0x4a));
    painter.drawEllipse(badgeRect());
}
