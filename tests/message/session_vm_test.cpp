#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/api/api_message.h"
#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_list_model.h"
#include "app/views/message/session_vm.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace session_vm_test {

using session_test::conversation;

namespace {

const QString kDisturbPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus");
const QString kDeletePath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesDeletedStatus");
const QString kTopPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
const QString kClearUnreadPath = QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
const QString kCreatePath = QStringLiteral("io-im/api/cloudMessagesRecord/createCloudMessage");
const QString kFailureToast = QStringLiteral("操作失败，请稍后重试");

QStringList idsOf(const QList<SessionEntity> &list)
{
    QStringList ids;
    for (const SessionEntity &s : list)
        ids << s.cacheKey();
    return ids;
}

SessionEntity pinned(const QString &id, bool pin)
{
    SessionEntity s = conversation(id);
    s.topping = pin ? QStringLiteral("1") : QStringLiteral("0");
    return s;
}

} // namespace

class SessionVmTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    }

    SessionVm &vm() { return SessionVm::instance(); }

    // Signs u1 in and waits for the (empty) cache restore.
    void signInOwner(const QString &uid = QStringLiteral("u1"))
    {
        signIn(uid);
        run(vm().restoreForUser(uid));
        ASSERT_EQ(vm().owner(), uid);
    }

    // What the cache holds for `owner`, by cache key.
    QHash<QString, SessionEntity> cached(const QString &owner = QStringLiteral("u1"))
    {
        QHash<QString, SessionEntity> out;
        for (const SessionEntity &s : run(vm().cache().read(owner)))
            out.insert(s.cacheKey(), s);
        return out;
    }

    static DevService::Reply status(std::int64_t code, const QString &msg = QString())
    {
        return DevService::plainReply(code, nullptr, msg);
    }

    session_test::OwnHome home;
};

TEST_F(SessionVmTest, InsertionIndexAndOrderFollowThePinnedRows)
{
    signInOwner();
    // Put in first without sorting: pinned rows end at 0 and 2.
    vm().updateOrAddSession(pinned(QStringLiteral("p1"), true));
    vm().updateOrAddSession(pinned(QStringLiteral("u"), false));
    vm().updateOrAddSession(pinned(QStringLiteral("p2"), true));
    ASSERT_EQ(idsOf(vm().sessionList()), (QStringList{"0:p2", "0:u", "0:p1"}));
    EXPECT_EQ(vm().getTopSessionIndex(QStringLiteral("0")), 3);
    EXPECT_EQ(vm().getTopSessionIndex(QStringLiteral("1")), 0);

    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("hi");
    vm().updateSessions(QStringLiteral("new"), 0, message);
    EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:p2", "0:u", "0:p1", "0:new"}));
    // An unpinned row already listed moves directly below the last pinned row.
    vm().updateSessions(QStringLiteral("u"), 0, message);
    EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:p2", "0:p1", "0:u", "0:new"}));
    // A pinned row goes to the very top.
    vm().updateSessions(QStringLiteral("p1"), 0, message);
    EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:p1", "0:p2", "0:u", "0:new"}));

    // The list order: pinned first, then the newest message, then the newest record id.
    auto row = [](const char *id, bool pin, std::optional<std::int64_t> time,
                  std::optional<std::int64_t> rid) {
        SessionEntity s = pinned(QString::fromLatin1(id), pin);
        s.msgTime2 = time;
        s.recordId = rid;
        return s;
    };
    const QList<SessionEntity> sorted = SessionVm::sortSessionList({
        row("old", false, 100, 1),
        row("none", false, std::nullopt, 9),
        row("tieLow", false, 500, 2),
        row("pinOld", true, 1, 1),
        row("tieHigh", false, 500, 3),
        row("pinNew", true, 900, std::nullopt),
    });
    EXPECT_EQ(idsOf(sorted),
              (QStringList{"0:pinNew", "0:pinOld", "0:tieHigh", "0:tieLow", "0:old", "0:none"}));
}

