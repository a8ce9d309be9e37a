/*
 * Drives the ChatVM singleton through paging, live inserts, revokes, deletes, block flags, uploads
 * and the catch-up after a reconnect. History pages come from FakeHistory, whose coroutines stay
 * suspended until the test answers them, so a test can change the state while a page is still out.
 * Read receipts go to a recorder, and requests such as delete, clear and collect reach the
 * devservice, which replies from a queue. A test usually calls open(), then loadPage(), or
 * request() followed by an answer, and then checks the list, its history window and the signals.
 */
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "app/api/api_chat.h"
#include "app/event/black_refresh_event.h"
#include "app/event/event_bus.h"
#include "app/http/forced_logout.h"
#include "app/main.h"
#include "app/utils/app_state.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "tests/support/http_test_support.h"
#include "l10n/s.h"

namespace chat_vm_test {

// Pieces of the message store tests: records, pages, a history loader whose pages the test
// answers by hand, and a read-receipt recorder.
namespace {

// A null fp leaves the fingerprint unset and an id of 0 leaves the id unset. The chat type is 0
// even when a test adds the record to a group, so there the conversation is decided by the
// arguments passed with it.
inline ChatRecord rec(const char *fp, std::int64_t date, std::int64_t id = 0, const char *sender = "p1",
                      std::int64_t type = 0, const QString &text = QStringLiteral("hi"))
{
    ChatRecord r;
    if (fp)
        r.fingerPrintOfProtocal = QString::fromUtf8(fp);
    r.date = date;
    if (id)
        r.id = id;
    r.senderId = QString::fromUtf8(sender);
    r.msgType = type;
    r.text = text;
    r.chatType = 0;
    return r;
}

// Gives the page the shape the store reads: an object whose "records" member is the list.
inline Json pageData(const std::vector<ChatRecord> &records)
{
    Json list = Json::array();
    for (const ChatRecord &r : records)
        list.push_back(r.toJson());
    return Json{{"records", list}};
}

// Status 10000 is a page the store accepts; the tests pass 10001 for a refusal.
inline BaseResponse pageReply(const std::vector<ChatRecord> &records, std::int64_t status = 10000)
{
    BaseResponse response(status, QStringLiteral("ok"));
    response.data = pageData(records);
    return response;
}

// The fingerprints of a list in order; "-" for a record without one.
inline std::vector<std::string> fps(const ChatVM::MessageList *list)
{
    std::vector<std::string> out;
    if (!list)
        return out;
    for (const ChatRecord &r : *list)
        out.push_back(r.fingerPrintOfProtocal ? r.fingerPrintOfProtocal->toStdString() : std::string("-"));
    return out;
}

// One page request the test answers by hand.
struct PendingPage {
    QString id;
    int chatType = 0;
    QString fingerprint;
    int queryStatus = 0;
    // The test supplies either a reply through answer() or an error through fail(). Until then
    // both are empty and the request counts as still out.
    std::optional<BaseResponse> reply;
    std::exception_ptr error;
    // Set while the request's coroutine is suspended and null again once it has been resumed;
    // TearDown uses it to find unanswered requests.
    std::coroutine_handle<> waiting;
};

// Plays the history service. A request is appended to `calls` in the order it was made, so its
// index is how a test names it, and answering it runs the store's waiting code before answer() or
// fail() returns. A test can therefore check the result on the next line.
class FakeHistory {
public:
    ChatVM::HistoryLoader loader()
    {
        // The lambda is no coroutine itself; it hands its arguments to serve(), whose frame keeps
        // them across the suspension.
        return [this](QString id, int chatType, QString fingerprint, int queryStatus) {
            return serve(this, std::move(id), chatType, std::move(fingerprint), queryStatus);
        };
    }

    // Answers request `i` (resuming its caller at once).
    void answer(std::size_t i, BaseResponse reply)
    {
        calls.at(i)->reply = std::move(reply);
        resume(i);
    }
    void fail(std::size_t i, std::exception_ptr error)
    {
        calls.at(i)->error = error;
        resume(i);
    }

    std::vector<std::shared_ptr<PendingPage>> calls;

private:
    struct Awaiter {
        std::shared_ptr<PendingPage> page;
        // Skips the suspension when an answer is already there. In serve() the page is new, so the
        // coroutine does suspend and waits for the test.
        bool await_ready() const noexcept { return page->reply || page->error; }
        void await_suspend(std::coroutine_handle<> handle) { page->waiting = handle; }
        BaseResponse await_resume() const
        {
            // Rethrown inside the suspended coroutine, so the error travels through the loader's
            // task to the store just as a failed request would.
            if (page->error)
                std::rethrow_exception(page->error);
            return *page->reply;
        }
    };

    // Static, with its parameters by value: a coroutine copies them into its frame, so they remain
    // valid after the call that started it has returned.
    static QCoro::Task<BaseResponse> serve(FakeHistory *self, QString id, int chatType, QString fingerprint,
                                           int queryStatus)
    {
        auto page = std::make_shared<PendingPage>();
        page->id = id;
        page->chatType = chatType;
        page->fingerprint = fingerprint;
        page->queryStatus = queryStatus;
        // The page is recorded before the wait, so the test finds the request in `calls` as soon
        // as the store has made it. The list and the awaiter share the page, which is how an
        // answer reaches the coroutine.
        self->calls.push_back(page);
        Awaiter waiting{page};
        co_return co_await waiting;
    }

    void resume(std::size_t i)
    {
        // The handle is taken out and cleared before it is resumed. The resumed chain may ask for
        // its next page inside this very call and so grow `calls`, and a handle left in place
        // would look unanswered to TearDown and could be resumed a second time.
        const std::coroutine_handle<> handle = calls.at(i)->waiting;
        calls.at(i)->waiting = nullptr;
        if (handle)
            handle.resume();
    }
};

// A one-to-one receipt fills toUid and leaves groupId empty; a group receipt does the reverse.
struct Receipt {
    QString toUid;
    QString groupId;
    bool operator==(const Receipt &) const = default;
};

// The store with a signed-in user "me", a scripted history and recorded read receipts. The devservice
// answers the other chat requests.
class ChatVmTestBase : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // Toasts stay on screen until the test moves this clock, so the last one can be read.
        ui_clock::setManual(true);
        // "me" is the sender the tests use for own messages, and "Me" is the display name expected
        // when messages are forwarded.
        signIn(QStringLiteral("me"), QStringLiteral("Me"));
        // From here on the store's page requests wait in `history`, so a test must answer them
        // itself.
        vm().setHistoryLoader(history.loader());
        vm().setReadReceiptSender([this](const QString &to, const QString &group) {
            // Answering true tells the store that the receipt went out.
            receipts.push_back({to, group});
            return true;
        });
    }

    void TearDown() override
    {
        // A request the test left unanswered holds its caller suspended; a refusal lets the chain
        // that waits on it end, so nothing of it outlives the test.
        for (std::size_t i = 0; i < history.calls.size(); ++i) {
            // Status 10001 makes the store give up on the page without asking for another. The
            // loop reads the size again on each pass, so a request added meanwhile would be
            // answered too.
            if (history.calls[i]->waiting)
                history.answer(i, pageReply({}, 10001));
        }
        HttpTestBase::TearDown();
    }

    static ChatVM &vm() { return ChatVM::instance(); }

    // Opens conversation `id` as a chat screen does (without its first page).
    void open(const QString &id, int chatType = 0)
    {
        // Clearing comes first so that a conversation opened before, as in the table tests, starts
        // with no records and its paging ends unset.
        vm().clearMessageList(id, chatType, false);
        vm().setTargetId(id, chatType);
    }

    // Starts a page request; the outcome fills once the test answers it.
    std::shared_ptr<foundations_test::TaskOutcome<bool>> request(const QString &fp, int queryStatus)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        // The store runs up to its request for a page before this returns. The capturing task is
        // kept in `runners` for the rest of the test, because the page may be answered much later
        // or only in TearDown.
        runners.push_back(foundations_test::captureTask(vm().getMessageList(fp, queryStatus), out));
        return out;
    }

    // Loads one answered page into the open conversation; answers getMessageList's result.
    bool loadPage(const std::vector<ChatRecord> &page, int queryStatus = 2, const QString &fp = QString())
    {
        auto out = request(fp, queryStatus);
        // Answers the newest request, which is this one as long as the store let it through. While
        // another page is out the store refuses, and the answer would go to that other request.
        history.answer(history.calls.size() - 1, pageReply(page));
        EXPECT_TRUE(out->done);
        // A task that ended with an error has no value and reads as false here.
        return out->value.value_or(false);
    }

    FakeHistory history;
    std::vector<Receipt> receipts;
    std::vector<QCoro::Task<void>> runners;
};

std::vector<std::string> list(std::initializer_list<const char *> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

QString replyText(const char *quoted)
{
    ReplyEntity body;
    body.reply = QString::fromUtf8(quoted);
    body.msg = QStringLiteral("re");
    body.replyName = QStringLiteral("Pat");
    body.replyType = 0;
    return json_util::dump(body.toJson());
}

// The parent's fingerprint is what ties a reply to the message it quotes; the quoted text sits
// separately in the JSON body. A revoke has to follow the first and rewrite the second.
ChatRecord replyTo(const char *fp, std::int64_t date, const char *parent, const QString &text)
{
    ChatRecord r = rec(fp, date, 0, "p1", 9, text);
    r.fingerPrintOfParent = QString::fromUtf8(parent);
    return r;
}

} // namespace

