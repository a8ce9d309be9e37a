// The circle square (browsing and picking) against the in-process devservice.

#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QTest>

#include "app/api/api_login.h"
#include "app/app_wiring.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/paged_record_model.h"
#include "app/components/search_page.h"
#include "app/dynamics/views/topic_view.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/vm/select_circle_sort_vm.h"
#include "app/views/uzone/widget/circle_square_row_delegate.h"
#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace circle_square_test {

using dynamics_search_fixture::kAuthor;
using dynamics_search_fixture::kViewer;

namespace {

// One path serves three requests, told apart by their query: level 1 reads the categories for the
// side bar, level 2 with a parentId reads one category's circles, and a search sends the name. A
// test that counts requests to it therefore counts all three kinds together.
const QString kSortList = QStringLiteral("io-note/api/circle/getCirCleList");
const QString kRecommend = QStringLiteral("io-note/api/circle/index");

} // namespace

namespace {

// Types `text` key by key as a keyboard (or an input method's commits) would.
void typeInto(QWidget *field, const QString &text)
{
    // sendEvent delivers each event before it returns, so the field has handled one character
    // before the next arrives. The character travels only in the event's text, as Key_unknown
    // names no key. Each QChar is one press, which holds for the texts used here; a character
    // outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

} // namespace

class CircleSquare : public dynamics_search_fixture::SearchPages {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        SearchPages::SetUp();
        // The second category has no id on purpose: choosing it must ask for parentId 0.
        CircleSquareEndpoints::of(dev()).setCategories(
            {Json{{"id", 3}, {"name", "美食"}}, Json{{"name", "无编号"}}});
        // Circle 1 lies under category 3. Circle 2 has no parentId and circle 4 has 0, and both
        // are listed for parentId 0. The counts left out, such as circle 4's subscribes, must show
        // as 0 in the rows.
        CircleEndpoints::of(dev()).setCircles({
            Json{{"id", 1}, {"name", "火锅同好会"}, {"parentId", 3}, {"subscribes", 4}, {"postCount", 2}},
            // Ten characters, then eleven.
            Json{{"id", 2}, {"name", "一二三四五六七八九十"}, {"subscribes", 0}},
            Json{{"id", 4}, {"name", "一二三四五六七八九十甲"}, {"parentId", 0}, {"postCount", 9}},
        });
        signInAs(kViewer);
    }

    // Opens the square as the feed or an editor opens it; waits for its first lists.
    SelectCircleSortView *open(bool picker)
    {
        // The empty page gives the square something to close back to, and the depth is read before
        // the square is pushed, so a finished pick must bring the navigator back to exactly
        // baseDepth.
        show(new QWidget);
        baseDepth = nav->depth();
        square = new SelectCircleSortView(picker);
        // Each opening gets a fresh slot, so a second opening within one test can't mistake the
        // first one's answer for its own.
        result = std::make_shared<std::optional<std::optional<QVariant>>>();
        startDetached(awaitPage(nav, square, result), "square under test");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns the page.
        EXPECT_TRUE(
            test_wait::until([&] { return SelectCircleSortVm::instance().squareCircles()->size() == 3; }));
        return square;
    }

    // Static and with the slot passed by value: the coroutine is suspended as long as the page is
    // open, well after open() has returned, and its own shared_ptr keeps the slot alive until the
    // answer is written.
    static QCoro::Task<void> awaitPage(Navigator *nav, QWidget *page,
                                       std::shared_ptr<std::optional<std::optional<QVariant>>> out)
    {
        *out = co_await nav->push(page);
    }

    // Needs open() first. It waits for the search page to be on top as well as created, so that
    // the events a test sends next reach a page that is really showing.
    SearchPage *openSearch()
    {
        QTest::mouseClick(square->searchField(), Qt::LeftButton);
        EXPECT_TRUE(
            test_wait::until([&] { return square->searchPage() && nav->topPage() == square->searchPage(); }));
        return square->searchPage();
    }

    // A circle without a name gives an empty string, so the positions still match the model's
    // rows.
    static QStringList names(PagedRecordModel<TopicEntity> *model)
    {
        QStringList out;
        for (const TopicEntity &t : model->records())
            out << t.name.value_or(QString());
        return out;
    }

    // The cast is unchecked: the list must use CircleSquareRowDelegate, as both the square's list
    // and the search list do. The rectangles are used as viewport coordinates for the clicks.
    RowLayout row(QListView *list, int r) const
    {
        auto *rows = static_cast<CircleSquareRowDelegate *>(list->itemDelegate());
        return rows->layoutInView(list, list->model()->index(r, 0));
    }

