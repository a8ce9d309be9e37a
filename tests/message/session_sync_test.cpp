#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/components/loading_overlay.h"
#include "app/utils/app_clock.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"

namespace session_sync_test {

namespace {

const QString kSyncPath = QStringLiteral("io-im/api/cloudMessages/syncConversations");
const QString kDisturbPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus");

// One conversation as the service sends it.
Json record(std::optional<std::int64_t> recordId, const Json &id, Json extra = Json::object())
{
    Json r = Json::object();
    r["chatType"] = 0;
    r["id"] = id;
    r["msgTime2"] = 1700000000000LL + recordId.value_or(0);
    if (recordId)
        r["recordId"] = *recordId;
    for (const auto &[key, value] : extra.items())
        r[key] = value;
    return r;
}

Json page(std::vector<Json> records, Json upperId, Json nextId, Json hasMore)
{
    Json p = Json::object();
    p["records"] = Json(std::move(records));
    p["upperId"] = std::move(upperId);
    p["nextId"] = std::move(nextId);
    p["hasMore"] = std::move(hasMore);
    return p;
}

QStringList keysOf(const QList<SessionEntity> &list)
{
    QStringList keys;
    for (const SessionEntity &s : list)
        keys << s.cacheKey();
    keys.sort();
    return keys;
}

} // namespace

class SessionSyncTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    }

    SessionVm &vm() { return SessionVm::instance(); }

    void signInOwner(const QString &uid = QStringLiteral("u1"))
    {
        signIn(uid);
        run(vm().restoreForUser(uid));
    }

    void queuePages(const std::vector<Json> &pages, bool hold = false)
    {
        for (const Json &p : pages) {
            DevService::Reply reply = DevService::plainReply(10000, p);
            reply.hold = hold;
            dev().queueReply(kSyncPath, reply);
        }
    }

    // Starts a sync without waiting for it.
    std::shared_ptr<foundations_test::TaskOutcome<bool>> startSync(bool loading = false, bool quiet = false)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner = foundations_test::captureTask(vm().getNewSessionList(loading, quiet), out);
        Q_UNUSED(runner);
        return out;
    }

    QStringList cachedKeys(const QString &owner = QStringLiteral("u1"))
    {
        return keysOf(run(vm().cache().read(owner)));
    }

    session_test::OwnHome home;
};

TEST_F(SessionSyncTest, AtSignInTheCachedListIsThereWhileTheFirstPageIsHeld)
{
    SessionEntity cachedRow = session_test::conversation(QStringLiteral("cached"), 0, 1000);
    cachedRow.recordId = 1;
    run(vm().cache().write(QStringLiteral("u1"), {cachedRow}));
    queuePages({page({record(1, "cached", {{"message", "new text"}}), record(2, "fresh")}, 2, 2, false)},
               true);
    signIn(QStringLiteral("u1"));
    auto sync = startSync();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(keysOf(vm().sessionList()), (QStringList{"0:cached"}));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return sync->done; }, 5000));
    EXPECT_TRUE(*sync->value);
    EXPECT_EQ(keysOf(vm().sessionList()), (QStringList{"0:cached", "0:fresh"}));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("cached"), 0)->message, QStringLiteral("new text"));
    EXPECT_EQ(cachedKeys(), (QStringList{"0:cached", "0:fresh"}));
}