TEST_F(SessionVmTest, UpsertAppliesTheGivenValuesInItsOrder)
{
    signInOwner();
    QSignalSpy notified(&vm(), &SessionVm::changed);
    const std::int64_t now = app_clock::nowMs();

    SessionVm::SessionUpdate first;
    first.msgType = 1;
    first.messageContent = QStringLiteral("photo");
    first.lastMsgNickname = QStringLiteral("Cat");
    first.joinVerifyCount = 3;
    first.at = 1;
    first.nickname = QStringLiteral("Group");
    first.flagNumToAdd = 2;
    vm().updateSessions(QStringLiteral("g"), 2, first);
    SessionEntity g = vm().sessionList().at(0);
    EXPECT_EQ(g.msgType, 1);
    EXPECT_EQ(g.message, QStringLiteral("photo"));
    EXPECT_EQ(g.lastNickName, QStringLiteral("Cat"));
    EXPECT_EQ(g.joinVerifyCount, 3);
    EXPECT_EQ(g.at, 1);
    EXPECT_EQ(g.nickName, QStringLiteral("Group"));
    EXPECT_EQ(g.chatType, 2);
    EXPECT_EQ(g.unreadEntries, 2);
    EXPECT_EQ(g.msgTime2, now); // no time given: now
    EXPECT_EQ(g.topping, QStringLiteral("0"));
    EXPECT_EQ(g.timeText, MessageDateUtils::timeUtils(QString(), now));
    EXPECT_EQ(notified.count(), 1);

    struct Step {
        const char *name;
        std::function<void(SessionVm::SessionUpdate &)> values;
        std::function<void(const SessionEntity &)> check;
    };
    const Step steps[] = {
        {"join requests add", [](auto &v) { v.joinVerifyCount = 3; },
         [](const SessionEntity &s) { EXPECT_EQ(s.joinVerifyCount, 6); }},
        {"join requests reset by 0", [](auto &v) { v.joinVerifyCount = 0; },
         [](const SessionEntity &s) { EXPECT_EQ(s.joinVerifyCount, 0); }},
        {"clean wins over a content and type given with it",
         [](auto &v) {
             v.cleanMsg = true;
             v.msgType = 5;
             v.messageContent = QStringLiteral("x");
         },
         [now](const SessionEntity &s) {
             EXPECT_EQ(s.message, QString());
             EXPECT_EQ(s.msgType, 0);
             EXPECT_EQ(s.msgTime2, now); // cleaning without a time keeps the time
         }},
        {"a given time", [](auto &v) { v.time = 1600000000000LL; },
         [](const SessionEntity &s) {
             EXPECT_EQ(s.msgTime2, 1600000000000LL);
             EXPECT_EQ(s.timeText, MessageDateUtils::timeUtils(QString(), 1600000000000LL));
         }},
        {"texts that are empty or \"null\" change nothing",
         [](auto &v) {
             v.nickname = QStringLiteral("null");
             v.lastMsgNickname = QString();
             v.messageContent = QStringLiteral("null");
         },
         [](const SessionEntity &s) {
             EXPECT_EQ(s.nickName, QStringLiteral("Group"));
             EXPECT_EQ(s.lastNickName, QStringLiteral("Cat"));
         }},
        {"unread adds up, mention clears with 0",
         [](auto &v) {
             v.flagNumToAdd = 3;
             v.at = 0;
         },
         [](const SessionEntity &s) {
             EXPECT_EQ(s.unreadEntries, 5);
             EXPECT_EQ(s.at, 0);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        SessionVm::SessionUpdate values;
        step.values(values);
        vm().updateSessions(QStringLiteral("g"), 2, values);
        ASSERT_EQ(vm().sessionList().size(), 1);
        step.check(vm().sessionList().at(0));
    }
    EXPECT_EQ(vm().totalFlagNum(), 5);

    // Every upsert was recorded in the cache.
    const auto rows = cached();
    ASSERT_TRUE(rows.contains(QStringLiteral("2:g")));
    EXPECT_EQ(rows.value(QStringLiteral("2:g")).unreadEntries, 5);
}

TEST_F(SessionVmTest, TheUnreadTotalCountsMutedConversations)
{
    signInOwner();
    SessionEntity muted = conversation(QStringLiteral("m"));
    muted.nodisturb = 1;
    muted.unreadEntries = 4;
    vm().updateOrAddSession(muted);
    SessionVm::SessionUpdate two;
    two.flagNumToAdd = 2;
    vm().updateSessions(QStringLiteral("n"), 0, two);
    EXPECT_EQ(vm().totalFlagNum(), 6);
    vm().resetUnReadCount(QStringLiteral("m"), 0);
    EXPECT_EQ(vm().totalFlagNum(), 2);
}

TEST_F(SessionVmTest, AGroupAndAUserWithOneIdAreTwoConversations)
{
    // The service counts users and groups from one number: a group may have a friend's uid. Every
    // operation touches the conversation of its own chat type, and the other row stays as it was.
    struct Step {
        const char *name;
        std::function<void(int chatType)> act;
        std::function<void(const SessionEntity &touched)> check;
    };
    const Step steps[] = {
        {"a message",
         [&](int chatType) {
             SessionVm::SessionUpdate message;
             message.messageContent = QStringLiteral("only here");
             message.flagNumToAdd = 2;
             vm().updateSessions(QStringLiteral("x"), chatType, message);
         },
         [](const SessionEntity &s) {
             EXPECT_EQ(s.message, QStringLiteral("only here"));
             EXPECT_EQ(s.unreadEntries, 3);
         }},
        {"read", [&](int chatType) { vm().resetUnReadCount(QStringLiteral("x"), chatType); },
         [](const SessionEntity &s) { EXPECT_EQ(s.unreadEntries, 0); }},
        {"muted", [&](int chatType) { run(vm().setMessageNotify(QStringLiteral("x"), chatType, true)); },
         [](const SessionEntity &s) { EXPECT_EQ(s.nodisturb, 1); }},
        {"pinned",
         [&](int chatType) {
             SessionEntity record = *vm().getSessionByToUid(QStringLiteral("x"), chatType);
             record.topping = QStringLiteral("1");
             run(vm().topSession(record));
         },
         [](const SessionEntity &s) { EXPECT_TRUE(s.isPinned()); }},
        {"replaced",
         [&](int chatType) {
             SessionEntity record = *vm().getSessionByToUid(QStringLiteral("x"), chatType);
             record.nickName = QStringLiteral("renamed");
             vm().updateOrAddSession(record);
         },
         [](const SessionEntity &s) { EXPECT_EQ(s.nickName, QStringLiteral("renamed")); }},
    };
    for (const int chatType : {0, 2}) {
        const int other = chatType == 0 ? 2 : 0;
        SCOPED_TRACE(chatType);
        vm().clearAll();
        SessionEntity user = conversation(QStringLiteral("x"), 0, 2000);
        SessionEntity group = conversation(QStringLiteral("x"), 2, 1000);
        user.unreadEntries = 1;
        group.unreadEntries = 1;
        user.nickName = QStringLiteral("user");
        group.nickName = QStringLiteral("group");
        run(vm().cache().write(QStringLiteral("u1"), {user, group}));
        signInOwner();
        ASSERT_EQ(idsOf(vm().sessionList()), (QStringList{"0:x", "2:x"}));
        const SessionEntity untouched = *vm().getSessionByToUid(QStringLiteral("x"), other);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            dev().clearRequests();
            for (const QString &path : {kDisturbPath, kTopPath, kClearUnreadPath})
                dev().queueReply(path, status(10000));
            step.act(chatType);
            test_wait::drain();
            ASSERT_EQ(vm().sessionList().size(), 2);
            const std::optional<SessionEntity> touched =
                vm().getSessionByToUid(QStringLiteral("x"), chatType);
            ASSERT_TRUE(touched);
            EXPECT_EQ(touched->chatType, chatType);
            step.check(*touched);
            EXPECT_EQ(*vm().getSessionByToUid(QStringLiteral("x"), other), untouched);
            for (const auto &request : dev().requests()) {
                if (request.json && request.json->contains("chatType"))
                    EXPECT_EQ(json_util::integer(*request.json, "chatType"), chatType)
                        << request.path.toStdString();
            }
        }
        EXPECT_EQ(vm().totalFlagNum(), 1);
        EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("x"), chatType, QStringLiteral("u1"))));
        EXPECT_FALSE(run(SpUtil::getMessageNotify(QStringLiteral("x"), other, QStringLiteral("u1"))));

        // Removed: only this row goes, and the cache keeps the other as it was.
        dev().clearScripts();
        dev().queueReply(kDeletePath, status(10000));
        run(vm().deleteSession(QStringLiteral("x"), chatType));
        EXPECT_EQ(idsOf(vm().sessionList()), QStringList{QStringLiteral("%1:x").arg(other)});
        const auto rows = cached();
        EXPECT_TRUE(rows.value(QStringLiteral("%1:x").arg(chatType)).deleted);
        EXPECT_EQ(rows.value(QStringLiteral("%1:x").arg(other)), untouched);
        SpUtil::store().remove(SpUtil::messageNotifyKey(QStringLiteral("x"), QStringLiteral("u1"), chatType));
    }
}

