// The service counts users and groups from one number, so a group can have the id of a friend's uid: the
// friend's conversation and the group's are two rows of their own, in the live list, in the service's
// records and in the conversation cache a restarted client shows first.

#include "tests/e2e/two_client_fixture.h"

#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"

namespace conversation_identity_two_client_test {

using namespace two_client;

const QString kShared = QStringLiteral("30001");
const QString kSyncPath = QStringLiteral("io-im/api/cloudMessages/syncConversations");

// What the rows (id kShared) of one client show: preview and unread count by chat type.
struct Rows {
    QString directMessage;
    std::int64_t directUnread = -1;
    QString groupMessage;
    std::int64_t groupUnread = -1;
    std::int64_t total = -1;

    static Rows of(const Json &state)
    {
        Rows rows;
        if (const Json *direct = findSession(state, kShared, 0)) {
            rows.directMessage = q(direct->value("message", Json()));
            rows.directUnread = direct->value("unread", std::int64_t(-1));
        }
        if (const Json *group = findSession(state, kShared, 2)) {
            rows.groupMessage = q(group->value("message", Json()));
            rows.groupUnread = group->value("unread", std::int64_t(-1));
        }
        rows.total = state.value("unreadTotal", std::int64_t(-1));
        return rows;
    }
    bool operator==(const Rows &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Rows &r)
{
    return out << "direct \"" << r.directMessage.toStdString() << "\" " << r.directUnread << ", group \""
               << r.groupMessage.toStdString() << "\" " << r.groupUnread << ", total " << r.total;
}

class ConversationIdentityTest : public TwoClientTest {
protected:
    // Waits until A's rows are `wanted`; fails with what they were otherwise.
    void expectRows(E2eClient &a, const Rows &wanted, const char *what)
    {
        const Json s = expectState(
            a, QString(), [&](const Json &st) { return Rows::of(st) == wanted; }, what);
        EXPECT_EQ(Rows::of(s), wanted) << what;
    }

    std::int64_t serviceUnread(const QString &owner, int chatType)
    {
        const std::optional<Json> record =
            ConversationEndpoints::of(dev()).conversation(owner, kShared, chatType);
        return record ? json_util::integer(*record, "unreadEntries") : -1;
    }
};

TEST_F(ConversationIdentityTest, AGroupWithAFriendsUidKeepsBothRowsAndEachItsOwnMessagesAcrossARestart)
{
    const QString ann = QStringLiteral("ua");
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(kShared, Json{{"group_name", "Team"}});
    groups.addMember(kShared, ann, QStringLiteral("Ann"));
    groups.addMember(kShared, kShared, QStringLiteral("Bob"));
    E2eClient *a = &client(ann, QStringLiteral("Ann"));
    E2eClient &b = client(kShared, QStringLiteral("Bob"));

    ASSERT_TRUE(send(b, ann, QStringLiteral("Ann"), QStringLiteral("私聊一")));
    expectRows(*a, Rows{QStringLiteral("私聊一"), 1, QString(), -1, 1}, "the friend's row");
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊一")));
    expectRows(*a, Rows{QStringLiteral("私聊一"), 1, QStringLiteral("群聊一"), 1, 2},
               "the group's row arrives beside the friend's");
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊二")));
    ASSERT_TRUE(send(b, ann, QStringLiteral("Ann"), QStringLiteral("私聊二")));
    expectRows(*a, Rows{QStringLiteral("私聊二"), 2, QStringLiteral("群聊二"), 2, 4},
               "each message in its own conversation");
    EXPECT_EQ(serviceUnread(ann, 0), 2);
    EXPECT_EQ(serviceUnread(ann, 2), 2);

    // Reading the friend's chat reads that conversation only, here and on the service.
    ASSERT_TRUE(
        a->command(Json{{"cmd", "open"}, {"chat", kShared.toStdString()}, {"chatType", 0}, {"fp", ""}}));
    expectRows(*a, Rows{QStringLiteral("私聊二"), 0, QStringLiteral("群聊二"), 2, 2},
               "the friend's chat read");
    ASSERT_TRUE(test_wait::until([&] { return serviceUnread(ann, 0) == 0; }));
    EXPECT_EQ(serviceUnread(ann, 2), 2);
    a->command(Json{{"cmd", "close"}, {"chat", kShared.toStdString()}});

    // A restart shows the cached rows while the service's list is held back, then the synced ones.
    DevService::Reply held = DevService::plainReply(
        10000, Json{{"records", Json::array()}, {"upperId", 0}, {"nextId", 0}, {"hasMore", false}});
    held.hold = true;
    dev().queueReply(kSyncPath, held);
    a = &restart(ann, QStringLiteral("Ann"));
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    expectRows(*a, Rows{QStringLiteral("私聊二"), 0, QStringLiteral("群聊二"), 2, 2},
               "both rows from the cache");
    dev().releaseHeld();

    // A message to each after the restart still lands in its own row.
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊三")));
    ASSERT_TRUE(send(b, ann, QStringLiteral("Ann"), QStringLiteral("私聊三")));
    expectRows(*a, Rows{QStringLiteral("私聊三"), 1, QStringLiteral("群聊三"), 3, 4}, "after the restart");
    EXPECT_EQ(serviceUnread(ann, 0), 1);
    EXPECT_EQ(serviceUnread(ann, 2), 3);
}

} // namespace conversation_identity_two_client_test
