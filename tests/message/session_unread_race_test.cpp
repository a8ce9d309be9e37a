#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/utils/app_clock.h"
#include "app/utils/shared_outcome.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"

namespace session_unread_race_test {

namespace {

const QString kPeer = QStringLiteral("ann");

// The service's side of the conversation list: it counts a message unread when it stores it, and answers a
// page from what it holds at the moment it answers. Page replies can be held back after the service
// answered, so that frames reach the client between the answer and its arrival.
struct FakeService {
    struct Row {
        std::int64_t recordId = 0;
        std::int64_t unread = 0;
        QString message;
    };
    struct Held {
        std::int64_t after = 0;
        std::optional<std::int64_t> upper;
        std::optional<Json> answer;
        SharedOutcome<void> arrival;
    };

    QMap<QString, Row> rows;
    std::int64_t lastRecordId = 0;
    int pageSize = 200;
    int holdNext = 0; // how many of the next requests are held
    int requests = 0;
    std::vector<std::shared_ptr<Held>> held;

    void put(const QString &id, std::int64_t unread, const QString &message)
    {
        Row &row = rows[id];
        row.recordId = ++lastRecordId;
        row.unread = unread;
        row.message = message;
    }
    // A message from `id` is stored: the conversation changes and counts one more unread.
    void store(const QString &id, const QString &message) { put(id, rows.value(id).unread + 1, message); }

    Json answer(std::int64_t after, std::optional<std::int64_t> upper) const
    {
        const std::int64_t bound = upper.value_or(lastRecordId);
        std::vector<std::pair<std::int64_t, QString>> order;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it->recordId > after && it->recordId <= bound)
                order.emplace_back(it->recordId, it.key());
        }
        std::sort(order.begin(), order.end());
        Json records = Json::array();
        std::int64_t next = after;
        for (size_t i = 0; i < order.size() && int(i) < pageSize; ++i) {
            const Row &row = rows[order[i].second];
            records.push_back(Json{{"chatType", 0},
                                   {"id", order[i].second.toStdString()},
                                   {"message", row.message.toStdString()},
                                   {"msgTime2", 1700000000000LL + row.recordId},
                                   {"recordId", row.recordId},
                                   {"unreadEntries", row.unread}});
            next = row.recordId;
        }
        const bool hasMore = int(order.size()) > pageSize;
        return Json{{"records", records}, {"upperId", bound}, {"nextId", next}, {"hasMore", hasMore}};
    }

    // The oldest held request is answered from what the service holds now (it arrives later).
    void answerHeld()
    {
        for (const auto &h : held) {
            if (!h->answer) {
                h->answer = answer(h->after, h->upper);
                return;
            }
        }
    }
    // The oldest held request's answer arrives (answered now unless it was already).
    void arrive()
    {
        ASSERT_FALSE(held.empty());
        const std::shared_ptr<Held> h = held.front();
        held.erase(held.begin());
        if (!h->answer)
            h->answer = answer(h->after, h->upper);
        h->arrival.complete();
    }
};

QCoro::Task<BaseResponse> fetchPage(std::shared_ptr<FakeService> service, std::int64_t after,
                                    std::optional<std::int64_t> upper)
{
    ++service->requests;
    if (service->holdNext <= 0) {
        BaseResponse reply(10000, std::nullopt);
        reply.data = service->answer(after, upper);
        co_return reply;
    }
    --service->holdNext;
    auto h = std::make_shared<FakeService::Held>();
    h->after = after;
    h->upper = upper;
    service->held.push_back(h);
    SharedOutcome<void> arrival = h->arrival;
    co_await arrival;
    BaseResponse reply(10000, std::nullopt);
    reply.data = *h->answer;
    co_return reply;
}

} // namespace

class SessionUnreadRaceTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        service = std::make_shared<FakeService>();
        vm().setUidProviderForTest([this] { return owner; });
        vm().setPageFetcherForTest([s = service](QString, std::int64_t after,
                                                 std::optional<std::int64_t> upper, bool,
                                                 bool) { return fetchPage(s, after, upper); });
    }

    void TearDown() override
    {
        // Nothing of this test left waiting.
        while (!service->held.empty())
            service->arrive();
        test_wait::until([&] { return !vm().isSyncRunning(); }, 5000);
        vm().clearAll();
        HttpTestBase::TearDown();
    }