TEST_F(SessionSyncTest, PagesMergeCacheMirrorMutesAndPushLocalMutesWhileMigrationIsPending)
{
    // A mute kept only on this machine.
    run(SpUtil::setMessageNotify(QStringLiteral("local-mute"), 0, true, QStringLiteral("u1")));
    signInOwner();
    ASSERT_TRUE(vm().migrationPending());
    queuePages({
        page({record(3, "local-mute"), record(5, "plain")}, "9", "5", true),
        page({record(7, "cloud-muted", {{"nodisturb", 1}}), record(9, "group", {{"chatType", 2}})}, 9, "9",
             false),
    });
    dev().queueReply(kDisturbPath, DevService::plainReply(10000, nullptr));
    EXPECT_TRUE(run(vm().getNewSessionList(false)));

    const auto pages = dev().requestsFor(kSyncPath);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(json_util::dump(*pages[0].json), QStringLiteral(R"({"uid":"u1","afterId":0,"pageSize":200})"));
    EXPECT_EQ(json_util::dump(*pages[1].json),
              QStringLiteral(R"({"uid":"u1","afterId":5,"pageSize":200,"upperId":9})"));
    const auto pushes = dev().requestsFor(kDisturbPath);
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(json_util::dump(*pushes[0].json),
              QStringLiteral(R"({"nodisturb":1,"srcUid":"local-mute","destUid":"u1","chatType":0})"));

    EXPECT_EQ(keysOf(vm().sessionList()),
              (QStringList{"0:cloud-muted", "0:local-mute", "0:plain", "2:group"}));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("local-mute"), 0)->nodisturb, 1);
    EXPECT_EQ(cachedKeys(), (QStringList{"0:cloud-muted", "0:local-mute", "0:plain", "2:group"}));
    const std::tuple<const char *, int, bool> mirrored[] = {
        {"local-mute", 0, true}, {"plain", 0, false}, {"cloud-muted", 0, true}, {"group", 2, false}};
    for (const auto &[id, chatType, muted] : mirrored)
        EXPECT_EQ(run(SpUtil::getMessageNotify(QString::fromLatin1(id), chatType, QStringLiteral("u1"))),
                  muted)
            << id;
    EXPECT_TRUE(run(SpUtil::hasMigratedSessionPreferences(QStringLiteral("u1"))));
    EXPECT_FALSE(vm().migrationPending());

    // Done once: the next run pushes nothing.
    dev().clearRequests();
    run(SpUtil::setMessageNotify(QStringLiteral("plain"), 0, true, QStringLiteral("u1")));
    queuePages({page({record(10, "plain")}, 10, 10, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    EXPECT_TRUE(dev().requestsFor(kDisturbPath).isEmpty());
}

TEST_F(SessionSyncTest, ContractViolationsFailTheRunAndKeepWhatWasMerged)
{
    struct Case {
        const char *name;
        std::vector<DevService::Reply> replies;
        bool result;
        QStringList listed; // after the run
    };
    auto ok = [](const Json &p) { return DevService::plainReply(10000, p); };
    const Json first = page({record(1, "a"), record(2, "b")}, 10, 2, true);
    const std::vector<Case> cases = {
        {"no conversations", {ok(page({}, 0, 0, false))}, true, {}},
        {"more follows but nextId stays at afterId", {ok(page({}, 5, 0, true))}, false, {}},
        {"nextId above upperId", {ok(page({record(1, "a")}, 1, 2, false))}, false, {}},
        {"upperId below afterId", {ok(first), ok(page({}, 1, 2, false))}, false, {"0:a", "0:b"}},
        {"a second page with another upperId",
         {ok(first), ok(page({record(3, "c")}, 11, 3, false))},
         false,
         {"0:a", "0:b"}},
        {"record ids 5, 5", {ok(page({record(5, "a"), record(5, "b")}, 5, 5, false))}, false, {}},
        {"a record id above nextId", {ok(page({record(6, "a")}, 9, 5, false))}, false, {}},
        {"no record skipped and nextId is not the last record id",
         {ok(page({record(5, "a")}, 9, 6, false))},
         false,
         {}},
        {"an empty page whose nextId moved", {ok(page({}, 9, 4, false))}, false, {}},
        {"hasMore is no flag", {ok(page({}, 0, 0, "false"))}, false, {}},
        {"upperId is no integer", {ok(page({}, "x", 0, false))}, false, {}},
        {"records is no list",
         {ok(Json{{"records", Json::object()}, {"upperId", 0}, {"nextId", 0}, {"hasMore", false}})},
         false,
         {}},
        {"data is ciphertext", {dev().envelopeReply(10000, page({}, 0, 0, false))}, false, {}},
        {"the service refuses", {DevService::plainReply(10001, nullptr)}, false, {}},
        {"5, a record without record id, then 7: both merged, the run fails",
         {ok(page({record(5, "a"), record(std::nullopt, "x"), record(7, "b")}, 9, 9, false))},
         false,
         {"0:a", "0:b"}},
        {"a malformed record is skipped too",
         {ok(page({record(5, "a", {{"chatType", "group"}}), record(7, "b")}, 7, 7, false))},
         false,
         {"0:b"}},
        {"a blank id is skipped and still orders the ids",
         {ok(page({record(5, "a"), record(6, "  "), record(6, "b")}, 9, 9, false))},
         false,
         {}},
        {"a blank id skipped, the next id above it",
         {ok(page({record(5, "a"), record(6, " "), record(7, "b")}, 9, 9, false))},
         false,
         {"0:a", "0:b"}},
        {"with a skipped record nextId need not be the last id",
         {ok(page({record(std::nullopt, "x"), record(2, "a")}, 9, 8, false))},
         false,
         {"0:a"}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserInfoVm::instance().logout();
        dev().clearScripts();
        // A user of its own per case: nothing cached, migration pending.
        signInOwner(QStringLiteral("case%1").arg(++index));
        for (const auto &reply : c.replies)
            dev().queueReply(kSyncPath, reply);
        EXPECT_EQ(run(vm().getNewSessionList(false, true)), c.result);
        EXPECT_EQ(keysOf(vm().sessionList()), c.listed);
        EXPECT_EQ(run(SpUtil::hasMigratedSessionPreferences(vm().owner())), c.result);
    }
}

TEST_F(SessionSyncTest, JoinedCallsShareOneRunAndQuietRunsNeverToast)
{
    signInOwner();
    queuePages({page({record(1, "a")}, 1, 1, false)}, true);
    auto first = startSync(false, true);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    auto joined = startSync(true, false);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 1);
    EXPECT_TRUE(vm().isSyncRunning());
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return first->done && joined->done; }, 5000));
    EXPECT_TRUE(*first->value);
    EXPECT_TRUE(*joined->value);
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 1);
    EXPECT_FALSE(vm().isSyncRunning());

    for (const bool quiet : {true, false}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        dev().queueReply(kSyncPath, DevService::plainReply(10001, nullptr, QStringLiteral("同步失败了")));
        EXPECT_FALSE(run(vm().getNewSessionList(false, quiet)));
        if (quiet) {
            EXPECT_NE(toastText(), QStringLiteral("同步失败了"));
        } else {
            EXPECT_EQ(toastText(), QStringLiteral("同步失败了"));
        }
    }
}