class ChatVmTest : public ChatVmTestBase {};

// --- Paging ---

TEST_F(ChatVmTest, PagesAddOnlyNewRecordsInOrderAndMoveTheWindow)
{
    struct Case {
        const char *name;
        std::vector<ChatRecord> held; // loaded first as an older page
        std::vector<ChatRecord> page;
        // 2 asks for older records, 3 for newer ones, and 1 for the records around a message.
        int queryStatus;
        std::vector<std::string> expected;
        // Both ends are empty strings when no loaded record has a fingerprint to name.
        const char *oldest;
        const char *newest;
        bool reachedOldest;
        bool reachedNewest;
    };
    // In the unsorted case x and z share date 50, so the larger id goes first: y (70), z (50, id
    // 3), x (50, id 1), w (0). An empty page marks an end only in the direction that was asked,
    // which is why the request around a message sets neither flag.
    const Case cases[] = {
        {"a record already held is not added again",
         {rec("a", 100)},
         {rec("a", 100), rec("b", 90)},
         2,
         list({"a", "b"}),
         "b",
         "a",
         false,
         false},
        {"a fingerprint repeated in the page is added once",
         {},
         {rec("b", 90), rec("b", 90), rec("c", 80)},
         2,
         list({"b", "c"}),
         "c",
         "b",
         false,
         false},
        {"records without fingerprint are never duplicates",
         {rec(nullptr, 100)},
         {rec(nullptr, 100), rec(nullptr, 90)},
         2,
         list({"-", "-", "-"}),
         "",
         "",
         false,
         false},
        {"a page arriving unsorted is sorted by date then id",
         {},
         {rec("x", 50, 1), rec("y", 70), rec("z", 50, 3), rec("w", 0)},
         1,
         list({"y", "z", "x", "w"}),
         "w",
         "y",
         false,
         false},
        {"a newer page keeps the oldest end",
         {rec("a", 100)},
         {rec("c", 300), rec("b", 200)},
         3,
         list({"c", "b", "a"}),
         "a",
         "c",
         false,
         false},
        {"an empty older page reaches the oldest end",
         {rec("a", 100)},
         {},
         2,
         list({"a"}),
         "a",
         "a",
         true,
         false},
        {"an empty newer page reaches the newest end",
         {rec("a", 100)},
         {},
         3,
         list({"a"}),
         "a",
         "a",
         false,
         true},
        {"an empty page around a message changes nothing",
         {rec("a", 100)},
         {},
         1,
         list({"a"}),
         "a",
         "a",
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("p1"));
        if (!c.held.empty()) {
            ASSERT_TRUE(loadPage(c.held, 2));
        }
        // The anchor is passed on to the service as it is and need not name a held record. A page
        // that adds nothing still counts as taken and answers true.
        EXPECT_TRUE(loadPage(c.page, c.queryStatus, QStringLiteral("anchor")));
        EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), c.expected);
        const ChatHistoryWindow *window = vm().historyWindow(QStringLiteral("p1"), 0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->oldestFp, QString::fromUtf8(c.oldest));
        EXPECT_EQ(window->newestFp, QString::fromUtf8(c.newest));
        EXPECT_EQ(window->reachedOldest, c.reachedOldest);
        EXPECT_EQ(window->reachedNewest, c.reachedNewest);
        // Had the flag stayed set, the conversation could never ask for another page.
        EXPECT_FALSE(window->loading);
        const PendingPage &sent = *history.calls.back();
        EXPECT_EQ(sent.id, QStringLiteral("p1"));
        EXPECT_EQ(sent.fingerprint, QStringLiteral("anchor"));
        EXPECT_EQ(sent.queryStatus, c.queryStatus);
    }
}

TEST_F(ChatVmTest, AGroupPageTakesTheGroupIdAndMarksItsEndsWithATimeHeader)
{
    open(QStringLiteral("g1"), 2);
    // The three records carry no group id and an explicit false for the header, so what is found
    // afterwards was set by the paging.
    std::vector<ChatRecord> page{rec("a", 300), rec("b", 200), rec("c", 100)};
    for (ChatRecord &r : page)
        r.showTopTime = false;
    ASSERT_TRUE(loadPage(page));
    EXPECT_EQ(history.calls.back()->chatType, 2);
    const ChatVM::MessageList &held = *vm().messageList(QStringLiteral("g1"), 2);
    ASSERT_EQ(held.size(), 3u);
    // Only the first and last rows of the page are switched to true; the middle one keeps its
    // false.
    EXPECT_EQ(held[0].showTopTime, true);
    EXPECT_EQ(held[1].showTopTime, false);
    EXPECT_EQ(held[2].showTopTime, true);
    for (const ChatRecord &r : held)
        EXPECT_EQ(r.gId, QStringLiteral("g1"));
}

// A card is stored read and clipped, whether it comes in or is paged in: its 3 MB description is not kept.
TEST_F(ChatVmTest, ACardIsStoredClippedWhetherItComesInOrIsPagedIn)
{
    open(QStringLiteral("p1"), 0);
    // The room code follows the long description in the text built here, so cutting the raw string
    // at a fixed length could lose it. The check for it below shows that the card was clipped by
    // field.
    const QString body = QString::fromStdString(
        Json{{"liveRoomTitle", "直播"}, {"liveDescription", std::string(3 * 1024 * 1024, 'd')}, {"liveRoomCode", "RC"}}
            .dump());
    ChatRecord paged = rec("paged", 100);
    paged.msgType = 17;
    paged.text = body;
    ASSERT_TRUE(loadPage({paged}));
    ChatRecord live = rec("live", 200);
    live.msgType = 17;
    live.text = body;
    vm().addMessage(live, QStringLiteral("p1"), 0);
    for (const char *fp : {"paged", "live"}) {
        SCOPED_TRACE(fp);
        const ChatRecord *held = vm().getMessageByFp(QStringLiteral("p1"), 0, QString::fromLatin1(fp));
        ASSERT_NE(held, nullptr);
        // About three million characters went in and fewer than 4096 may remain, for the paged
        // record and the live one alike.
        EXPECT_LT(held->text.value_or(QString()).size(), 4096);
        EXPECT_TRUE(held->text.value_or(QString()).contains(QStringLiteral("\"liveRoomCode\":\"RC\"")));
    }
}

TEST_F(ChatVmTest, TheOldestEndStopsPagingUntilTheConversationIsCleared)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("a", 200), rec("b", 100)}));
    // Older than the oldest held record: empty, so the end is reached.
    auto older = std::make_shared<foundations_test::TaskOutcome<bool>>();
    runners.push_back(foundations_test::captureVoid(vm().loadHistoryPage(2), older));
    // loadHistoryPage picks the anchor itself: the oldest held record for direction 2 and the
    // newest for direction 3.
    ASSERT_EQ(history.calls.size(), 2u);
    EXPECT_EQ(history.calls[1]->fingerprint, QStringLiteral("b"));
    EXPECT_EQ(history.calls[1]->queryStatus, 2);
    history.answer(1, pageReply({}));
    ASSERT_TRUE(older->done);
    EXPECT_TRUE(vm().historyWindow(QStringLiteral("p1"), 0)->reachedOldest);

    // Runs to its end without an answer from the test, which is possible only because the reached
    // end stops it before it asks.
    foundations_test::run(vm().loadHistoryPage(2));
    EXPECT_EQ(history.calls.size(), 2u); // nothing more is asked
    // The newer end is still open and pages from the newest loaded record.
    auto newer = std::make_shared<foundations_test::TaskOutcome<bool>>();
    runners.push_back(foundations_test::captureVoid(vm().loadHistoryPage(3), newer));
    ASSERT_EQ(history.calls.size(), 3u);
    EXPECT_EQ(history.calls[2]->fingerprint, QStringLiteral("a"));
    EXPECT_EQ(history.calls[2]->queryStatus, 3);
    history.answer(2, pageReply({}));

    vm().clearMessageList(QStringLiteral("p1"), 0, false);
    // Clearing leaves a window in place but resets it, so older pages can be asked for again.
    EXPECT_FALSE(vm().historyWindow(QStringLiteral("p1"), 0)->reachedOldest);
    EXPECT_TRUE(loadPage({rec("a", 200), rec("b", 100)}));
    auto again = std::make_shared<foundations_test::TaskOutcome<bool>>();
    runners.push_back(foundations_test::captureVoid(vm().loadHistoryPage(2), again));
    EXPECT_EQ(history.calls.size(), 5u);
    // The requests so far are the first page, an older one, a newer one, the reload and this older
    // one, so its index is 4. The refused call in between made none.
    history.answer(4, pageReply({rec("c", 50)}));
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"a", "b", "c"}));
}

