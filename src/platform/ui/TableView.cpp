// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableView.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Shows one scrolling column of rows as child widgets of the viewport, building cells only for
// rows in sight. Row tops are cached as running sums in m_offsets, and the scroll bar's value is
// the content y at the viewport's top edge. Data changes pass through reloadData or
// deleteRowsAtIndexPaths, which fix the cached geometry first, then the scroll range, then call
// layoutVisibleRows. That method recycles cells that left the view and gets new ones through
// cellFromDataSource. Row animations only vary m_gapHeight or m_slideOffset, which rowTop adds in,
// and lay out again at each step.
Q_LOGGING_CATEGORY(lcTable, "vantory.ui.table")
constexpr int kReusePoolLimit = 16;
} // namespace

TableView::TableView(const QRect &frame, TableViewStyle style, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_style(style)
{
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the background itself, so Qt need not do it first.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 150);"
        " border-radius: 2px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    verticalScrollBar()->setSingleStep(20);
}

TableView::~TableView() = default;

void TableView::setRowHeight(int heightPt)
{
    // A height of zero or less becomes 1. The reload is needed because every cached row top may
    // depend on this height.
    m_rowHeight = qMax(1, heightPt);
    reloadData();
}

void TableView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    viewport()->update();
}

void TableView::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    // Cells waiting in the reuse pools are left alone; cellFromDataSource gives them the current
    // colour when they come back.
    for (TableViewCell *cell : std::as_const(m_visible))
        cell->setSeparator(color);
}

int TableView::numberOfRowsInSection(int section) const
{
    // Answers from the count cached at the last reload or delete, without asking the data source,
    // so the two differ until the table is told of a change.
    return section == 0 ? m_rows : 0;
}

int TableView::rowHeightAt(int row)
{
    double height
        = m_delegate ? m_delegate->heightForRowAtIndexPath(this, IndexPath::forRow(row)) : -1.0;
    // Written as a negated test so that NaN falls back to the table's row height too, as negative
    // values do. Zero is accepted as a real height.
    if (!(height >= 0.0))
        height = m_rowHeight;
    // The cap keeps an infinite or huge height within what int can hold; 43.5 rounds to 44.
    return int(std::lround(std::min(height, 100000.0)));
}