public:
    SessionVm &vm() { return SessionVm::instance(); }

    // The frame of a stored message reaches the client (the chat is not open).
    void frame(const QString &text)
    {
        SessionVm::SessionUpdate update;
        update.messageContent = text;
        update.msgType = 0;
        update.flagNumToAdd = 1;
        vm().updateSessions(kPeer, 0, update);
    }
    void storeAndFrame(const QString &text)
    {
        service->store(kPeer, text);
        frame(text);
    }

    void startSync()
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner = foundations_test::captureTask(vm().getNewSessionList(false, true), out);
        Q_UNUSED(runner);
    }
    // Until the run has asked for its next page (held).
    bool waitHeld(size_t count = 1)
    {
        return test_wait::until([&] { return service->held.size() >= count; }, 5000);
    }
    // Every run, follow-ups included, has ended.
    bool settle()
    {
        for (int round = 0; round < 5; ++round) {
            if (!test_wait::until([&] { return !vm().isSyncRunning() || !service->held.empty(); }, 5000))
                return false;
            if (!service->held.empty())
                return false; // a run waits for a page this case does not release
            test_wait::drain();
            if (!vm().isSyncRunning())
                return true;
        }
        return false;
    }

    std::int64_t unread() const
    {
        const auto s = SessionVm::instance().getSessionByToUid(kPeer, 0);
        return s ? s->unreadEntries.value_or(0) : 0;
    }

    std::shared_ptr<FakeService> service;
    // A user of its own per case, so that no case restores what another one cached.
    QString owner = QStringLiteral("me");
    session_test::OwnHome home;
};