// Messages n<first> down to n<last>, newest first, a second apart.
std::vector<ChatRecord> numbered(int first, int last)
{
    std::vector<ChatRecord> page;
    for (int n = first; n >= last; --n) {
        const std::string fp = "n" + std::to_string(n);
        // Dates are a second apart and rise with the number, so n100 is newer than n99 and the
        // name alone tells the position.
        page.push_back(rec(fp.c_str(), 1000 * n, n));
    }
    return page;
}

std::vector<std::string> numberedFps(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<std::string> out;
    // Both ends of a range are included and the numbers count down: {100, 81} gives the twenty
    // names n100 to n81.
    for (const auto &[first, last] : ranges)
        for (int n = first; n >= last; --n)
            out.push_back("n" + std::to_string(n));
    return out;
}

TEST_F(ChatVmTest, ReadingFarBackKeepsTheNewestAndABoundedWindowThatPagesBackInEitherWay)
{
    // The row numbers below are worked out for 20; another value has to fail here and not in a
    // puzzling way further down.
    ASSERT_EQ(ChatVM::kNewestKept, 20);
    // The capacity counts only the records beyond the newest 20, so a list may hold 50 before
    // anything is dropped.
    vm().setWindowCapacity(30);
    open(QStringLiteral("p1"));
    const QString p1 = QStringLiteral("p1");
    ASSERT_TRUE(loadPage(numbered(100, 81)));
    ASSERT_TRUE(loadPage(numbered(80, 61), 2, QStringLiteral("n81")));
    // 40 records are within the 50 allowed.
    EXPECT_EQ(vm().messageList(p1, 0)->size(), 40u);
    EXPECT_FALSE(vm().historyWindow(p1, 0)->newerDropped);

    // The third page overflows the window by 10: the window's newest 10 go, the newest 20 stay.
    QSignalSpy removed(&vm(), &ChatVM::recordsRemoved);
    ASSERT_TRUE(loadPage(numbered(60, 41), 2, QStringLiteral("n61")));
    EXPECT_EQ(fps(vm().messageList(p1, 0)), numberedFps({{100, 81}, {70, 41}}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toString(), p1);
    // Positions in the full list of 60 before the removal: row 20 is n80 and row 29 is n71. The
    // newest 20 in rows 0 to 19 are passed over.
    EXPECT_EQ(removed[0][2].value<QList<int>>(), (QList<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    const ChatHistoryWindow *window = vm().historyWindow(p1, 0);
    // The window's newest end is n70, not n100. The newest 20 sit above a gap, and paging towards
    // them must start at the gap's lower edge.
    EXPECT_EQ(window->newestFp, QStringLiteral("n70"));
    EXPECT_EQ(window->oldestFp, QStringLiteral("n41"));
    EXPECT_TRUE(window->newerDropped);
    EXPECT_FALSE(window->reachedNewest);
    EXPECT_EQ(vm().getMessageByFp(p1, 0, QStringLiteral("n75")), nullptr);

    // A live message arrives at the top whatever the window holds.
    vm().addMessage(rec("live", 1000 * 200, 200), p1, 0);
    EXPECT_EQ(fps(vm().messageList(p1, 0)).front(), "live");

    // A newer page brings the dropped records back from the window's newest end; the oldest go.
    auto newer = std::make_shared<foundations_test::TaskOutcome<bool>>();
    runners.push_back(foundations_test::captureVoid(vm().loadHistoryPage(3), newer));
    // Asking from the live message or from n100 would never return n80 to n71, so the anchor has
    // to be the window's own newest record.
    ASSERT_EQ(history.calls.back()->fingerprint, QStringLiteral("n70"));
    ASSERT_EQ(history.calls.back()->queryStatus, 3);
    history.answer(history.calls.size() - 1, pageReply(numbered(80, 71)));
    ASSERT_TRUE(newer->done);
    // One live message, thirty records from n100 to n71 and nineteen from n70 to n52 make 50. The
    // older n51 to n41 went to make room.
    std::vector<std::string> expected = {"live"};
    for (const std::string &fp : numberedFps({{100, 71}, {70, 52}}))
        expected.push_back(fp);
    EXPECT_EQ(fps(vm().messageList(p1, 0)), expected);
    EXPECT_EQ(vm().messageList(p1, 0)->size(), std::size_t(ChatVM::kNewestKept + 30));
    EXPECT_EQ(window->oldestFp, QStringLiteral("n52"));
    // Records were dropped at the old end, so that end counts as open and can be paged again.
    EXPECT_FALSE(window->reachedOldest);

    // Back up: the older records are asked for again from the window's oldest end and held again.
    auto older = std::make_shared<foundations_test::TaskOutcome<bool>>();
    runners.push_back(foundations_test::captureVoid(vm().loadHistoryPage(2), older));
    ASSERT_EQ(history.calls.back()->fingerprint, QStringLiteral("n52"));
    ASSERT_EQ(history.calls.back()->queryStatus, 2);
    history.answer(history.calls.size() - 1, pageReply(numbered(51, 41)));
    ASSERT_TRUE(older->done);
    EXPECT_NE(vm().getMessageByFp(p1, 0, QStringLiteral("n41")), nullptr);
    EXPECT_EQ(vm().messageList(p1, 0)->size(), std::size_t(ChatVM::kNewestKept + 30));
    // The newest 20 now start with the live message and continue from n100 to n82, so n82 is at
    // index 19. The next row belongs to the window, whose newer records were trimmed for the page
    // just added.
    EXPECT_EQ(fps(vm().messageList(p1, 0)).at(std::size_t(ChatVM::kNewestKept) - 1), "n82");
}

TEST_F(ChatVmTest, AnOwnMessageTheServiceHasNotConfirmedIsNeverDroppedFromTheWindow)
{
    vm().setWindowCapacity(30);
    open(QStringLiteral("p1"));
    const QString p1 = QStringLiteral("p1");
    ASSERT_TRUE(loadPage(numbered(100, 81)));
    // Status 2 is a failed send. Such a message exists only here, so a trim would lose it for
    // good, while a confirmed one can be fetched again.
    ASSERT_TRUE(loadPage(numbered(80, 61), 2, QStringLiteral("n81")));
    // n75 lies where the next older page would trim; the service never had it.
    vm().setSendStatus(p1, 0, QStringLiteral("n75"), 2);

    ASSERT_TRUE(loadPage(numbered(60, 41), 2, QStringLiteral("n61")));
    EXPECT_NE(vm().getMessageByFp(p1, 0, QStringLiteral("n75")), nullptr);
    // The list stays at 60: one unconfirmed record in the stretch to be trimmed holds back the
    // whole trim, not just its own removal.
    EXPECT_EQ(vm().messageList(p1, 0)->size(), 60u);

    // Confirmed (sent again), it is an ordinary record: the next page trims the window as usual.
    vm().setSendStatus(p1, 0, QStringLiteral("n75"), std::nullopt);
    ASSERT_TRUE(loadPage(numbered(40, 31), 2, QStringLiteral("n41")));
    // 70 records are held before this trim and 50 after it. The twenty dropped are n80 to n61,
    // which now include n75.
    EXPECT_EQ(vm().messageList(p1, 0)->size(), std::size_t(ChatVM::kNewestKept + 30));
    EXPECT_EQ(vm().getMessageByFp(p1, 0, QStringLiteral("n75")), nullptr);
}

TEST_F(ChatVmTest, APageThatAnswersLateIsDropped)
{
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
    };
    // Each case upsets something else the request was made for: the list itself, the
    // conversation's id, its chat type, or the open chat as a whole. Clearing leaves id and type
    // the same, so comparing those two alone would not catch it.
    const Case cases[] = {
        {"the conversation was cleared",
         [] { ChatVM::instance().clearMessageList(QStringLiteral("p1"), 0, false); }},
        {"another conversation opened", [] { ChatVM::instance().setTargetId(QStringLiteral("p2"), 0); }},
        {"the chat type changed", [] { ChatVM::instance().setTargetId(QStringLiteral("p1"), 2); }},
        {"the chat was left", [] { ChatVM::instance().setTargetId(QString(), 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("p1"));
        ASSERT_TRUE(loadPage({rec("a", 100)}));
        auto out = request(QStringLiteral("a"), 2);
        // Happens between asking and answering; the page then arrives for a state that is gone.
        c.meanwhile();
        history.answer(history.calls.size() - 1, pageReply({rec("b", 50)}));
        ASSERT_TRUE(out->done);
        // A stale page is an ordinary false, not an error, so the caller has nothing to handle.
        EXPECT_EQ(out->value, false);
        const ChatVM::MessageList *held = vm().messageList(QStringLiteral("p1"), 0);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(std::none_of(held->begin(), held->end(), [](const ChatRecord &r) {
            return r.fingerPrintOfProtocal == QStringLiteral("b");
        }));
        // Dropping the page must still end the loading state, or p1 could not load when it is
        // opened again.
        EXPECT_FALSE(vm().historyWindow(QStringLiteral("p1"), 0)->loading);
    }
}

TEST_F(ChatVmTest, ASecondRequestWhileOneRunsAndAFailedStatusChangeNothing)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("a", 100)}));
    auto first = request(QStringLiteral("a"), 2);
    // Refused at once, before the loader is called, so the service sees a single request.
    auto second = request(QStringLiteral("a"), 2);
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->value, false);
    EXPECT_EQ(history.calls.size(), 2u); // the second never reached the service
    // The refusal carries a record on purpose: the status decides, and b must not be taken from
    // it.
    history.answer(1, pageReply({rec("b", 50)}, 10001));
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->value, false);
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"a"}));
    const ChatHistoryWindow *window = vm().historyWindow(QStringLiteral("p1"), 0);
    EXPECT_FALSE(window->loading);
    EXPECT_EQ(window->oldestFp, QStringLiteral("a"));
    // A refused page is not an empty one, so it must not be read as the end of the history.
    EXPECT_FALSE(window->reachedOldest);
}

