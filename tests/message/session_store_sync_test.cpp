#include <gtest/gtest.h>

#include "app/utils/app_clock.h"
#include "app/utils/sp_util.h"
#include "app/views/message/session_vm.h"
#include "devservice/conversation_endpoints.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"

namespace session_store_sync_test {

// The conversation list synced from the stand-in service's own conversation store (not scripted pages):
// several pages, the other user's records left out, deletions and mutes as the service holds them, and a
// second run that only brings what changed since.
class SessionStoreSyncTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    }

    SessionVm &vm() { return SessionVm::instance(); }
    ConversationEndpoints &store() { return ConversationEndpoints::of(dev()); }

    session_test::OwnHome home;
};

TEST_F(SessionStoreSyncTest, PagesTheWholeStoreAndThenOnlyWhatChanged)
{
    const int kCount = 450; // three pages of at most 200
    for (int i = 0; i < kCount; ++i) {
        Json r = Json::object();
        r["chatType"] = i % 10 == 0 ? 2 : 0;
        r["id"] = "c" + std::to_string(i);
        r["nickName"] = "name " + std::to_string(i);
        r["msgTime2"] = 1700000000000LL + i;
        r["unreadEntries"] = i % 3;
        store().putConversation(QStringLiteral("u1"), r);
    }
    store().putConversation(QStringLiteral("u2"), Json{{"chatType", 0}, {"id", "other"}});
    store().changeConversation(QStringLiteral("u1"), QStringLiteral("c7"), Json{{"nodisturb", 1}});
    store().changeConversation(QStringLiteral("u1"), QStringLiteral("c8"), Json{{"deleted", true}});

    signIn(QStringLiteral("u1"));
    run(vm().restoreForUser(QStringLiteral("u1")));
    ASSERT_TRUE(run(vm().getNewSessionList(false, true)));

    const QList<SessionEntity> &list = vm().sessionList();
    ASSERT_EQ(list.size(), kCount - 1);
    EXPECT_FALSE(vm().getSessionByToUid(QStringLiteral("other"), 0).has_value());
    EXPECT_FALSE(vm().getSessionByToUid(QStringLiteral("c8"), 0).has_value());
    int unread = 0;
    for (int i = 0; i < kCount; ++i)
        unread += i == 8 ? 0 : i % 3;
    EXPECT_EQ(vm().totalFlagNum(), unread);
    // Newest first; the service's mute is mirrored into the preference.
    EXPECT_EQ(list.first().idText(), QStringLiteral("c449"));
    EXPECT_TRUE(vm().getSessionByToUid(QStringLiteral("c7"), 0)->isMuted());
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("c7"), 0, QStringLiteral("u1"))));
    const int pagesFirstRun =
        dev().requestsFor(QStringLiteral("io-im/api/cloudMessages/syncConversations")).size();
    EXPECT_EQ(pagesFirstRun, 3);

    // Changes on the service after the first run arrive with the next one.
    store().changeConversation(QStringLiteral("u1"), QStringLiteral("c1"), Json{{"topping", "1"}});
    store().changeConversation(QStringLiteral("u1"), QStringLiteral("c2"), Json{{"deleted", true}});
    dev().clearRequests();
    ASSERT_TRUE(run(vm().getNewSessionList(false, true)));
    EXPECT_EQ(vm().sessionList().size(), kCount - 2);
    EXPECT_EQ(vm().sessionList().first().idText(), QStringLiteral("c1"));
    EXPECT_FALSE(vm().getSessionByToUid(QStringLiteral("c2"), 0).has_value());
}

} // namespace session_store_sync_test
