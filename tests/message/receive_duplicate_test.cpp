#include "tests/message/receive_test_fixture.h"

#include <functional>

#include "app/provider/user_info_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/message/received_fingerprints.h"

namespace receive_duplicate_test {

namespace {

using namespace receive_test;

class ReceiveDuplicateTest : public ReceiveTest {
protected:
    // Everything a frame could change, taken at one moment.
    struct State {
        std::vector<ChatRecord::Integer> dates; // the conversation's loaded records, by date
        std::vector<std::optional<QString>> fingerprints;
        std::vector<SessionEntity> rows;
        int totalUnread = 0;
        int sounds = 0;
        int notifications = 0;
    };
    State state(const QString &id, int chatType) const
    {
        State s;
        if (const ChatVM::MessageList *list = chat().messageList(id, chatType)) {
            for (const ChatRecord &record : *list) {
                s.dates.push_back(record.date);
                s.fingerprints.push_back(record.fingerPrintOfProtocal);
            }
        }
        for (const SessionEntity &row : sessions().sessionList())
            s.rows.push_back(row);
        s.totalUnread = sessions().totalFlagNum();
        s.sounds = sounds();
        s.notifications = notifications();
        return s;
    }
    void expectSame(const State &before, const QString &id, int chatType) const
    {
        const State after = state(id, chatType);
        EXPECT_EQ(after.fingerprints, before.fingerprints);
        EXPECT_EQ(after.dates, before.dates);
        EXPECT_TRUE(after.rows == before.rows) << "the conversation list changed";
        EXPECT_EQ(after.totalUnread, before.totalUnread);
        EXPECT_EQ(after.sounds, before.sounds);
        EXPECT_EQ(after.notifications, before.notifications);
    }

    // A notice lands a little after its message (its settings are read first). A fresh message from
    // somebody else after the frame under test: once its notice is there, a notice the frame under test
    // started would be there too.
    int noticesAfterASentinel(int sentinel)
    {
        const QString peer = QStringLiteral("sentinel");
        const int before = notifications();
        receive(3, session(peer), body(peer, kMe, QStringLiteral("s")),
                QStringLiteral("sentinel-%1").arg(sentinel));
        EXPECT_TRUE(test_wait::until([&] { return notifications() == before + 1; }));
        return notifications() - 1;
    }
};

// A frame the service sends again after the first one arrived: whether the message list still holds it or
// was cleared meanwhile (a chat reopened, a reload), the message is not received a second time.
TEST_F(ReceiveDuplicateTest, AFrameSentAgainChangesNothingEvenAfterItsListWasCleared)
{
    GroupInfoEntity group;
    group.g_id = QStringLiteral("g1");
    group.g_name = QStringLiteral("周末爬山");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString from;
        QString content;
        QString conversation;
        QString firstFp;
        QString againFp; // the group fan-out gives every copy a frame fingerprint of its own
        bool clearList;
        bool noticed;
    };
    const QString p1 = QStringLiteral("p1");
    const QString g1 = QStringLiteral("g1");
    const Case cases[] = {
        {"a peer's message, list kept", 3, session(p1), body(p1, kMe, QStringLiteral("你好")), p1,
         QStringLiteral("a-1"), QStringLiteral("a-1"), false, true},
        {"a peer's message, list cleared", 3, session(p1), body(p1, kMe, QStringLiteral("又来")), p1,
         QStringLiteral("a-2"), QStringLiteral("a-2"), true, true},
        {"my message from my phone, list cleared", 3, QStringLiteral("android_me"),
         body(kMe, p1, QStringLiteral("我发的"), 0, QStringLiteral("Me")), p1, QStringLiteral("a-3"),
         QStringLiteral("a-3"), true, false},
        {"a group message, another copy", 45, session(QStringLiteral("p2")),
         groupBody(QStringLiteral("p2"), g1, QStringLiteral("出发"), QStringLiteral("g-rec-1")), g1,
         QStringLiteral("g-frame-1"), QStringLiteral("g-frame-2"), false, true},
        {"a group message, list cleared", 45, session(QStringLiteral("p2")),
         groupBody(QStringLiteral("p2"), g1, QStringLiteral("到了"), QStringLiteral("g-rec-2")), g1,
         QStringLiteral("g-frame-3"), QStringLiteral("g-frame-3"), true, true},
        {"a group notice from the service, list cleared", 45, kService,
         groupBody(QStringLiteral("p2"), g1, QStringLiteral("{}"), QStringLiteral("g-rec-3"), 20), g1,
         QStringLiteral("g-frame-4"), QStringLiteral("g-frame-5"), true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(10, n, 0)));
        const int noticesBefore = notifications();
        receive(c.typeu, c.from, c.content, c.firstFp);
        ASSERT_EQ(recordCount(c.conversation, c.typeu == 45 ? 2 : 0) > 0, true);
        if (c.noticed) {
            ASSERT_TRUE(test_wait::until([&] { return notifications() == noticesBefore + 1; }));
        }
        if (c.clearList)
            chat().clearMessageList(c.conversation, c.typeu == 45 ? 2 : 0, false);
        // Another conversation on top, and a later time: a repeated update would show in both.
        SessionVm::SessionUpdate other;
        other.messageContent = QStringLiteral("newer");
        sessions().updateSessions(QStringLiteral("other-%1").arg(++n), 0, other);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(11, n, 0)));
        const State before = state(c.conversation, c.typeu == 45 ? 2 : 0);

        receive(c.typeu, c.from, c.content, c.againFp);

        expectSame(before, c.conversation, c.typeu == 45 ? 2 : 0);
        EXPECT_EQ(noticesAfterASentinel(n), before.notifications);
    }
}