TEST_F(SessionVmTest, RestoreShowsTheOwnersCachedListSortedWithoutDeletedRows)
{
    SessionEntity older = conversation(QStringLiteral("older"), 0, 1000);
    SessionEntity newer = conversation(QStringLiteral("newer"), 2, 2000);
    SessionEntity gone = conversation(QStringLiteral("gone"), 0, 3000);
    gone.deleted = true;
    run(vm().cache().write(QStringLiteral("u1"), {older, newer, gone}));
    run(vm().cache().write(QStringLiteral("u2"), {conversation(QStringLiteral("theirs"))}));

    QSignalSpy notified(&vm(), &SessionVm::changed);
    signInOwner();
    EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"2:newer", "0:older"}));
    EXPECT_GE(notified.count(), 1);
    EXPECT_TRUE(vm().migrationPending());

    // Another user sees only their own rows.
    signInOwner(QStringLiteral("u2"));
    EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:theirs"}));
}

TEST_F(SessionVmTest, AClearDuringARestoreLeavesTheListEmpty)
{
    run(vm().cache().write(QStringLiteral("u1"), {conversation(QStringLiteral("a"), 0, 1000)}));
    ui_clock::setManual(true);
    // A pending flush makes the restore wait for it.
    auto pendingWrite = vm().cache().write(QStringLiteral("u9"), {conversation(QStringLiteral("z"))});
    signIn(QStringLiteral("u1"));
    auto restore = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto runner = foundations_test::captureVoid(vm().restoreForUser(QStringLiteral("u1")), restore);
    test_wait::drain();
    EXPECT_FALSE(restore->done);
    UserInfoVm::instance().logout(); // the clear sequence
    ui_clock::advance(SessionCache::kFlushDelay);
    ASSERT_TRUE(test_wait::until([&] { return restore->done; }, 5000));
    test_wait::drain();
    EXPECT_TRUE(vm().sessionList().isEmpty());
    EXPECT_TRUE(vm().owner().isEmpty());
    ui_clock::setManual(false);
}

