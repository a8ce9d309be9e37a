// The service counts users and groups from one number, so a group can have the id of a friend's uid: the
// friend's conversation and the group's are two rows of their own, in the live list, in the service's
// records and in the conversation cache a restarted client shows first.

#include "tests/e2e/two_client_fixture.h"

#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"

namespace conversation_identity_two_client_test {

using namespace two_client;

const QString kShared = QStringLiteral("30001");
const QString kAnn = QStringLiteral("ua");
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

    // The group "Team" whose id is Bob's uid, with Ann and Bob as members.
    void addTheSharedGroup()
    {
        GroupEndpoints &groups = GroupEndpoints::of(dev());
        groups.addGroup(kShared, Json{{"group_name", "Team"}});
        groups.addMember(kShared, kAnn, QStringLiteral("Ann"));
        groups.addMember(kShared, kShared, QStringLiteral("Bob"));
    }

    // The texts of the chat (kShared, chatType) A holds, newest first, once they are `wanted`.
    QStringList expectTexts(E2eClient &a, int chatType, const QStringList &wanted, const char *what)
    {
        const auto textsOf = [](const Json &state) {
            QStringList texts;
            for (const Json &m : messagesOf(state))
                texts << q(m.value("text", Json()));
            return texts;
        };
        const Json s = answerWhen(
            a, Json{{"cmd", "state"}, {"chat", kShared.toStdString()}, {"chatType", chatType}},
            [&](const Json &st) { return textsOf(st) == wanted; }, what);
        return textsOf(s);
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
    const QString ann = kAnn;
    addTheSharedGroup();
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

TEST_F(ConversationIdentityTest, TheFriendsChatAndTheGroupsChatOfOneIdEachShowTheirOwnMessages)
{
    addTheSharedGroup();
    E2eClient &a = client(kAnn, QStringLiteral("Ann"));
    E2eClient &b = client(kShared, QStringLiteral("Bob"));

    ASSERT_TRUE(send(b, kAnn, QStringLiteral("Ann"), QStringLiteral("私聊一")));
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊一")));
    ASSERT_TRUE(send(b, kAnn, QStringLiteral("Ann"), QStringLiteral("私聊二")));
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊二")));
    expectRows(a, Rows{QStringLiteral("私聊二"), 2, QStringLiteral("群聊二"), 2, 4}, "both rows");

    const QStringList direct{QStringLiteral("私聊二"), QStringLiteral("私聊一")};
    const QStringList inGroup{QStringLiteral("群聊二"), QStringLiteral("群聊一")};
    // The friend's chat: its first page and what arrived live are the friend's messages only.
    ASSERT_TRUE(
        a.command(Json{{"cmd", "open"}, {"chat", kShared.toStdString()}, {"chatType", 0}, {"fp", ""}}));
    EXPECT_EQ(expectTexts(a, 0, direct, "the friend's chat"), direct);
    // The group's chat opened after it shows the group's messages only; the friend's stay as they were.
    ASSERT_TRUE(
        a.command(Json{{"cmd", "open"}, {"chat", kShared.toStdString()}, {"chatType", 2}, {"fp", ""}}));
    EXPECT_EQ(expectTexts(a, 2, inGroup, "the group's chat"), inGroup);
    EXPECT_EQ(expectTexts(a, 0, direct, "the friend's messages beside the group's"), direct);
    expectRows(a, Rows{QStringLiteral("私聊二"), 0, QStringLiteral("群聊二"), 0, 0}, "both chats read");

    // A message to the group on screen goes to the group's chat only.
    ASSERT_TRUE(sendGroup(b, kShared, QStringLiteral("群聊三")));
    const QStringList inGroupNow{QStringLiteral("群聊三"), QStringLiteral("群聊二"),
                                 QStringLiteral("群聊一")};
    EXPECT_EQ(expectTexts(a, 2, inGroupNow, "the live group message"), inGroupNow);
    EXPECT_EQ(expectTexts(a, 0, direct, "the friend's chat without it"), direct);

    // Closing the group's chat returns its messages and keeps the friend's.
    ASSERT_TRUE(a.command(Json{{"cmd", "close"}, {"chat", kShared.toStdString()}, {"chatType", 2}}));
    EXPECT_EQ(expectTexts(a, 2, QStringList(), "the group's chat closed"), QStringList());
    EXPECT_EQ(expectTexts(a, 0, direct, "the friend's chat kept"), direct);
}

} // namespace conversation_identity_two_client_test
