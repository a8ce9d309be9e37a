/*
 * Checks the friend picker pages with real scroll positions and mouse events on a list of forty
 * friends. The fixture seeds the friends, loads them and only then opens a picker. Ticks and
 * entries live in the shared SearchUserVm, and the tests use one row number for both its user list
 * and the picker's cell model, so the two have to stay in the same order. Row rectangles follow
 * the scroll position and are asked for again after each move.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

#include "app/views/chat/group/create_group.h"
#include "app/views/contact/select_friend.h"
#include "app/views/contact/select_friend_return_info.h"
#include "app/views/contact/widget/index_bar.h"
#include "app/views/contact/widget/search_user_bar_delegate.h"
#include "tests/picker/picker_test_support.h"

namespace people_picker_page_test {

namespace {

using picker_test::kOwn;

} // namespace

// Forty friends under the letters A, C and D (ten A, twenty C, ten D): a list taller than the window.
class PeoplePickerPageTest : public picker_test::PickerTest {
protected:
    // Ids are padded to two digits, so i = 3 gives "a03" with the name "Amy3". Grouped by letter,
    // A takes rows 0 to 9, C rows 10 to 29 and D rows 30 to 39, which the letter test depends on.
    void SetUp() override
    {
        PickerTest::SetUp();
        for (int i = 0; i < 10; ++i)
            befriend(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Amy%1").arg(i));
        for (int i = 0; i < 20; ++i)
            befriend(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Cid%1").arg(i));
        for (int i = 0; i < 10; ++i)
            befriend(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Dan%1").arg(i));
        loadFriends();
        m_picker = open(new SelectFriend(std::nullopt));
    }

    QScrollBar *bar() const { return m_picker->list()->verticalScrollBar(); }
    // In viewport coordinates: a top of 0 means that the row is the first one in view.
    QRect rowRect(int row) const
    {
        return m_picker->list()->visualRect(m_picker->list()->cellModel()->index(row));
    }

    SelectFriend *m_picker = nullptr;
};

TEST_F(PeoplePickerPageTest, TheBarsAndTheSearchBoxAreThePickersOwn)
{
    EXPECT_EQ(m_picker->completeButton()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(m_picker->completeButton()->styleSheet().contains(QStringLiteral("#0063ff")));
    EXPECT_EQ(m_picker->navBar()->leading(), m_picker->backButton());
    EXPECT_EQ(m_picker->searchBox()->height(), 40);
    EXPECT_EQ(m_picker->searchBox()->geometry().left(), 15);
    EXPECT_EQ(m_picker->searchField()->placeholderText(), QStringLiteral("搜索昵称"));
    EXPECT_TRUE(m_picker->searchField()->isReadOnly());
    // One row per friend: the letters are part of the cells and add no rows of their own. Row 0
    // carries "A" and row 1, also under A, carries none, so only the first row of a group shows
    // its letter.
    ASSERT_EQ(m_picker->list()->cellModel()->rowCount(), 40);
    const FriendsCell &first = m_picker->list()->cellModel()->cellAt(0);
    EXPECT_TRUE(first.selectMode);
    EXPECT_EQ(first.vipLevel, QStringLiteral("0"));
    EXPECT_EQ(first.letter, QStringLiteral("A"));
    EXPECT_FALSE(m_picker->list()->cellModel()->cellAt(1).letter.has_value());

    QTest::mouseClick(m_picker->searchBox(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<SearchUserBarDelegate *>(nav().topPage()), nullptr)
        << "the box opens the search page";
}

TEST_F(PeoplePickerPageTest, ATickFarDownChangesItsRowOnlyAndKeepsTheListWhereItWas)
{
    // Starting from the middle makes a jump back to the top visible; at position 0 it would go
    // unnoticed.
    bar()->setValue(bar()->maximum() / 2);
    const int scrolled = bar()->value();
    ASSERT_GT(scrolled, 0);
    FriendsCellListModel *model = m_picker->list()->cellModel();
    // Attached once the list is filled, so the spies count only what the ticks cause. A reset
    // would rebuild the whole list, whereas a tick should give one dataChanged for its own row.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    const QModelIndex visible =
        m_picker->list()->indexAt(QPoint(20, m_picker->list()->viewport()->height() / 2));
    ASSERT_TRUE(visible.isValid());
    const QString id = SearchUserVm::instance().userList().at(visible.row())->fakeUid;
    QTest::mouseClick(m_picker->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowRect(visible.row()).center());

    EXPECT_EQ(tickedIds(m_picker), QStringList{id});
    EXPECT_TRUE(model->cellAt(visible.row()).isSelected);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), visible.row());
    EXPECT_EQ(bar()->value(), scrolled);

    // A second row toggles alone too (several may be ticked); the first stays.
    SearchUserVm::instance().setSelectStatus(SearchUserVm::instance().userList().at(0)->fakeUid, true);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(tickedIds(m_picker).size(), 2);
    EXPECT_EQ(bar()->value(), scrolled);
}

TEST_F(PeoplePickerPageTest, ALetterBringsItsFirstRowToTheTopAndALetterWithoutRowsDoesNothing)
{
    const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
    int firstC = -1;
    int firstD = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (firstC < 0 && entries.at(i)->indexLetter == QStringLiteral("C"))
            firstC = i;
        if (firstD < 0 && entries.at(i)->indexLetter == QStringLiteral("D"))
            firstD = i;
    }
    // Fixes the grouping before any scrolling, so a wrong sort order fails here and not as a
    // puzzling position later.
    ASSERT_EQ(firstC, 10);
    ASSERT_EQ(firstD, 30);

    m_picker->scrollToLetter(QStringLiteral("C"));
    EXPECT_EQ(rowRect(firstC).top(), 0) << "the first C row, not the modelled offset";
    // The model's offsets count rows 80 and 50 high; the rows are taller, so they would land elsewhere.
    EXPECT_NE(double(bar()->value()), SearchUserVm::instance().letterOffsets().value(QStringLiteral("C")));

    // This is the position with C at the top, used both to show that Q moves nothing and that D
    // lies further down.
    const int before = bar()->value();
    m_picker->scrollToLetter(QStringLiteral("Q"));
    EXPECT_EQ(bar()->value(), before) << "no row has Q";

    // Through the index bar itself: a press on the letter's place on the strip.
    IndexBar *strip = m_picker->indexBar();
    ASSERT_NE(strip, nullptr);
    // The strip's places run from A, so 0 is A and 3 is D even though no friend is under B. Going
    // to A first also means that the press on D has to move the list from the very top.
    const QRect a = strip->letterRect(0);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, a.center());
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, a.center());
    EXPECT_EQ(bar()->value(), 0);
    const QRect d = strip->letterRect(3);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, d.center());
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, d.center());
    // D is near the end: the list scrolls as far as it can, the D row at or below the top.
    EXPECT_TRUE(rowRect(firstD).top() == 0 || bar()->value() == bar()->maximum());
    EXPECT_GT(bar()->value(), before);
}

// The index bar's strip lies at the right edge; the rows end before it, so a click at a tick circle's
// centre, delivered to whatever the window has at that point, ticks that row (and moves no letter).
TEST_F(PeoplePickerPageTest, EveryTickCircleBesideTheIndexBarTakesAClick)
{
    struct Case {
        const char *name;
        // A factory and not a ready page, so each picker is built only when its turn comes, after
        // the previous one has been removed.
        std::function<PeoplePickerPage *()> make;
    };
    const Case cases[] = {
        {"card picker", [] { return new SelectFriend(std::nullopt); }},
        {"user picker", [] { return new SelectFriendReturnInfo; }},
        {"new group", [] { return new CreateGroup; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeoplePickerPage *picker = open(c.make());
        ASSERT_NE(picker->indexBar(), nullptr);
        FriendsCellList *list = picker->list();
        const int before = list->verticalScrollBar()->value();
        // Row 0 shows a letter and rows 1 and 3 do not, so circles are tried in both kinds of row.
        for (int row : {0, 1, 3}) {
            SCOPED_TRACE(row);
            const QString id = SearchUserVm::instance().userList().at(row)->fakeUid;
            const RowLayout layout = list->cellDelegate()->layoutInView(list, list->cellModel()->index(row));
            ASSERT_TRUE(layout.contains(QStringLiteral("checkbox")));
            // The centre goes from viewport to window coordinates, because childAt looks from the
            // window. It is mapped back below into whichever widget was found, so the click takes
            // the route a real one would.
            const QPoint centre =
                list->viewport()->mapTo(window(), layout.rect(QStringLiteral("checkbox")).center());
            QWidget *under = window()->childAt(centre);
            ASSERT_NE(under, nullptr);
            // The strip may have children of its own, so being inside it counts as covered too.
            EXPECT_FALSE(picker->indexBar() == under || picker->indexBar()->isAncestorOf(under))
                << "the index bar covers the circle";
            QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(window(), centre));
            // Earlier rows stay ticked, so the id has to be among the ticked ones, not the only
            // one.
            EXPECT_TRUE(tickedIds(picker).contains(id));
            EXPECT_TRUE(list->cellModel()->cellAt(row).isSelected);
        }
        EXPECT_EQ(list->verticalScrollBar()->value(), before);
        // The strip still answers beside the rows.
        const QRect d = picker->indexBar()->letterRect(3);
        QTest::mousePress(picker->indexBar(), Qt::LeftButton, Qt::NoModifier, d.center());
        QTest::mouseRelease(picker->indexBar(), Qt::LeftButton, Qt::NoModifier, d.center());
        EXPECT_GT(list->verticalScrollBar()->value(), before);
        // Removes the picker and runs the pending events before the next one opens, so childAt
        // finds the new page's widgets. The picker and list pointers must not be used after this.
        nav().removeRoute(picker);
        test_wait::drain();
    }
}

} // namespace people_picker_page_test