    // Item views take their mouse events on the viewport, and visualItemRect answers in its
    // coordinates. Row 0 is the recommended entry, row 1 the category with id 3, row 2 the one
    // without an id.
    void clickSide(int r)
    {
        QListWidget *side = square->sideBar();
        QTest::mouseClick(side->viewport(), Qt::LeftButton, {}, side->visualItemRect(side->item(r)).center());
    }

    SelectCircleSortView *square = nullptr;
    int baseDepth = 0;
    // Two levels: the outer optional is empty while the page is open, and the inner one tells
    // whether the page closed with a value.
    std::shared_ptr<std::optional<std::optional<QVariant>>> result;
};

TEST_F(CircleSquare, StartsOnRecommendedAndListsACategoryByItsIdOrZero)
{
    open(false);
    SelectCircleSortVm &vm = SelectCircleSortVm::instance();
    EXPECT_EQ(square->bar()->title(), QStringLiteral("圈子广场"));
    ASSERT_TRUE(square->sideBar()->isVisible());
    ASSERT_EQ(square->sideBar()->count(), 3);
    EXPECT_EQ(square->sideBar()->item(0)->text(), QStringLiteral("推荐"));
    EXPECT_EQ(square->sideBar()->item(1)->text(), QStringLiteral("美食"));
    EXPECT_TRUE(square->sideBar()->item(0)->font().bold());
    EXPECT_FALSE(square->sideBar()->item(1)->font().bold());
    // The recommended circles come from the other path, so the last request here is still the one
    // for the categories.
    EXPECT_EQ(lastQuery(kSortList).value("level"), QStringLiteral("1"));

    clickSide(2);
    // The recommended list has three circles and this category two, so the size alone shows that
    // the new list has arrived.
    ASSERT_TRUE(test_wait::until([&] { return names(vm.squareCircles()).size() == 2; }));
    EXPECT_EQ(lastQuery(kSortList).value("parentId"), QStringLiteral("0"));
    EXPECT_EQ(lastQuery(kSortList).value("level"), QStringLiteral("2"));
    EXPECT_TRUE(square->sideBar()->item(2)->font().bold());
    EXPECT_FALSE(square->sideBar()->item(0)->font().bold());

    clickSide(1);
    ASSERT_TRUE(test_wait::until([&] { return names(vm.squareCircles()) == QStringList{"火锅同好会"}; }));
    EXPECT_EQ(lastQuery(kSortList).value("parentId"), QStringLiteral("3"));

    // Back to "推荐": the recommended list again.
    const int before = requestsTo(kRecommend);
    clickSide(0);
    ASSERT_TRUE(test_wait::until([&] { return vm.squareCircles()->size() == 3; }));
    // Exactly one more request: the recommended list is read again, not kept from the opening.
    EXPECT_EQ(requestsTo(kRecommend), before + 1);
}

