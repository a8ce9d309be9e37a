// Time headers of the message list follow one rule on the record dates, however the history reached the
// list: a row shows its time when it is the oldest row loaded or more than five minutes newer than the row
// above it. The same history, arriving live, reloaded newest first, paged in other sizes or opened at a
// message, shows the same headers; headers move when the row above a row changes.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <set>
#include <vector>

#include "app/views/chat/message_date_utils.h"
#include "tests/chat/message_list_test_support.h"

namespace message_list_time_headers_test {

using namespace message_list_test;

namespace {

constexpr qint64 kBase = 1'760'000'000'000LL;

// The history, oldest first: each record's distance in ms after the one above it, and whether it shows a
// header once the whole history is loaded (worked out by hand from the rule).
struct Step {
    qint64 gap;
    bool header;
};
const std::vector<Step> kHistory = {
    {0, true},          // 0: the first record of the conversation
    {60'000, false},    // 1
    {300'000, false},   // 2: exactly five minutes is not more than five
    {300'001, true},    // 3
    {0, false},         // 4: the same date as the one above
    {3'600'000, true},  // 5: an hour later
    {299'999, false},   // 6
    {86'400'000, true}, // 7: a day later
    {1'000, false},     // 8
    {400'000, true},    // 9
    {10, false},        // 10
    {300'000, false},   // 11: a chain of five-minute steps never opens a group,
    {300'000, false},   // 12
    {300'000, false},   // 13: though this one is fifteen minutes after 10
};

int historySize()
{
    return int(kHistory.size());
}

ChatRecord stored(int n)
{
    qint64 date = kBase;
    for (int i = 1; i <= n; ++i)
        date += kHistory[std::size_t(i)].gap;
    ChatRecord r = message(n, n % 2 == 0);
    r.date = date;
    // What a record may carry in: a sender's or an earlier list's marks, which the list does not read.
    if (n == 1 || n == 8)
        r.showTopTime = true;
    if (n == 5)
        r.showTopTime = false;
    return r;
}

std::set<int> expectedHeaders()
{
    std::set<int> out;
    for (int n = 0; n < historySize(); ++n) {
        if (kHistory[std::size_t(n)].header)
            out.insert(n);
    }
    return out;
}

// The service's paging over the history, of which it holds the records before `held`: newest first, `size`
// records a page.
ChatVM::HistoryLoader service(int size, int held)
{
    return [size, held](QString, int, QString fp, int queryStatus) -> QCoro::Task<BaseResponse> {
        const int total = held;
        const int anchor = fp.isEmpty() ? total : fp.mid(2).toInt();
        int from = 0;
        int to = -1; // inclusive, oldest first
        if (queryStatus == 2) {
            to = anchor - 1;
            from = std::max(0, to - size + 1);
        } else if (queryStatus == 3) {
            from = anchor + 1;
            to = std::min(total - 1, from + size - 1);
        } else {
            from = std::max(0, anchor - size / 2);
            to = std::min(total - 1, from + size - 1);
        }
        Json records = Json::array();
        for (int n = to; n >= from; --n)
            records.push_back(stored(n).toJson());
        BaseResponse response(10000, QStringLiteral("ok"));
        response.data = Json{{"records", records}};
        co_return response;
    };
}

void openEmpty()
{
    vm().setHistoryLoader({});
    vm().clearMessageList(kPeer, 0, false);
    vm().setTargetId(kPeer, 0);
}

int numberOf(const ChatRecord &r)
{
    return r.fingerPrintOfProtocal->mid(2).toInt();
}

// The rows as the list paints them: the message number of each row that shows a time element.
std::set<int> shownHeaders(ChatMessageList &list)
{
    std::set<int> out;
    QAbstractItemModel *model = list.view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (list.delegate()->viewModel(index).element(QStringLiteral("time")))
            out.insert(numberOf(list.delegate()->recordAt(index)));
    }
    return out;
}

// While only part of the history is loaded: the oldest loaded row shows its time, every other row
// exactly when the whole history would show it there.
void expectPartial(ChatMessageList &list, const std::string &when)
{
    const ChatMessageListModel &model = *list.model();
    if (model.rowCount() == 0)
        return;
    std::set<int> wanted;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int n = numberOf(*model.recordAt(row));
        if (row == 0 || kHistory[std::size_t(n)].header)
            wanted.insert(n);
    }
    EXPECT_EQ(shownHeaders(list), wanted) << when;
}

bool reached(bool oldest)
{
    const ChatHistoryWindow *window = vm().historyWindow(kPeer, 0);
    return window && (oldest ? window->reachedOldest : window->reachedNewest);
}

// Pages in one direction until the service has no more, checking the rows after every page.
void pageToEnd(ChatMessageList &list, int direction, const std::string &how)
{
    for (int page = 0; page < 2 * historySize() && !reached(direction == 2); ++page) {
        foundations_test::run(vm().loadHistoryPage(direction));
        test_wait::drain();
        expectPartial(list, how + ", page " + std::to_string(page));
    }
    ASSERT_TRUE(reached(direction == 2)) << how;
}

struct Arrival {
    const char *name;
    int pageSize;      // 0: every record arrives live
    int openAt;        // -1: the newest page; else opened at this message (the history search)
    int liveFrom = -1; // records from this one on arrive live after the first page (-1: none)
};

} // namespace

TEST(MessageListTimeHeadersTest, TheSameHistoryShowsTheSameHeadersHoweverItArrived)
{
    rows_test::loadChinese();
    const Arrival arrivals[] = {
        {"live", 0, -1},
        {"reloaded in pages of 1", 1, -1},
        {"reloaded in pages of 3", 3, -1},
        {"reloaded in pages of 5", 5, -1},
        {"reloaded in one page of 20", 20, -1},
        {"opened at message 7, pages of 4", 4, 7},
        {"opened at message 2, pages of 2", 2, 2},
        {"a page of 5, then live", 5, -1, 9},
    };
    for (const Arrival &a : arrivals) {
        SCOPED_TRACE(a.name);
        openEmpty();
        auto list = makeList(480, 640);
        if (a.pageSize == 0) {
            for (int n = 0; n < historySize(); ++n) {
                vm().addMessage(stored(n), kPeer, 0);
                test_wait::drain();
                expectPartial(*list, "live up to " + std::to_string(n));
            }
        } else {
            // The service holds what was sent before the live part began.
            vm().setHistoryLoader(service(a.pageSize, a.liveFrom >= 0 ? a.liveFrom : historySize()));
            const QString at = a.openAt >= 0 ? fpOf(a.openAt) : QString();
            ASSERT_TRUE(foundations_test::run(vm().getMessageList(at, a.openAt >= 0 ? 1 : 2)));
            test_wait::drain();
            expectPartial(*list, "first page");
            if (a.openAt >= 0)
                pageToEnd(*list, 3, a.name);
            for (int n = std::max(0, a.liveFrom); a.liveFrom >= 0 && n < historySize(); ++n) {
                vm().addMessage(stored(n), kPeer, 0);
                test_wait::drain();
                expectPartial(*list, "live " + std::to_string(n));
            }
            pageToEnd(*list, 2, a.name);
        }
        EXPECT_EQ(list->rowCount(), historySize());
        EXPECT_EQ(shownHeaders(*list), expectedHeaders());
        // The model hands the same flags to anyone reading its rows.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const ChatRecord r = list->model()
                                     ->data(list->model()->index(row), ChatMessageListModel::RecordRole)
                                     .value<ChatRecord>();
            EXPECT_EQ(r.showTopTime, expectedHeaders().count(numberOf(r)) == 1) << "message " << numberOf(r);
        }
    }
    vm().setHistoryLoader({});
}

TEST(MessageListTimeHeadersTest, ARemovedRowHandsItsPlaceInTheTimingToTheRowBelow)
{
    rows_test::loadChinese();
    openEmpty();
    auto list = makeList(480, 640);
    for (int n = 0; n < historySize(); ++n)
        vm().addMessage(stored(n), kPeer, 0);
    test_wait::drain();
    ASSERT_EQ(shownHeaders(*list), expectedHeaders());
    // Message 3 opened a group; message 4, of the same date, is now more than five minutes after 2.
    foundations_test::run(vm().revokeMessage(kPeer, 0, fpOf(3)));
    test_wait::drain();
    std::set<int> wanted = expectedHeaders();
    wanted.erase(3);
    wanted.insert(4);
    EXPECT_EQ(shownHeaders(*list), wanted);
    // The oldest row going leaves the next one as the oldest: it shows its time.
    foundations_test::run(vm().revokeMessage(kPeer, 0, fpOf(0)));
    test_wait::drain();
    wanted.erase(0);
    wanted.insert(1);
    EXPECT_EQ(shownHeaders(*list), wanted);
}

TEST(MessageListTimeHeadersTest, TheRuleComparesOnlyTheTwoDates)
{
    struct Case {
        std::optional<qint64> date;
        std::optional<qint64> above; // none: no record above
        bool hasAbove;
        bool header;
    };
    const Case cases[] = {
        {1'000'000, std::nullopt, false, true},
        {1'300'000, 1'000'000, true, false},
        {1'300'001, 1'000'000, true, true},
        {1'000'000, 1'300'001, true, false}, // older than the one above (out of order): no header
        {std::nullopt, std::nullopt, true, false},
        {300'001, std::nullopt, true, true}, // an empty date counts as 0
    };
    for (const Case &c : cases) {
        ChatRecord record;
        record.date = c.date;
        record.showTopTime = !c.header; // never read
        ChatRecord above;
        above.date = c.above;
        EXPECT_EQ(MessageDateUtils::showsTimeHeader(record, c.hasAbove ? &above : nullptr), c.header)
            << c.date.value_or(-1) << " below " << c.above.value_or(-1);
    }
}

} // namespace message_list_time_headers_test
