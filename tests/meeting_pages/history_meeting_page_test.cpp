/*
 * Checks the meeting history page, opened from the lobby, and the minutes page behind its rows. A
 * test sets a reply or creates meetings, opens the page through the fixture class, then refreshes,
 * searches or loads more and compares the rows with the parameters of the last request. Lobby and
 * history ask for their lists under the same path, so request counts are read as differences from
 * an earlier value. Searches wait on a delay that the tests step forward by hand with ui_clock,
 * and settle() has to follow an action before its rows are read.
 */
#include "app/components/list/refresh_list_view.h"
#include "app/utils/ui_clock.h"
#include "app/views/meeting/history_meeting_cell_delegate.h"
#include "app/views/meeting/history_meeting_list_model.h"
#include "app/views/meeting/history_meeting_page.h"
#include "app/views/meeting/meeting_both.h"
#include "l10n/s.h"
#include "tests/meeting_pages/meeting_pages_fixture.h"
#include "l10n/s.h"

namespace meeting_pages_test {
namespace {

using namespace std::chrono_literals;
using meeting_lobby_test::kListPath;

// Builds one ended meeting from its number: 3 gives the code 20000003 and the name 周会3, so the
// records of a page differ from each other.
Json pastMeeting(int i, const char *summary = "")
{
    Json m{{"roomCode", QStringLiteral("%1").arg(20000000 + i).toStdString()},
           {"roomName", QStringLiteral("周会%1").arg(i).toStdString()},
           {"updateTime", "2026-12-15 18:00:00"},
           {"initiator", "Ann"},
           {"status", "2"}};
    // Without a summary the key is left out, and the record is one of a meeting that has no
    // minutes.
    if (*summary)
        m["summary"] = summary;
    return m;
}

// Makes `count` records numbered from `first`. The total is always given as 100, whatever the
// number of records, so a list that ends after 19 rows has ended because of the short page and not
// because of the total.
Json pageOf(int first, int count)
{
    Json lists = Json::array();
    for (int i = first; i < first + count; ++i)
        lists.push_back(pastMeeting(i));
    return Json{{"count", 100}, {"lists", lists}};
}

// Adds to the pane fixture the steps the history tests share. `history` has to be set before
// settle(), row() or submit() is used; openHistory() does that and returns with the first load
// finished.
class HistoryMeetingTest : public MeetingPagesTest {
protected:
    HistoryMeetingPage *openHistory()
    {
        // The lobby has already used this path, so a request counts as the page's own only when
        // the number rises above this one.
        const int before = answered(kListPath);
        history = openEntry<HistoryMeetingPage>(3);
        EXPECT_TRUE(test_wait::until([&] { return requests(kListPath) > before; }));
        settle();
        return history;
    }
    // Waits until the list requests are answered and the model has stopped loading, then runs
    // pending events so that the view has caught up.
    void settle()
    {
        answered(kListPath);
        // The pointer is checked first: if the page is destroyed, the wait fails instead of
        // reading a dead object.
        EXPECT_TRUE(test_wait::until([&] { return history && !history->listModel()->isLoading(); }));
        test_wait::drain(2);
    }
    // Asks the delegate for the layout of a row in the view, which gives both the texts drawn and
    // the places to click.
    RowLayout row(int r) const
    {
        return history->cellDelegate()->layoutInView(history->listView(), history->listModel()->index(r));
    }
    // Sets the text and presses Return. The key is what asks for a search; setting the text alone
    // does not.
    void submit(const QString &text)
    {
        history->searchField()->setText(text);
        QTest::keyClick(history->searchField(), Qt::Key_Return);
    }
    // Becomes null by itself when the page is destroyed, for example after it was popped.
    QPointer<HistoryMeetingPage> history;
};

// Creates two meetings, gives one of them a summary, and follows that row from its button to the
// minutes page and on to the clipboard.
TEST_F(HistoryMeetingTest, RowsShowTheMeetingsAndOnlyMinutesOfferTheirButton)
{
    as(ann);
    const QString now = MeetingEndpoints::timeText(app_clock::nowMs());
    ASSERT_TRUE(run(api().openLive(2, QStringLiteral("31111111"), 2, now, 30)).isSuccess());
    ASSERT_TRUE(run(api().openLive(1, QStringLiteral("32222222"), 2, now, 30)).isSuccess());
    ASSERT_TRUE(meetings().changeRoom(QStringLiteral("31111111"), Json{{"summary", "一、议题\n二、结论"}}));
    ASSERT_NE(openHistory(), nullptr);
    const Json params = lastParams(kListPath);
    EXPECT_EQ(params["pageNo"], Json(1));
    EXPECT_EQ(params["pageSize"], Json(20));
    EXPECT_EQ(params["userId"], Json(ann.uid.toStdString()));
    // The history asks without a day and, before a search, without a keyword. The missing
    // startTime also tells its requests from the lobby's.
    EXPECT_FALSE(params.contains("keyword"));
    EXPECT_FALSE(params.contains("startTime"));
    ASSERT_EQ(history->listModel()->size(), 2);
    EXPECT_FALSE(history->emptyLabel()->isVisible());
    // The order of the two rows is not assumed; the row is found by its code, and -1 left over
    // would stop the test before the clicks.
    int minutesRow = -1;
    for (int r = 0; r < 2; ++r) {
        const RowLayout layout = row(r);
        EXPECT_EQ(layout.text("name"), QStringLiteral("Ann的会议"));
        EXPECT_EQ(layout.text("detail"), QStringLiteral("时间:2026-12-16 10:00:00 发起人:Ann"));
        if (layout.text("code") == QStringLiteral("31111111")) {
            minutesRow = r;
            EXPECT_EQ(layout.text("summary"), S::current()->meeting_summary());
        } else {
            EXPECT_EQ(layout.text("code"), QStringLiteral("32222222"));
            EXPECT_FALSE(layout.contains("summary"));
        }
    }
    ASSERT_GE(minutesRow, 0);
    // A tap elsewhere on the row opens nothing.
    QTest::mouseClick(history->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      row(minutesRow).rect("name").center());
    test_wait::drain(3);
    EXPECT_EQ(pane->topWidget(), history.data());
    QTest::mouseClick(history->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      row(minutesRow).rect("summary").center());
    ASSERT_TRUE(test_wait::until([&] { return topOf<MeetingBoth>(pane) != nullptr; }));
    auto *minutes = topOf<MeetingBoth>(pane);
    // The heading is the meeting's name, Ann的会议, followed directly by 会议纪要, with nothing between
    // them.
    EXPECT_EQ(minutes->headingLabel()->text(), QStringLiteral("Ann的会议会议纪要"));
    EXPECT_EQ(minutes->timeLabel()->text(), QStringLiteral("纪要总结于：2026-12-16 10:00:00"));
    EXPECT_EQ(minutes->summaryLabel()->text(), QStringLiteral("一、议题\n二、结论"));
    EXPECT_TRUE(minutes->summaryLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    click(minutes->copyButton());
    EXPECT_EQ(clipboardText(), QStringLiteral("一、议题\n二、结论"));
    EXPECT_EQ(toastText(), S::current()->general_copied());
}

// Looks at missing values twice: first on a minutes page built from an empty record, then on a
// list record without name and initiator.
TEST_F(HistoryMeetingTest, MinutesWithoutANameOrASummaryShowAndCopyNothingExtra)
{
    voice_live::RoomInfoEntity bare;
    MeetingBoth minutes(bare);
    EXPECT_EQ(minutes.headingLabel()->text(), S::current()->meeting_summary());
    EXPECT_EQ(minutes.timeLabel()->text(), QStringLiteral("纪要总结于："));
    EXPECT_EQ(minutes.summaryLabel()->text(), QString());
    // A known text is put on the clipboard first, so that copying an empty summary can be seen to
    // leave it alone and not to clear it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    minutes.copySummary();
    test_wait::drain(2);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(toastText(), QString());

    // In the history a meeting without a name reads "会议".
    Json unnamed = pastMeeting(1, "要点");
    unnamed.erase("roomName");
    unnamed.erase("initiator");
    dev().setReply(kListPath, DevService::plainReply(10000, Json{{"lists", Json::array({unnamed})}}));
    ASSERT_NE(openHistory(), nullptr);
    ASSERT_EQ(history->listModel()->size(), 1);
    EXPECT_EQ(row(0).text("name"), QStringLiteral("会议"));
    EXPECT_EQ(row(0).text("detail"), QStringLiteral("时间:2026-12-15 18:00:00 发起人:"));
    history->openSummary(0);
    ASSERT_TRUE(test_wait::until([&] { return topOf<MeetingBoth>(pane) != nullptr; }));
    // The 会议 shown in the row is a substitute made for the list; the minutes page gets no name and
    // falls back to its bare title.
    EXPECT_EQ(topOf<MeetingBoth>(pane)->headingLabel()->text(), S::current()->meeting_summary());
}

// Steps the clock around the 500 ms search delay to show that a second submit restarts it and that
// one request comes out.
TEST_F(HistoryMeetingTest, SubmitsWithinTheDelayMakeOneSearchAndTypingMakesNone)
{
    ASSERT_NE(openHistory(), nullptr);
    const int before = requests(kListPath);
    history->searchField()->setText(QStringLiteral("typed only"));
    // Twice the delay, so a search started by typing would have run by now.
    ui_clock::advance(1s);
    EXPECT_EQ(answered(kListPath), before) << "typing alone starts nothing";

    submit(QStringLiteral(" abc "));
    ui_clock::advance(300ms);
    submit(QStringLiteral(" abc "));
    // This is 799 ms after the first submit but 499 ms after the second. No request yet means that
    // the delay counts from the last one; the next millisecond completes it.
    ui_clock::advance(499ms);
    EXPECT_EQ(answered(kListPath), before);
    ui_clock::advance(1ms);
    settle();
    EXPECT_EQ(requests(kListPath), before + 1);
    EXPECT_EQ(lastParams(kListPath)["keyword"], Json("abc"));
    EXPECT_EQ(lastParams(kListPath)["pageNo"], Json(1));

    // Blanks are trimmed as in "abc" above. Nothing remains, so the list is asked for again
    // without a keyword; the submit is not ignored.
    submit(QStringLiteral("   "));
    ui_clock::advance(500ms);
    settle();
    EXPECT_EQ(requests(kListPath), before + 2);
    EXPECT_FALSE(lastParams(kListPath).contains("keyword"));
}

TEST_F(HistoryMeetingTest, ASearchSubmittedDuringARefreshRunsWhenItEnds)
{
    // Held before the page opens, so that its first load is the one caught.
    dev().holdPath(kListPath);
    history = openEntry<HistoryMeetingPage>(3);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    submit(QStringLiteral("周会"));
    // The delay runs out while the first load is still held, so the search is due at a time when
    // it cannot start yet.
    ui_clock::advance(500ms);
    dev().unholdPath(kListPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return requests(kListPath) >= 3; })); // lobby, history, search
    settle();
    EXPECT_EQ(lastParams(kListPath)["keyword"], Json("周会"));
}

// The page size is 20, so 20 records leave the list open for more and 19 end it. In the second
// case asking for more must send nothing.
TEST_F(HistoryMeetingTest, AFullPageAsksForMoreAndAShortOneEndsTheList)
{
    const struct {
        int firstPage;
        bool more;
    } cases[] = {{20, true}, {19, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstPage);
        dev().setReply(kListPath, DevService::plainReply(10000, pageOf(0, c.firstPage)));
        ASSERT_NE(openHistory(), nullptr);
        ASSERT_EQ(history->listModel()->size(), c.firstPage);
        EXPECT_EQ(history->listModel()->hasMore(), c.more);
        const int before = requests(kListPath);
        history->listView()->startLoadMore();
        settle();
        EXPECT_EQ(requests(kListPath), before + (c.more ? 1 : 0));
        if (c.more) {
            EXPECT_EQ(lastParams(kListPath)["pageNo"], Json(2));
            // The set reply answers page 2 with the same 20 records, and the list still grows to
            // 40: rows are appended without merging equal codes.
            EXPECT_EQ(history->listModel()->size(), 40);
        }
        pane->pop();
        // The next case clicks an entry of the lobby, so the lobby has to be on top again first.
        ASSERT_TRUE(test_wait::until([&] { return pane->topWidget() == lobby.data(); }));
    }
}

// Runs each failing reply through a load for more and then through a refresh, because the two end
// differently: the first keeps the 20 rows, the second removes them.
TEST_F(HistoryMeetingTest, FailuresEmptyARefreshAndEndALoadForMore)
{
    dev().setReply(kListPath, DevService::plainReply(10000, pageOf(0, 20)));
    ASSERT_NE(openHistory(), nullptr);
    ASSERT_EQ(history->listModel()->size(), 20);
    const struct {
        const char *name;
        DevService::Reply reply;
    } failures[] = {
        {"a refusal", DevService::plainReply(10001, Json(), QStringLiteral("失败"))},
        {"no data", DevService::plainReply(10000, Json())},
        {"a count as text", DevService::plainReply(10000, Json{{"count", "3"}, {"lists", Json::array()}})},
        {"text that is no JSON", DevService::plainReply(10000, Json("{oops"))},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        // Each pass starts from a good full page. The pass before left the list empty and ended,
        // and an ended list would not ask for more.
        dev().setReply(kListPath, DevService::plainReply(10000, pageOf(0, 20)));
        history->refreshList();
        settle();
        ASSERT_EQ(history->listModel()->size(), 20);
        dev().setReply(kListPath, f.reply);
        history->listView()->startLoadMore();
        settle();
        EXPECT_EQ(history->listModel()->size(), 20) << "a failed load for more keeps the rows";
        EXPECT_FALSE(history->listModel()->hasMore()) << "and ends the list";
        // The failing reply is still set, so this refresh meets the same failure as the load for
        // more.
        history->refreshList();
        settle();
        EXPECT_EQ(history->listModel()->size(), 0) << "a failed refresh empties it";
        EXPECT_TRUE(history->emptyLabel()->isVisible());
        EXPECT_EQ(history->emptyLabel()->text(), S::current()->meeting_history_empty());
        EXPECT_EQ(toastText(), QString());
    }
    // A text holding the JSON object reads as the object.
    dev().setReply(kListPath, DevService::plainReply(10000, Json(pageOf(0, 3).dump())));
    history->refreshList();
    settle();
    EXPECT_EQ(history->listModel()->size(), 3);
}

// Signs out while five rows are shown. A refresh then has to end without a request and without
// emptying the list, unlike a refresh that fails.
TEST_F(HistoryMeetingTest, SignedOutTheListIsLeftAsItIsWithoutARequest)
{
    dev().setReply(kListPath, DevService::plainReply(10000, pageOf(0, 5)));
    ASSERT_NE(openHistory(), nullptr);
    ASSERT_EQ(history->listModel()->size(), 5);
    UserInfoVm::instance().logout();
    const int before = requests(kListPath);
    history->refreshList();
    settle();
    // The refresh must be closed even though no reply will arrive to end it.
    EXPECT_FALSE(history->listView()->isRefreshing());
    EXPECT_EQ(requests(kListPath), before);
    EXPECT_EQ(history->listModel()->size(), 5);
}

} // namespace
} // namespace meeting_pages_test