TEST_F(SessionSyncTest, TheOverlayShowsForTheFirstPageOnly)
{
    signInOwner();
    queuePages({page({record(1, "a")}, 2, 1, true), page({record(2, "b")}, 2, 2, false)}, true);
    auto sync = startSync(true);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_GT(LoadingOverlay::count(), 0);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(LoadingOverlay::count(), 0);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return sync->done; }, 5000));
    EXPECT_TRUE(*sync->value);
}

TEST_F(SessionSyncTest, SyncIfDueWaitsSixtySecondsSinceTheLastStart)
{
    const QDateTime start(QDate(2026, 3, 5), QTime(10, 0));
    signInOwner();
    queuePages({page({}, 0, 0, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    ASSERT_EQ(vm().lastSyncStartedAt(), start.toMSecsSinceEpoch());

    app_clock::fix(start.addMSecs(59999));
    vm().syncIfDue();
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 1);

    queuePages({page({}, 0, 0, false)}, true);
    app_clock::fix(start.addSecs(60));
    vm().syncIfDue();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
    EXPECT_TRUE(dev().requestsFor(kSyncPath).last().query.hasQueryItem(QStringLiteral("uid")));
    // While that run goes on, a due check starts nothing more.
    app_clock::fix(start.addSecs(200));
    vm().syncIfDue();
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return !vm().isSyncRunning(); }, 5000));

    // Nobody signed in: nothing.
    UserInfoVm::instance().logout();
    app_clock::fix(start.addSecs(400));
    vm().syncIfDue();
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
}

TEST_F(SessionSyncTest, ALocalChangeDuringASyncBeatsIt)
{
    signInOwner();
    queuePages({page({record(1, "a", {{"message", "from the cloud"}, {"unreadEntries", 9}}), record(2, "b")},
                     2, 2, false)},
               true);
    auto sync = startSync();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    SessionVm::SessionUpdate local;
    local.messageContent = QStringLiteral("typed here");
    vm().updateSessions(QStringLiteral("a"), 0, local);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return sync->done; }, 5000));
    EXPECT_TRUE(*sync->value);
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->message, QStringLiteral("typed here"));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 0);
    EXPECT_EQ(vm().totalFlagNum(), 0);
    EXPECT_TRUE(vm().getSessionByToUid(QStringLiteral("b"), 0));
}

