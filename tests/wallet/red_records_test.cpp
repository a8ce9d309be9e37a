// The yearly red-packet records against the devservice: the two tabs, the year picker, stale answers and
// the rows that open a packet's detail.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/api/api_red.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/year_month_picker.h"
#include "app/http/http_request.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/red/controller/red_packer_record_controller.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/view/red_packet_record_view.h"
#include "app/views/chat/red/view/red_record_rows.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace red_records_test {

namespace {

using Yearly = RedNoticeEndpoints::Yearly;

// The paths tell the tabs apart: tab 1 asks kSentPath and tab 0 kReceivedPath, so counting the
// requests for a path shows which tab has asked and how often.
const QString kSentPath = QStringLiteral("io-user/api/redEnvelope/sendRedEnvelopeQuery");
const QString kReceivedPath = QStringLiteral("io-user/api/redEnvelopeRecord/getRedEnvelopeQuery");

// One list entry, with the numbers sent as texts. Just redId and totalNum vary, since they decide
// whether a row opens a detail and whether it shows a note; useNum stays "1", so a totalNum of "5"
// reads 1/5.
Json row(const char *redId, const char *totalNum)
{
    return Json{{"uid", "u8"},     {"uname", "阿明"},      {"head", "h8"},  {"createTime", "2026-02-01"},
                {"price", "8.88"}, {"totalNum", totalNum}, {"useNum", "1"}, {"redId", redId}};
}

class RedRecordsTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        // The opening query and the picker take the current year from this clock. Held in 2026, it
        // matches the year the answers below are set for, whatever day the tests run.
        app_clock::fix(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The fixed time is shared by the whole process, so it has to be undone or later tests
        // would still run in December 2026.
        app_clock::useSystemClock();
        RedWalletFixture::TearDown();
    }

    // An empty request list means the answers are in, not that the page has handled them; the
    // drain lets that queued work run. A timeout is reported by EXPECT and the test goes on.
    void settle()
    {
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
    }

    // Returns once the opening query has been answered and shown, so an answer or failure meant
    // for that query must be set on the devservice before the call. The page goes to the root
    // navigator, and the pointer is valid while the page is there.
    RedPacketRecordView *openRecords()
    {
        auto *page = new RedPacketRecordView;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        return page;
    }

    // Opens the picker through a real click on the year button. The result is null when no picker
    // came up in time: ASSERT can't be used in a function that returns a value, so callers check
    // the pointer themselves.
    YearMonthPicker *openPicker(RedPacketRecordView *page)
    {
        QTest::mouseClick(page->yearButton(), Qt::LeftButton);
        EXPECT_TRUE(
            test_wait::until([this] { return qobject_cast<YearMonthPicker *>(topDialog()) != nullptr; }));
        return qobject_cast<YearMonthPicker *>(topDialog());
    }

    static QString yearAsked(const DevService::Request &r)
    {
        return r.query.queryItemValue(QStringLiteral("year"));
    }
};

} // namespace

// The beans must take what the service sends in either form, number or text, and fall back to
// empty values for a wrong type, without failing the whole answer.
TEST(RedRecordBeans, ReadTolerantly)
{
    // A num of "3" becomes 3 and a totalPrice of 12.5 becomes "12.5". Of the three list entries
    // two are no objects, yet they keep their places, so the list still has three.
    const QueryRedDetailBean full = QueryRedDetailBean::fromJson(
        Json{{"num", "3"}, {"totalPrice", 12.5}, {"list", Json::array({row("r1", "2"), "x", nullptr})}});
    EXPECT_EQ(full.num, 3);
    EXPECT_EQ(full.totalPrice, QStringLiteral("12.5"));
    // Stops here on a shorter list, because the indexes below would reach past its end.
    ASSERT_EQ(full.list.size(), 3);
    EXPECT_EQ(full.list[0].uname, QStringLiteral("阿明"));
    EXPECT_EQ(full.list[0].redId, QStringLiteral("r1"));
    EXPECT_EQ(full.list[1], QueryRedDetailListDto()); // no object: empty texts
    EXPECT_EQ(full.list[2], QueryRedDetailListDto());
    // A num that can't be read is left without a value, not set to 0; a missing totalPrice and a
    // list that is a text both end up empty.
    const QueryRedDetailBean odd = QueryRedDetailBean::fromJson(Json{{"num", "many"}, {"list", "none"}});
    EXPECT_FALSE(odd.num.has_value());
    EXPECT_TRUE(odd.totalPrice.isEmpty());
    EXPECT_TRUE(odd.list.isEmpty());
    // Even an answer that is no object at all gives a bean with an empty list.
    EXPECT_EQ(QueryRedDetailBean::fromJson(Json(7)).list.size(), 0);
    EXPECT_EQ(QueryRedDetailBean::fromJson(Json{{"num", 4}}).num, 4);
    // The entries' text fields are as tolerant: the number 9 becomes "9" and null becomes an empty
    // text.
    const QueryRedDetailListDto numbers =
        QueryRedDetailListDto::fromJson(Json{{"uid", 9}, {"price", nullptr}});
    EXPECT_EQ(numbers.uid, QStringLiteral("9"));
    EXPECT_EQ(numbers.price, QString());
}