TEST_F(SessionVmTest, APinTheServiceRefusesIsPutBackWithAToast)
{
    signInOwner();
    SessionVm::SessionUpdate v;
    v.time = 2000;
    vm().updateSessions(QStringLiteral("b"), 0, v);
    v.time = 1000;
    vm().updateSessions(QStringLiteral("a"), 0, v);
    // Both unpinned, newest first... updateSessions puts the latest call on top: a then b.
    ASSERT_EQ(idsOf(vm().sessionList()), (QStringList{"0:a", "0:b"}));

    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        SessionEntity record = *vm().getSessionByToUid(QStringLiteral("b"), 0);
        record.topping = QStringLiteral("1");
        dev().clearRequests();
        DevService::Reply reply = refused ? status(10001, QStringLiteral("no")) : status(10000);
        reply.hold = true;
        dev().queueReply(kTopPath, reply);
        QSignalSpy notified(&vm(), &SessionVm::changed);
        auto done = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner = foundations_test::captureVoid(vm().topSession(record), done);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
        // Shown at once, not re-sorted yet; the cache has it.
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("b"), 0)->topping, QStringLiteral("1"));
        EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:a", "0:b"}));
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return done->done; }, 5000));
        const auto sent = dev().lastRequest(kTopPath);
        ASSERT_TRUE(sent);
        EXPECT_EQ(json_util::dump(*sent->json),
                  QStringLiteral(R"({"srcUid":"b","topping":"1","destUid":"u1","chatType":0})"));
        EXPECT_GE(notified.count(), 1);
        if (refused) {
            EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("b"), 0)->topping, QStringLiteral("0"));
            EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:a", "0:b"}));
            EXPECT_EQ(cached().value(QStringLiteral("0:b")).topping, QStringLiteral("0"));
            EXPECT_EQ(toastText(), kFailureToast);
        } else {
            EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:b", "0:a"}));
            EXPECT_EQ(cached().value(QStringLiteral("0:b")).topping, QStringLiteral("1"));
        }
    }
}

