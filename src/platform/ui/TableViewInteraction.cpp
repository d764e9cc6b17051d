// SPDX-License-Identifier: GPL-3.0-or-later
// The table's answers to the user: taps and selection, the swipe that offers Delete, the
// press that turns into scrolling, and the keys. Row geometry and cell reuse are in
// TableView.cpp.
#include "TableView.h"

#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>
#include <cstdlib>

namespace ui {

namespace {
// Turns mouse and key events into changes of three pieces of state: m_selected, m_currentRow and
// m_deleteRow. Mouse events come through viewportEvent() to handleMouse(), which keeps the
// gesture's stage in m_press from press to release; keys come through keyPressEvent(). Both end in
// the same select, tap, show and hide methods, so the rules for a row are kept there and not in
// the event code. A row may have no cell at the moment, so the state is stored by index path and a
// cell is updated only if there is one. Only section 0 is accepted.
constexpr int kDragThresholdPt = 10;
} // namespace

// Keeps at most one row selected: the previous one loses its tint at once, without a fade. The
// delegate is not told; only tapRowAtIndexPath() does that.
void TableView::selectRowAtIndexPath(const IndexPath &indexPath, bool animated)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_rows)
        return;
    if (m_selected && !(*m_selected == indexPath)) {
        if (TableViewCell *old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false, false);
    }
    m_selected = indexPath;
    m_currentRow = indexPath.row;
    if (TableViewCell *cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(true, animated);
        // A screen reader follows the current row as the keyboard moves it.
        if (hasFocus() && QAccessible::isActive()) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
    if (FocusRing *ring = FocusRing::forWindow(window()))
        ring->refresh();
}

// Gives the visible part of the current row in the table's own coordinates, not the viewport's.
// The result is empty when there is no current row or its cell is absent or hidden.
QRect TableView::rectForCurrentRow() const
{
    const TableViewCell *cell
        = m_currentRow < 0 ? nullptr : cellForRowAtIndexPath(IndexPath::forRow(m_currentRow));
    if (!cell || !cell->isVisible())
        return {};
    return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size()).intersected(rect());
}

// Ignores a row that isn't the selected one. m_currentRow stays, so the arrow keys go on from the
// same place after the selection is gone.
void TableView::deselectRowAtIndexPath(const IndexPath &indexPath, bool animated)
{
    if (!m_selected || !(*m_selected == indexPath))
        return;
    m_selected.reset();
    if (TableViewCell *cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(false, animated);
        if (animated)
            m_fadingCell = cell;
    }
}

void TableView::tapRowAtIndexPath(const IndexPath &indexPath)
{
    if (m_deleteRow) {
        // A tap anywhere while the delete button shows only puts it away.
        hideDeleteConfirmation(true);
        return;
    }
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_rows)
        return;
    selectRowAtIndexPath(indexPath, false);
    // Comes last, when the selection is already recorded, so the delegate may deselect the row
    // from inside this call.
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(this, indexPath);
}

void TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath &indexPath, bool animated)
{
    if (!m_dataSource || indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_rows)
        return;
    if (!m_dataSource->canEditRowAtIndexPath(this, indexPath))
        return;
    // Without a delegate an editable row counts as deletable; with one, its style must be Delete.
    if (m_delegate
        && m_delegate->editingStyleForRowAtIndexPath(this, indexPath)
            != TableViewCellEditingStyle::Delete)
        return;
    // Only one row offers Delete at a time, so another open row is closed before m_deleteRow is
    // overwritten and its path lost.
    if (m_deleteRow && !(*m_deleteRow == indexPath))
        hideDeleteConfirmation(animated);
    m_deleteRow = indexPath;
    if (TableViewCell *cell = cellForRowAtIndexPath(indexPath)) {
        // The title comes before the slide because the button's width, and so the slide's end, is
        // worked out from it.
        cell->setDeleteConfirmationTitle(
            m_delegate
                ? m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, indexPath)
                : tr("Delete"));
        cell->setShowingDeleteConfirmation(true, animated);
    }
}

void TableView::hideDeleteConfirmation(bool animated)
{
    if (!m_deleteRow)
        return;
    if (TableViewCell *cell = cellForRowAtIndexPath(*m_deleteRow))
        cell->setShowingDeleteConfirmation(false, animated);
    m_deleteRow.reset();
}

// Closes the button and clears m_deleteRow before calling the data source, which may then change
// the rows without a stale path left behind. The path is copied first because hiding resets it. No
// row is removed here.
void TableView::commitDeleteConfirmation()
{
    if (!m_deleteRow || !m_dataSource)
        return;
    const IndexPath indexPath = *m_deleteRow;
    hideDeleteConfirmation(false);
    m_dataSource->commitEditingStyle(this, TableViewCellEditingStyle::Delete, indexPath);
}