// The relay of a message this client sent itself comes back with the fingerprint it already shows as sent:
// no second row, no unread count, no notice, and the conversation stays as the sending left it.
TEST_F(ReceiveDuplicateTest, TheRelayOfAMessageSentHereIsNotASecondMessage)
{
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString conversation;
        int chatType;
        QString content;
        QString frameFp;
    };
    const QString sent = QStringLiteral("sent-1");
    const Case cases[] = {
        {"one-to-one", 3, QStringLiteral("p1"), 0, body(kMe, QStringLiteral("p1"), QStringLiteral("我来了")),
         sent},
        {"group", 45, QStringLiteral("g1"), 2,
         groupBody(kMe, QStringLiteral("g1"), QStringLiteral("我来了"), sent), QStringLiteral("member-copy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What sending did: the own record at the top of the list, the conversation moved up.
        ChatRecord echo;
        echo.fingerPrintOfProtocal = sent;
        echo.senderId = kMe;
        echo.chatType = c.chatType;
        echo.text = QStringLiteral("我来了");
        echo.date = app_clock::nowMs();
        chat().addMessage(echo, c.conversation, int(c.chatType));
        SessionVm::SessionUpdate row;
        row.messageContent = QStringLiteral("我来了");
        sessions().updateSessions(c.conversation, c.chatType, row);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
        const State before = state(c.conversation, int(c.chatType));

        receive(c.typeu, session(kMe), c.content, c.frameFp);

        expectSame(before, c.conversation, int(c.chatType));
        EXPECT_EQ(unread(c.conversation), 0);
    }
}

// The set of recently received messages is bounded and belongs to one signed-in user.
TEST(ReceivedFingerprintsSet, KeepsTheNewestUpToItsCapacityForOneUser)
{
    ReceivedFingerprints set(3);
    const QString me = QStringLiteral("me");
    for (int i = 1; i <= 4; ++i)
        set.remember(me, QStringLiteral("c"), QStringLiteral("fp-%1").arg(i));
    EXPECT_EQ(set.size(), 3);
    EXPECT_FALSE(set.contains(me, QStringLiteral("c"), QStringLiteral("fp-1"))) << "the oldest went";
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(set.contains(me, QStringLiteral("c"), QStringLiteral("fp-%1").arg(i))) << i;
    // Remembering one again neither grows the set nor pushes another out.
    set.remember(me, QStringLiteral("c"), QStringLiteral("fp-2"));
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(me, QStringLiteral("c"), QStringLiteral("fp-3")));

    // A fingerprint is known per conversation; an empty one is never known.
    EXPECT_FALSE(set.contains(me, QStringLiteral("d"), QStringLiteral("fp-3")));
    set.remember(me, QStringLiteral("c"), QString());
    EXPECT_FALSE(set.contains(me, QStringLiteral("c"), QString()));
    EXPECT_EQ(set.size(), 3);

    // Another user's messages are not this user's, and the first message for another user starts afresh.
    EXPECT_FALSE(set.contains(QStringLiteral("you"), QStringLiteral("c"), QStringLiteral("fp-3")));
    set.remember(QStringLiteral("you"), QStringLiteral("c"), QStringLiteral("fp-9"));
    EXPECT_EQ(set.size(), 1);
    EXPECT_FALSE(set.contains(me, QStringLiteral("c"), QStringLiteral("fp-3")));

    EXPECT_EQ(ReceivedFingerprints().capacity(), 10000);
}

TEST_F(ReceiveDuplicateTest, SigningOutForgetsWhatWasReceived)
{
    receive(3, session(QStringLiteral("p1")), body(QStringLiteral("p1"), kMe, QStringLiteral("hi")),
            QStringLiteral("m-1"));
    ReceivedFingerprints &received = ReceivedFingerprints::instance();
    ASSERT_TRUE(received.contains(kMe, QStringLiteral("p1"), QStringLiteral("m-1")));

    // An update of the same user's record keeps it.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.nickname = QStringLiteral("Me2"); },
                                            true);
    EXPECT_TRUE(received.contains(kMe, QStringLiteral("p1"), QStringLiteral("m-1")));

    UserInfoVm::instance().logout();
    EXPECT_EQ(received.size(), 0);
    EXPECT_FALSE(received.contains(QString(), QStringLiteral("p1"), QStringLiteral("m-1")));
}

} // namespace

} // namespace receive_duplicate_test