TEST_F(SessionVmTest, AMuteTheServiceRefusesIsPutBackEverywhereWithAToast)
{
    signInOwner();
    vm().updateOrAddSession(conversation(QStringLiteral("a"))); // not muted
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        dev().clearRequests();
        DevService::Reply reply = refused ? status(10001) : status(200);
        reply.hold = true;
        dev().queueReply(kDisturbPath, reply);
        QSignalSpy notified(&vm(), &SessionVm::changed);
        auto done = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner =
            foundations_test::captureVoid(vm().setMessageNotify(QStringLiteral("a"), 0, true), done);
        EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->nodisturb, 1); // at once
        EXPECT_EQ(notified.count(), 1);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
        EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("a"), 0, QStringLiteral("u1"))));
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return done->done; }, 5000));
        const auto sent = dev().lastRequest(kDisturbPath);
        ASSERT_TRUE(sent);
        EXPECT_EQ(json_util::dump(*sent->json),
                  QStringLiteral(R"({"nodisturb":1,"srcUid":"a","destUid":"u1","chatType":0})"));
        EXPECT_EQ(notified.count(), 2);
        const bool preference = run(SpUtil::getMessageNotify(QStringLiteral("a"), 0, QStringLiteral("u1")));
        if (refused) {
            EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->nodisturb, 0);
            EXPECT_FALSE(preference);
            EXPECT_EQ(cached().value(QStringLiteral("0:a")).nodisturb, 0);
            EXPECT_EQ(toastText(), kFailureToast);
        } else {
            EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->nodisturb, 1);
            EXPECT_TRUE(preference);
            EXPECT_EQ(cached().value(QStringLiteral("0:a")).nodisturb, 1);
        }
    }
}

TEST_F(SessionVmTest, DeleteRemovesOnlyAfterTheServiceAgreesAndKeepsTheRowAsDeleted)
{
    signInOwner();
    SessionVm::SessionUpdate v;
    v.flagNumToAdd = 3;
    vm().updateSessions(QStringLiteral("a"), 0, v);
    vm().updateSessions(QStringLiteral("b"), 0, v);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        dev().queueReply(kDeletePath, refused ? status(10001) : status(10000));
        run(vm().deleteSession(QStringLiteral("a"), 0));
        const auto sent = dev().lastRequest(kDeletePath);
        ASSERT_TRUE(sent);
        EXPECT_EQ(json_util::dump(*sent->json),
                  QStringLiteral(R"({"srcUid":"a","deleted":1,"destUid":"u1","chatType":0})"));
        if (refused) {
            EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:b", "0:a"}));
            EXPECT_EQ(vm().totalFlagNum(), 6);
        } else {
            EXPECT_EQ(idsOf(vm().sessionList()), (QStringList{"0:b"}));
            EXPECT_EQ(vm().totalFlagNum(), 3);
            EXPECT_TRUE(cached().value(QStringLiteral("0:a")).deleted);
        }
    }
}

TEST_F(SessionVmTest, AReadMarkIsLocalAtOnceAndTellsTheService)
{
    signInOwner();
    SessionVm::SessionUpdate v;
    v.flagNumToAdd = 4;
    v.at = 2;
    vm().updateSessions(QStringLiteral("a"), 0, v);
    DevService::Reply held = status(10001);
    held.hold = true;
    dev().queueReply(kClearUnreadPath, held);
    vm().resetUnReadCount(QStringLiteral("a"), 0);
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->unreadEntries, 0);
    EXPECT_EQ(vm().getSessionByToUid(QStringLiteral("a"), 0)->at, 0);
    EXPECT_EQ(vm().totalFlagNum(), 0);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(json_util::dump(*dev().lastRequest(kClearUnreadPath)->json),
              QStringLiteral(R"({"fromId":"a","loginId":"u1","chatType":0})"));
    dev().releaseHeld();
}