void TableView::setCurrentRow(int row)
{
    // An empty table has no valid range for the clamp below: its upper bound would be -1.
    if (m_rows == 0)
        return;
    // Stepping past either end stays on the end row: with 10 rows, 10 becomes 9 and -1 becomes 0.
    row = qBound(0, row, m_rows - 1);
    hideDeleteConfirmation(true);
    selectRowAtIndexPath(IndexPath::forRow(row), false);
    scrollToRowAtIndexPath(IndexPath::forRow(row));
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    // The selected row wins; after a deselect the remembered row is used, so Down goes from row 4
    // to 5 and not back to the top. With neither, the value is negative and both arrows pick row
    // 0.
    const int current = m_selected ? m_selected->row : m_currentRow;
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(current < 0 ? 0 : current + 1);
        break;
    case Qt::Key_Up:
        setCurrentRow(current < 0 ? 0 : current - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An open confirmation takes the key first; passing it on as a tap would only put the
        // button away.
        if (m_deleteRow)
            commitDeleteConfirmation();
        else if (current >= 0)
            tapRowAtIndexPath(IndexPath::forRow(current));
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The first press shows the red button, the second presses it.
        if (m_deleteRow && m_deleteRow->row == current)
            commitDeleteConfirmation();
        else if (current >= 0)
            showDeleteConfirmationForRowAtIndexPath(IndexPath::forRow(current), true);
        break;
    case Qt::Key_Escape:
        if (m_deleteRow) {
            hideDeleteConfirmation(true);
        } else {
            // With nothing to close, Escape is left for the parent widget to handle.
            event->ignore();
            return;
        }
        break;
    // Home, End and the page keys only scroll; selection and current row stay as they are.
    case Qt::Key_Home:
        verticalScrollBar()->setValue(0);
        break;
    case Qt::Key_End:
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TableView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (handleMouse(viewport(), event))
            return true;
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    return QAbstractScrollArea::eventFilter(watched, event);
}

// A press starts as Pending and becomes Swiping, Scrolling or Cancelled once it has moved far
// enough; the release acts on that stage and returns to None. True means the event is used up,
// false lets the base class have it.
bool TableView::handleMouse(QObject *, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click, so it is treated as a press
    // to let fast taps all count.
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        setFocus(Qt::MouseFocusReason);
        m_pressPos = pos;
        // Scrolling is worked out from this starting value and the total movement, so move events
        // add up no error.
        m_pressScroll = verticalScrollBar()->value();
        const std::optional<IndexPath> row = indexPathForRowAtPoint(pos);
        // A press below the rows gives -1: it can still scroll, but neither taps nor swipes a row.
        m_pressRow = row ? row->row : -1;
        m_pressOffset = 0;
        if (m_deleteRow) {
            // Anywhere but on the button itself: the button goes away, nothing else.
            hideDeleteConfirmation(true);
            // The release that follows must not also tap the row under the pointer.
            m_press = Press::Cancelled;
        } else {
            m_press = Press::Pending;
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!(mouse->buttons() & Qt::LeftButton) || m_press == Press::None
            || m_press == Press::Cancelled)
            return m_press != Press::None;
        const QPoint delta = pos - m_pressPos;
        if (m_press == Press::Pending) {
            // Under 10 points on both axes the press can still become a tap.
            if (std::abs(delta.x()) < kDragThresholdPt && std::abs(delta.y()) < kDragThresholdPt)
                return true;
            // Horizontal means more than one and a half times the vertical distance: 16 across and
            // 10 down is a swipe, 15 across and 10 down is a scroll.
            const bool horizontal = std::abs(delta.x()) > std::abs(delta.y()) * 3 / 2;
            const IndexPath path = IndexPath::forRow(m_pressRow);
            const bool editable = m_pressRow >= 0 && m_dataSource
                && m_dataSource->canEditRowAtIndexPath(this, path)
                && (!m_delegate
                    || m_delegate->editingStyleForRowAtIndexPath(this, path)
                        == TableViewCellEditingStyle::Delete);
            if (horizontal && delta.x() < 0 && editable) {
                m_press = Press::Swiping;
                if (TableViewCell *cell = cellForRowAtIndexPath(path))
                    cell->setDeleteConfirmationTitle(
                        m_delegate ? m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(
                            this, path)
                                   : tr("Delete"));
            } else if (!horizontal) {
                m_press = Press::Scrolling;
            } else {
                // A sideways drag to the right, or on a row that can't be deleted, stays dead
                // until release and doesn't turn into a scroll.
                m_press = Press::Cancelled;
                return true;
            }
        }
        if (m_press == Press::Swiping) {
            if (TableViewCell *cell = cellForRowAtIndexPath(IndexPath::forRow(m_pressRow))) {
                // A drag to the left has a negative x, hence the sign. The offset is read back
                // because the cell limits it to the button's width.
                cell->setEditingOffset(-delta.x());
                m_pressOffset = cell->editingOffset();
            }
        } else if (m_press == Press::Scrolling) {
            // Content follows the pointer: pressed at scroll value 200 and dragged 30 down, the
            // bar goes to 170.
            verticalScrollBar()->setValue(m_pressScroll - delta.y());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const Press press = m_press;
        // Cleared before acting, so code called from the tap finds no gesture in progress.
        m_press = Press::None;
        if (press == Press::Pending) {
            if (m_pressRow >= 0)
                tapRowAtIndexPath(IndexPath::forRow(m_pressRow));
        } else if (press == Press::Swiping) {
            const IndexPath path = IndexPath::forRow(m_pressRow);
            TableViewCell *cell = cellForRowAtIndexPath(path);
            // More than half open completes the slide, otherwise it closes: with a button 82 wide,
            // 42 opens and 41 closes.
            if (cell && m_pressOffset > cell->deleteButtonWidth() / 2)
                showDeleteConfirmationForRowAtIndexPath(path, true);
            else if (cell)
                cell->setShowingDeleteConfirmation(false, true);
        }
        return press != Press::None;
    }
    default:
        return false;
    }
}

} // namespace ui