// Three messages from the peer while the client's conversation sync runs, in every order of the service's
// answer, its arrival and the frames: the service's count holds for what it had stored when it answered,
// the frames count what it had not, and no message is counted twice.
TEST_F(SessionUnreadRaceTest, ThreeMessagesCountThreeInEveryOrderOfSyncAndFrames)
{
    struct Case {
        const char *name;
        std::function<void(SessionUnreadRaceTest &)> script;
        // The count never went above the number of messages the client had been told about.
        bool neverAbove = true;
    };
    const std::vector<Case> cases = {
        {"all three before the sync starts",
         [](SessionUnreadRaceTest &t) {
             for (int i = 1; i <= 3; ++i)
                 t.storeAndFrame(QStringLiteral("m%1").arg(i));
             t.startSync();
         }},
        {"stored and seen while the page is held, answered before them",
         [](SessionUnreadRaceTest &t) {
             t.service->holdNext = 1;
             t.startSync();
             ASSERT_TRUE(t.waitHeld());
             t.service->answerHeld();
             for (int i = 1; i <= 3; ++i)
                 t.storeAndFrame(QStringLiteral("m%1").arg(i));
             t.service->arrive();
         }},
        {"stored and seen while the page is held, answered after them",
         [](SessionUnreadRaceTest &t) {
             t.service->holdNext = 1;
             t.startSync();
             ASSERT_TRUE(t.waitHeld());
             for (int i = 1; i <= 3; ++i)
                 t.storeAndFrame(QStringLiteral("m%1").arg(i));
             t.service->arrive();
         }},
        {"stored before the answer, seen after it arrived",
         [](SessionUnreadRaceTest &t) {
             for (int i = 1; i <= 3; ++i)
                 t.service->store(kPeer, QStringLiteral("m%1").arg(i));
             t.startSync();
             ASSERT_TRUE(test_wait::until([&] { return t.unread() == 3; }, 5000));
             for (int i = 1; i <= 3; ++i)
                 t.frame(QStringLiteral("m%1").arg(i));
         }},
        {"one stored before the answer, seen with the others after it arrived",
         [](SessionUnreadRaceTest &t) {
             t.service->store(kPeer, QStringLiteral("m1"));
             t.service->holdNext = 1;
             t.startSync();
             ASSERT_TRUE(t.waitHeld());
             t.service->answerHeld();
             t.service->store(kPeer, QStringLiteral("m2"));
             t.service->store(kPeer, QStringLiteral("m3"));
             t.service->arrive();
             ASSERT_TRUE(test_wait::until([&] { return t.unread() == 1; }, 5000));
             for (int i = 1; i <= 3; ++i)
                 t.frame(QStringLiteral("m%1").arg(i));
         }},
        {"between two pages",
         [](SessionUnreadRaceTest &t) {
             t.service->pageSize = 1;
             t.service->put(QStringLiteral("x"), 0, QStringLiteral("older"));
             t.service->put(QStringLiteral("y"), 0, QStringLiteral("old"));
             t.service->holdNext = 2;
             t.startSync();
             ASSERT_TRUE(t.waitHeld());
             t.service->arrive();
             ASSERT_TRUE(t.waitHeld());
             t.storeAndFrame(QStringLiteral("m1"));
             t.service->answerHeld();
             t.storeAndFrame(QStringLiteral("m2"));
             t.service->arrive();
             t.storeAndFrame(QStringLiteral("m3"));
         }},
        {"while the cache is read at sign-in",
         [](SessionUnreadRaceTest &t) {
             t.vm().clearAll();
             SessionEntity cached = session_test::conversation(kPeer, 0, 1000);
             cached.unreadEntries = 0;
             foundations_test::run(t.vm().cache().write(t.owner, {cached}));
             auto restoring = t.vm().restoreForUser(t.owner);
             t.storeAndFrame(QStringLiteral("m1"));
             t.storeAndFrame(QStringLiteral("m2"));
             foundations_test::run(std::move(restoring));
             t.startSync();
             t.storeAndFrame(QStringLiteral("m3"));
         }},
        {"during the follow-up sync",
         [](SessionUnreadRaceTest &t) {
             t.service->store(kPeer, QStringLiteral("m1"));
             t.service->store(kPeer, QStringLiteral("m2"));
             t.startSync();
             ASSERT_TRUE(test_wait::until([&] { return t.unread() == 2 && !t.vm().isSyncRunning(); }, 5000));
             t.service->holdNext = 1;
             t.frame(QStringLiteral("m1"));
             ASSERT_TRUE(t.waitHeld());
             t.service->answerHeld();
             t.frame(QStringLiteral("m2"));
             t.storeAndFrame(QStringLiteral("m3"));
             t.service->arrive();
         }},
        {"the cached count is stale (read elsewhere) and the messages land while the page is held",
         [](SessionUnreadRaceTest &t) {
             t.vm().clearAll();
             SessionEntity cached = session_test::conversation(kPeer, 0, 1000);
             cached.unreadEntries = 2;
             foundations_test::run(t.vm().cache().write(t.owner, {cached}));
             t.service->put(kPeer, 0, QStringLiteral("read on the phone"));
             foundations_test::run(t.vm().restoreForUser(t.owner));
             ASSERT_EQ(t.unread(), 2);
             t.service->holdNext = 1;
             t.startSync();
             ASSERT_TRUE(t.waitHeld());
             for (int i = 1; i <= 3; ++i)
                 t.storeAndFrame(QStringLiteral("m%1").arg(i));
             t.service->arrive();
         },
         false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm().clearAll();
        owner = QStringLiteral("me%1").arg(++round);
        *service = FakeService();
        run(vm().restoreForUser(owner));
        std::int64_t highest = 0;
        const QMetaObject::Connection watching =
            QObject::connect(&vm(), &SessionVm::changed, [&] { highest = std::max(highest, unread()); });
        c.script(*this);
        const bool settled = settle();
        QObject::disconnect(watching);
        ASSERT_TRUE(settled) << "a sync did not end";
        EXPECT_EQ(unread(), 3);
        EXPECT_EQ(vm().totalFlagNum(), 3);
        if (c.neverAbove)
            EXPECT_LE(highest, 3) << "a message was counted twice on the way";
        EXPECT_LE(service->requests, 6) << "the syncs did not settle down";
        // What a restart shows is what the list shows.
        vm().clearAll();
        run(vm().restoreForUser(owner));
        EXPECT_EQ(unread(), 3) << "the cache";
    }
}

// The larger-of-the-two rule holds only while frames may still carry messages the sync counted: after a
// read, and once the overlap is over, every frame is a new message.
TEST_F(SessionUnreadRaceTest, AfterAReadOrOnceTheOverlapIsOverEveryFrameCountsOne)
{
    struct Case {
        const char *name;
        bool readFirst;
        std::chrono::milliseconds later;
        std::int64_t expected; // after the sync's 2 and two frames (of new messages unless it is 2 unread)
    };
    const Case cases[] = {
        {"within the overlap: the frames are the two the sync counted", false, std::chrono::milliseconds(0),
         2},
        {"read in between: two new messages", true, std::chrono::milliseconds(0), 2},
        {"after the overlap: two more messages", false, SessionVm::kSyncOverlap, 4},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm().clearAll();
        *service = FakeService();
        owner = QStringLiteral("later%1").arg(++round);
        const QDateTime start(QDate(2026, 3, 5), QTime(10, round));
        app_clock::fix(start);
        run(vm().restoreForUser(owner));
        service->store(kPeer, QStringLiteral("m1"));
        service->store(kPeer, QStringLiteral("m2"));
        EXPECT_TRUE(run(vm().getNewSessionList(false, true)));
        ASSERT_EQ(unread(), 2);
        if (c.readFirst) {
            vm().resetUnReadCount(kPeer, 0);
            service->rows[kPeer].unread = 0;
        }
        app_clock::fix(start.addMSecs(c.later.count()));
        if (c.expected == 2 && !c.readFirst) {
            // The frames of the two messages the sync counted.
            frame(QStringLiteral("m1"));
            frame(QStringLiteral("m2"));
        } else {
            storeAndFrame(QStringLiteral("m3"));
            storeAndFrame(QStringLiteral("m4"));
        }
        EXPECT_EQ(unread(), c.expected);
        ASSERT_TRUE(settle());
    }
}

} // namespace session_unread_race_test