TEST_F(ChatVmTest, ATransportErrorOrAnUnreadablePageReachesTheCallerAndFreesTheWindow)
{
    struct Case {
        const char *name;
        std::function<void(FakeHistory &)> answer;
    };
    const Case cases[] = {
        {"transport",
         [](FakeHistory &h) {
             h.fail(h.calls.size() - 1, std::make_exception_ptr(std::runtime_error("down")));
         }},
        {"unreadable page",
         [](FakeHistory &h) {
             BaseResponse bad(10000, QStringLiteral("ok"));
             // The status is good but the records are a string, so the failure comes only while
             // the page is being read, after the status was accepted.
             bad.data = Json{{"records", "not a list"}};
             h.answer(h.calls.size() - 1, bad);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("p1"));
        auto out = request(QString(), 2);
        c.answer(history);
        ASSERT_TRUE(out->done);
        // Both failures come out of the task as exceptions, unlike a refusal or a stale page,
        // which answer false.
        EXPECT_TRUE(out->error);
        EXPECT_FALSE(vm().historyWindow(QStringLiteral("p1"), 0)->loading);
        // Succeeds only if the error path gave up the loading state; otherwise the request would
        // be refused.
        EXPECT_TRUE(loadPage({rec("a", 1)})); // the next request runs
    }
}

TEST_F(ChatVmTest, InterleavedPagesMergeIntoTheSameOrderAsAFullSort)
{
    // Pages around random anchors overlap each other and the held list; the result must equal sorting
    // the distinct records once.
    std::mt19937 random(7);
    std::vector<ChatRecord> all;
    for (int i = 0; i < 400; ++i) {
        ChatRecord r =
            rec(nullptr, static_cast<std::int64_t>(random() % 120), static_cast<std::int64_t>(random() % 5));
        r.fingerPrintOfProtocal = QStringLiteral("m%1").arg(i);
        all.push_back(r);
    }
    open(QStringLiteral("p1"));
    for (int round = 0; round < 60; ++round) {
        std::vector<ChatRecord> page;
        // Twenty steps of 7 span 133 positions, less than the 400 records, so a page never
        // contains one record twice. Repeats come from pages that overlap what is already held.
        const std::size_t from = random() % all.size();
        for (std::size_t i = 0; i < 20; ++i)
            page.push_back(all[(from + i * 7) % all.size()]);
        ASSERT_TRUE(loadPage(page, 1, QStringLiteral("x")));
    }
    const ChatVM::MessageList &held = *vm().messageList(QStringLiteral("p1"), 0);
    QSet<QString> seen;
    for (const ChatRecord &r : held) {
        EXPECT_FALSE(seen.contains(*r.fingerPrintOfProtocal)) << r.fingerPrintOfProtocal->toStdString();
        seen.insert(*r.fingerPrintOfProtocal);
    }
    EXPECT_TRUE(std::is_sorted(held.begin(), held.end(), &ChatHistoryWindow::newerThan));
    for (const ChatRecord &r : all) {
        const ChatRecord *found = vm().getMessageByFp(QStringLiteral("p1"), 0, *r.fingerPrintOfProtocal);
        // Pages are picked at random, so some records may never be loaded. The lookup by
        // fingerprint therefore has to agree with the list both ways: found when listed, null when
        // not.
        EXPECT_EQ(found != nullptr, seen.contains(*r.fingerPrintOfProtocal));
    }
}

TEST_F(ChatVmTest, PagesAtEitherEndAreRowInsertionsAndOnlyOverlapsReset)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("b", 200), rec("c", 150)}));
    // The spies start after the first page, so only the later pages are counted.
    QSignalSpy inserted(&vm(), &ChatVM::recordsInserted);
    QSignalSpy reset(&vm(), &ChatVM::listReset);
    ASSERT_TRUE(loadPage({rec("d", 100), rec("e", 90)}, 2, QStringLiteral("c")));
    ASSERT_TRUE(loadPage({rec("a", 300)}, 3, QStringLiteral("b")));
    ASSERT_EQ(inserted.size(), 2);
    // The arguments are id, chat type, first row and count. d and e go in at row 2 below b and c,
    // and a goes in at row 0.
    EXPECT_EQ(inserted[0], (QVariantList{QStringLiteral("p1"), 0, 2, 2}));
    EXPECT_EQ(inserted[1], (QVariantList{QStringLiteral("p1"), 0, 0, 1}));
    EXPECT_EQ(reset.size(), 0);
    // f (160) falls between b (200) and c (150), so the page can't be reported as rows added at
    // one end.
    ASSERT_TRUE(loadPage({rec("f", 160)}, 1, QStringLiteral("b")));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"a", "b", "f", "c", "d", "e"}));
}

// --- Inserting ---

TEST_F(ChatVmTest, OneInsertedMessageIsOneRowAtTheTopAndNeverAReset)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("a", 200), rec("b", 100)}));
    // Without an attached screen an insert would not raise `changed`.
    auto screen = vm().attach();
    QSignalSpy top(&vm(), &ChatVM::newestMessageAdded);
    QSignalSpy inserted(&vm(), &ChatVM::recordsInserted);
    QSignalSpy reset(&vm(), &ChatVM::listReset);
    QSignalSpy cleared(&vm(), &ChatVM::cleared);
    QSignalSpy changed(&vm(), &ChatVM::changed);
    vm().addMessage(rec("n", 500), QStringLiteral("p1"), 0);
    EXPECT_EQ(top.size(), 1);
    EXPECT_EQ(top.value(0).value(0).toString(), QStringLiteral("p1"));
    // The new row has a signal of its own, and reporting it a second time through one of these
    // would make a view insert or rebuild twice.
    EXPECT_EQ(inserted.size() + reset.size() + cleared.size(), 0);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"n", "a", "b"}));
}

TEST_F(ChatVmTest, AnInsertNotifiesAndSendsAReceiptOnlyForTheVisibleConversationAndOthersMessages)
{
    struct Case {
        const char *name;
        const char *conversation;
        int recordChatType;
        const char *sender;
        bool attached;
        AppLifecycleState state;
        bool notifies;
        bool receipt;
    };
    // A change is announced when a screen is attached and the record belongs to the open
    // conversation, chat type included. A receipt needs more: the message must come from someone
    // else and the window must not be in the background.
    const Case cases[] = {
        {"peer's message, chat on screen", "p1", 0, "p1", true, AppLifecycleState::resumed, true, true},
        {"own message, chat on screen", "p1", 0, "me", true, AppLifecycleState::resumed, true, false},
        {"another conversation", "p2", 0, "p2", true, AppLifecycleState::resumed, false, false},
        {"no screen attached", "p1", 0, "p1", false, AppLifecycleState::resumed, false, false},
        {"a group record for a one-to-one chat", "p1", 2, "p1", true, AppLifecycleState::resumed, false,
         false},
        {"window in the background", "p1", 0, "p1", true, AppLifecycleState::paused, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("p1"));
        // open() clears only p1, so p2 is emptied here to give its case an empty list as well.
        vm().clearMessageList(QStringLiteral("p2"), 0, false);
        receipts.clear();
        app_state::setLifecycleState(c.state);
        // The attachment lives for one pass of the loop and detaches at its end, so the case
        // without a screen starts with none.
        std::optional<ChatVM::Attachment> screen;
        if (c.attached)
            screen.emplace(vm().attach());
        QSignalSpy changed(&vm(), &ChatVM::changed);
        ChatRecord r = rec("m1", 10, 0, c.sender);
        r.chatType = c.recordChatType;
        vm().addMessage(r, QString::fromUtf8(c.conversation), c.recordChatType);
        // The record is stored in every case; only the announcement and the receipt depend on what
        // is on screen.
        EXPECT_EQ(fps(vm().messageList(QString::fromUtf8(c.conversation), c.recordChatType)), list({"m1"}));
        EXPECT_EQ(changed.size(), c.notifies ? 1 : 0);
        const std::vector<Receipt> expected =
            c.receipt ? std::vector<Receipt>{{QStringLiteral("p1"), QString()}} : std::vector<Receipt>{};
        EXPECT_EQ(receipts, expected);
    }
}