TEST_F(CircleSquare, RowsCutLongNamesAndShowThePillByTheFollowFlag)
{
    open(false);
    QListView *list = square->circleList();
    // The recommended list does not say whether the user follows: every pill reads "去看看".
    struct Case {
        int row;
        QString name;
        QString counts;
    };
    // Ten characters fit whole; the eleventh is cut off and replaced by three dots, so circle 4
    // ends just as circle 2 does, plus the dots.
    const Case cases[] = {{0, "火锅同好会", "关注 4  帖子 2"},
                          {1, "一二三四五六七八九十", "关注 0  帖子 0"},
                          {2, "一二三四五六七八九十...", "关注 0  帖子 9"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const RowLayout l = row(list, c.row);
        EXPECT_EQ(l.text("name"), c.name);
        EXPECT_EQ(l.text("counts"), c.counts);
        EXPECT_EQ(l.text("pill"), QStringLiteral("去看看"));
    }
    // A category's list says so: not followed reads "关注".
    clickSide(1);
    ASSERT_TRUE(test_wait::until([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(row(list, 0).text("pill"), QStringLiteral("关注"));
}

TEST_F(CircleSquare, FollowFlipsTheCircleInBothListsAndGoToSeeOpensItsHome)
{
    open(false);
    SelectCircleSortVm &vm = SelectCircleSortVm::instance();
    // A category is chosen first because its list carries the follow flag, which the pill needs to
    // offer following at all.
    clickSide(1);
    ASSERT_TRUE(test_wait::until([&] { return vm.squareCircles()->size() == 1; }));
    SearchPage *search = openSearch();
    emit search->submitted(QStringLiteral("火锅"));
    ASSERT_TRUE(test_wait::until([&] { return names(vm.searchResults()) == QStringList{"火锅同好会"}; }));
    EXPECT_EQ(lastQuery(kSortList).value("name"), QStringLiteral("火锅"));
    QListView *results = square->searchList();
    ASSERT_EQ(row(results, 0).text("pill"), QStringLiteral("关注"));

    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row(results, 0).rect("pill").center());
    ASSERT_TRUE(test_wait::until([&] { return row(results, 0).text("pill") == QStringLiteral("去看看"); }));
    // The square's list lies under the search page and was not clicked, yet its row for the same
    // circle must change too.
    EXPECT_EQ(row(square->circleList(), 0).text("pill"), QStringLiteral("去看看"));
    EXPECT_TRUE(CircleEndpoints::of(dev()).followedBy(kViewer).contains(1));
    // The search page stays; now the pill opens the circle's home over it.
    EXPECT_EQ(nav->topPage(), search);
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row(results, 0).rect("pill").center());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CircleSortHome *>(nav->topPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CircleSortHome *>(nav->topPage())->topic().id, 1);
    // Still one followed circle: the second click on the pill opened the home and left the follow
    // as it was.
    EXPECT_EQ(CircleEndpoints::of(dev()).followedBy(kViewer).size(), 1);
}

TEST_F(CircleSquare, APickerHasNoPillsAndReturnsTheCircleFromTheListOrTheSearch)
{
    for (bool fromSearch : {false, true}) {
        SCOPED_TRACE(fromSearch);
        open(true);
        QListView *list = square->circleList();
        EXPECT_FALSE(row(list, 0).contains("pill"));
        if (fromSearch) {
            SearchPage *search = openSearch();
            emit search->submitted(QStringLiteral("甲"));
            ASSERT_TRUE(test_wait::until(
                [&] { return SelectCircleSortVm::instance().searchResults()->size() == 1; }));
            list = square->searchList();
            EXPECT_FALSE(row(list, 0).contains("pill"));
        }
        // The click lands on the name, as a picker's row has no pill. The query 甲 matches only
        // circle 4, hence the expected id 4 from the search and 1 from the first row of the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(list, 0).rect("name").center());
        ASSERT_TRUE(test_wait::until([&] { return result->has_value(); }));
        // The outer value says the page has closed; this one says it closed with a circle.
        ASSERT_TRUE(result->value().has_value());
        EXPECT_EQ(result->value()->value<TopicEntity>().id, fromSearch ? 4 : 1);
        // Both pages closed: the page below the square is on top again.
        EXPECT_EQ(nav->depth(), baseDepth);
        test_wait::drain();
    }
}

TEST_F(CircleSquare, TheSameQueryTwiceSearchesOnceAndAReopenedPageShowsTheLastResults)
{
    open(false);
    SearchPage *search = openSearch();
    emit search->submitted(QStringLiteral("一二"));
    ASSERT_TRUE(
        test_wait::until([&] { return SelectCircleSortVm::instance().searchResults()->size() == 2; }));
    const int asked = requestsTo(kSortList);
    emit search->submitted(QStringLiteral("一二"));
    test_wait::drain();
    // The drain before this gives a second request time to go out, so an unchanged count means
    // none was made.
    EXPECT_EQ(requestsTo(kSortList), asked);

    QTest::mouseClick(search->action(), Qt::LeftButton);
    // Both conditions matter: the square must be on top and must have let go of its search page,
    // or the next openSearch() could return the old one.
    ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == square && !square->searchPage(); }));
    search = openSearch();
    // Nothing has been submitted on the new page yet; the two rows come from the shared view
    // model, which outlives the page.
    EXPECT_EQ(square->searchList()->model()->rowCount(), 2);
    // A new opening forgets the last query: the same text asks again.
    emit search->submitted(QStringLiteral("一二"));
    ASSERT_TRUE(test_wait::until([&] { return requestsTo(kSortList) == asked + 1; }));
}

