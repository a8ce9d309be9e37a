/*
 * Checks how MessageCleanupSync works through a paged list of removals: it loads the entries after
 * its cursor, hands each to a removal function, refreshes, and only then moves the cursor. Fake
 * supplies the user id, removal and refresh functions and records what reaches them; pages come
 * either from Fake or from the devservice through MessageCleanupSync::load. Each sync reads its
 * Fake through a pointer, so a test steers a run by changing the Fake before or during it. The
 * Fake has to exist before the sync is made and outlive it.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/utils/app_clock.h"
#include "app/utils/shared_outcome.h"
#include "app/views/message/message_cleanup_sync.h"
#include "devservice/conversation_endpoints.h"
#include "tests/support/http_test_support.h"

namespace message_cleanup_sync_test {

namespace {

// Used both to queue replies and to pick requests out of the log, so it has to match the path that
// MessageCleanupSync::load requests.
const QString kPendingPath = QStringLiteral("io-user/api/messageCleanup/pending");

// The id is a Json rather than an integer so that the malformed-entry cases can pass 2.5, true or
// "2a" with their JSON type intact.
Json entry(const Json &id, const std::string &peerUid, const std::string &fingerprint)
{
    return Json{{"id", id}, {"peerUid", peerUid}, {"fingerprint", fingerprint}};
}

// Entries with ids from..from+count-1, each naming message "fp<id>" of conversation "p<id>".
QList<Json> entries(std::int64_t from, std::int64_t count)
{
    QList<Json> list;
    for (std::int64_t id = from; id < from + count; ++id)
        list.append(entry(id, "p" + std::to_string(id), "fp" + std::to_string(id)));
    return list;
}

// Starts from an explicit array: a default Json would stay null for an empty list, and null data
// counts as a failed load rather than an empty page.
Json asArray(const QList<Json> &list)
{
    Json array = Json::array();
    for (const Json &e : list)
        array.push_back(e);
    return array;
}

// The injected functions: what they saw and what they answer.
struct Fake {
    // Read afresh whenever the sync asks for the user, so assigning it is how a test signs in
    // someone else, even in the middle of a run. Empty means nobody is signed in.
    QString uid = QStringLiteral("u1");
    // The entries a load answers, by afterId (an empty list by default).
    std::function<std::optional<Json>(std::int64_t)> page = [](std::int64_t) { return Json::array(); };
    // While set, every load waits for it.
    std::optional<SharedOutcome<void>> loadGate;
    // The afterId of each load in order, noted before the gate is awaited. A size of 1 therefore
    // tells a test that the run has reached its load and is waiting there.
    std::vector<std::int64_t> loads;
    std::vector<std::pair<QString, QString>> removals;
    int refreshes = 0;
    // What the refresh reports. With false the entries have already gone to the removal function,
    // but the cursor stays where it was.
    bool refreshAnswer = true;
    // Runs inside the refresh, before it answers.
    std::function<void()> duringRefresh;
};

// Records the call, waits for the gate if one is set, then asks `page`. The answer is built after
// the wait, so it reflects the Fake as it is when the gate opens.
QCoro::Task<std::optional<Json>> fakeLoad(Fake *fake, std::int64_t afterId)
{
    fake->loads.push_back(afterId);
    if (fake->loadGate) {
        // A copy held in the coroutine keeps the outcome usable across the suspension, even if the
        // test resets the optional; completing the Fake's own copy wakes this one.
        SharedOutcome<void> gate = *fake->loadGate;
        co_await gate;
    }
    co_return fake->page(afterId);
}

// The hook runs before the answer is returned, so a user change made in it is already in place
// when the sync looks at the result.
QCoro::Task<bool> fakeRefresh(Fake *fake)
{
    ++fake->refreshes;
    if (fake->duringRefresh)
        fake->duringRefresh();
    co_return fake->refreshAnswer;
}

// A sync wired to `fake`; with `realLoader` the pages come from the service through MessageCleanupSync::load.
std::unique_ptr<MessageCleanupSync> makeSync(Fake &fake, bool realLoader = false)
{
    // The lambdas capture this pointer by value. Capturing the Fake itself would give each one its
    // own copy, and the test would see none of the recorded calls.
    Fake *f = &fake;
    MessageCleanupSync::PageLoader loader =
        realLoader ? MessageCleanupSync::PageLoader(&MessageCleanupSync::load)
                   : MessageCleanupSync::PageLoader([f](std::int64_t after) { return fakeLoad(f, after); });
    return std::make_unique<MessageCleanupSync>([f] { return f->uid; }, std::move(loader),
                                                [f](const QString &peerUid, const QString &fingerprint) {
                                                    f->removals.emplace_back(peerUid, fingerprint);
                                                },
                                                [f] { return fakeRefresh(f); });
}

// Drives the sync to its end before returning, so the checks after it see a settled state. It also
// returns when the call starts no run. A test with a closed gate can't use it for the first run,
// as nothing would open the gate.
void runSync(MessageCleanupSync &sync, bool force)
{
    foundations_test::run(sync.sync(force), 20000);
}

// Keeps order and repeats, so an entry applied by two runs shows up twice.
std::vector<QString> fingerprints(const Fake &fake)
{
    std::vector<QString> out;
    for (const auto &[peer, fp] : fake.removals)
        out.push_back(fp);
    return out;
}

} // namespace

// ---- With injected functions ---------------------------------------------------------------------------

TEST(MessageCleanupSyncTest, RunsAtMostOncePerMinuteUnlessForcedAndStartsOverForANewUser)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0, 0));
    Fake fake;
    // The service holds entries 1..3 for whoever asks.
    fake.page = [](std::int64_t after) {
        // Honours the cursor: after 0 it answers entries 1, 2 and 3, after 3 an empty list. A run
        // that goes on from the cursor thus applies nothing.
        Json list = Json::array();
        for (const Json &e : entries(1, 3)) {
            if (e["id"].get<std::int64_t>() > after)
                list.push_back(e);
        }
        return list;
    };
    auto sync = makeSync(fake);

    struct Step {
        qint64 atMs;
        const char *uid;
        bool force;
        // One value is enough because three entries are less than a full page, so a run here makes
        // a single load.
        std::optional<std::int64_t> loadsAfter; // none: no run
        const char *why;
    };
    // The steps share one sync and build on each other. 59'999 and 60'000 ms pin down the limit's
    // edge. The step at 64'000 also shows that the signed-out call before it dropped neither the
    // owner nor the limit of u2, while 65'000 shows that u1's earlier cursor of 3 was not kept.
    const std::vector<Step> steps{
        {0, "u1", false, 0, "first run"},
        {59'000, "u1", false, std::nullopt, "59 s after the start"},
        {59'999, "u1", false, std::nullopt, "not yet 60 whole seconds"},
        {60'000, "u1", false, 3, "60 s after the start; from the cursor"},
        {61'000, "u1", true, 3, "forced 1 s after a run ended"},
        {61'500, "u1", false, std::nullopt, "not forced right after"},
        {62'000, "u2", false, 0, "another user: no limit pending, cursor back at 0"},
        {63'000, "", true, std::nullopt, "nobody signed in"},
        {64'000, "u2", false, std::nullopt, "the same user again within the minute"},
        {65'000, "u1", false, 0, "the first user again starts over"},
    };
    int runs = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        // Clock and user are set before the call because the sync decides from both whether to run
        // and where to start.
        app_clock::fix(start.addMSecs(step.atMs));
        fake.uid = QString::fromLatin1(step.uid);
        fake.loads.clear();
        runSync(*sync, step.force);
        if (step.loadsAfter) {
            ++runs;
            EXPECT_EQ(fake.loads, std::vector<std::int64_t>{*step.loadsAfter});
            EXPECT_EQ(sync->cursor(), 3);
        } else {
            EXPECT_TRUE(fake.loads.empty());
        }
        // The count goes on across user changes and ignores calls that were turned away; it ends
        // at 5.
        EXPECT_EQ(sync->runCount(), runs);
        EXPECT_FALSE(sync->isRunning());
    }
    // Entries 1..3 were applied by the three runs that started from 0.
    EXPECT_EQ(fake.removals.size(), 9u);
    // The other two of the five runs started at 3, got an empty page and ended without a refresh.
    EXPECT_EQ(fake.refreshes, 3);
}

TEST(MessageCleanupSyncTest, RunsDoNotOverlapAndAUserChangeEndsTheRunWithoutMovingTheCursor)
{
    Fake fake;
    fake.page = [](std::int64_t after) { return after == 0 ? asArray(entries(1, 3)) : Json::array(); };
    // An open-ended wait that holds the first run between its request and its page, where the
    // second call and the user change are tried.
    fake.loadGate = SharedOutcome<void>();
    auto sync = makeSync(fake);

    auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
    // Started without waiting for its end, since the gate is still closed; `out` reports when it
    // finishes.
    auto running = foundations_test::captureVoid(sync->sync(true), out);
    ASSERT_TRUE(test_wait::until([&] { return fake.loads.size() == 1; }, 5000));
    EXPECT_TRUE(sync->isRunning());
    // A forced call while the page is on its way does nothing.
    runSync(*sync, true);
    EXPECT_EQ(fake.loads.size(), 1u);
    // The turned-away call is not counted as a run.
    EXPECT_EQ(sync->runCount(), 1);

    // Another user signs in before the page arrives: nothing of it is applied.
    fake.uid = QStringLiteral("u2");
    // The user has to change before the gate opens: the run compares users once the page is there,
    // and with u1 still signed in it would apply the three entries.
    fake.loadGate->complete();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }, 5000));
    EXPECT_TRUE(fake.removals.empty());
    EXPECT_EQ(fake.refreshes, 0);
    EXPECT_EQ(sync->cursor(), 0);
    EXPECT_FALSE(sync->isRunning());

    // A user change during the refresh: the entries went out, the cursor stays.
    fake.loadGate.reset();
    fake.uid = QStringLiteral("u1");
    fake.duringRefresh = [&] { fake.uid = QStringLiteral("u2"); };
    runSync(*sync, true);
    EXPECT_EQ(fingerprints(fake), (std::vector<QString>{"fp1", "fp2", "fp3"}));
    EXPECT_EQ(fake.refreshes, 1);
    EXPECT_EQ(sync->cursor(), 0);
    // The run still belongs to the user it started for; a change of user during it does not hand
    // over ownership.
    EXPECT_EQ(sync->owner(), QStringLiteral("u1"));

    // Without the change the same page is applied again and confirmed.
    fake.duringRefresh = {};
    fake.uid = QStringLiteral("u1");
    fake.loads.clear();
    runSync(*sync, true);
    EXPECT_EQ(fake.loads, (std::vector<std::int64_t>{0}));
    // Three removals from the interrupted run and the same three again, since the cursor had
    // stayed at 0.
    EXPECT_EQ(fake.removals.size(), 6u);
    EXPECT_EQ(sync->cursor(), 3);
}

TEST(MessageCleanupSyncTest, ResetForgetsTheOwnerAndLeavesALateRunHarmless)
{
    Fake fake;
    fake.page = [](std::int64_t) { return asArray(entries(1, 2)); };
    fake.loadGate = SharedOutcome<void>();
    auto sync = makeSync(fake);
    auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto running = foundations_test::captureVoid(sync->sync(true), out);
    ASSERT_TRUE(test_wait::until([&] { return fake.loads.size() == 1; }, 5000));

    // Called while the load is waiting. The user stays u1 throughout, so the run can't end through
    // the user check; the reset itself has to make the late page ineffective.
    sync->reset();
    EXPECT_FALSE(sync->isRunning());
    EXPECT_EQ(sync->runCount(), 0);
    EXPECT_EQ(sync->owner(), QString());
    fake.loadGate->complete();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }, 5000));
    EXPECT_TRUE(fake.removals.empty());
    EXPECT_EQ(sync->cursor(), 0);
    EXPECT_EQ(sync->owner(), QString());
}

// ---- Against the devservice, with the sync's own fetch --------------------------------------------------

class MessageCleanupSyncServiceTest : public HttpTestBase {
protected:
    ConversationEndpoints &service() { return ConversationEndpoints::of(dev()); }

    // The afterId of every pending-removal request so far.
    std::vector<std::int64_t> requestedAfterIds()
    {
        std::vector<std::int64_t> out;
        // toLongLong() gives 0 for missing text as well, so a 0 here doesn't prove the parameter
        // was sent; the test of the plain fetch compares the whole query.
        for (const auto &request : dev().requestsFor(kPendingPath))
            out.push_back(request.query.queryItemValue(QStringLiteral("afterId")).toLongLong());
        return out;
    }

    Fake fake;
};

TEST_F(MessageCleanupSyncServiceTest, FetchesThePendingListPlainlyAndAnswersOnlyASuccessfulList)
{
    struct Case {
        const char *name;
        DevService::Reply reply;
        std::optional<Json> expected;
    };
    const Json list = asArray(entries(6, 2));
    // An empty list is a successful answer and differs from nullopt, which marks a failure. The
    // refusal carries a valid list to show that the status decides, and the object shows that a
    // list nested in the data is not looked for.
    const std::vector<Case> cases{
        {"status 10000 with a list", DevService::plainReply(10000, list), list},
        {"status 200 with a list", DevService::plainReply(200, list), list},
        {"an empty list", DevService::plainReply(10000, Json::array()), Json::array()},
        {"a refusal with a list", DevService::plainReply(10001, list, QStringLiteral("no")), std::nullopt},
        {"an object", DevService::plainReply(10000, Json{{"list", list}}), std::nullopt},
        {"no data", DevService::plainReply(10000, nullptr), std::nullopt},
        {"ciphertext", dev().envelopeReply(10000, list), std::nullopt},
        {"a server error", DevService::textReply("oops", "text/plain", 500), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the request log so that the single request checked below belongs to this case.
        dev().clearRequests();
        dev().queueReply(kPendingPath, c.reply);
        const std::optional<Json> answer = run(MessageCleanupSync::load(5));
        EXPECT_EQ(answer, c.expected);
        const auto sent = dev().requestsFor(kPendingPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "GET");
        // afterId alone: no page size.
        EXPECT_EQ(sent[0].query.queryItems(),
                  (QList<QPair<QString, QString>>{{QStringLiteral("afterId"), QStringLiteral("5")}}));
        EXPECT_EQ(toastText(), QString()) << "no toast";
    }

    // A failed page ends the run before anything is applied.
    auto sync = makeSync(fake, true);
    dev().queueReply(kPendingPath, DevService::plainReply(10001, list, QStringLiteral("no")));
    runSync(*sync, true);
    EXPECT_TRUE(fake.removals.empty());
    EXPECT_EQ(fake.refreshes, 0);
}

TEST_F(MessageCleanupSyncServiceTest, AFullPageFetchesTheNextOneAfterItsLastId)
{
    struct Case {
        int total;
        std::vector<std::int64_t> afterIds;
        int refreshes;
    };
    // A page holds 200 entries, and only a full one leads to another fetch. With 199 the first
    // page is short and the run ends; 450 gives pages of 200, 200 and 50, fetched after 0, 200 and
    // 400, with one refresh each.
    const std::vector<Case> cases{
        {199, {0}, 1},
        {200, {0, 200}, 1}, // the empty second page ends the run without a refresh
        {201, {0, 200}, 2},
        {450, {0, 200, 400}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        dev().clearRequests();
        service().setCleanupEntries(entries(1, c.total));
        // A new Fake and sync per case start the counters and the cursor at zero.
        Fake seen;
        auto sync = makeSync(seen, true);
        runSync(*sync, true);
        EXPECT_EQ(requestedAfterIds(), c.afterIds);
        EXPECT_EQ(seen.refreshes, c.refreshes);
        ASSERT_EQ(seen.removals.size(), std::size_t(c.total));
        for (int i = 0; i < c.total; ++i) {
            ASSERT_EQ(seen.removals[i].first, QStringLiteral("p%1").arg(i + 1));
            ASSERT_EQ(seen.removals[i].second, QStringLiteral("fp%1").arg(i + 1));
        }
        EXPECT_EQ(sync->cursor(), c.total);
    }
}

TEST_F(MessageCleanupSyncServiceTest, OneRunFetchesAtMostFiftyPagesAndTheNextGoesOnFromTheCursor)
{
    // Fifty full pages of 200 make 10'000 entries, which leaves 50 for the second run. The
    // fiftieth page is fetched after 49 * 200 = 9'800.
    service().setCleanupEntries(entries(1, 10'050));
    auto sync = makeSync(fake, true);
    runSync(*sync, true);
    const auto first = requestedAfterIds();
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(first.back(), 9'800);
    EXPECT_EQ(fake.removals.size(), 10'000u);
    EXPECT_EQ(fake.refreshes, 50);
    EXPECT_EQ(sync->cursor(), 10'000);

    dev().clearRequests();
    // Forced, because an unforced call right after the first run would fall under the one-minute
    // limit.
    runSync(*sync, true);
    EXPECT_EQ(requestedAfterIds(), (std::vector<std::int64_t>{10'000}));
    EXPECT_EQ(fake.removals.size(), 10'050u);
    EXPECT_EQ(fake.removals.back().second, QStringLiteral("fp10050"));
    EXPECT_EQ(sync->cursor(), 10'050);
}

TEST_F(MessageCleanupSyncServiceTest, AMalformedEntryEndsTheRunAfterTheEntriesBeforeIt)
{
    struct Case {
        const char *name;
        Json page;
        std::vector<QString> applied;
    };
    // Entries are checked one at a time as they are applied, not as a page up front, so those
    // before the bad one go out and those after it don't: with ids 7, 7, 8 only "a" is applied.
    // Ids must rise strictly from the cursor, which is 0 here. The JSON type counts too, so 2.0 is
    // rejected although its value is whole.
    const std::vector<Case> cases{
        {"a repeated id", Json::array({entry(7, "p", "a"), entry(7, "p", "b"), entry(8, "p", "c")}), {"a"}},
        {"a falling id", Json::array({entry(3, "p", "a"), entry(2, "p", "b")}), {"a"}},
        {"an id not above the cursor", Json::array({entry(0, "p", "a")}), {}},
        {"a negative id", Json::array({entry(-1, "p", "a")}), {}},
        {"an empty fingerprint",
         Json::array({entry(1, "p", "a"), entry(2, "p", "b"), entry(3, "p", "")}),
         {"a", "b"}},
        {"an empty peer", Json::array({entry(1, "p", "a"), entry(2, "", "b")}), {"a"}},
        {"a numeric peer",
         Json::array({entry(1, "p", "a"), Json{{"id", 2}, {"peerUid", 5}, {"fingerprint", "b"}}}),
         {"a"}},
        {"no fingerprint", Json::array({entry(1, "p", "a"), Json{{"id", 2}, {"peerUid", "p"}}}), {"a"}},
        {"no id", Json::array({entry(1, "p", "a"), Json{{"peerUid", "p"}, {"fingerprint", "b"}}}), {"a"}},
        {"a fractional id", Json::array({entry(1, "p", "a"), entry(2.5, "p", "b")}), {"a"}},
        {"a whole but floating id", Json::array({entry(1, "p", "a"), entry(2.0, "p", "b")}), {"a"}},
        {"an id text that is not decimal", Json::array({entry(1, "p", "a"), entry("2a", "p", "b")}), {"a"}},
        {"a boolean id", Json::array({entry(1, "p", "a"), entry(true, "p", "b")}), {"a"}},
        {"not an object", Json::array({entry(1, "p", "a"), Json("p,b")}), {"a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().clearRequests();
        // A standing reply, as both runs below have to get the same page.
        dev().setReply(kPendingPath, DevService::plainReply(10000, c.page));
        Fake seen;
        auto sync = makeSync(seen, true);
        runSync(*sync, true);
        EXPECT_EQ(fingerprints(seen), c.applied);
        EXPECT_EQ(seen.refreshes, 0);
        // Though some entries were applied, the page is not confirmed: no refresh and no cursor
        // move.
        EXPECT_EQ(sync->cursor(), 0);
        // The next run asks for the same entries and applies them again.
        runSync(*sync, true);
        EXPECT_EQ(requestedAfterIds(), (std::vector<std::int64_t>{0, 0}));
        // The removal function can thus receive the same entry more than once.
        EXPECT_EQ(seen.removals.size(), 2 * c.applied.size());
    }

    // Ids as decimal text are read by their number.
    dev().clearRequests();
    dev().setReply(kPendingPath,
                   DevService::plainReply(10000, Json::array({entry("8", "p8", "a"), entry(9, "p9", "b")})));
    Fake seen;
    auto sync = makeSync(seen, true);
    runSync(*sync, true);
    EXPECT_EQ(fingerprints(seen), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(seen.refreshes, 1);
    // The text "8" and the number 9 are compared as numbers, and the cursor ends at the last one.
    EXPECT_EQ(sync->cursor(), 9);
}

TEST_F(MessageCleanupSyncServiceTest, AFailedRefreshKeepsTheCursorSoTheSameEntriesComeAgain)
{
    service().setCleanupEntries(entries(1, 3));
    auto sync = makeSync(fake, true);
    fake.refreshAnswer = false;
    runSync(*sync, true);
    runSync(*sync, true);
    // One request per run: a failed refresh ends the run, and the next one asks after 0 again.
    EXPECT_EQ(requestedAfterIds(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(fingerprints(fake), (std::vector<QString>{"fp1", "fp2", "fp3", "fp1", "fp2", "fp3"}));
    EXPECT_EQ(sync->cursor(), 0);

    fake.refreshAnswer = true;
    runSync(*sync, true);
    EXPECT_EQ(sync->cursor(), 3);
    // Added once the cursor stands at 3, so the fourth run fetches this entry alone.
    service().addCleanupEntry(entry(4, "p4", "fp4"));
    runSync(*sync, true);
    EXPECT_EQ(requestedAfterIds(), (std::vector<std::int64_t>{0, 0, 0, 3}));
    EXPECT_EQ(fake.removals.back(), std::make_pair(QStringLiteral("p4"), QStringLiteral("fp4")));
    // Two failed refreshes and two successful ones, one for each run.
    EXPECT_EQ(fake.refreshes, 4);
    EXPECT_EQ(sync->cursor(), 4);
}

} // namespace message_cleanup_sync_test
