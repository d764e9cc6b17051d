// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureOverlay.h"

#include "util/Avenir.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// Formats the recording time and paints the two indicators laid over the preview: the time with
// its optional space note, and the countdown number. The setters store a value and ask for a
// repaint only when it differs from the one held, so frequent calls cost little. Painting works
// from those stored values alone, and both views let mouse events pass through.
const QColor kPlate(0, 0, 0, 150);
const QColor kRecordingRed(0xe0, 0x2a, 0x22);

} // namespace

QString recordingTimeText(int64_t durationUs)
{
    // Negative durations count as zero and fractions of a second are dropped, so 59,999,999 gives
    // "0:59". From 3,725,000,000 comes a total of 3725, hence "1:02:05".
    const int64_t total = std::max<int64_t>(0, durationUs) / 1000000;
    const int64_t hours = total / 3600;
    const int minutes = int(total / 60 % 60);
    const int seconds = int(total % 60);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    // Minutes are not padded without hours: 65 seconds give "1:05".
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

RecordingTimeView::RecordingTimeView(QWidget *parent)
    : QWidget(parent)
    , m_time(recordingTimeText(0))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kSize);
}

void RecordingTimeView::setTime(int64_t durationUs, bool paused)
{
    const QString text = recordingTimeText(durationUs);
    // Compares the text, not the microseconds, so several calls within one second lead to a single
    // repaint.
    if (text == m_time && paused == m_paused)
        return;
    m_time = text;
    m_paused = paused;
    update();
}

void RecordingTimeView::setSpaceLeft(const QString &text)
{
    if (text == m_spaceLeft)
        return;
    m_spaceLeft = text;
    update();
}

void RecordingTimeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont timeFont = avenirHeavyWithSize(17);
    const QFontMetrics metrics(timeFont);
    const int markSize = 12;
    const int gap = 7;
    const int textWidth = metrics.horizontalAdvance(m_time);
    // The 24 is a margin of 12 at each end. A text 40 wide gives a plate of 83, which starts at
    // 48.5 in the 180 wide view and stays centred as the text grows.
    const int plateWidth = markSize + gap + textWidth + 24;
    const QRectF plate((width() - plateWidth) / 2.0, 0, plateWidth, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlate);
    painter.drawRoundedRect(plate, 14, 14);
    const QRectF mark(plate.left() + 12, plate.center().y() - markSize / 2.0, markSize, markSize);
    if (m_paused) {
        painter.setBrush(Qt::white);
        // The bars cover 1 to 4.5 and 7.5 to 11 of the 12 wide mark, so they sit evenly about its
        // middle.
        painter.drawRect(QRectF(mark.left() + 1, mark.top(), 3.5, markSize));
        painter.drawRect(QRectF(mark.right() - 4.5, mark.top(), 3.5, markSize));
    } else {
        painter.setBrush(kRecordingRed);
        painter.drawEllipse(mark);
    }
    painter.setPen(Qt::white);
    painter.setFont(timeFont);
    painter.drawText(QRectF(mark.right() + gap, plate.top(), textWidth + 2, plate.height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     m_time);
    if (m_spaceLeft.isEmpty())
        return;
    const QFont smallFont = avenirMediumWithSize(13);
    const int smallWidth = QFontMetrics(smallFont).horizontalAdvance(m_spaceLeft) + 20;
    // Starts 5 below the 28 high time plate and ends at 55, inside the view's height of 58.
    const QRectF note((width() - smallWidth) / 2.0, 33, smallWidth, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlate);
    painter.drawRoundedRect(note, 11, 11);
    painter.setPen(QColor(0xff, 0xd0, 0x60));
    painter.setFont(smallFont);
    painter.drawText(note, Qt::AlignCenter, m_spaceLeft);
}

CountdownView::CountdownView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kSize);
}

void CountdownView::setSeconds(int seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    update();
}

void CountdownView::paintEvent(QPaintEvent *)
{
    // At zero nothing is painted, not even the plate.
    if (m_seconds <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlate);
    painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    painter.setPen(Qt::white);
    painter.setFont(avenirHeavyWithSize(80));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_seconds));
}