TEST_F(SessionSyncTest, TheConversationReadOnScreenKeepsZeroAfterEverySyncAndIsClearedAgain)
{
    signInOwner();
    SessionVm::ChatStoreHooks hooks;
    // The friend "x" is on screen; the group "x" is not.
    hooks.isReadOnScreen = [](const QString &id, int chatType) {
        return id == QStringLiteral("x") && chatType == 0;
    };
    vm().setChatStoreHooksForTest(hooks);
    const QString clearPath = QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        dev().clearRequests();
        queuePages({page({record(2 * round - 1, "x", {{"unreadEntries", 5}, {"at", 1}}),
                          record(2 * round, "x", {{"chatType", 2}, {"unreadEntries", 4}, {"at", 1}})},
                         2 * round, 2 * round, false)});
        auto sync = startSync();
        ASSERT_TRUE(test_wait::until([&] { return sync->done; }, 5000));
        ASSERT_TRUE(*sync->value);
        test_wait::drain();
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("x"), 0)->unreadEntries, 0);
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("x"), 0)->at, 0);
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("x"), 2)->unreadEntries, 4);
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("x"), 2)->at, 1);
        EXPECT_EQ(vm().totalFlagNum(), 4);
        // The service is told again for the conversation on screen only, and the cache keeps it read. The
        // request goes out after the sync ends: it is waited for, then whatever else was queued is let through.
        ASSERT_TRUE(test_wait::until([&] { return !dev().requestsFor(clearPath).isEmpty(); }));
        test_wait::drain();
        const auto cleared = dev().requestsFor(clearPath);
        ASSERT_EQ(cleared.size(), 1);
        EXPECT_EQ(json_util::dump(*cleared.first().json),
                  QStringLiteral(R"({"fromId":"x","loginId":"u1","chatType":0})"));
        const QList<SessionEntity> stored = run(vm().cache().read(QStringLiteral("u1")));
        for (const SessionEntity &s : stored)
            EXPECT_EQ(s.unreadEntries, s.chatType == 0 ? 0 : 4) << s.cacheKey().toStdString();
    }
}

// The service's count and an arriving frame race: a message counted unread just after a sync brought the
// conversation may be in that count already. The service is asked once more and its count holds; later
// messages, and the first one once the overlap has passed, are counted locally alone.
TEST_F(SessionSyncTest, AMessageCountedJustAfterASyncIsCheckedWithTheServiceOnce)
{
    const QDateTime start(QDate(2026, 3, 5), QTime(10, 0));
    signInOwner();
    queuePages({page({record(1, "a", {{"message", "hello"}, {"unreadEntries", 1}})}, 1, 1, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    ASSERT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 1);

    // The frame of that same message arrives after the sync: counted once more for now, then the
    // service's answer (still one) holds.
    queuePages({page({record(2, "a", {{"message", "hello"}, {"unreadEntries", 1}})}, 2, 2, false)});
    SessionVm::SessionUpdate incoming;
    incoming.messageContent = QStringLiteral("hello");
    incoming.flagNumToAdd = 1;
    app_clock::fix(start.addSecs(2));
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    ASSERT_TRUE(test_wait::until(
        [&] { return dev().requestsFor(kSyncPath).size() == 2 && !vm().isSyncRunning(); }, 5000));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 1);
    EXPECT_EQ(vm().totalFlagNum(), 1);

    // The follow-up wrote the conversation too, but once the overlap is over a new message is just counted.
    app_clock::fix(start.addSecs(2).addMSecs(std::chrono::milliseconds(SessionVm::kSyncOverlap).count()));
    incoming.messageContent = QStringLiteral("later");
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 2);
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
    EXPECT_EQ(vm().totalFlagNum(), 3);
}

// A frame that lands while a sync runs asks for one more run after it, not a second run beside it.
TEST_F(SessionSyncTest, AnOverlappingMessageDuringARunningSyncWaitsForItThenAsksOnce)
{
    signInOwner();
    queuePages({page({record(1, "a", {{"unreadEntries", 1}})}, 1, 1, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    queuePages({page({record(2, "a", {{"unreadEntries", 2}})}, 2, 2, false)}, true);
    auto sync = startSync();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    queuePages({page({record(3, "a", {{"unreadEntries", 2}})}, 3, 3, false)});
    SessionVm::SessionUpdate incoming;
    incoming.flagNumToAdd = 1;
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 2);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until(
        [&] { return dev().requestsFor(kSyncPath).size() == 3 && !vm().isSyncRunning(); }, 5000));
    // The held run's record lost to the local change; the run after it is the service's word.
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 2);
}