TEST_F(ChatVmTest, ListenersAreCountedAttachmentsNotSignalConnections)
{
    open(QStringLiteral("g1"), 2);
    QObject observer;
    // A plain connection to the signal must not make the chat count as visible, or receipts would
    // go out with no screen open.
    QObject::connect(&vm(), &ChatVM::changed, &observer, [] {});
    EXPECT_FALSE(vm().hasListeners());
    EXPECT_FALSE(vm().isDesktopConversationVisible(QStringLiteral("g1"), 2));
    {
        auto a = vm().attach();
        auto b = vm().attach();
        EXPECT_EQ(vm().listenerCount(), 2);
        // The move hands over the one registration: the count stays at 2, and the emptied
        // attachment must not lower it when the scope ends.
        ChatVM::Attachment moved = std::move(a);
        EXPECT_EQ(vm().listenerCount(), 2);
        EXPECT_TRUE(vm().isDesktopConversationVisible(QStringLiteral("g1"), 2));
        // The id alone is not enough, as a user may have the same id as the group.
        EXPECT_FALSE(vm().isDesktopConversationVisible(QStringLiteral("g1"), 0));
        EXPECT_FALSE(vm().isDesktopConversationVisible(QString(), 2));
        ChatRecord r = rec("m", 1, 0, "p2");
        r.chatType = 2;
        vm().addMessage(r, QStringLiteral("g1"), 2);
        EXPECT_EQ(receipts, (std::vector<Receipt>{{QString(), QStringLiteral("g1")}}));
    }
    EXPECT_EQ(vm().listenerCount(), 0);
}

TEST_F(ChatVmTest, AnInsertSetsTheTimeHeaderAgainstTheTopRecordAndReachesSavedLists)
{
    open(QStringLiteral("p1"));
    vm().addMessage(rec("a", 1'000'000), QStringLiteral("p1"), 0);
    // Saved while it holds only "a". The later inserts have to reach this copy too, or restoring
    // it would lose them.
    vm().saveSearchConversation(QStringLiteral("p1"), 0);
    // 400,000 ms are six minutes and forty seconds, past the five-minute limit, while the next
    // message comes only 10,000 ms later.
    vm().addMessage(rec("b", 1'000'000 + 400'000), QStringLiteral("p1"), 0);
    vm().addMessage(rec("c", 1'000'000 + 410'000), QStringLiteral("p1"), 0);
    vm().addMessage(rec("c", 1'000'000 + 410'000), QStringLiteral("p1"), 0); // twice: kept once
    const ChatVM::MessageList &held = *vm().messageList(QStringLiteral("p1"), 0);
    EXPECT_EQ(fps(&held), list({"c", "b", "a"}));
    EXPECT_EQ(held[2].showTopTime, true);          // the first message of the chat
    EXPECT_EQ(held[1].showTopTime, true);          // more than five minutes after the one above it
    EXPECT_FALSE(held[0].showTopTime.has_value()); // ten seconds later: left as it came
    vm().clearMessageList(QStringLiteral("p1"), 0, false);
    // The live list was just emptied, so the three records can come only from the saved copy.
    vm().restoreSearchConversation(QStringLiteral("p1"), 0);
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"c", "b", "a"}));
}

// --- Revoke, delete, clear ---

TEST_F(ChatVmTest, ARevokeRemovesTheMessageAndMarksEveryReplyQuotingItEvenPastAnUnreadableOne)
{
    open(QStringLiteral("p1"));
    // Three replies point to x, and the unreadable one lies between the other two. Stopping at it
    // would leave r1 with the revoked text. The reply to y checks that only matching parents are
    // touched.
    ASSERT_TRUE(loadPage({replyTo("r3", 500, "x", replyText("orig")),
                          replyTo("bad", 400, "x", QStringLiteral("{not json")),
                          replyTo("r1", 300, "x", replyText("orig")),
                          replyTo("other", 250, "y", replyText("kept")), rec("x", 200), rec("y", 100)}));
    vm().saveSearchConversation(QStringLiteral("p1"), 0);
    auto screen = vm().attach();
    QSignalSpy removed(&vm(), &ChatVM::recordsRemoved);
    QSignalSpy changed(&vm(), &ChatVM::changed);
    foundations_test::run(vm().revokeMessage(QStringLiteral("p1"), 0, QStringLiteral("x")));

    const ChatVM::MessageList &held = *vm().messageList(QStringLiteral("p1"), 0);
    EXPECT_EQ(fps(&held), list({"r3", "bad", "r1", "other", "y"}));
    ASSERT_EQ(removed.size(), 1);
    // x is the fifth record, so its row is 4.
    EXPECT_EQ(removed[0][2].value<QList<int>>(), QList<int>{4});
    // One removal and two rewritten quotes are announced together by a single signal.
    EXPECT_EQ(changed.size(), 1);
    // Rows 0 and 2 are r3 and r1. Only the quoted part is replaced, while the words the reply
    // itself added stay.
    for (int i : {0, 2}) {
        const ReplyEntity body = ReplyEntity::fromJson(*json_util::parse(*held[i].text));
        EXPECT_EQ(body.reply, S::current()->chat_revoked_quote());
        EXPECT_EQ(body.replyType, 0);
        EXPECT_EQ(body.msg, QStringLiteral("re"));
    }
    EXPECT_EQ(held[1].text, QStringLiteral("{not json"));
    EXPECT_EQ(ReplyEntity::fromJson(*json_util::parse(*held[3].text)).reply, QStringLiteral("kept"));
    // The saved search list loses the revoked message too.
    vm().restoreSearchConversation(QStringLiteral("p1"), 0);
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)).size(), 6u - 1u);
}

TEST_F(ChatVmTest, DeletingUpdatesTheServiceAndThePreviewOrPutsTheRecordsBack)
{
    const QString path = QStringLiteral("io-im/api/cloudMessages/deleteMessage");
    struct Case {
        const char *name;
        int chatType;
        std::vector<ChatRecord> held;
        QStringList chosen;
        std::int64_t status;
        std::vector<std::string> expected;
        const char *params; // the request's parameters ("me" is the user)
        const char *message;
        int msgType;
    };
    // Once c is deleted this is the group's newest record, so its text, type, date and sender make
    // up the new preview.
    ChatRecord groupTop = rec("b", 200, 0, "p3", 1, QStringLiteral("pic"));
    groupTop.senderDisplayName = QStringLiteral("Cat");
    groupTop.chatType = 2;
    // The request describes the newest record that remains. With c and a chosen that is b, dated
    // 200; with nothing left the preview is empty and the time is the text "null". The sender's id
    // and name are filled for a group only. Status 200 counts as success just as 10000 does.
    const Case cases[] = {
        {"the only message",
         0,
         {rec("a", 100)},
         {QStringLiteral("a")},
         10000,
         {},
         R"({"userId":"me","destUid":"c1","msgType":0,"fp":"a","lastMsg":"","lastTime":"null","lastUid":"","lastName":""})",
         "",
         0},
        {"one of several in a group",
         2,
         {rec("c", 300), groupTop, rec("a", 100)},
         {QStringLiteral("c")},
         200,
         list({"b", "a"}),
         R"({"userId":"me","destUid":"c1","msgType":1,"fp":"c","lastMsg":"pic","lastTime":"200","lastUid":"p3","lastName":"Cat"})",
         "pic",
         1},
        {"refused by the service",
         0,
         {rec("c", 300), rec("b", 200), rec("a", 100)},
         {QStringLiteral("c"), QStringLiteral("a")},
         10001,
         list({"c", "b", "a"}),
         R"({"userId":"me","destUid":"c1","msgType":0,"fp":"c,a","lastMsg":"hi","lastTime":"200","lastUid":"","lastName":""})",
         "old",
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The seeded preview differs from anything a delete would write, so finding "old" with
        // type 5 afterwards shows that a refusal left the session alone.
        SessionVm::SessionUpdate seed;
        seed.messageContent = QStringLiteral("old");
        seed.msgType = 5;
        SessionVm::instance().updateSessions(QStringLiteral("c1"), int(c.chatType), seed);
        open(QStringLiteral("c1"), c.chatType);
        ASSERT_TRUE(loadPage(c.held));
        // Drops what earlier steps sent, so the first recorded request is the delete.
        dev().clearRequests();
        dev().queueReply(path, DevService::plainReply(c.status, Json(), QStringLiteral("no")));
        foundations_test::run(vm().deleteMessage(c.chosen), 10000);
        // After the refusal the order is c, b, a again: the two records return to their places,
        // not to one end.
        EXPECT_EQ(fps(vm().messageList(QStringLiteral("c1"), c.chatType)), c.expected);
        ASSERT_EQ(dev().requests().size(), 1);
        EXPECT_EQ(dev().requests().first().newDataPlain, QString::fromUtf8(c.params));
        const Json session = SessionVm::instance().sessionList().first().toJson();
        EXPECT_EQ(json_util::text(session, "message"), QString::fromUtf8(c.message));
        EXPECT_EQ(json_util::integer(session, "msgType"), c.msgType);
        EXPECT_EQ(toastText(), c.status == 10001 ? QStringLiteral("no") : QStringLiteral("操作成功"));
    }
}

TEST_F(ChatVmTest, ClearsEmptyTheConversationOnlyWhenTheServiceAgrees)
{
    const QString path = QStringLiteral("io-im/api/cloudMessagesRecord/clearMessages");
    for (const bool twoWay : {false, true}) {
        for (const std::int64_t status : {10000, 10001}) {
            SCOPED_TRACE(std::string(twoWay ? "two-way" : "own") + " status " + std::to_string(status));
            SessionVm::SessionUpdate seed;
            seed.messageContent = QStringLiteral("old");
            SessionVm::instance().updateSessions(QStringLiteral("p1"), 0, seed);
            // In the two-way case another chat is open, so p1 has to be cleared without being the
            // current conversation.
            open(twoWay ? QStringLiteral("p9") : QStringLiteral("p1"));
            // A refused clear leaves this record behind for the next pass. Adding the same
            // fingerprint again keeps one copy, so the expected count stays at 1.
            vm().addMessage(rec("a", 1), QStringLiteral("p1"), 0);
            dev().queueReply(path, DevService::plainReply(status, Json(), QStringLiteral("no")));
            if (twoWay)
                foundations_test::run(vm().doubleDeleteMessage(QStringLiteral("p1")), 10000);
            else
                foundations_test::run(vm().clearHistoryMessage(QStringLiteral("p1"), 0), 10000);
            const bool ok = status == 10000;
            EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)).size(), ok ? 0u : 1u);
            EXPECT_EQ(json_util::text(SessionVm::instance().sessionList().first().toJson(), "message"),
                      ok ? QString() : QStringLiteral("old"));
            // The refusal toasts the service's message; only the own clear announces success.
            EXPECT_EQ(toastText(), ok && !twoWay ? QStringLiteral("操作成功") : QStringLiteral("no"));
            EXPECT_EQ(dev().requests().last().json->value("fromId", ""), "p1");
        }
    }
}