// Typing searches as the query changes: a burst of keys is one search once the query rests, an emptied
// query lists every circle, and Enter searches at once without a second search after the wait.
TEST_F(CircleSquare, TheQuerySearchesAsItChangesOnceItRests)
{
    // Set before the square opens, so that the search wait runs on a clock that moves only by
    // advance() and the test can stop one millisecond short of it.
    ui_clock::setManual(true);
    open(false);
    SearchPage *search = openSearch();
    const int before = requestsTo(kSortList);
    typeInto(search->field(), QStringLiteral("火锅"));
    test_wait::drain();
    ui_clock::advance(SelectCircleSortView::searchDelay - std::chrono::milliseconds(1));
    test_wait::drain();
    EXPECT_EQ(requestsTo(kSortList), before) << "nothing while the keys come";
    // The last millisecond completes the wait. Two characters were typed, but the count rises by
    // one only.
    ui_clock::advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test_wait::until([&] { return requestsTo(kSortList) == before + 1; }));
    EXPECT_EQ(lastQuery(kSortList).value("name"), QStringLiteral("火锅"));
    ASSERT_TRUE(
        test_wait::until([&] { return SelectCircleSortVm::instance().searchResults()->size() == 1; }));
    EXPECT_EQ(square->lastQuery(), QStringLiteral("火锅"));

    // One backspace for each of the two characters. The clock stands still between them, so the
    // half-deleted query is never searched.
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    ui_clock::advance(SelectCircleSortView::searchDelay);
    ASSERT_TRUE(test_wait::until([&] { return requestsTo(kSortList) == before + 2; }));
    // The name is left out of the request altogether, not sent empty.
    EXPECT_FALSE(lastQuery(kSortList).contains("name")) << "an emptied query lists every circle";
    ASSERT_TRUE(
        test_wait::until([&] { return SelectCircleSortVm::instance().searchResults()->size() == 3; }));

    typeInto(search->field(), QStringLiteral("一二"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(test_wait::until([&] { return requestsTo(kSortList) == before + 3; }));
    EXPECT_EQ(lastQuery(kSortList).value("name"), QStringLiteral("一二"));
    // Twice the delay is more than enough for a wait started by the typing to run out, so a search
    // left pending by Enter would show in the count.
    ui_clock::advance(SelectCircleSortView::searchDelay * 2);
    test_wait::drain();
    EXPECT_EQ(requestsTo(kSortList), before + 3) << "the wait after Enter searches nothing more";
}

TEST_F(CircleSquare, AnotherUserNeverSeesTheEarlierResults)
{
    app_wiring::install();
    open(false);
    emit openSearch()->submitted(QStringLiteral("火锅"));
    ASSERT_TRUE(
        test_wait::until([&] { return SelectCircleSortVm::instance().searchResults()->size() == 1; }));
    // Only the search page is popped; the square stays open while the user changes.
    nav->pop();
    test_wait::drain();
    run(ApiLogin::clearSignedInState());
    signInAs(kAuthor);
    EXPECT_EQ(SelectCircleSortVm::instance().searchResults()->size(), 0);
}

TEST_F(CircleSquare, AHeldReplyOfAnEarlierCategoryIsDroppedAfterALaterOne)
{
    open(false);
    SelectCircleSortVm &vm = SelectCircleSortVm::instance();
    dev().holdPath(kSortList);
    clickSide(1);
    // The first request must have been caught before the path is released, otherwise it would be
    // answered at once and nothing would arrive late.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    // This lets later requests through while the one already held stays held until releaseHeld.
    dev().unholdPath(kSortList);
    clickSide(2);
    ASSERT_TRUE(test_wait::until([&] { return vm.squareCircles()->size() == 2; }));
    EXPECT_EQ(dev().releaseHeld(kSortList), 1);
    test_wait::drain();
    // Had the late reply been taken, the list would hold only 火锅同好会, the circle of category 3.
    EXPECT_EQ(names(vm.squareCircles()), (QStringList{"一二三四五六七八九十", "一二三四五六七八九十甲"}));
    EXPECT_TRUE(square->sideBar()->item(2)->font().bold());
}

TEST_F(CircleSquare, FailedListsShowNoSideBarAndNoCircles)
{
    CircleSquareEndpoints::of(dev()).setCategories({});
    // With this path failing, neither the categories nor a category's circles can be read; the
    // next reply does the same to the recommended list.
    dev().setReply(kSortList, DevService::plainReply(500, nullptr, QStringLiteral("busy")));
    dev().setReply(kRecommend, DevService::plainReply(500, nullptr, QStringLiteral("busy")));
    show(new QWidget);
    // The page is pushed directly because open() waits for three circles, which never come here.
    square = new SelectCircleSortView(false);
    nav->pushPage(square, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return requestsTo(kRecommend) == 1; }));
    // The request has been counted but its reply may still be under way; the checks below must see
    // the page after the failure was handled.
    test_wait::drain();
    EXPECT_FALSE(square->sideBar()->isVisible());
    EXPECT_EQ(square->circleList()->model()->rowCount(), 0);
}

} // namespace circle_square_test
