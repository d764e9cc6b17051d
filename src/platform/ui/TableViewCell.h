// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Geometry.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace ui {

class ImageView;
class Label;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, Checkmark = 3 };

// One row of a table. The default style puts the image at the leading edge, fitted into the
// row's height, and the text beside it. Views a screen adds to the cell itself stay put
// when the content slides aside for the delete button; views added to contentView() move
// with it. Main thread only.
class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit TableViewCell(TableViewCellStyle style,
                           const QString &reuseIdentifier,
                           QWidget *parent = nullptr);
    ~TableViewCell() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    TableViewCellStyle style() const { return m_style; }

    QWidget *contentView() const { return m_contentView; }
    Label *textLabel() const { return m_textLabel; }
    // The secondary text under the text label (Subtitle style); null in the other styles.
    Label *detailTextLabel() const { return m_detailTextLabel; }
    ImageView *imageView() const { return m_imageView; }

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }

    // Highlight of a selected row: 1 full, 0 none; the table fades it when deselecting.
    bool isSelected() const { return m_highlight > 0.0; }
    void setSelected(bool selected, bool animated);
    double highlight() const { return m_highlight; }

    // Slides the content aside to show the red delete button at the trailing edge.
    bool isShowingDeleteConfirmation() const { return m_deleteShown; }
    void setShowingDeleteConfirmation(bool shown, bool animated);
    QAbstractButton *deleteConfirmationButton() const;
    void setDeleteConfirmationTitle(const QString &title);
    // While the user drags: how far the content is pushed aside (0 to the button's width).
    void setEditingOffset(int offsetPt);
    int editingOffset() const { return m_editingOffset; }
    int deleteButtonWidth() const;

    // Called before a reused cell is handed out again; the base clears the selection and
    // the delete button, and nothing the data source set.
    virtual void prepareForReuse();

    void setSeparator(const QColor &color); // drawn from under the text to the trailing edge

Q_SIGNALS:
    void deleteConfirmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutContent();
    void animateHighlight(double to, int durationMs);
    void animateEditingOffset(int to);

    TableViewCellStyle m_style;
    QString m_reuseIdentifier;
    QWidget *m_contentView = nullptr;
    Label *m_textLabel = nullptr;
    Label *m_detailTextLabel = nullptr;
    ImageView *m_imageView = nullptr;
    QAbstractButton *m_deleteButton = nullptr;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    QColor m_background = Qt::white;
    QColor m_separator;
    int m_separatorInset = 15;
    double m_highlight = 0.0;
    bool m_deleteShown = false;
    int m_editingOffset = 0;
    QVariantAnimation *m_highlightAnimation = nullptr;
    QVariantAnimation *m_offsetAnimation = nullptr;
};

} // namespace ui