TEST_F(ChatVmTest, AnIllegalMessageLeavesTheOpenConversationWithTheToastEvenWhenAbsent)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("b", 2), rec("a", 1)}));
    // Puts z into a conversation that is not open; a deletion that searched all lists by
    // fingerprint would take it.
    vm().addMessage(rec("z", 5), QStringLiteral("p2"), 0);
    for (const char *fp : {"a", "z"}) {
        SCOPED_TRACE(fp);
        // The user is told even if the record is not in the open chat, so the toast can't depend
        // on finding it.
        vm().deleteIllegalMessage(QString::fromUtf8(fp));
        EXPECT_EQ(toastText(), QStringLiteral("安全内容检查不合法"));
    }
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"b"}));
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p2"), 0)), list({"z"})); // not the open one
}

// --- Black list ---

TEST_F(ChatVmTest, BlackListEventsChangeTheFlagsOnlyForTheOpenPeer)
{
    // friendUid is the user being blocked and localUid the one who blocks; "1" sets the block and
    // "0" lifts it. With "me" as friendUid the event is therefore about the peer blocking me.
    struct Case {
        const char *name;
        const char *friendUid;
        const char *flag;
        const char *localUid;
        bool byMe;
        bool byPeer;
        bool notifies;
        int openChatType = 0;
    };
    const Case cases[] = {
        {"the peer blocks me", "me", "1", "p1", false, true, true},
        {"a group with the peer's id on screen", "me", "1", "p1", false, false, false, 2},
        {"I block a user whose id a group on screen has", "p1", "1", "me", false, false, false, 2},
        {"I block the peer", "p1", "1", "me", true, false, true},
        {"I unblock the peer", "p1", "0", "me", false, false, true},
        {"two other users", "p2", "1", "p3", false, false, false},
        {"me and someone not on screen", "me", "1", "p2", false, false, false},
    };
    auto screen = vm().attach();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the chat resets both flags, so a block from the case before is not carried into
        // this one.
        vm().setTargetId(QString(), 2);
        open(QStringLiteral("p1"), c.openChatType);
        QSignalSpy changed(&vm(), &ChatVM::changed);
        app_main::eventBus().fire(BlackRefreshEvent{QString::fromUtf8(c.friendUid), QString::fromUtf8(c.flag),
                                                    QString::fromUtf8(c.localUid)});
        // Lets the fired event be delivered before the flags are read.
        test_wait::drain();
        EXPECT_EQ(vm().blockedByMe(), c.byMe);
        EXPECT_EQ(vm().blockedByPeer(), c.byPeer);
        // Lifting a block that was not set still notifies: the case starts with both flags false
        // and expects one signal.
        EXPECT_EQ(changed.size(), c.notifies ? 1 : 0);
    }
    vm().updateBlackStatusFromEvent(QStringLiteral("me"), QStringLiteral("1"), QStringLiteral("p1"));
    vm().updateBlackStatusFromEvent(QStringLiteral("p1"), QStringLiteral("1"), QStringLiteral("me"));
    vm().setTargetId(QStringLiteral("p2"), 0);
    EXPECT_TRUE(vm().blockedByMe() && vm().blockedByPeer()); // another id keeps them until getBlackStatus
    vm().getBlackStatus(QStringLiteral("p2"));               // not a cached friend
    EXPECT_FALSE(vm().blockedByMe() || vm().blockedByPeer());
    vm().updateBlackStatusFromEvent(QStringLiteral("me"), QStringLiteral("1"), QStringLiteral("p2"));
    // Leaving the chat drops the flags at once, unlike the change to another id above.
    vm().setTargetId(QString(), 2);
    EXPECT_FALSE(vm().blockedByMe() || vm().blockedByPeer());
}

TEST_F(ChatVmTest, TheBlackStatusOfAPeerComesFromTheFriendCache)
{
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
    struct Case {
        const char *peer;
        const char *isBlackmail;
        const char *oppositeBlackmail;
        bool byMe;
        bool byPeer;
    };
    // In the cached friend "1" means blocked and "2" not blocked. isBlackmail is my block of the
    // peer, and oppositeBlackmail is the peer's block of me.
    const Case cases[] = {
        {"p1", "1", "2", true, false},
        {"p2", "2", "1", false, true},
        {"p3", "1", "1", true, true},
        {"p4", "2", "2", false, false},
    };
    for (const Case &c : cases) {
        contacts.addUser(Json{{"user_uid", c.peer}, {"nickname", c.peer}});
        contacts.addFriend(QStringLiteral("me"), QString::fromUtf8(c.peer),
                           Json{{"isBlackmail", c.isBlackmail}, {"oppositeBlackmail", c.oppositeBlackmail}});
    }
    // getBlackStatus looks in this cache, so the list has to be loaded first. The count check
    // keeps an empty cache from passing for peers without a block.
    foundations_test::run(FriendVm::instance().getFriendList(), 10000);
    ASSERT_EQ(FriendVm::instance().friendList().size(), 4);
    auto screen = vm().attach();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.peer);
        // Start from the opposite flags, so a lookup that changed nothing would show.
        vm().setTargetId(QString::fromUtf8(c.peer), 0);
        vm().updateBlackStatusFromEvent(QString::fromUtf8(c.peer),
                                        c.byMe ? QStringLiteral("0") : QStringLiteral("1"),
                                        QStringLiteral("me"));
        vm().updateBlackStatusFromEvent(QStringLiteral("me"),
                                        c.byPeer ? QStringLiteral("0") : QStringLiteral("1"),
                                        QString::fromUtf8(c.peer));
        QSignalSpy changed(&vm(), &ChatVM::changed);
        vm().getBlackStatus(QString::fromUtf8(c.peer));
        EXPECT_EQ(vm().blockedByMe(), c.byMe);
        EXPECT_EQ(vm().blockedByPeer(), c.byPeer);
        // Both flags change in one lookup, yet the screen hears of it once.
        EXPECT_EQ(changed.size(), 1);
    }
}

// --- Upload state, pending media, selection, collect ---

TEST_F(ChatVmTest, UploadStateChangesOneRecordAndReportsItsRow)
{
    open(QStringLiteral("p1"));
    ChatRecord image = rec("img", 50, 0, "me", 1, QString());
    image.localImagePath = QStringLiteral("/tmp/x.jpg");
    // The image is the older of the two, so its row is 1, the number the signals have to report.
    ASSERT_TRUE(loadPage({rec("b", 100), image}));
    QSignalSpy rows(&vm(), &ChatVM::recordChanged);
    const QString id = QStringLiteral("p1"), fp = QStringLiteral("img");
    // Values outside the range are brought to its nearer end: 140 becomes 100 and -3 becomes 0.
    vm().updateVideoUploadProgress(id, 0, fp, 140);
    EXPECT_EQ(vm().getMessageByFp(id, 0, fp)->uploadProgress, 100);
    vm().updateVideoUploadProgress(id, 0, fp, -3);
    EXPECT_EQ(vm().getMessageByFp(id, 0, fp)->uploadProgress, 0);
    EXPECT_EQ(vm().getMessageByFp(id, 0, fp)->sendStatus, 0);
    vm().markVideoUploadFail(id, 0, fp);
    EXPECT_EQ(vm().getMessageByFp(id, 0, fp)->sendStatus, 2);
    // Success replaces the text with the remote address and empties the local path, so what is
    // shown no longer depends on the file on disk.
    vm().markImageUploadSuccess(id, 0, fp, QStringLiteral("https://cdn/x.jpg"));
    const ChatRecord &done = *vm().getMessageByFp(id, 0, fp);
    EXPECT_EQ(done.text, QStringLiteral("https://cdn/x.jpg"));
    EXPECT_EQ(done.sendStatus, 1);
    EXPECT_EQ(done.uploadProgress, 100);
    EXPECT_EQ(done.localImagePath, QString());
    // Two progress updates, one failure and one success. The calls with an unknown fingerprint or
    // an empty id add no signal.
    ASSERT_EQ(rows.size(), 4);
    for (const auto &row : rows)
        EXPECT_EQ(row.value(2).toInt(), 1);
    vm().markVideoUploadFail(id, 0, QStringLiteral("absent"));
    vm().markVideoUploadFail(QString(), 0, fp);
    EXPECT_EQ(rows.size(), 4);
}

