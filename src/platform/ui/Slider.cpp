// SPDX-License-Identifier: GPL-3.0-or-later
#include "Slider.h"

#include <QPainter>
#include <QSlider>

#include <cmath>

namespace ui {

namespace {
// Shows a float value on an integer QSlider with kSteps positions. User moves go from the track
// through fromSteps() into m_value and then to the signal and the action. Values set by code go
// the other way, through syncTrack(), where m_syncing keeps the track's own signal from being
// taken for a user's move. m_value is always the exact value; the track holds only its nearest
// step.
constexpr int kImageGapPt = 6;
}

Slider::Slider(QWidget *parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    m_slider->setRange(0, kSteps);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    // An arrow key moves 1% of the range, a page key 10%.
    m_slider->setSingleStep(kSteps / 100);
    m_slider->setPageStep(kSteps / 10);
    m_slider->setTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_slider, &QSlider::valueChanged, this, [this](int steps) {
        // Without this, a value set by code would be replaced by its rounded step and reported as
        // a user's change.
        if (m_syncing)
            return;
        m_value = fromSteps(steps);
        updateAccessibleName();
        // When not continuous, a drag waits for the release below, while keys, which do not hold
        // the thumb, report at once.
        if (m_continuous || !m_slider->isSliderDown())
            sendAction();
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_continuous)
            sendAction();
    });
}

Slider::Slider(const QRect &frame, QWidget *parent)
    : Slider(parent)
{
    setGeometry(frame);
}

float Slider::fromSteps(int steps) const
{
    // The ends return the limits themselves, free of rounding. Between them, step 2500 of a range
    // 10 to 20 gives 12.5.
    if (steps <= 0)
        return m_minimum;
    if (steps >= kSteps)
        return m_maximum;
    return m_minimum + (m_maximum - m_minimum) * float(steps) / float(kSteps);
}

int Slider::toSteps(float value) const
{
    // An empty range would divide by zero, so the thumb rests at the start.
    if (m_maximum <= m_minimum)
        return 0;
    const float t = (value - m_minimum) / (m_maximum - m_minimum);
    return int(std::lround(std::clamp(t, 0.0f, 1.0f) * float(kSteps)));
}

void Slider::setValue(float value, bool)
{
    // NaN would pass through the clamp and stay as the value.
    if (std::isnan(value))
        return;
    m_value = std::clamp(value, m_minimum, m_maximum);
    syncTrack();
}

void Slider::setMinimumValue(float value)
{
    m_minimum = value;
    // The limits push each other, since clamp needs them in order: a minimum of 2 on 0 to 1 gives
    // 2 to 2 and the value 2.
    if (m_maximum < m_minimum)
        m_maximum = m_minimum;
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    syncTrack();
}

void Slider::setMaximumValue(float value)
{
    m_maximum = value;
    if (m_minimum > m_maximum)
        m_minimum = m_maximum;
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    syncTrack();
}

void Slider::syncTrack()
{
    m_syncing = true;
    m_slider->setValue(toSteps(m_value));
    m_syncing = false;
    updateAccessibleName();
}

void Slider::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    updateAccessibleName();
}

QString Slider::accessibilityValueText() const
{
    const float span = m_maximum - m_minimum;
    // Rounded to the nearest: 0.34 reads 3, 0.37 reads 4.
    const int tenths = span > 0 ? int(std::lround((m_value - m_minimum) / span * 10.0f)) : 0;
    //: A slider read aloud: its name, then its position in tenths.
    return tr("%1: %2 of 10").arg(m_accessibilityLabel).arg(tenths);
}

void Slider::updateAccessibleName()
{
    if (m_accessibilityLabel.isEmpty())
        return;
    const QString name = accessibilityValueText();
    // Most small moves stay within the same tenth and need no new name.
    if (name == m_slider->accessibleName())
        return;
    m_slider->setAccessibleName(name);
    setToolTip(name);
}

void Slider::moveTo(float value)
{
    setValue(value);
    sendAction();
}

void Slider::sendAction()
{
    // Signal first, then action; moveTo() sends both even when the value stays the same.
    Q_EMIT valueChanged(m_value);
    if (m_action)
        m_action(this);
}

void Slider::setMinimumValueImage(const Image &image)
{
    m_minimumImage = image;
    layoutTrack();
    update();
}

void Slider::setMaximumValueImage(const Image &image)
{
    m_maximumImage = image;
    layoutTrack();
    update();
}

void Slider::setMinimumTrackTintColor(const QColor &color)
{
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }")
            .arg(color.name()));
}

QSize Slider::sizeHint() const
{
    return QSize(130, qMax(23, m_slider->sizeHint().height()));
}

void Slider::resizeEvent(QResizeEvent *)
{
    layoutTrack();
}

void Slider::layoutTrack()
{
    QRect area = rect();
    if (!m_minimumImage.isNull())
        area.setLeft(m_minimumImage.size().width() + kImageGapPt);
    // The right edge of a QRect is inclusive: width 200 with a 20-point image ends the track at
    // 173, leaving 174 to 179 as the gap.
    if (!m_maximumImage.isNull())
        area.setRight(width() - 1 - m_maximumImage.size().width() - kImageGapPt);
    m_slider->setGeometry(area);
}

void Slider::paintEvent(QPaintEvent *)
{
    if (m_minimumImage.isNull() && m_maximumImage.isNull())
        return;
    QPainter painter(this);
    const auto drawAt = [&](const Image &image, int x) {
        const QSize size = image.size();
        image.draw(&painter,
                   QRectF(x, (height() - size.height()) / 2.0, size.width(), size.height()));
    };
    if (!m_minimumImage.isNull())
        drawAt(m_minimumImage, 0);
    if (!m_maximumImage.isNull())
        drawAt(m_maximumImage, width() - m_maximumImage.size().width());
}

} // namespace ui
