#include "tests/message/receive_test_fixture.h"

#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/list/chat_message_list_model.h"

namespace receive_message_test {

namespace {

using namespace receive_test;

using ReceiveMessageTest = ReceiveTest;

TEST_F(ReceiveMessageTest, APeersMessageWithTheChatClosedIsStoredCountedAndNoticedOnceEvenWhenDeliveredTwice)
{
    const QString frame = body(QStringLiteral("p1"), kMe, QStringLiteral("你好"), 0, QStringLiteral("小林"),
                               QStringLiteral("quoted-fp"));
    receive(3, session(QStringLiteral("p1")), frame, QStringLiteral("m-1"));

    ASSERT_EQ(recordCount(QStringLiteral("p1")), 1);
    const ChatRecord &record = *newest(QStringLiteral("p1"));
    EXPECT_EQ(record.fingerPrintOfProtocal, QStringLiteral("m-1"));
    EXPECT_EQ(record.senderId, QStringLiteral("p1"));
    EXPECT_EQ(record.senderDisplayName, QStringLiteral("小林"));
    EXPECT_EQ(record.text, QStringLiteral("你好"));
    EXPECT_EQ(record.msgType, 0);
    EXPECT_EQ(record.chatType, 0);
    EXPECT_EQ(record.bubble, 3);
    EXPECT_EQ(record.fingerPrintOfParent, QStringLiteral("quoted-fp"));
    EXPECT_EQ(record.time, QStringLiteral("2026-03-02 09:30"));
    EXPECT_EQ(record.date, app_clock::nowMs());

    const auto row = conversation(QStringLiteral("p1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->unreadEntries, 1);
    EXPECT_EQ(row->nickName, QStringLiteral("小林"));
    EXPECT_EQ(row->message, QStringLiteral("你好"));
    EXPECT_EQ(sessions().totalFlagNum(), 1);
    // The notice reads its settings first: it lands a little later than the record.
    ASSERT_TRUE(test_wait::until([&] { return notifications() == 1; }));
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(fakes.notifications->shown.front().title, QStringLiteral("小林"));
    EXPECT_EQ(fakes.notifications->shown.front().body, QStringLiteral("你好"));
    EXPECT_TRUE(receipts.empty());

    // The connection hands the same frame over again (a redelivery).
    receive(3, session(QStringLiteral("p1")), frame, QStringLiteral("m-1"));
    EXPECT_EQ(recordCount(QStringLiteral("p1")), 1);
    EXPECT_EQ(unread(QStringLiteral("p1")), 1);
    EXPECT_EQ(sessions().totalFlagNum(), 1);
    EXPECT_EQ(notifications(), 1);
}

TEST_F(ReceiveMessageTest, ConversationOrderUnreadReceiptAndNoticeFollowWhetherTheChatIsOnScreen)
{
    struct Case {
        const char *name;
        bool chatOpen;
        AppLifecycleState state;
        std::int64_t unread;
        bool receipt;
        int notices;
    };
    const Case cases[] = {
        {"chat closed", false, AppLifecycleState::resumed, 1, false, 1},
        {"chat on screen", true, AppLifecycleState::resumed, 0, true, 0},
        {"chat open, window in the background", true, AppLifecycleState::paused, 1, false, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString peer = QStringLiteral("p%1").arg(++n);
        // Another conversation is on top before the message arrives.
        SessionVm::SessionUpdate other;
        other.messageContent = QStringLiteral("older");
        sessions().updateSessions(QStringLiteral("other"), 0, other);
        receipts.clear();
        fakes.notifications->shown.clear();
        app_state::setLifecycleState(c.state);
        std::optional<ChatVM::Attachment> screen;
        if (c.chatOpen)
            screen.emplace(openChat(peer, 0));

        receive(3, session(peer), body(peer, kMe, QStringLiteral("hi")), QStringLiteral("fp-%1").arg(n));

        EXPECT_EQ(recordCount(peer), 1);
        ASSERT_FALSE(sessions().sessionList().isEmpty());
        EXPECT_EQ(sessions().sessionList().front().id, peer);
        EXPECT_EQ(unread(peer), c.unread);
        EXPECT_EQ(receipts.empty(), !c.receipt);
        if (c.receipt) {
            EXPECT_EQ(receipts, (std::vector<Receipt>{{peer, QString()}}));
        }
        if (c.notices > 0) {
            EXPECT_TRUE(test_wait::until([&] { return notifications() == c.notices; }));
        }
        EXPECT_EQ(notifications(), c.notices);
        screen.reset();
        chat().setTargetId(QString(), 2);
        app_state::setLifecycleState(AppLifecycleState::resumed);
    }
}

TEST_F(ReceiveMessageTest, AnOwnMessageFromAnotherSessionGoesToTheReceiversConversationAndKeepsItsName)
{
    SessionVm::SessionUpdate named;
    named.nickname = QStringLiteral("小林");
    sessions().updateSessions(QStringLiteral("p1"), 0, named);

    receive(3, QStringLiteral("android_me"),
            body(kMe, QStringLiteral("p1"), QStringLiteral("我发的"), 0, QStringLiteral("Me")),
            QStringLiteral("own-1"));

    ASSERT_EQ(recordCount(QStringLiteral("p1")), 1);
    EXPECT_EQ(newest(QStringLiteral("p1"))->senderId, kMe);
    EXPECT_EQ(recordCount(kMe), 0);
    const auto row = conversation(QStringLiteral("p1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->nickName, QStringLiteral("小林"));
    EXPECT_EQ(row->message, QStringLiteral("我发的"));
    EXPECT_EQ(row->unreadEntries.value_or(0), 0);
    EXPECT_EQ(sounds(), 0);
    EXPECT_EQ(notifications(), 0);
}

TEST_F(ReceiveMessageTest, GroupRecordsAreKeyedByTheBodysParentFingerprintAndArriveOnce)
{
    GroupInfoEntity group;
    group.g_id = QStringLiteral("g1");
    group.g_name = QStringLiteral("周末爬山");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);

    const QString frame = groupBody(QStringLiteral("p1"), QStringLiteral("g1"), QStringLiteral("出发"),
                                    QStringLiteral("group-fp"), 0, QStringLiteral("小林"));
    receive(45, session(QStringLiteral("p1")), frame, QStringLiteral("frame-fp-a"));
    // The same message again, as another copy of the fan-out with a frame fingerprint of its own.
    receive(45, session(QStringLiteral("p1")), frame, QStringLiteral("frame-fp-b"));

    ASSERT_EQ(recordCount(QStringLiteral("g1"), 2), 1);
    const ChatRecord &record = *newest(QStringLiteral("g1"), 2);
    EXPECT_EQ(record.fingerPrintOfProtocal, QStringLiteral("group-fp"));
    EXPECT_EQ(record.fingerPrintOfParent, QStringLiteral("group-fp"));
    EXPECT_EQ(record.chatType, 2);
    EXPECT_EQ(record.senderId, QStringLiteral("p1"));
    EXPECT_EQ(record.senderDisplayName, QStringLiteral("小林"));
    EXPECT_EQ(chat().getMessageByFp(QStringLiteral("g1"), 2, QStringLiteral("frame-fp-a")), nullptr);

    const auto row = conversation(QStringLiteral("g1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->unreadEntries, 1);
    EXPECT_EQ(row->chatType, 2);
    EXPECT_EQ(row->nickName, QStringLiteral("周末爬山"));
    EXPECT_EQ(row->lastNickName, QStringLiteral("小林"));
    ASSERT_TRUE(test_wait::until([&] { return notifications() == 1; }));
    EXPECT_EQ(fakes.notifications->shown.front().title, QStringLiteral("小林"));

    // The sender's own copy of its group message: no unread, no notice.
    receive(45, session(kMe),
            groupBody(kMe, QStringLiteral("g1"), QStringLiteral("我也去"), QStringLiteral("own-g")),
            QStringLiteral("frame-fp-c"));
    EXPECT_EQ(recordCount(QStringLiteral("g1"), 2), 2);
    EXPECT_EQ(unread(QStringLiteral("g1")), 1);
    EXPECT_EQ(notifications(), 1);

    // With the group on screen: a read receipt for the group instead of a count.
    auto screen = openChat(QStringLiteral("g1"), 2);
    receive(
        45, session(QStringLiteral("p2")),
        groupBody(QStringLiteral("p2"), QStringLiteral("g1"), QStringLiteral("好"), QStringLiteral("g-3")),
        QStringLiteral("frame-fp-d"));
    EXPECT_EQ(unread(QStringLiteral("g1")), 1);
    EXPECT_EQ(receipts, (std::vector<Receipt>{{QString(), QStringLiteral("g1")}}));
    EXPECT_EQ(notifications(), 1);
}

// A group's id may equal a friend's uid: each message reaches its own conversation's list and the list on
// screen, the group on screen reads the group only, and closing the group's chat keeps the friend's.
TEST_F(ReceiveMessageTest, AFriendAndAGroupWithOneIdEachHoldOnlyTheirOwnMessages)
{
    const QString shared = QStringLiteral("p1");
    GroupInfoEntity group;
    group.g_id = shared;
    group.g_name = QStringLiteral("同号群");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);

    auto screen = openChat(shared, 2);
    ChatMessageListModel groupRows(shared, 2);
    receive(3, session(shared), body(shared, kMe, QStringLiteral("私聊")), QStringLiteral("d-1"));
    receive(45, session(QStringLiteral("p2")),
            groupBody(QStringLiteral("p2"), shared, QStringLiteral("群聊"), QStringLiteral("g-1")),
            QStringLiteral("frame-g-1"));

    ASSERT_EQ(recordCount(shared, 0), 1);
    EXPECT_EQ(newest(shared, 0)->text, QStringLiteral("私聊"));
    ASSERT_EQ(recordCount(shared, 2), 1);
    EXPECT_EQ(newest(shared, 2)->text, QStringLiteral("群聊"));
    ASSERT_EQ(groupRows.rowCount(), 1);
    EXPECT_EQ(groupRows.recordAt(0)->text, QStringLiteral("群聊"));
    // The friend's message is not read by the group on screen: it counts, and only the group is receipted.
    ASSERT_TRUE(conversation(shared, 0).has_value());
    EXPECT_EQ(conversation(shared, 0)->unreadEntries, 1);
    EXPECT_EQ(receipts, (std::vector<Receipt>{{QString(), shared}}));

    // The group's chat closes and returns its records; the friend's stay and take the next message.
    screen.release();
    chat().setTargetId(QString(), 2);
    chat().releaseMessageList(shared, 2);
    EXPECT_EQ(recordCount(shared, 2), 0);
    EXPECT_EQ(recordCount(shared, 0), 1);
    receive(3, session(shared), body(shared, kMe, QStringLiteral("再聊")), QStringLiteral("d-2"));
    EXPECT_EQ(recordCount(shared, 0), 2);
    EXPECT_EQ(recordCount(shared, 2), 0);
}

TEST_F(ReceiveMessageTest, AMentionMarksTheGroupConversationForEverybodyOrTheNamedUsers)
{
    struct Case {
        const char *name;
        std::optional<double> isAll;
        QStringList userIds;
        std::optional<std::int64_t> marker;
    };
    const Case cases[] = {
        {"everybody, me not named", 1.0, {QStringLiteral("p2")}, 1},
        {"me named", 0.0, {QStringLiteral("p2"), kMe}, 1},
        {"others named", 0.0, {QStringLiteral("p2")}, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString group = QStringLiteral("g%1").arg(++n);
        AtMsgEntity mention;
        mention.content = QStringLiteral("@大家 开会");
        mention.userIds = c.userIds;
        mention.isAll = c.isAll;
        receive(45, session(QStringLiteral("p1")),
                groupBody(QStringLiteral("p1"), group, json_util::dump(mention.toJson()),
                          QStringLiteral("at-%1").arg(n), 10),
                QStringLiteral("f-%1").arg(n));
        const auto row = conversation(group);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->at, c.marker);
        EXPECT_EQ(row->unreadEntries, 1);
    }
}

} // namespace

} // namespace receive_message_test
