// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace ui {
class ImageView;
class Label;
} // namespace ui

// What the list shows while it has no rows: the camera artwork and one line that says how
// to make the first video. Lets clicks through to what lies below.
class EmptyLibraryHint : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBadgeSizePt = 96;

    explicit EmptyLibraryHint(QWidget *parent = nullptr);
    static QString text();
    ui::Label *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect badgeRect() const;

    ui::ImageView *m_camera = nullptr;
    ui::Label *m_label = nullptr;
};