TEST_F(ChatVmTest, PendingMediaIsRestoredOnlyForTheSameUserAndAStillCurrentScreen)
{
    ChatRecord pending = rec("pend", 70, 0, "me", 1, QString());
    pending.destUid = QStringLiteral("p1");
    pending.sendStatus = 2;
    // The store files the record under its sender, here the signed-in user, which is where the
    // restore looks.
    ASSERT_TRUE(foundations_test::run(ChatVideoPendingStore::upsert(pending)));
    open(QStringLiteral("p1"));
    // The callback says whether the screen still wants the result. With false nothing is returned
    // or shown, but the stored record stays, as the second call proves by finding it.
    auto dropped = foundations_test::run(
        vm().restorePendingVideoMessages(QStringLiteral("p1"), 0, [] { return false; }));
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(vm().messageList(QStringLiteral("p1"), 0)->empty());
    auto restored =
        foundations_test::run(vm().restorePendingVideoMessages(QStringLiteral("p1"), 0, [] { return true; }));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].chatType, 0);
    EXPECT_EQ(restored[0].destUid, QStringLiteral("p1"));
    const ChatRecord *shown = vm().getMessageByFp(QStringLiteral("p1"), 0, QStringLiteral("pend"));
    ASSERT_NE(shown, nullptr);
    // A failed upload comes back as failed instead of appearing to be still under way.
    EXPECT_EQ(shown->sendStatus, 2);
}

TEST_F(ChatVmTest, SelectionFlipsRecordsAndForwardsThemNewestFirstWithMyName)
{
    open(QStringLiteral("p1"));
    ASSERT_TRUE(loadPage({rec("c", 3, 0, "me"), rec("b", 2), rec("a", 1, 0, "me")}));
    // b is named twice and so ends up unselected. a is chosen before c, yet the result follows the
    // list's order.
    for (const char *fp : {"a", "b", "c", "b"})
        vm().selectMessage(QString::fromUtf8(fp));
    const std::vector<ChatRecord> chosen = vm().getForwardMsgEntity();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].fingerPrintOfProtocal, QStringLiteral("c"));
    // The records were built without a display name, so the forwarded copy takes it from the
    // signed-in user.
    EXPECT_EQ(chosen[0].senderDisplayName, QStringLiteral("Me"));
    EXPECT_EQ(chosen[1].fingerPrintOfProtocal, QStringLiteral("a"));
    vm().resetMessageSelect();
    EXPECT_TRUE(vm().getForwardMsgEntity().empty());
}

TEST_F(ChatVmTest, CollectingSendsTheMessageAndToastsOnSuccess)
{
    // Queued before the call, because the request takes its reply as soon as it arrives.
    dev().queueReply(QStringLiteral("io-im/api/cloudMessagesCollect/add"),
                     DevService::plainReply(10000, Json()));
    ChatRecord r = rec("f1", 1, 0, "p1", 0, QStringLiteral("keep me"));
    r.senderDisplayName = QStringLiteral("Pat");
    foundations_test::run(vm().addMessageCollect(r), 10000);
    ASSERT_EQ(dev().requests().size(), 1);
    // Compared as text, so the order of the fields counts as well as their values.
    EXPECT_EQ(
        dev().requests().first().newDataPlain,
        QStringLiteral(
            R"({"uid":"me","fingerprint":"f1","content":"keep me","type":0,"fromUid":"p1","fromName":"Pat"})"));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
}

// After the link comes back the open chat fetches what arrived meanwhile: the pages newer than its newest
// held message, while full pages come back.
std::vector<ChatRecord> datedRun(int first, int count)
{
    static std::vector<std::string> names; // keeps the texts the records point into alive
    std::vector<ChatRecord> page;
    // Counts down from first + count - 1, and the date equals the number: datedRun(29, 2) gives
    // c30 and then c29.
    for (int i = first + count - 1; i >= first; --i) {
        names.push_back("c" + std::to_string(i));
        page.push_back(rec(names.back().c_str(), i));
    }
    return page; // newest first, as the service pages
}

TEST_F(ChatVmTest, CatchUpAfterConnectingFetchesNewerPagesUntilAShortOne)
{
    open(QStringLiteral("p1"));
    // There is no record to start from yet, so nothing is requested.
    vm().reAddMessage();
    EXPECT_TRUE(history.calls.empty()) << "an empty chat waits for its own first page";

    vm().addMessage(rec("n", 9), QStringLiteral("p1"), 0);
    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 1u);
    EXPECT_EQ(history.calls[0]->fingerprint, QStringLiteral("n"));
    EXPECT_EQ(history.calls[0]->queryStatus, 3);

    // A full page (with the anchor repeated, as a service may) asks again from its newest record.
    std::vector<ChatRecord> full = datedRun(10, ApiChat::kChatPageSize - 1);
    full.push_back(rec("n", 9));
    history.answer(0, pageReply(full));
    ASSERT_EQ(history.calls.size(), 2u);
    EXPECT_EQ(history.calls[1]->fingerprint, QStringLiteral("c28"));
    EXPECT_EQ(history.calls[1]->queryStatus, 3);

    // Two records are fewer than a full page, so nothing newer is left to ask for.
    history.answer(1, pageReply(datedRun(29, 2)));
    EXPECT_EQ(history.calls.size(), 2u) << "a short page is the last";

    const ChatVM::MessageList *held = vm().messageList(QStringLiteral("p1"), 0);
    ASSERT_NE(held, nullptr);
    // n, the nineteen records of the first page and the two of the second make 22; the repeated n
    // is not added again.
    ASSERT_EQ(held->size(), std::size_t(ApiChat::kChatPageSize + 2));
    for (std::size_t i = 0; i + 1 < held->size(); ++i)
        EXPECT_GT((*held)[i].date.value_or(0), (*held)[i + 1].date.value_or(0)) << "row " << i;
    EXPECT_EQ(held->back().fingerPrintOfProtocal, QStringLiteral("n"));
}

TEST_F(ChatVmTest, CatchUpStopsAtTheBoundAndWhenTheChatChanges)
{
    open(QStringLiteral("p1"));
    vm().addMessage(rec("n", 1), QStringLiteral("p1"), 0);
    vm().reAddMessage();
    for (int page = 0; page < ChatVM::kMaxCatchUpPages; ++page) {
        ASSERT_EQ(history.calls.size(), std::size_t(page + 1));
        // Each page is full and lies above the one before, so only the limit on the number of
        // pages can end the catch-up.
        history.answer(page, pageReply(datedRun(10 + page * ApiChat::kChatPageSize, ApiChat::kChatPageSize)));
    }
    EXPECT_EQ(history.calls.size(), std::size_t(ChatVM::kMaxCatchUpPages)) << "bounded";

    open(QStringLiteral("p2"));
    vm().addMessage(rec("m", 1), QStringLiteral("p2"), 0);
    vm().reAddMessage();
    const std::size_t before = history.calls.size();
    ASSERT_EQ(history.calls.back()->id, QStringLiteral("p2"));
    open(QStringLiteral("p3"));
    // A full page would normally lead to another request. This one belongs to p2 while p3 is open,
    // so the chain has to end here.
    history.answer(before - 1, pageReply(datedRun(10, ApiChat::kChatPageSize)));
    EXPECT_EQ(history.calls.size(), before) << "a page for a chat no longer open ends the catch-up";
}

TEST_F(ChatVmTest, CatchUpAnchorsOnTheNewestMessageTheServiceHolds)
{
    open(QStringLiteral("p1"));
    vm().addMessage(rec("theirs", 5), QStringLiteral("p1"), 0);
    // Own messages the service has not confirmed: waiting, failed, uploading. Its own confirmed one counts.
    ChatRecord confirmed = rec("mine-sent", 6, 0, "me");
    vm().addMessage(confirmed, QStringLiteral("p1"), 0);
    // All three are newer than "mine-sent" but unknown to the service, which could not page from
    // them. The anchor is therefore the newest record without such a status.
    for (auto [fp, status] : {std::pair{"waiting", 3}, {"failed", 2}, {"uploading", 0}}) {
        ChatRecord own = rec(fp, 7, 0, "me");
        own.sendStatus = status;
        vm().addMessage(own, QStringLiteral("p1"), 0);
    }
    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 1u);
    EXPECT_EQ(history.calls[0]->fingerprint, QStringLiteral("mine-sent"));
}