void TableView::rebuildGeometry()
{
    // Without a data source there are no sections, so m_sections > 0 also guarantees below that
    // m_dataSource is not null.
    m_sections = m_dataSource ? qMax(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    if (m_sections > 1)
        qCWarning(lcTable) << "only the first of" << m_sections << "sections is shown";
    m_rows = m_sections > 0 ? qMax(0, m_dataSource->numberOfRowsInSection(this, 0)) : 0;
    // One entry more than there are rows, so row i's height is m_offsets[i + 1] - m_offsets[i]
    // even for the last row. Heights 44, 60 and 44 give 0, 44, 104, 148.
    m_offsets.assign(size_t(m_rows) + 1, 0);
    for (int row = 0; row < m_rows; ++row)
        m_offsets[size_t(row) + 1] = m_offsets[size_t(row)] + rowHeightAt(row);

    if (m_header) {
        // Hidden at once because deleteLater leaves the old header alive until the event loop
        // runs, and it would show beside the new one.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = nullptr;
    m_headerHeight = 0;
    if (m_sections > 0 && m_delegate) {
        QWidget *header = m_delegate->viewForHeaderInSection(this, 0);
        const double height = m_delegate->heightForHeaderInSection(this, 0);
        // A positive height from the delegate wins, and reserves space even without a view;
        // otherwise the header widget's own height is used, or 0 if there is none.
        m_headerHeight = height > 0 ? int(std::lround(height)) : (header ? header->height() : 0);
        if (header) {
            header->setParent(viewport());
            m_header = header;
            header->show();
        }
    }
}

QSize TableView::contentSize() const
{
    const int rowsHeight = m_offsets.empty() ? 0 : m_offsets.back();
    // The gap counts as content, so closing it shrinks the scroll range step by step. The slide
    // offset is left out: it moves rows without changing the total.
    return QSize(viewport()->width(), m_headerHeight + rowsHeight + qMax(0, m_gapHeight));
}

void TableView::updateScrollBar()
{
    const int visible = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(visible);
    // Content of 500 in a viewport of 300 gives a range of 0 to 200. Shrinking the range can clamp
    // the value, which calls scrollContentsBy and so layoutVisibleRows from here; rows, offsets
    // and gap must already agree before this is called.
    bar->setRange(0, qMax(0, contentSize().height() - visible));
}

int TableView::rowTop(int row) const
{
    int top = m_headerHeight + m_offsets[size_t(row)] + m_slideOffset;
    // The gap sits above m_gapRow: that row and those after it are pushed down, earlier ones stay
    // put.
    if (m_gapRow >= 0 && row >= m_gapRow)
        top += m_gapHeight;
    return top;
}

int TableView::rowAtContentY(int y) const
{
    // The last row whose top is at or above y.
    if (m_rows == 0)
        return -1;
    // Here y is measured from the top of row 0, with header and shifts already taken off. For
    // three rows with tops 0, 44 and 88, y = 50 finds 88 at index 2 and returns row 1. The bounds
    // keep a y past the end on the last row.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.begin() + m_rows, y);
    return qBound(0, int(it - m_offsets.begin()) - 1, m_rows - 1);
}

TableViewCell *TableView::cellFromDataSource(int row)
{
    // Called only where m_dataSource is known to be set.
    TableViewCell *cell = m_dataSource->cellForRowAtIndexPath(this, IndexPath::forRow(row));
    if (!cell) {
        qCWarning(lcTable) << "the data source gave no cell for row" << row;
        cell = new TableViewCell(TableViewCellStyle::Default, QString());
    }
    // A data source may return a cell it kept itself without dequeuing it. Left in a pool, that
    // cell could be handed out for a second row while it shows this one.
    for (auto &pool : m_reuse)
        pool.removeAll(cell);
    if (cell->parentWidget() != viewport())
        cell->setParent(viewport());
    cell->setSeparator(m_separatorColor);
    // Reused cells pass here many times; the unique connection keeps one press from committing
    // more than once.
    connect(cell,
            &TableViewCell::deleteConfirmed,
            this,
            &TableView::commitDeleteConfirmation,
            Qt::UniqueConnection);
    // A recycled cell carries nothing over from its last row: selection and the delete button are
    // set again from the table's own state, without animation.
    cell->setSelected(m_selected && m_selected->row == row, false);
    if (m_deleteRow && m_deleteRow->row == row) {
        if (m_delegate)
            cell->setDeleteConfirmationTitle(
                m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, *m_deleteRow));
        cell->setShowingDeleteConfirmation(true, false);
    }
    return cell;
}

void TableView::recycle(TableViewCell *cell)
{
    // The caller must take the cell out of m_visible, since this method leaves the map alone.
    cell->hide();
    cell->prepareForReuse();
    if (m_fadingCell == cell)
        m_fadingCell = nullptr;
    QList<TableViewCell *> &pool = m_reuse[cell->reuseIdentifier()];
    // A cell without an identifier could not be asked for again, and a full pool needs no more, so
    // both are deleted. deleteLater waits for the event loop, so a cell still handling its own
    // signal survives until then.
    if (cell->reuseIdentifier().isEmpty() || pool.size() >= kReusePoolLimit) {
        cell->deleteLater();
        return;
    }
    pool.append(cell);
}

void TableView::layoutVisibleRows()
{
    const int top = verticalScrollBar()->value();
    const int visibleHeight = viewport()->height();
    const int width = viewport()->width();

    // Which rows show: from the one at the top edge to the one past the bottom edge.
    int first = -1;
    // With first at -1 and last at -2 the range is empty: every visible cell is recycled and no
    // row is built.
    int last = -2;
    if (m_rows > 0 && m_dataSource) {
        const int shift = m_headerHeight + m_slideOffset + (m_gapRow >= 0 ? m_gapHeight : 0);
        // Taking off the whole gap can start the search a little early when the gap lies further
        // down, which costs a few extra cells but misses no row.
        first = rowAtContentY(qMax(0, top - shift));
        // A gap above the first row shifts by less: step back while a row still shows.
        while (first > 0 && rowTop(first) > top)
            --first;
        last = first;
        while (last + 1 < m_rows && rowTop(last + 1) < top + visibleHeight)
            ++last;
    }

    // Recycling comes before building, so cells that just left the view can be dequeued for the
    // rows coming in.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it.key() < first || it.key() > last) {
            recycle(it.value());
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row >= 0 && row <= last; ++row) {
        TableViewCell *cell = m_visible.value(row);
        if (!cell) {
            cell = cellFromDataSource(row);
            m_visible.insert(row, cell);
        }
        const int height = m_offsets[size_t(row) + 1] - m_offsets[size_t(row)];
        // rowTop is in content coordinates; taking off the scroll position gives the place in the
        // viewport.
        cell->setGeometry(0, rowTop(row) - top, width, height);
        // A cell made while the table was not yet in a window took that window's disabled
        // updates with it, and a cell back from the pool is not always told of the change.
        if (cell->updatesEnabled() != viewport()->updatesEnabled())
            cell->setUpdatesEnabled(viewport()->updatesEnabled());
        if (!cell->isVisible())
            cell->show();
    }
    // Done after the cells, so that the header is raised above any cell added just now.
    placeHeader();
}