TEST_F(SessionVmTest, ApiMessageSendsPlainParametersAndNothingForBlankIds)
{
    signIn(QStringLiteral("u1"));
    struct Case {
        const char *name;
        std::function<QCoro::Task<BaseResponse>()> call;
        const QString path;
        const char *params; // empty: nothing is sent
    };
    const Case cases[] = {
        {"page 1",
         [] { return ApiMessage::instance().syncConversationPage("u1", 0, std::nullopt, true, false); },
         QStringLiteral("io-im/api/cloudMessages/syncConversations"),
         R"({"uid":"u1","afterId":0,"pageSize":200})"},
        {"page 2", [] { return ApiMessage::instance().syncConversationPage("u1", 200, 950, true, false); },
         QStringLiteral("io-im/api/cloudMessages/syncConversations"),
         R"({"uid":"u1","afterId":200,"pageSize":200,"upperId":950})"},
        {"unmute", [] { return ApiMessage::instance().setMessageDisturb(0, "p", 0); }, kDisturbPath,
         R"({"nodisturb":0,"srcUid":"p","destUid":"u1","chatType":0})"},
        {"delete without id", [] { return ApiMessage::instance().deleteSession(std::nullopt, 2); },
         kDeletePath, R"({"srcUid":"","deleted":1,"destUid":"u1","chatType":2})"},
        {"unpin", [] { return ApiMessage::instance().topSession("p", "0", 2); }, kTopPath,
         R"({"srcUid":"p","topping":"0","destUid":"u1","chatType":2})"},
        {"read", [] { return ApiMessage::instance().clearUnreadCount("p", 0); }, kClearUnreadPath,
         R"({"fromId":"p","loginId":"u1","chatType":0})"},
        {"read of a blank id", [] { return ApiMessage::instance().clearUnreadCount("  ", 2); },
         kClearUnreadPath, ""},
        {"create", [] { return ApiMessage::instance().checkSessionId("g", 2); }, kCreatePath,
         R"({"srcUid":"u1","destUid":"g","chatType":2})"},
        {"create with an empty id", [] { return ApiMessage::instance().checkSessionId("", 0); }, kCreatePath,
         ""},
        {"create with a blank id", [] { return ApiMessage::instance().checkSessionId(" \t", 0); },
         kCreatePath, ""},
        {"announcement", [] { return ApiMessage::instance().getAppTopAnnouncement(); },
         QStringLiteral("io-user/api/appTopAnnouncement/queryInfo/1"), "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().clearRequests();
        dev().queueReply(c.path, DevService::plainReply(10001, Json{{"echo", 1}}, QStringLiteral("refused")));
        const BaseResponse response = run(c.call());
        if (!*c.params) {
            EXPECT_FALSE(response.status.has_value());
            EXPECT_TRUE(dev().requests().isEmpty());
            dev().clearScripts();
            continue;
        }
        EXPECT_EQ(response.status, 10001);
        EXPECT_EQ(response.data, (Json{{"echo", 1}}));
        ASSERT_EQ(dev().requests().size(), 1);
        ASSERT_TRUE(dev().requests().first().json);
        EXPECT_EQ(json_util::dump(*dev().requests().first().json), QString::fromUtf8(c.params));
        EXPECT_NE(toastText(), QStringLiteral("refused")); // quiet rows
    }
}

TEST_F(SessionVmTest, TheLastSendersNameAndIdMoveTogether)
{
    signInOwner(); // u1
    SessionListModel model(vm());
    auto preview = [&] { return model.index(0).data(SessionListModel::PreviewRole).toString(); };
    struct Step {
        const char *name;
        std::optional<QString> senderName, senderId;
        QString text;
        std::optional<QString> lastNickName, lastUid;
        QString preview;
    } steps[] = {
        {"own message", QStringLiteral("Me"), QStringLiteral("u1"), QStringLiteral("hi"),
         QStringLiteral("Me"), QStringLiteral("u1"), QStringLiteral("你:hi")},
        // The fault this guards: the id stayed the user's, and the member's message read "你:meow".
        {"another member after the user", QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("meow"),
         QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("Cat:meow")},
        {"a name without an id drops the earlier id", QStringLiteral("Dog"), std::nullopt,
         QStringLiteral("woof"), QStringLiteral("Dog"), std::nullopt, QStringLiteral("Dog:woof")},
        {"an id of someone else drops the earlier name", std::nullopt, QStringLiteral("u1"),
         QStringLiteral("again"), std::nullopt, QStringLiteral("u1"), QStringLiteral("你:again")},
        {"the same sender again", QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("one"),
         QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("Cat:one")},
        {"the same id without a name keeps the name", std::nullopt, QStringLiteral("u7"),
         QStringLiteral("two"), QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("Cat:two")},
        {"an empty name and id change neither", QString(), QString(), QStringLiteral("three"),
         QStringLiteral("Cat"), QStringLiteral("u7"), QStringLiteral("Cat:three")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        SessionVm::SessionUpdate values;
        values.messageContent = step.text;
        values.lastMsgNickname = step.senderName;
        values.lastMsgUid = step.senderId;
        vm().updateSessions(QStringLiteral("g"), 2, values);
        const SessionEntity g = *vm().getSessionByToUid(QStringLiteral("g"), 2);
        EXPECT_EQ(g.lastNickName, step.lastNickName);
        EXPECT_EQ(g.lastUid, step.lastUid);
        EXPECT_EQ(preview(), step.preview);
    }
    // The cache keeps the pair as the list has it.
    const SessionEntity stored = cached().value(QStringLiteral("2:g"));
    EXPECT_EQ(stored.lastNickName, QStringLiteral("Cat"));
    EXPECT_EQ(stored.lastUid, QStringLiteral("u7"));
}

// A burst of messages, and the user signs out or quits before the coalescing window has passed: every
// conversation reaches the file with its last change.
TEST_F(SessionVmTest, ABurstThenSignOutOrQuitLeavesEveryRowInTheCache)
{
    constexpr int kConversations = 40;
    constexpr int kRounds = 5;
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "sign-out");
        const QString owner = quit ? QStringLiteral("u2") : QStringLiteral("u1");
        signInOwner(owner);
        ui_clock::setManual(true); // the window does not pass by itself
        const int passesBefore = vm().cache().flushPasses();
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kConversations; ++i) {
                SessionVm::SessionUpdate message;
                message.messageContent = QStringLiteral("m%1-%2").arg(i).arg(round);
                message.flagNumToAdd = 1;
                vm().updateSessions(QStringLiteral("c%1").arg(i), 0, message);
            }
        }
        if (quit) {
            // The application's quit: the rows are written before it returns.
            ASSERT_TRUE(
                QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        } else {
            UserInfoVm::instance().logout(); // the clear sequence
            EXPECT_TRUE(vm().sessionList().isEmpty());
            ui_clock::advance(SessionCache::kFlushDelay);
            // The burst was one pass, however many changes it held.
            ASSERT_TRUE(test_wait::until([&] { return vm().cache().flushPasses() == passesBefore + 1; }));
        }
        // Read through a cache of its own: what is in the file, not what is pending.
        SessionCache file;
        const QList<SessionEntity> rows = run(file.read(owner));
        QHash<QString, SessionEntity> byId;
        for (const SessionEntity &row : rows)
            byId.insert(row.idText(), row);
        ASSERT_EQ(byId.size(), kConversations);
        for (int i = 0; i < kConversations; ++i) {
            const SessionEntity row = byId.value(QStringLiteral("c%1").arg(i));
            EXPECT_EQ(row.message, QStringLiteral("m%1-%2").arg(i).arg(kRounds - 1));
            EXPECT_EQ(row.unreadEntries, kRounds);
        }
        ui_clock::setManual(false);
    }
}

} // namespace session_vm_test
