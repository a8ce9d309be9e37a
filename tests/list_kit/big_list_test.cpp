// A list of 100,000 rows: a sound model, a view that scrolls over it, and single-row updates.
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "tests/list_kit/list_kit_fixtures.h"

namespace big_list_test {

using namespace listkit_test;

namespace {

// Fills a model with this many records and checks it through a view of fixed size: the model's
// signals stay consistent, scroll values map to the right rows, and changing one record announces
// just that row. The fixture gives each test a fresh model, delegate and shown view. Records are
// numbered from 0, so a row's number doubles as its record's number in the expectations until rows
// are inserted or removed. A last test, outside the fixture, uses a smaller list whose row heights
// come from the delegate.
constexpr int kRows = 100000;

// Members are destroyed in reverse order, so the view goes before the delegate and model it points
// to. Keep the view declared last.
class BigListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setRecords(people(0, kRows));
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(360, 600);
        view.show();
    }

    PersonModel model;
    PersonDelegate delegate;
    RefreshListView view;
};

TEST_F(BigListTest, ModelPassesTheItemModelTester)
{
    // The log is declared outside the inner block so that it outlives the tester and can be read
    // once the tester is gone. Warning mode makes the tester report a broken rule as a message
    // rather than abort the run.
    ModelTesterLog log;
    {
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.modifyAt(kRows - 1, [](Person &p) { p.note = QStringLiteral("changed"); });
        // The new records are numbered from kRows, so they do not repeat an existing number. Two
        // are added and the second is removed again, which leaves kRows + 1 rows.
        model.prepend(people(kRows, 2));
        model.removeAt(1);
    }
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(model.rowCount(), kRows + 1);
}

TEST_F(BigListTest, ViewScrollsAnywhereInTheList)
{
    QScrollBar *bar = view.verticalScrollBar();
    const int rowHeight = RowDelegate::defaultRowHeight;
    // No page came from a loader, so no footer extends the range.
    EXPECT_EQ(bar->maximum(), kRows * rowHeight - view.viewport()->height());

    struct Case {
        int value;
        int firstRow;
    };
    // The middle case stops 10 pixels into row 50000, so that row is still the first visible one
    // and its top lies at -10. The other two land exactly on a row's edge and expect a top of 0.
    for (const Case &c : {Case{0, 0}, Case{rowHeight * 50000 + 10, 50000}, Case{rowHeight * 77777, 77777}}) {
        bar->setValue(c.value);
        const QModelIndex first = view.firstVisibleIndex();
        ASSERT_TRUE(first.isValid());
        EXPECT_EQ(first.row(), c.firstRow);
        EXPECT_EQ(view.visualRect(first).top(), c.firstRow * rowHeight - c.value);
        EXPECT_EQ(delegate.layoutInView(&view, first).text(QStringLiteral("name")),
                  QStringLiteral("p%1").arg(c.firstRow));
    }

    view.scrollToBottom();
    const QModelIndex last = model.index(kRows - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // QRect::bottom() is the last pixel inside the rectangle, hence the height minus 1.
    EXPECT_EQ(view.visualRect(last).bottom(), view.viewport()->height() - 1);
    EXPECT_EQ(view.indexAt(QPoint(10, view.viewport()->height() - 2)), last);

    view.scrollTo(model.index(12345), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(view.firstVisibleIndex().row(), 12345);
}

TEST_F(BigListTest, UpdatingOneRowChangesOnlyThatRow)
{
    view.verticalScrollBar()->setValue(RowDelegate::defaultRowHeight * 60000);
    const int valueBefore = view.verticalScrollBar()->value();
    // The spies are attached after the fixture has filled the model, so they count only what the
    // update emits. A reset or layout change would make the view rework far more than one row.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const int row = 60003;
    model.modifyAt(row, [](Person &p) { p.name = QStringLiteral("新名字"); });

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // Stops here unless there is exactly one signal, since the lines below read its arguments. Its
    // first and last index must both be the changed row.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(row));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(row));
    EXPECT_EQ(view.verticalScrollBar()->value(), valueBefore);
    EXPECT_EQ(delegate.layoutInView(&view, model.index(row)).text(QStringLiteral("name")),
              QStringLiteral("新名字"));
    // The neighbouring row must keep its old text, which shows that the delegate did not mix up
    // the two layouts.
    EXPECT_EQ(delegate.layoutInView(&view, model.index(row + 1)).text(QStringLiteral("name")),
              QStringLiteral("p%1").arg(row + 1));
}

TEST(RowHeightTest, DelegateProvidedHeightsLayTheRowsOut)
{
    PersonModel model;
    model.setRecords(people(0, 1000));
    PersonDelegate delegate(/*varyingHeights=*/true);
    RefreshListView view;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(360, 600);
    view.show();

    // The view has not been scrolled, so row 0 starts at 0 and each later top is the sum of the
    // heights before it. One wrong height would therefore shift every row after it.
    int top = 0;
    for (int row = 0; row < 12; ++row) {
        const QRect rect = view.visualRect(model.index(row));
        EXPECT_EQ(rect.top(), top) << "row " << row;
        EXPECT_EQ(rect.height(), PersonDelegate::heightFor(row)) << "row " << row;
        top += rect.height();
    }
    int total = 0;
    // Heights are looked up by record number, which equals the row here because the records start
    // at 0. The sum covers all 1000 rows, including those never shown, so the scroll range must
    // count their real heights too.
    for (int id = 0; id < 1000; ++id)
        total += PersonDelegate::heightFor(id);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), total - view.viewport()->height());
    // Rows span the viewport's width, so nothing scrolls sideways.
    EXPECT_EQ(view.visualRect(model.index(0)).width(), view.viewport()->width());
}

} // namespace

} // namespace big_list_test