TEST_F(RedRecordsTest, OpeningAsksThisYearsReceivedPacketsAndTheSentTabItsOwn)
{
    RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev());
    // Answers are kept by kind, user and year, so this one meets just the 2026 query of kMe. Its
    // second row has neither packet id nor total, for the missing note and the dead click further
    // down.
    red.setYearly(
        Yearly::received, kMe, QStringLiteral("2026"),
        Json{{"num", 2}, {"totalPrice", "9.88"}, {"list", Json::array({row("r1", "5"), row("", "")})}},
        /*enciphered=*/true);
    red.setYearly(Yearly::sent, kMe, QStringLiteral("2026"), Json{{"list", Json::array({row("r2", "3")})}});
    RedPacketRecordView *page = openRecords();
    ASSERT_EQ(dev().requestsFor(kReceivedPath).size(), 1);
    const DevService::Request asked = dev().requestsFor(kReceivedPath).first();
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("uid")), kMe);
    EXPECT_EQ(yearAsked(asked), QStringLiteral("2026"));
    // The sent tab is not loaded ahead: its first query goes out when the tab is chosen.
    EXPECT_TRUE(dev().requestsFor(kSentPath).isEmpty());
    EXPECT_EQ(page->yearButton()->text(), QStringLiteral("2026年 ›"));
    EXPECT_TRUE(page->tab(0)->isChecked());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共收到2个红包"));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("9.88元"));
    ASSERT_EQ(page->rowsModel()->rowCount(), 2);
    // The rows are drawn by a delegate and have no labels to look up, so the test asks it for the
    // layout it would use in this list and reads the texts from that.
    const RowLayout first = page->rowDelegate()->layoutInView(page->list(), page->rowsModel()->index(0));
    EXPECT_EQ(first.text(QStringLiteral("name")), QStringLiteral("阿明"));
    EXPECT_EQ(first.text(QStringLiteral("time")), QStringLiteral("2026-02-01"));
    EXPECT_EQ(first.text(QStringLiteral("amount")), QStringLiteral("8.88元"));
    // The note is useNum over totalNum, here "1" and "5".
    EXPECT_EQ(first.text(QStringLiteral("note")), QStringLiteral("已领取1/5"));
    // The avatar field carries the uid "u8", not the head "h8"; the head is what the detail page
    // gets when the row is opened.
    EXPECT_EQ(first.text(QStringLiteral("avatar")), QStringLiteral("u8"));
    const RowLayout second = page->rowDelegate()->layoutInView(page->list(), page->rowsModel()->index(1));
    // This row's useNum is still "1"; the empty totalNum alone takes the note away.
    EXPECT_FALSE(second.contains(QStringLiteral("note")));

    // The sent tab: its own query; no num reads 0, no totalPrice leaves "元" alone. The received rows stay.
    QTest::mouseClick(page->tab(1), Qt::LeftButton);
    settle();
    ASSERT_EQ(dev().requestsFor(kSentPath).size(), 1);
    EXPECT_EQ(yearAsked(dev().requestsFor(kSentPath).first()), QStringLiteral("2026"));
    EXPECT_TRUE(page->tab(1)->isChecked());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共发出0个红包"));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("元"));
    EXPECT_EQ(page->rowsModel()->rowCount(), 1);
    // The controller keeps rows for each tab, while the model holds those of the shown tab: one
    // sent row in view, two received rows still stored under index 0.
    EXPECT_EQ(page->controller()->rows(0).size(), 2);

    // A pull asks the shown tab again.
    ASSERT_TRUE(page->list()->startRefresh());
    // One request came from choosing the tab, the second from the pull. Waiting for the count
    // first matters, as settle() would return at once if the pull had not yet sent its query.
    ASSERT_TRUE(test_wait::until([this] { return dev().requestsFor(kSentPath).size() == 2; }));
    settle();
    EXPECT_FALSE(page->list()->isRefreshing());
    EXPECT_EQ(dev().requestsFor(kReceivedPath).size(), 1);

    // A row without a packet id opens nothing; one with an id opens its detail.
    QTest::mouseClick(page->tab(0), Qt::LeftButton);
    // Choosing a tab asks again, so the rows must have settled before their places are measured
    // for the clicks.
    settle();
    // The row without an id is clicked first, while the records page is still on top; the click
    // goes to the viewport because visualRect answers in its coordinates.
    const QRect secondRow = page->list()->visualRect(page->rowsModel()->index(1));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, secondRow.center());
    test_wait::drain();
    EXPECT_EQ(root->topPage(), page);
    const QRect firstRow = page->list()->visualRect(page->rowsModel()->index(0));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, firstRow.center());
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<RedPacketDetailView>() != nullptr; }));
    // The detail is opened from the row's own data: redId becomes the id, head the avatar and
    // uname the name.
    const RedPacketArguments &a = topPageAs<RedPacketDetailView>()->arguments();
    EXPECT_EQ(a.id, QStringLiteral("r1"));
    EXPECT_EQ(a.avatar, QStringLiteral("h8"));
    EXPECT_EQ(a.name, QStringLiteral("阿明"));
    // Lets requests still in flight finish before TearDown destroys the window.
    settle();
}