// A second message that lands while the follow-up runs is newer than that run's record: one more run
// after it brings the service's count.
TEST_F(SessionSyncTest, AMessageDuringTheFollowUpAsksForOneMoreRun)
{
    signInOwner();
    queuePages({page({record(1, "a", {{"unreadEntries", 1}})}, 1, 1, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    queuePages({page({record(2, "a", {{"unreadEntries", 1}})}, 2, 2, false)}, true);
    SessionVm::SessionUpdate incoming;
    incoming.flagNumToAdd = 1;
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    queuePages({page({record(3, "a", {{"unreadEntries", 2}})}, 3, 3, false)});
    vm().updateSessions(QStringLiteral("a"), 0, incoming);
    // The first frame may be the message the sync counted already: the two frames and the sync's one
    // count two messages, not three.
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 2);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until(
        [&] { return dev().requestsFor(kSyncPath).size() == 3 && !vm().isSyncRunning(); }, 5000));
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kSyncPath).size(), 3);
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 2);
}

TEST_F(SessionSyncTest, AClearDuringASyncLeavesTheListEmpty)
{
    signInOwner();
    queuePages({page({record(1, "a")}, 1, 1, false)}, true);
    auto sync = startSync();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    UserInfoVm::instance().logout();
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return sync->done; }, 5000));
    EXPECT_FALSE(*sync->value);
    EXPECT_TRUE(vm().sessionList().isEmpty());
    EXPECT_TRUE(vm().owner().isEmpty());
}

TEST_F(SessionSyncTest, DeletedAndClearedRecordsMergeAndFriendsShowTheirRemark)
{
    signInOwner();
    QStringList cleared;
    int reloads = 0;
    SessionVm::ChatStoreHooks hooks;
    hooks.clearMessages = [&](const QString &id, int) { cleared << id; };
    hooks.openConversationId = [] { return QStringLiteral("open"); };
    hooks.reloadNewestPage = [&] { ++reloads; };
    vm().setChatStoreHooksForTest(hooks);
    // Two cached friends: one with a remark, one with a name only.
    dev().queueReply(
        QStringLiteral("io-im/api/friends/queryFriendsList"),
        dev().envelopeReply(
            10000, Json::array({{{"user_uid", "open"}, {"nickname", "Olly"}, {"friendRemark", "备注"}},
                                {{"user_uid", "nochat"}, {"nickname", "Nick"}}})));
    run(FriendVm::instance().getFriendList());
    ASSERT_EQ(FriendVm::instance().getFriendRemarkName(QStringLiteral("open")), QStringLiteral("备注"));

    queuePages({page({record(1, "gone"), record(2, "open", {{"clearTime2", 100}}),
                      record(3, "closed", {{"clearTime2", 100}}),
                      record(4, "g", {{"chatType", 2}, {"nickName", "G"}}),
                      record(5, "nochat", {{"chatType", nullptr}, {"nickName", "N"}})},
                     5, 5, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    EXPECT_TRUE(cleared.isEmpty()); // new rows were never cleared before
    ASSERT_EQ(vm().sessionList().size(), 5);
    // Only a record that says chat type 0 takes the friend's name; a group and a record without a chat
    // type keep theirs.
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("open"), 0)->nickName, QStringLiteral("备注"));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("nochat"), 0)->nickName, QStringLiteral("N"));
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("g"), 2)->nickName, QStringLiteral("G"));

    queuePages({page({record(6, "gone", {{"deleted", true}}), record(7, "open", {{"clearTime2", 200}}),
                      record(8, "closed", {{"clearTime2", 200}}),
                      record(9, "g", {{"chatType", 2}, {"clearTime2", 0}})},
                     9, 9, false)});
    EXPECT_TRUE(run(vm().getNewSessionList(false)));
    EXPECT_EQ(keysOf(vm().sessionList()), (QStringList{"0:closed", "0:nochat", "0:open", "2:g"}));
    EXPECT_EQ(cleared, (QStringList{"open", "closed"}));
    EXPECT_EQ(reloads, 1);
    const auto cachedRows = run(vm().cache().read(QStringLiteral("u1")));
    const auto gone = std::find_if(cachedRows.begin(), cachedRows.end(),
                                   [](const SessionEntity &s) { return s.id == QStringLiteral("gone"); });
    ASSERT_NE(gone, cachedRows.end());
    EXPECT_TRUE(gone->deleted);
}

} // namespace session_sync_test