TEST_F(ChatVmTest, CatchUpWaitsForAPageUnderWayAndThenRuns)
{
    open(QStringLiteral("p1"));
    vm().addMessage(rec("n", 9), QStringLiteral("p1"), 0);
    auto first = request(QStringLiteral("n"), 2); // the screen's older page, still out
    // The store refuses a second page while one is out, so the catch-up has to be remembered and
    // not dropped.
    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 1u) << "no second page while one is under way";

    // Finishing the older page starts the postponed catch-up before answer() returns, so its
    // request is already there to check.
    history.answer(0, pageReply({rec("o", 8)}));
    EXPECT_TRUE(first->done);
    ASSERT_EQ(history.calls.size(), 2u) << "the catch-up follows the page";
    // The older page added o below n, so the newest record is still the anchor.
    EXPECT_EQ(history.calls[1]->fingerprint, QStringLiteral("n"));
    EXPECT_EQ(history.calls[1]->queryStatus, 3);
    history.answer(1, pageReply({rec("p", 12), rec("n", 9)}));
    EXPECT_EQ(fps(vm().messageList(QStringLiteral("p1"), 0)), list({"p", "n", "o"}));
}

// A link that went down and came back: messages that reach the open chat on the new link before its catch-up
// runs are newer than the gap, so the catch-up starts where the chat stood when the link went down, and keeps
// that start until a catch-up has reached the newest message.
TEST_F(ChatVmTest, CatchUpStartsWhereTheChatStoodWhenTheLinkWentDown)
{
    open(QStringLiteral("p1"));
    vm().addMessage(rec("before", 9), QStringLiteral("p1"), 0);
    // Marks "before" as the point up to which the chat is known to be complete.
    vm().linkLost();
    vm().addMessage(rec("older-loss-kept", 10), QStringLiteral("p1"), 0);
    vm().linkLost(); // a second loss before any catch-up keeps the first one's start
    vm().addMessage(rec("live", 30), QStringLiteral("p1"), 0); // came on the new link

    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 1u);
    // Starting from "live" would ask only for what came after it and leave the hole between 9 and
    // 30 unfilled.
    EXPECT_EQ(history.calls[0]->fingerprint, QStringLiteral("before"));
    // A refused page proves nothing about the gap, so the mark has to survive it.
    history.answer(0, pageReply({}, 10001));
    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 2u);
    EXPECT_EQ(history.calls[1]->fingerprint, QStringLiteral("before")) << "a refused page keeps the gap";

    // A full page, then the rest from that page's newest record, not from the live message.
    std::vector<ChatRecord> full = datedRun(11, ApiChat::kChatPageSize);
    // These are c11 to c30. Since c30 is the page's newest record, the next request starts there
    // although "live" is held too.
    history.answer(1, pageReply(full));
    ASSERT_EQ(history.calls.size(), 3u);
    EXPECT_EQ(history.calls[2]->fingerprint, QStringLiteral("c30"));
    // A single record is a short page: the gap is closed and the mark can go.
    history.answer(2, pageReply({rec("after-gap", 31)}));
    const ChatVM::MessageList *held = vm().messageList(QStringLiteral("p1"), 0);
    ASSERT_NE(held, nullptr);
    const std::vector<std::string> shown = fps(held);
    for (const char *fp : {"c11", "c20", "c30", "after-gap", "live"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), fp), shown.end()) << fp;

    // Caught up: the next link-up starts from the newest message again.
    vm().reAddMessage();
    ASSERT_EQ(history.calls.size(), 4u);
    // "after-gap" (31) is newer than "live" (30), so it is the newest record once no mark is left.
    EXPECT_EQ(history.calls[3]->fingerprint, QStringLiteral("after-gap"));
}

// The forced log-out signs the user out and with them their chats: the next account finds no open chat,
// none of the loaded messages and no paging window, and a page of the old account that answers late lands
// nowhere.
// A group's id may equal a user's: the friend's conversation and the group's keep their own list, window
// and pages, and every signal names the conversation's chat type.
TEST_F(ChatVmTest, AFriendAndAGroupWithOneIdKeepTheirOwnListsPagesAndSignals)
{
    const QString id = QStringLiteral("s1");
    open(id, 2);
    ASSERT_TRUE(loadPage({rec("g2", 200), rec("g1", 100)}));
    EXPECT_EQ(history.calls.back()->chatType, 2);
    EXPECT_EQ(vm().messageList(id, 0), nullptr);
    EXPECT_EQ(vm().historyWindow(id, 0), nullptr);

    // A page asked for the group that answers once the friend's chat of that id is open lands nowhere.
    auto late = request(QString(), 2);
    // The id stays the same and only the chat type changes, so the late page has to be matched on
    // both.
    open(id, 0);
    EXPECT_EQ(fps(vm().messageList(id, 2)), list({"g2", "g1"}))
        << "opening the friend's chat kept the group's";
    history.answer(history.calls.size() - 1, pageReply({rec("late", 300)}));
    ASSERT_TRUE(late->done);
    // The fallback is true, so a task that ended without a value would fail this check too.
    EXPECT_FALSE(late->value.value_or(true));
    EXPECT_TRUE(fps(vm().messageList(id, 0)).empty());
    EXPECT_EQ(fps(vm().messageList(id, 2)), list({"g2", "g1"}));

    // The friend's own page, then a live message to each conversation.
    ASSERT_TRUE(loadPage({rec("d1", 150)}));
    EXPECT_EQ(history.calls.back()->chatType, 0);
    QSignalSpy top(&vm(), &ChatVM::newestMessageAdded);
    vm().addMessage(rec("d2", 400), id, 0);
    // The record itself says chat type 0, as rec() makes it; the type passed with it sends it to
    // the group.
    vm().addMessage(rec("g3", 500), id, 2);
    EXPECT_EQ(fps(vm().messageList(id, 0)), list({"d2", "d1"}));
    EXPECT_EQ(fps(vm().messageList(id, 2)), list({"g3", "g2", "g1"}));
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0], (QVariantList{id, 0}));
    EXPECT_EQ(top[1], (QVariantList{id, 2}));

    // One fingerprint in both: each holds its copy, and a revoke in the group leaves the friend's.
    vm().addMessage(rec("same", 600), id, 0);
    vm().addMessage(rec("same", 600), id, 2);
    ASSERT_NE(vm().getMessageByFp(id, 2, QStringLiteral("same")), nullptr);
    foundations_test::run(vm().revokeMessage(id, 2, QStringLiteral("same")));
    EXPECT_EQ(vm().getMessageByFp(id, 2, QStringLiteral("same")), nullptr);
    EXPECT_NE(vm().getMessageByFp(id, 0, QStringLiteral("same")), nullptr);

    // The group's last screen closing returns its records only.
    QSignalSpy cleared(&vm(), &ChatVM::cleared);
    // Returns the group's records and window together. Later lookups answer null, not an empty
    // list, and the friend's side keeps both.
    vm().releaseMessageList(id, 2);
    EXPECT_EQ(vm().messageList(id, 2), nullptr);
    EXPECT_EQ(vm().historyWindow(id, 2), nullptr);
    EXPECT_EQ(fps(vm().messageList(id, 0)), list({"same", "d2", "d1"}));
    EXPECT_NE(vm().historyWindow(id, 0), nullptr);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(cleared[0], (QVariantList{id, 2}));
}

TEST_F(ChatVmTest, AForcedLogOutClearsTheOpenChatAndEveryLoadedConversation)
{
    open(QStringLiteral("p1"));
    ChatVM::Attachment attached = vm().attach();
    vm().addMessage(rec("a", 5), QStringLiteral("p1"), 0);
    vm().addMessage(rec("b", 6, 0, "p2"), QStringLiteral("p2"), 0);
    // This is the only page request before the log-out, so its index is 0 when it is answered at
    // the end.
    auto late = request(QStringLiteral("a"), 2);
    QSignalSpy cleared(&vm(), &ChatVM::cleared);
    QSignalSpy changed(&vm(), &ChatVM::changed);

    ForcedLogout::run();
    EXPECT_TRUE(vm().targetId().isEmpty());
    EXPECT_FALSE(vm().hasOpenConversationMessages());
    for (const char *id : {"p1", "p2"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(fps(vm().messageList(QString::fromUtf8(id), 0)).empty());
        // The window is gone altogether, whereas clearing a single conversation leaves a reset one
        // behind.
        EXPECT_EQ(vm().historyWindow(QString::fromUtf8(id), 0), nullptr);
    }
    QStringList clearedIds;
    for (const QList<QVariant> &args : cleared)
        clearedIds << args.at(0).toString();
    // The order in which the lists are cleared doesn't matter, so the ids are sorted before they
    // are compared.
    clearedIds.sort();
    EXPECT_EQ(clearedIds, (QStringList{"p1", "p2"})) << "each list on screen hears that it is empty";
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(attached.isAttached()) << "the screen's attachment outlives the clear";

    signIn(QStringLiteral("next"), QStringLiteral("Next"));
    // The new account opens the same id and chat type as the pending request. Those two match, so
    // the page has to be rejected because the lists were cleared after it was asked.
    open(QStringLiteral("p1"));
    history.answer(0, pageReply({rec("old", 4)}));
    EXPECT_TRUE(late->done);
    EXPECT_FALSE(late->value.value_or(true)) << "the old account's page was taken";
    // The old account's message must not show up in the new account's chat.
    EXPECT_TRUE(fps(vm().messageList(QStringLiteral("p1"), 0)).empty());
}

} // namespace chat_vm_test