// Two ways to get no usable summary: a failed query returns false and changes nothing shown, while
// a successful answer that is no object returns true and clears the tab.
TEST_F(RedRecordsTest, AFailureKeepsEverythingAndNoObjectEmptiesTheTab)
{
    RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev());
    red.setYearly(Yearly::received, kMe, QStringLiteral("2026"),
                  Json{{"num", 1}, {"totalPrice", "1.00"}, {"list", Json::array({row("r1", "1")})}});
    RedPacketRecordView *page = openRecords();
    RedPackerRecordController *controller = page->controller();
    ASSERT_EQ(page->rowsModel()->rowCount(), 1);

    // Takes the place of the answer set above for the same user and year, so the next load fails
    // while the page still shows one packet.
    red.setYearlyFailure(Yearly::received, kMe, QStringLiteral("2026"), 10001);
    // Empty until the load has finished, which keeps "not done yet" apart from a result of false.
    std::optional<bool> ok;
    // The coroutine reaches ok and controller through this lambda's captures, so the lambda is a
    // named local that lives on while the load is waited for; a temporary would be gone at the
    // first suspension.
    auto loading = [&]() -> QCoro::Task<void> { ok = co_await controller->loadData(); };
    startDetached(loading(), "test: load");
    ASSERT_TRUE(test_wait::until([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共收到1个红包"));
    EXPECT_EQ(page->rowsModel()->rowCount(), 1);

    red.setYearly(Yearly::received, kMe, QStringLiteral("2026"), Json("not a summary"));
    // Without the reset the wait below would end at once on the false left by the first load.
    ok.reset();
    startDetached(loading(), "test: load");
    ASSERT_TRUE(test_wait::until([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共收到0个红包"));
    // With no object the total reads "0元". That differs from an object lacking totalPrice, as on
    // the sent tab in the test above, where "元" stands alone.
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("0元"));
    EXPECT_EQ(page->rowsModel()->rowCount(), 0);
    settle();
}

// A failed query says so above the list, whichever way it was asked (opening, a pull, a tab); what was shown
// stays, and the next query of the page that succeeds takes the words away.
TEST_F(RedRecordsTest, AFailedQuerySaysSoUntilOneSucceeds)
{
    RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev());
    // The failure is set before the page opens, so the label is checked with nothing loaded
    // earlier: the count is still 0.
    red.setYearlyFailure(Yearly::received, kMe, QStringLiteral("2026"), 10001);
    RedPacketRecordView *page = openRecords();
    EXPECT_FALSE(page->failureLabel()->isHidden()) << "the opening query failed";
    EXPECT_EQ(page->failureLabel()->text(), QStringLiteral("加载失败了"));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共收到0个红包"));

    red.setYearly(Yearly::received, kMe, QStringLiteral("2026"),
                  Json{{"num", 1}, {"totalPrice", "1.00"}, {"list", Json::array({row("r1", "1")})}});
    ASSERT_TRUE(page->list()->startRefresh());
    ASSERT_TRUE(test_wait::until([&] { return !page->list()->isRefreshing(); }));
    settle();
    EXPECT_TRUE(page->failureLabel()->isHidden()) << "a pull that succeeds";
    EXPECT_EQ(page->rowsModel()->rowCount(), 1);

    // A different status on the other tab: the label follows the outcome of the query, not one
    // particular code.
    red.setYearlyFailure(Yearly::sent, kMe, QStringLiteral("2026"), 500);
    QTest::mouseClick(page->tab(1), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->failureLabel()->isHidden()) << "the sent tab's query failed";
    QTest::mouseClick(page->tab(0), Qt::LeftButton);
    // Going back asks the received query again. The good answer set for the pull still stands, so
    // this success hides the label the sent tab had raised.
    settle();
    EXPECT_TRUE(page->failureLabel()->isHidden());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共收到1个红包"));

    // This time the tab already has a row when the query fails, so the label must appear without
    // the row being lost.
    red.setYearlyFailure(Yearly::received, kMe, QStringLiteral("2026"), 10001);
    ASSERT_TRUE(page->list()->startRefresh());
    ASSERT_TRUE(test_wait::until([&] { return !page->list()->isRefreshing(); }));
    settle();
    EXPECT_FALSE(page->failureLabel()->isHidden()) << "a pull that fails";
    EXPECT_EQ(page->rowsModel()->rowCount(), 1) << "the rows shown stay";
}

TEST_F(RedRecordsTest, AnAnswerForATabNoLongerShownIsDropped)
{
    RedNoticeEndpoints::of(dev()).setYearly(Yearly::received, kMe, QStringLiteral("2026"),
                                            Json{{"num", 5}, {"list", Json::array({row("r1", "1")})}});
    RedPacketRecordView *page = openRecords();
    RedPackerRecordController *controller = page->controller();
    ASSERT_EQ(controller->rows(0).size(), 1);
    // The new answer differs from the loaded one in both num and rows (9 and two against 5 and
    // one), so it would show if it were taken over.
    RedNoticeEndpoints::of(dev()).setYearly(
        Yearly::received, kMe, QStringLiteral("2026"),
        Json{{"num", 9}, {"list", Json::array({row("r1", "1"), row("r2", "1")})}});
    // From here the counts cover just the slow load and what the tab change sends.
    dev().clearRequests();
    // The received query goes out; the user is on the sent tab before it comes back.
    std::optional<bool> ok;
    auto loading = [&]() -> QCoro::Task<void> { ok = co_await controller->loadData(); };
    // The tab changes on the very next line, with no event loop run between, so the answer can't
    // be handled while the received tab is still shown.
    startDetached(loading(), "test: slow load");
    page->selectTab(1);
    ASSERT_TRUE(test_wait::until([&] { return ok.has_value(); }));
    settle();
    // One request is the slow load itself; changing the tab did not ask the received path again.
    EXPECT_EQ(dev().requestsFor(kReceivedPath).size(), 1);
    // No sent answer was set, so the sent tab reads 0. A 9 here would mean the received answer had
    // landed on the wrong tab.
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共发出0个红包"));
    EXPECT_EQ(page->rowsModel()->rowCount(), 0);
    EXPECT_EQ(controller->rows(0).size(), 1); // the received rows as they were
    EXPECT_EQ(controller->countText(), QStringLiteral("0"));
}

TEST_F(RedRecordsTest, ThePickerOffersTheYearsSince2025AndPresetsThisYearEachTime)
{
    // Only 2025 has a sent answer with a count, so the 7 at the end proves that the picked year
    // was asked and shown.
    RedNoticeEndpoints::of(dev()).setYearly(Yearly::sent, kMe, QStringLiteral("2025"), Json{{"num", 7}});
    RedPacketRecordView *page = openRecords();
    page->selectTab(1);
    settle();
    YearMonthPicker *picker = openPicker(page);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->titleLabel()->text(), QStringLiteral("选择时间"));
    // The range runs from 2025 to the clock's year, so in 2026 it has two entries and row 0 is
    // 2025.
    EXPECT_EQ(picker->years(), (QList<int>{2025, 2026}));
    // The records are asked by year, so this picker has no month column and the pointer is null.
    EXPECT_EQ(picker->monthColumn(), nullptr);
    EXPECT_EQ(picker->selected().year, 2026);
    picker->yearColumn()->setCurrentRow(0);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // The pick is handed over once the sheet has left; the query follows.
    ASSERT_TRUE(test_wait::until([this] { return dev().requestsFor(kSentPath).size() == 2; }));
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(yearAsked(dev().requestsFor(kSentPath).last()), QStringLiteral("2025"));
    // A new year applies to the tab in view and does not send the user back to the received one.
    EXPECT_EQ(page->controller()->tabIndex(), 1);
    EXPECT_EQ(page->yearButton()->text(), QStringLiteral("2025年 ›"));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("共发出7个红包"));

    picker = openPicker(page);
    ASSERT_NE(picker, nullptr);
    // The page shows 2025 by now, yet the picker starts at the clock's year again, not at the last
    // pick.
    EXPECT_EQ(picker->selected().year, 2026);
    // Counted over all paths, so a query from either tab after cancelling would be noticed. The
    // drain after the sheet has gone gives a late one time to be sent.
    const qsizetype asked = dev().requests().size();
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    test_wait::drain();
    EXPECT_EQ(dev().requests().size(), asked);
    EXPECT_EQ(page->yearButton()->text(), QStringLiteral("2025年 ›"));
}

TEST_F(RedRecordsTest, UnderAClockBefore2025ThePickerStillOffersTheCurrentYear)
{
    // Replaces the date from SetUp before the page opens. The usual first year, 2025, now lies
    // after the current one; the range must shrink to 2024 alone and not come out empty.
    app_clock::fix(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    RedPacketRecordView *page = openRecords();
    EXPECT_EQ(yearAsked(dev().requestsFor(kReceivedPath).last()), QStringLiteral("2024"));
    YearMonthPicker *picker = openPicker(page);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->years(), QList<int>{2024});
    EXPECT_EQ(picker->selected().year, 2024);
}

TEST(YearMonthPickerSheet, TheMonthColumnFollowsTheBoundsOfTheChosenYear)
{
    // The values are title, months shown, first month, last month and preset. September 2026 lies
    // past the last month, May 2026, so the selection starts at May.
    YearMonthPicker picker({QStringLiteral("t"), true, {2025, 3}, {2026, 5}, {2026, 9}});
    EXPECT_EQ(picker.selected(), (YearMonth{2026, 5})); // the preset held within the last month
    // In the last year the months stop at the bound: January to May.
    EXPECT_EQ(picker.monthColumn()->count(), 5);
    picker.yearColumn()->setCurrentRow(0);
    EXPECT_EQ(picker.monthColumn()->count(), 10); // March to December
    // Row 0 is the first month allowed, not January, so a row number can't be read as a month.
    EXPECT_EQ(picker.monthColumn()->item(0)->text(), QStringLiteral("3"));
    // The year is held to 2026 first and the month is then checked within it. January is allowed
    // there, so it stays; holding the date as a whole would have given May.
    picker.select({2030, 1});
    EXPECT_EQ(picker.selected(), (YearMonth{2026, 1}));
}

TEST_F(RedRecordsTest, TheServiceAnswersOnlyTheCallersOwnRecords)
{
    // The uid comes by value and the year is a local, so both live in the coroutine's frame until
    // the answer is in.
    auto asking = [](QString uid) -> QCoro::Task<BaseResponse> {
        const QString year = QStringLiteral("2026");
        auto reply = ApiRed::instance().redEnvelopeSendRedEnvelopeQuery(uid, year);
        co_return co_await std::move(reply);
    };
    EXPECT_EQ(run(asking(kMe)).status, 10000);
    // The session belongs to kMe, so asking for another user's uid is refused with 10001, though
    // the request is otherwise the same.
    EXPECT_EQ(run(asking(QStringLiteral("50002"))).status, 10001);
    auto info = [](QString uid) -> QCoro::Task<BaseResponse> {
        const QString id = QStringLiteral("r1");
        auto reply = ApiRed::instance().redEnvelopeQueryInfo(id, uid);
        co_return co_await std::move(reply);
    };
    // The packet exists for both calls, so the refusal below comes from the foreign uid and not
    // from an unknown id.
    RedNoticeEndpoints::of(dev()).setRedInfo(QStringLiteral("r1"), Json{{"senderId", "x"}});
    EXPECT_EQ(run(info(kMe)).status, 10000);
    EXPECT_EQ(run(info(QStringLiteral("50002"))).status, 10001);
    test_wait::drain();
}

} // namespace red_records_test
