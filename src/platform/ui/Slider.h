// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QWidget>

#include <functional>

class QSlider;

namespace ui {

// A horizontal slider of float values, by default 0.0 to 1.0, optionally drawn between two
// images (its minimum and maximum value images). The action runs for changes the user
// makes, continuously while the thumb moves unless made non-continuous; setValue() alone
// never runs it.
class Slider : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void(Slider *)>;
    static constexpr int kSteps = 10000;

    explicit Slider(QWidget *parent = nullptr);
    explicit Slider(const QRect &frame, QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_minimum; }
    float maximumValue() const { return m_maximum; }
    void setMinimumValue(float value);
    void setMaximumValue(float value);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    void setMinimumValueImage(const Image &image);
    void setMaximumValueImage(const Image &image);
    Image minimumValueImage() const { return m_minimumImage; }
    Image maximumValueImage() const { return m_maximumImage; }
    void setMinimumTrackTintColor(const QColor &color);

    // The value-changed action.
    void setAction(Action action) { m_action = std::move(action); }
    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }

    // What a user's move does: sets the value and sends the action.
    void moveTo(float value);
    QSlider *track() const { return m_slider; }
    // A screen reader reads the label with the value in tenths: "Drunkenness: 3 of 10".
    void setAccessibilityLabel(const QString &label);
    QString accessibilityValueText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(float value); // user changes only

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutTrack();
    void syncTrack();
    void sendAction();
    void updateAccessibleName();
    float fromSteps(int steps) const;
    int toSteps(float value) const;

    QSlider *m_slider = nullptr;
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    bool m_continuous = true;
    bool m_syncing = false;
    Image m_minimumImage;
    Image m_maximumImage;
    Action m_action;
    QString m_accessibilityLabel;
};

} // namespace ui