void TableView::placeHeader()
{
    if (!m_header)
        return;
    // A plain table's header stays at the top while its rows scroll under it, as wide as
    // the delegate made it.
    const int width = m_header->width() > 0 ? m_header->width() : viewport()->width();
    m_header->setGeometry(0, 0, width, m_headerHeight);
    m_header->raise();
}

void TableView::reloadData()
{
    // The cells go back to the pools before the layout below, so the data source can dequeue them
    // again.
    for (TableViewCell *cell : std::as_const(m_visible))
        recycle(cell);
    m_visible.clear();
    if (m_rowAnimation)
        m_rowAnimation->stop();
    // Stopping an animation before its end does not emit finished, so its gap and slide are
    // cleared by hand.
    m_gapRow = -1;
    m_gapHeight = 0;
    m_slideOffset = 0;
    rebuildGeometry();
    // Selection, delete button and current row are kept by row number, not by item, and dropped
    // only when that row no longer exists.
    if (m_selected && m_selected->row >= m_rows)
        m_selected.reset();
    if (m_deleteRow && m_deleteRow->row >= m_rows)
        m_deleteRow.reset();
    if (m_currentRow >= m_rows)
        m_currentRow = -1;
    updateScrollBar();
    layoutVisibleRows();
    viewport()->update();
}

void TableView::startRowAnimation(int fromOffset)
{
    if (m_rowAnimation)
        m_rowAnimation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kRowAnimationMs);
    animation->setStartValue(fromOffset);
    animation->setEndValue(0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Decided once at the start: with a gap set the animation closes it, otherwise it runs the
    // slide to 0. Callers set m_gapRow before calling.
    const bool gap = m_gapRow >= 0;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, gap](const QVariant &value) {
        if (gap)
            m_gapHeight = value.toInt();
        else
            m_slideOffset = value.toInt();
        updateScrollBar();
        layoutVisibleRows();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_gapRow = -1;
        m_gapHeight = 0;
        m_slideOffset = 0;
        updateScrollBar();
        layoutVisibleRows();
    });
    m_rowAnimation = animation;
    // The animation deletes itself when it stops, and the QPointer in m_rowAnimation then turns
    // null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TableView::reloadSections(const QList<int> &sections, TableViewRowAnimation animation)
{
    if (!sections.contains(0))
        return;
    reloadData();
    // Past this check there is at least one row, so m_offsets[1] exists.
    if (m_rows == 0 || animation == TableViewRowAnimation::None)
        return;
    // Rows come down from above (or up from below) into their places.
    const int shift = qMin(viewport()->height(), m_offsets[1] - m_offsets[0]);
    if (animation == TableViewRowAnimation::Top) {
        // Set after reloadData, which clears it. With a first row of 44 the rows start 44 too high
        // and slide down to 0; the layout here shows that starting place before the first
        // animation step.
        m_slideOffset = -shift;
        layoutVisibleRows();
        startRowAnimation(-shift);
    } else if (animation == TableViewRowAnimation::Bottom) {
        m_slideOffset = shift;
        layoutVisibleRows();
        startRowAnimation(shift);
    }
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath> &indexPaths,
                                       TableViewRowAnimation animation)
{
    const int before = m_rows;
    // The data source must already have removed the row: its new count is compared with the cached
    // old one.
    const int after = m_dataSource ? qMax(0, m_dataSource->numberOfRowsInSection(this, 0)) : 0;
    if (indexPaths.size() != 1 || after != before - 1 || indexPaths.first().row < 0
        || indexPaths.first().row >= before) {
        // Not one row that the data source agrees is gone: show what it has now.
        if (after != before - int(indexPaths.size()))
            qCWarning(lcTable) << "rows deleted do not match the data source; reloading";
        reloadData();
        return;
    }
    const int row = indexPaths.first().row;
    const int removedHeight = m_offsets[size_t(row) + 1] - m_offsets[size_t(row)];

    // The map's keys are the old row numbers, so all cells are given back and the layout asks for
    // them under the new numbers.
    for (TableViewCell *cell : std::as_const(m_visible))
        recycle(cell);
    m_visible.clear();
    // Deleting row 3 clears an index of 3, turns 5 into 4 and leaves 2 as it is.
    const auto shiftIndex = [row](std::optional<IndexPath> &path) {
        if (!path)
            return;
        if (path->row == row)
            path.reset();
        else if (path->row > row)
            --path->row;
    };
    shiftIndex(m_selected);
    shiftIndex(m_deleteRow);
    if (m_currentRow == row)
        m_currentRow = -1;
    else if (m_currentRow > row)
        --m_currentRow;

    if (m_rowAnimation)
        m_rowAnimation->stop();
    m_slideOffset = 0;
    m_rows = after;
    // Removes the deleted row's bottom edge and moves the later ones up. Deleting row 1 from 0,
    // 44, 104, 148 leaves 0, 44, 148, and taking off its height of 60 gives 0, 44, 88.
    m_offsets.erase(m_offsets.begin() + row + 1);
    for (size_t i = size_t(row) + 1; i < m_offsets.size(); ++i)
        m_offsets[i] -= removedHeight;
    if (animation != TableViewRowAnimation::None && isVisible()) {
        // The gap of the deleted row closes.
        m_gapRow = row;
        // At full height the gap leaves the later rows and the content size just as they were, so
        // nothing jumps before the closing starts.
        m_gapHeight = removedHeight;
        updateScrollBar();
        layoutVisibleRows();
        startRowAnimation(removedHeight);
    } else {
        m_gapRow = -1;
        m_gapHeight = 0;
        updateScrollBar();
        layoutVisibleRows();
    }
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath> &, TableViewRowAnimation animation)
{
    // The index paths are not used: the whole section is reloaded, so the new row count comes from
    // the data source.
    reloadSections({0},
                   animation == TableViewRowAnimation::Automatic ? TableViewRowAnimation::Top
                                                                 : animation);
}

TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = m_reuse.find(identifier);
    if (it == m_reuse.end() || it->isEmpty())
        return nullptr;
    // Taking the cell out of the pool keeps it from being handed out twice. When null is returned,
    // the data source has to make a cell.
    return it->takeLast();
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &indexPath) const
{
    return indexPath.section == 0 ? m_visible.value(indexPath.row) : nullptr;
}

QList<TableViewCell *> TableView::visibleCells() const
{
    // QMap keeps its keys sorted, so the cells come in row order from top to bottom.
    return m_visible.values();
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<IndexPath> paths;
    for (const int row : m_visible.keys())
        paths.append(IndexPath::forRow(row));
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (it.value() == cell)
            return IndexPath::forRow(it.key());
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPoint &viewportPoint) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        // Cell geometry is in viewport coordinates, like the point. A row scrolled under the
        // header is not hit where the header covers it, and a point in a closing gap finds none.
        if (it.value()->geometry().contains(viewportPoint)
            && !(m_header && m_header->geometry().contains(viewportPoint)))
            return IndexPath::forRow(it.key());
    }
    return std::nullopt;
}

QRect TableView::rectForRowAtIndexPath(const IndexPath &indexPath) const
{
    // Guards the lookups in m_offsets; the empty rectangle is what scrollToRowAtIndexPath takes as
    // no such row.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_rows)
        return {};
    const int height = m_offsets[size_t(indexPath.row) + 1] - m_offsets[size_t(indexPath.row)];
    return QRect(0, rowTop(indexPath.row), viewport()->width(), height);
}

QWidget *TableView::headerViewForSection(int section) const
{
    return section == 0 ? m_header.data() : nullptr;
}

QPoint TableView::contentOffset() const
{
    return QPoint(0, verticalScrollBar()->value());
}

void TableView::setContentOffset(const QPoint &offset)
{
    verticalScrollBar()->setValue(offset.y());
}

void TableView::scrollToRowAtIndexPath(const IndexPath &indexPath)
{
    const QRect row = rectForRowAtIndexPath(indexPath);
    if (row.isNull())
        return;
    const int top = verticalScrollBar()->value();
    // The header covers the top of the viewport, so a row counts as in sight only below it.
    const int visibleTop = top + m_headerHeight;
    const int visibleBottom = top + viewport()->height();
    // Scrolls the least needed. With a viewport of 300, a row from 470 to 513 needs 513 + 1 - 300
    // = 214, which puts its last line on the bottom edge; QRect::bottom() is the last line inside,
    // hence the + 1.
    if (row.top() < visibleTop)
        verticalScrollBar()->setValue(row.top() - m_headerHeight);
    else if (row.bottom() >= visibleBottom)
        verticalScrollBar()->setValue(row.bottom() + 1 - viewport()->height());
}

bool TableView::isAnimatingRows() const
{
    return m_rowAnimation && m_rowAnimation->state() == QAbstractAnimation::Running;
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's height and the cells' width on its width, so both
    // are renewed.
    updateScrollBar();
    layoutVisibleRows();
}

void TableView::scrollContentsBy(int, int)
{
    // The deltas are not needed, since the layout reads the scroll bar's value. didScroll comes
    // afterwards, so its receivers find the visible rows up to date.
    layoutVisibleRows();
    Q_EMIT didScroll();
}

void TableView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Only the background is painted here; cells and header are child widgets that paint
    // themselves on top.
    painter.fillRect(viewport()->rect(), m_background);
}

} // namespace ui
