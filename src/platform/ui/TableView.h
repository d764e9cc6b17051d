// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/TableViewCell.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVector>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace ui {

class TableView;

struct IndexPath
{
    int section = 0;
    int row = 0;
    static IndexPath forRow(int row, int section = 0) { return IndexPath {section, row}; }
    friend bool operator==(const IndexPath &, const IndexPath &) = default;
};

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};

// What the table shows. Cells returned without a parent become the table's.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *) { return 1; }
    virtual int numberOfRowsInSection(TableView *tableView, int section) = 0;
    virtual TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
        = 0;
    virtual bool canEditRowAtIndexPath(TableView *, const IndexPath &) { return false; }
    virtual void commitEditingStyle(TableView *, TableViewCellEditingStyle, const IndexPath &) { }
};

// How the table looks and what a selection does.
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    // Negative: the table's rowHeight().
    virtual double heightForRowAtIndexPath(TableView *, const IndexPath &) { return -1.0; }
    // A new view each time, which the table then owns; null for none.
    virtual QWidget *viewForHeaderInSection(TableView *, int) { return nullptr; }
    virtual double heightForHeaderInSection(TableView *, int) { return 0.0; }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView *, const IndexPath &)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView *, const IndexPath &)
    {
        return true;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *,
                                                                      const IndexPath &)
    {
        return QCoreApplication::translate("ui::TableView", "Delete");
    }
    virtual void didSelectRowAtIndexPath(TableView *, const IndexPath &) { }
};

// A plain, scrolling list of rows. Only the rows in sight are built, from cells the data
// source hands out and the table takes back for reuse, so ten thousand rows cost what the
// visible ones do. A leftward swipe (a horizontal mouse drag) or the Delete key on the
// current row shows the red "Delete" button; pressing it commits the delete. A tap selects
// a row and tells the delegate; deselection fades. Main thread only.
class TableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 44;
    static constexpr int kDeselectMs = 300;
    static constexpr int kRowAnimationMs = 250;

    TableView(const QRect &frame, TableViewStyle style, QWidget *parent = nullptr);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(TableViewDelegate *delegate) { m_delegate = delegate; }
    TableViewDelegate *delegate() const { return m_delegate; }

    void setFrame(const QRect &frame) { ui::setFrame(this, frame); }
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int heightPt);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }
    void setSeparatorColor(const QColor &color);
    QColor separatorColor() const { return m_separatorColor; }

    // Rows.
    void reloadData();
    void reloadSections(const QList<int> &sections, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<IndexPath> &indexPaths,
                                TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const QList<IndexPath> &indexPaths,
                                TableViewRowAnimation animation);
    int numberOfSections() const { return m_sections; }
    int numberOfRowsInSection(int section) const;

    // Cells.
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    TableViewCell *cellForRowAtIndexPath(const IndexPath &indexPath) const; // null when hidden
    QList<TableViewCell *> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPoint &viewportPoint) const;
    QRect rectForRowAtIndexPath(const IndexPath &indexPath) const; // in content points
    QWidget *headerViewForSection(int section) const;
    // The current row's cell in the table's own coordinates; empty when it is not shown.
    QRect rectForCurrentRow() const;

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    void deselectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    // What a tap on a row does: select it and tell the delegate.
    void tapRowAtIndexPath(const IndexPath &indexPath);

    // Deleting.
    void showDeleteConfirmationForRowAtIndexPath(const IndexPath &indexPath, bool animated);
    void hideDeleteConfirmation(bool animated);
    std::optional<IndexPath> indexPathForDeleteConfirmation() const { return m_deleteRow; }
    // What a press of the red button does.
    void commitDeleteConfirmation();

    // Scrolling, in content points.
    QPoint contentOffset() const;
    void setContentOffset(const QPoint &offset);
    QSize contentSize() const;
    void scrollToRowAtIndexPath(const IndexPath &indexPath);
    bool isAnimatingRows() const;

Q_SIGNALS:
    void didScroll();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Visible
    {
        int row;
        TableViewCell *cell;
    };

    void rebuildGeometry();
    void updateScrollBar();
    void layoutVisibleRows();
    void recycle(TableViewCell *cell);
    TableViewCell *cellFromDataSource(int row);
    int rowHeightAt(int row);
    int rowTop(int row) const; // content y of the row, gaps of animations included
    int rowAtContentY(int y) const;
    int headerHeight() const { return m_headerHeight; }
    void placeHeader();
    void startRowAnimation(int fromOffset);
    bool handleMouse(QObject *watched, QEvent *event);
    void setCurrentRow(int row);

    TableViewStyle m_style;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    int m_rowHeight = kDefaultRowHeight;
    QColor m_background = Qt::white;
    QColor m_separatorColor {0xc8, 0xc7, 0xcc};

    int m_sections = 0;
    int m_rows = 0;
    std::vector<int> m_offsets; // m_offsets[i]: top of row i below the header; size rows + 1
    int m_headerHeight = 0;
    QPointer<QWidget> m_header;

    QMap<int, TableViewCell *> m_visible; // row -> cell
    QHash<QString, QList<TableViewCell *>> m_reuse;

    std::optional<IndexPath> m_selected;
    QPointer<TableViewCell> m_fadingCell;
    int m_currentRow = -1;
    std::optional<IndexPath> m_deleteRow;

    // A deleted row's gap closing, and rows sliding in from above on a reload.
    int m_gapRow = -1;
    int m_gapHeight = 0;
    int m_slideOffset = 0;
    QPointer<QVariantAnimation> m_rowAnimation;

    // Mouse tracking for taps and swipes.
    enum class Press { None, Pending, Swiping, Scrolling, Cancelled };
    Press m_press = Press::None;
    QPoint m_pressPos;
    int m_pressRow = -1;
    int m_pressOffset = 0;
    int m_pressScroll = 0;
};

} // namespace ui
