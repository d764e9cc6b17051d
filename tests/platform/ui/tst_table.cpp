// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gestures.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

// Serves as both data source and delegate, and records what the table asks and reports. Row texts
// are the current row numbers, so they show whether a cell was filled again after rows moved.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate
{
public:
    int count = 10000;
    // Counts requests, not cells created: a reused cell counts again.
    int cellsAsked = 0;
    QList<int> committed;
    QList<int> selected;
    int numberOfRowsInSection(ui::TableView *, int) override { return count; }
    ui::TableViewCell *cellForRowAtIndexPath(ui::TableView *table,
                                             const ui::IndexPath &path) override
    {
        ++cellsAsked;
        // Null means no spare cell is waiting. The new cell gets the same identifier, which is
        // what lets a later request find it again.
        ui::TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell)
            cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, QStringLiteral("row"));
        // Set on each request, since a reused cell still carries the text of its former row.
        cell->textLabel()->setText(QString::number(path.row));
        return cell;
    }
    bool canEditRowAtIndexPath(ui::TableView *, const ui::IndexPath &) override { return true; }
    void commitEditingStyle(ui::TableView *table,
                            ui::TableViewCellEditingStyle,
                            const ui::IndexPath &path) override
    {
        committed.append(path.row);
        // The count drops before the table is told, so that numberOfRowsInSection() already agrees
        // with the deletion when the table asks.
        --count;
        table->deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Automatic);
    }
    void didSelectRowAtIndexPath(ui::TableView *table, const ui::IndexPath &path) override
    {
        selected.append(path.row);
        // Clears the selection at once and lets the highlight fade, which the tap test relies on.
        table->deselectRowAtIndexPath(path, true);
    }
};

} // namespace

// The table: only visible rows built, delete by swipe and by key, selection.
class TestTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_buildsOnlyVisibleRows()
    {
        Rows rows;
        ui::TableView table(QRect(0, 0, 320, 480), ui::TableViewStyle::Plain);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.show();
        table.reloadData();
        QCOMPARE(table.numberOfRowsInSection(0), 10000);
        QCOMPARE(table.contentSize().height(), 10000 * ui::TableView::kDefaultRowHeight);
        const int visible = int(table.visibleCells().size());
        // Whole rows that fit, plus one cut off at the top and one at the bottom. Were rows 50
        // high, this would be 480 / 50 + 2 = 11.
        QVERIFY2(visible <= 480 / ui::TableView::kDefaultRowHeight + 2,
                 qPrintable(QString::number(visible)));
        // Equality means that no row was asked for twice and none outside the view was asked for.
        QCOMPARE(rows.cellsAsked, visible);

        // Scrolling to the far end reuses the cells it has.
        table.setContentOffset(QPoint(0, table.contentSize().height()));
        QVERIFY(table.cellForRowAtIndexPath(ui::IndexPath::forRow(9999)));
        QVERIFY(!table.cellForRowAtIndexPath(ui::IndexPath::forRow(0)));
        // Leaves room for the old and the new screenful together plus one cell, far from the 10000
        // that building each row would give.
        QVERIFY(table.findChildren<ui::TableViewCell *>().size() <= 2 * visible + 1);
    }

    void table_deleteButton_byDragAndByKey_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("horizontal mouse drag") << false;
        QTest::newRow("Delete key on the selected row") << true;
    }

    // Both ways have to reach the same state, the Delete button waiting on row 1, so all checks
    // after the branch are shared.
    void table_deleteButton_byDragAndByKey()
    {
        QFETCH(bool, byKey);
        Rows rows;
        rows.count = 5;
        ui::TableView table(QRect(0, 0, 320, 480), ui::TableViewStyle::Plain);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.show();
        table.reloadData();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        if (byKey) {
            table.setFocus();
            // Two presses, because the first lands on row 0 and the second on row 1.
            QTest::keyClick(&table, Qt::Key_Down);
            QTest::keyClick(&table, Qt::Key_Down);
            QTest::keyClick(&table, Qt::Key_Delete);
        } else {
            const QRect row = table.rectForRowAtIndexPath(ui::IndexPath::forRow(1));
            // A level drag of 160 pixels to the left, within row 1.
            drag(table.viewport(), QPoint(280, row.center().y()), QPoint(120, row.center().y()));
        }
        // Checked before the next line dereferences the result.
        QVERIFY(table.indexPathForDeleteConfirmation());
        QCOMPARE(table.indexPathForDeleteConfirmation()->row, 1);
        ui::TableViewCell *cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(1));
        QAbstractButton *button = cell->deleteConfirmationButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Delete"));
        QTRY_COMPARE(cell->editingOffset(), cell->deleteButtonWidth());
        // Neither gesture may delete or select by itself; the deletion is committed only by the
        // button click below.
        QVERIFY(rows.committed.isEmpty());
        QVERIFY(rows.selected.isEmpty());

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(rows.committed, QList<int> {1});
        QCOMPARE(table.numberOfRowsInSection(0), 4);
        QTRY_VERIFY(!table.isAnimatingRows());
        // The row now at index 1 was "2" before the deletion. Reading "1" shows that its cell was
        // filled again for its new place.
        QCOMPARE(table.cellForRowAtIndexPath(ui::IndexPath::forRow(1))->textLabel()->text(),
                 QStringLiteral("1"));
    }

    void table_tapSelects_andDeselectionFades()
    {
        Rows rows;
        rows.count = 5;
        ui::TableView table(QRect(0, 0, 320, 480), ui::TableViewStyle::Plain);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.show();
        table.reloadData();
        const QRect row = table.rectForRowAtIndexPath(ui::IndexPath::forRow(2));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(rows.selected, QList<int> {2});
        ui::TableViewCell *cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(2));
        // Read straight after the click, before the event loop has had time to finish the fade.
        // The selection itself is already gone.
        QVERIFY(cell->highlight() > 0.5); // still fading
        QVERIFY(!table.indexPathForSelectedRow());
        QTRY_COMPARE(cell->highlight(), 0.0);
    }
};

QTEST_MAIN(TestTable)
#include "tst_table.moc"
