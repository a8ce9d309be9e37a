// Rows arriving above the first visible row leave the row the user reads where it was on screen.
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "app/components/list/load_more_footer.h"
#include "app/components/list/refresh_list_view.h"
#include "tests/list_kit/list_kit_fixtures.h"

namespace anchor_test {

using namespace listkit_test;

namespace {

// Scrolls a list partway into a row, inserts records above or below that row, and compares the
// record at the top of the viewport and its pixel offset before and after. The parameterized test
// takes its cases from this struct, including one with position keeping switched off as a control.
// A separate test does the same for a model filled through a loader, where the footer must move
// along with the rows. Both read the record's id and offset before inserting, because row numbers
// shift afterwards.
struct AnchorCase {
    const char *what;
    bool varyingHeights;
    int insertAt; // relative to the first visible row
    int count;
    bool keeps;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's
// description in failure messages instead of its raw bytes.
void PrintTo(const AnchorCase &c, std::ostream *os)
{
    *os << c.what;
}

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorTest, FirstVisibleRecordStaysInPlace)
{
    const AnchorCase c = GetParam();
    PersonModel model;
    model.setRecords(people(0, 2000));
    // The view does not own its model or delegate, so both are declared before it and destroyed
    // after it.
    PersonDelegate delegate(c.varyingHeights);
    RefreshListView view;
    view.setItemDelegate(&delegate);
    // Uniform sizes let the view measure one row and reuse the result, which holds only while the
    // delegate gives every row the same height.
    view.setUniformItemSizes(!c.varyingHeights);
    view.setKeepsReadingPosition(c.keeps);
    view.setModel(&model);
    view.resize(360, 600);
    view.show();

    // Partly scrolled into a row, as a reader usually is.
    view.verticalScrollBar()->setValue(5000 + 17);
    const QModelIndex first = view.firstVisibleIndex();
    ASSERT_TRUE(first.isValid());
    // The id and offset are copied out now, because a plain QModelIndex must not be used once rows
    // have been inserted.
    const int readId = model.at(first.row()).id;
    const int readTop = view.visualRect(first).top();
    // Proves the row is really cut by the viewport's top edge; with an offset of 0, losing the
    // partial scroll would go unnoticed.
    ASSERT_LT(readTop, 0);
    const int valueBefore = view.verticalScrollBar()->value();

    // -1000 is a marker for the very top of the list, not an offset. Otherwise 0 inserts directly
    // before the first visible row, -20 inserts twenty rows higher and 2 inserts below it.
    const int insertRow = c.insertAt == -1000 ? 0 : first.row() + c.insertAt;
    model.insertAt(insertRow, people(100000, c.count, QStringLiteral("new")));

    const QModelIndex nowFirst = view.firstVisibleIndex();
    ASSERT_TRUE(nowFirst.isValid());
    if (!c.keeps) {
        // Without the adjustment the new rows push the record down: the check above can fail.
        EXPECT_NE(model.at(nowFirst.row()).id, readId);
        return;
    }
    EXPECT_EQ(model.at(nowFirst.row()).id, readId);
    EXPECT_EQ(view.visualRect(nowFirst).top(), readTop);
    // Rows added below need no scrolling, so the value must stay exactly the same. Rows added
    // above must raise it, by an amount that depends on their heights.
    if (c.insertAt > 0)
        EXPECT_EQ(view.verticalScrollBar()->value(), valueBefore);
    else
        EXPECT_GT(view.verticalScrollBar()->value(), valueBefore);
}

INSTANTIATE_TEST_SUITE_P(Inserts, AnchorTest,
                         ::testing::Values(AnchorCase{"on top, uniform rows", false, -1000, 7, true},
                                           AnchorCase{"on top, rows of varying height", true, -1000, 7, true},
                                           AnchorCase{"just above the first visible row", true, 0, 3, true},
                                           AnchorCase{"some rows above it", false, -20, 40, true},
                                           AnchorCase{"below it", true, 2, 5, true},
                                           AnchorCase{"on top, position not kept", false, -1000, 7, false}),
                         [](const ::testing::TestParamInfo<AnchorCase> &info) {
                             // Test names may hold only letters, digits and underscores, so "on
                             // top, uniform rows" becomes "on_top__uniform_rows". Descriptions
                             // must stay distinct after this replacement. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.what;
                             for (char &ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

TEST(AnchorPagedTest, NewRecordsArrivingAboveWhilePagedKeepThePlace)
{
    ScriptedLoader loader;
    PersonModel model(loader.loader());
    PersonDelegate delegate;
    RefreshListView view;
    view.setItemDelegate(&delegate);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(360, 600);
    view.show();
    ASSERT_TRUE(model.refresh());
    // The refresh only starts the request; the 20 rows exist once the loader has answered, so
    // scrolling has to come after this.
    loader.answerLatest(20);
    view.verticalScrollBar()->setValue(130);
    const int readId = model.at(view.firstVisibleIndex().row()).id;
    const int readTop = view.visualRect(view.firstVisibleIndex()).top();

    model.prepend(people(500, 2, QStringLiteral("incoming")));
    EXPECT_EQ(model.at(view.firstVisibleIndex().row()).id, readId);
    EXPECT_EQ(view.visualRect(view.firstVisibleIndex()).top(), readTop);
    // Two rows of the default height came in above, so the value grows by exactly that much. The
    // footer's expected top, 22 rows minus the new value, therefore equals 20 rows minus 130, its
    // place before the insert.
    EXPECT_EQ(view.verticalScrollBar()->value(), 130 + 2 * RowDelegate::defaultRowHeight);
    // The footer still follows the last row.
    EXPECT_EQ(view.loadMoreFooter()->geometry().top(),
              22 * RowDelegate::defaultRowHeight - view.verticalScrollBar()->value());
}

} // namespace

} // namespace anchor_test
