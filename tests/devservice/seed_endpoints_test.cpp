// Seeding the stand-in service: conversations that come back from the conversation sync as given, and
// long histories that the history endpoint pages through end to end.
#include <QSet>

#include "devservice/control_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/seed_endpoints.h"
#include "tests/devservice/message_test_fixture.h"

namespace seed_endpoints_test {

namespace {

// The two users whose conversation most tests seed. They are compared as text, the way idText
// returns ids.
const QString kOwner = QStringLiteral("3001");
const QString kPeer = QStringLiteral("3002");
// A fixed start makes dates predictable: message n of a history is at kStart + (n - 1) * stepMs.
constexpr qint64 kStart = 1'600'000'000'000;

} // namespace

class SeedEndpointsTest : public MessageServiceTest {
protected:
    SeedEndpoints &seed() { return SeedEndpoints::of(service); }

    // Fetches the conversation list of `uid` from the beginning. The page size of 200 is far more
    // than these tests seed, so one page holds the whole list.
    Json sync(const QString &uid)
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("uid"), uid);
        q.addQueryItem(QStringLiteral("afterId"), QStringLiteral("0"));
        q.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("200"));
        const Answer answer = get(QStringLiteral("io-im/api/cloudMessages/syncConversations"), q);
        // Does not stop on failure, so the caller still receives whatever data came back.
        EXPECT_EQ(answer.status(), 10000) << answer.msg().toStdString();
        return answer.data();
    }

    // Returns a copy, so callers may pass the temporary that sync() returns. Null means that the
    // page has no such id.
    static Json recordWithId(const Json &page, const QString &id)
    {
        for (const Json &r : page["records"]) {
            if (json_util::idText(r, "id") == id)
                return r;
        }
        return Json();
    }
};

TEST_F(SeedEndpointsTest, SeededConversationsComeBackFromTheSyncInTheirOrder)
{
    // The first entry uses the short names lastMessage, unread and time; the second uses message,
    // unreadEntries and msgTime2. Both must come back under the second set.
    Json list = Json::array();
    list.push_back(Json{{"id", kPeer.toStdString()},
                        {"chatType", 0},
                        {"nickName", "小明 Ming 😀"},
                        {"lastMessage", "晚上见 👋"},
                        {"unread", 3},
                        {"time", kStart},
                        {"topping", "1"},
                        {"nodisturb", 1}});
    list.push_back(Json{{"id", "g-1"},
                        {"chatType", 2},
                        {"nickName", "周末 hiking 群"},
                        {"message", "[图片]"},
                        {"msgType", 1},
                        {"unreadEntries", 120},
                        {"at", 2},
                        {"joinVerifyCount", 4},
                        {"msgTime2", kStart + 1}});
    list.push_back(Json{{"chatType", 0}, {"nickName", "no id: skipped"}});
    // Gives no chatType, unread count or time, and is still accepted: of these fields only the id
    // is required.
    list.push_back(Json{{"id", "10000"}, {"nickName", "安全学院"}, {"message", "系统通知"}});

    const Answer answer = postPlain(QStringLiteral("devservice/seed/conversations"),
                                    Json{{"owner", kOwner.toStdString()}, {"conversations", list}});
    ASSERT_EQ(answer.status(), 10000) << answer.msg().toStdString();
    // Four entries were sent, and the one without an id is not counted.
    EXPECT_EQ(json_util::integer(answer.data(), "seeded"), 3);
    EXPECT_EQ(json_util::integer(answer.data(), "lastRecordId"),
              ConversationEndpoints::of(service).lastRecordId());

    const Json page = sync(kOwner);
    QStringList ids;
    for (const Json &r : page["records"])
        ids.append(json_util::idText(r, "id"));
    // The sync keeps the order of the seeded list, here with no gap where the skipped entry stood.
    EXPECT_EQ(ids, (QStringList{kPeer, QStringLiteral("g-1"), QStringLiteral("10000")}));

    const Json direct = recordWithId(page, kPeer);
    EXPECT_EQ(json_util::integer(direct, "chatType"), 0);
    EXPECT_EQ(json_util::text(direct, "nickName"), QStringLiteral("小明 Ming 😀"));
    EXPECT_EQ(json_util::text(direct, "message"), QStringLiteral("晚上见 👋"));
    EXPECT_EQ(json_util::integer(direct, "unreadEntries"), 3);
    EXPECT_EQ(json_util::integer(direct, "msgTime2"), kStart);
    EXPECT_EQ(json_util::text(direct, "topping"), QStringLiteral("1"));
    EXPECT_EQ(json_util::integer(direct, "nodisturb"), 1);
    // The short names must be renamed, not copied, or the record would carry the same value twice.
    EXPECT_FALSE(direct.contains("lastMessage") || direct.contains("unread") || direct.contains("time"));

    const Json group = recordWithId(page, QStringLiteral("g-1"));
    EXPECT_EQ(json_util::integer(group, "chatType"), 2);
    EXPECT_EQ(json_util::integer(group, "at"), 2);
    EXPECT_EQ(json_util::integer(group, "joinVerifyCount"), 4);
    EXPECT_EQ(json_util::integer(group, "unreadEntries"), 120);
    EXPECT_EQ(json_util::integer(group, "msgType"), 1);
    // g-1 was seeded without "topping".
    EXPECT_EQ(json_util::text(group, "topping"), QStringLiteral("0"))
        << "the service's defaults fill the rest";

    // Seeding again replaces a conversation and moves it behind the others in the sync.
    ASSERT_EQ(seed().seedConversations(kOwner, {Json{{"id", kPeer.toStdString()}, {"unread", 0}}}), 1);
    const Json again = sync(kOwner);
    // Still three records: the old entry was replaced and not kept beside the new one.
    ASSERT_EQ(again["records"].size(), 3u);
    EXPECT_EQ(json_util::idText(again["records"].back(), "id"), kPeer);
    EXPECT_EQ(json_util::integer(again["records"].back(), "unreadEntries"), 0);
    // A conversation is stored per owner, so seeding 3001's chat with 3002 gives 3002 nothing.
    EXPECT_TRUE(sync(kPeer)["records"].empty()) << "only the owner's list changed";
}

TEST_F(SeedEndpointsTest, UnusableRequestsAreRefused)
{
    struct Case {
        const char *path;
        Json body;
    };
    // Each body spoils one thing: a missing owner or list, a count that is absent, 0 or one above
    // the maximum of 100000, an unsupported chatType, a missing sender or receiver, or a negative
    // step.
    const Case cases[] = {
        {"devservice/seed/conversations", Json{{"conversations", Json::array()}}},
        {"devservice/seed/conversations", Json{{"owner", "1"}}},
        {"devservice/seed/history", Json{{"chatType", 0}, {"from", "1"}, {"to", "2"}}},
        {"devservice/seed/history", Json{{"chatType", 0}, {"from", "1"}, {"to", "2"}, {"count", 0}}},
        {"devservice/seed/history", Json{{"chatType", 0}, {"from", "1"}, {"to", "2"}, {"count", 100001}}},
        {"devservice/seed/history", Json{{"chatType", 1}, {"from", "1"}, {"to", "2"}, {"count", 5}}},
        {"devservice/seed/history", Json{{"chatType", 0}, {"to", "2"}, {"count", 5}}},
        {"devservice/seed/history", Json{{"chatType", 2}, {"from", "1"}, {"count", 5}}},
        {"devservice/seed/history",
         Json{{"chatType", 0}, {"from", "1"}, {"to", "2"}, {"count", 5}, {"stepMs", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer answer = postPlain(QString::fromUtf8(c.path), c.body);
        // A refusal is an ordinary HTTP 200 whose envelope says 10001. A wrong method or an
        // unknown route, further down, gives 404 instead.
        EXPECT_EQ(answer.httpStatus, 200);
        EXPECT_EQ(answer.status(), 10001);
    }
    // The histories must be refused before the first message is stored, so none is left half
    // seeded.
    EXPECT_EQ(messages().messageCount(), 0);
    EXPECT_EQ(get(QStringLiteral("devservice/seed/history")).httpStatus, 404);
    EXPECT_EQ(postPlain(QStringLiteral("devservice/seed/nothing"), Json::object()).httpStatus, 404);
    // The other control routes still answer.
    EXPECT_EQ(get(QStringLiteral("devservice/requests")).status(), 10000);
}

TEST_F(SeedEndpointsTest, AHistoryOverHttpPagesFromTheNewestAndShowsInBothConversations)
{
    // Both users are registered first because their names are expected later, as the sender's
    // display name and as the conversation's title.
    ControlEndpoints::of(service).addUser(kOwner, QStringLiteral("13800000001"), QStringLiteral("pw"),
                                          QStringLiteral("甲"));
    ControlEndpoints::of(service).addUser(kPeer, QStringLiteral("13800000002"), QStringLiteral("pw"),
                                          QStringLiteral("乙"));
    // The count is sent as text on purpose, to show that "30" is taken like the number 30. With
    // the prefix "h-" the messages become h-1 to h-30.
    const Answer answer =
        postPlain(QStringLiteral("devservice/seed/history"), Json{{"chatType", 0},
                                                                  {"from", kOwner.toStdString()},
                                                                  {"to", kPeer.toStdString()},
                                                                  {"count", "30"},
                                                                  {"text", "你好 hi"},
                                                                  {"startDate", kStart},
                                                                  {"stepMs", 500},
                                                                  {"fpPrefix", "h-"}});
    ASSERT_EQ(answer.status(), 10000) << answer.msg().toStdString();
    EXPECT_EQ(json_util::integer(answer.data(), "seeded"), 30);
    EXPECT_EQ(json_util::text(answer.data(), "firstFp"), QStringLiteral("h-1"));
    EXPECT_EQ(json_util::text(answer.data(), "lastFp"), QStringLiteral("h-30"));

    // Either side pages the same conversation.
    for (const auto &[login, peer] : {std::pair{kOwner, kPeer}, std::pair{kPeer, kOwner}}) {
        // Direction 2 goes towards older messages, and an empty anchor starts it at the newest.
        const Answer newest = getPage(login, peer, 0, QString(), 2);
        ASSERT_EQ(newest.status(), 10000);
        const QStringList fps = fpsOf(newest.data());
        // No size is passed, and the page holds 20 of the 30 messages: h-30 down to h-11.
        ASSERT_EQ(fps.size(), 20);
        EXPECT_EQ(fps.first(), QStringLiteral("h-30"));
        EXPECT_EQ(fps.last(), QStringLiteral("h-11"));
        // `top` refers into this object, so it has to be a named local that lives as long as `top`
        // does.
        const Json data = newest.data();
        const Json &top = data["records"][0];
        EXPECT_EQ(json_util::text(top, "text"), QStringLiteral("你好 hi 30"));
        // The first message sits at kStart itself, so the 30th is 29 steps later: 29 * 500 = 14500
        // ms.
        EXPECT_EQ(json_util::integer(top, "date"), kStart + 29 * 500);
        // The two take turns, the first one first: the 30th is the second one's.
        EXPECT_EQ(json_util::idText(top, "senderId"), kPeer);
        EXPECT_EQ(json_util::text(top, "senderDisplayName"), QStringLiteral("乙"));
        EXPECT_EQ(json_util::idText(top, "destUid"), kOwner);
        // The anchor is not part of the page: after h-11 the ten from h-10 to h-1 remain.
        EXPECT_EQ(fpsOf(getPage(login, peer, 0, QStringLiteral("h-11"), 2).data()).size(), 10);
    }

    // Seeding a history also writes the conversation into both users' lists, each titled with the
    // other one's name.
    const Json mine = recordWithId(sync(kOwner), kPeer);
    EXPECT_EQ(json_util::text(mine, "message"), QStringLiteral("你好 hi 30"));
    EXPECT_EQ(json_util::text(mine, "nickName"), QStringLiteral("乙"));
    EXPECT_EQ(json_util::integer(mine, "msgTime2"), kStart + 29 * 500);
    // Seeded messages count as read, even those the peer sent.
    EXPECT_EQ(json_util::integer(mine, "unreadEntries"), 0);
    const Json theirs = recordWithId(sync(kPeer), kOwner);
    EXPECT_EQ(json_util::text(theirs, "nickName"), QStringLiteral("甲"));
    // lastUid names who sent the last message, so it is 3002 in that user's own list as well.
    EXPECT_EQ(json_util::idText(theirs, "lastUid"), kPeer);
}

TEST_F(SeedEndpointsTest, AGroupHistoryHasItsMembersTakeTurns)
{
    // The order here sets the turns checked below: the owner first, then the members as listed.
    ControlEndpoints::of(service).addGroup(
        QStringLiteral("g-7"), QStringLiteral("七人群"), kOwner, QStringLiteral("甲"),
        {{kPeer, QStringLiteral("乙"), false}, {QStringLiteral("3003"), QStringLiteral("丙"), false}});
    // A member's existing conversation keeps its unread count and its pin.
    seed().seedConversations(
        QStringLiteral("3003"),
        {Json{{"id", "g-7"}, {"chatType", 2}, {"nickName", "七人群"}, {"unread", 5}, {"topping", "1"}}});
    // Step, text and prefix are left at their defaults; the checks below read the prefix back from
    // the result.
    SeedEndpoints::History history;
    history.chatType = 2;
    history.from = kOwner;
    history.to = QStringLiteral("g-7");
    // Seven messages among three members make two full rounds and one more, so the seventh is the
    // owner's again.
    history.count = 7;
    history.startDate = kStart;
    const std::optional<SeedEndpoints::Seeded> seeded = seed().seedHistory(history);
    ASSERT_TRUE(seeded);
    EXPECT_EQ(seeded->seeded, 7);

    const Answer page = getPage(QStringLiteral("3003"), QStringLiteral("g-7"), 2, QString(), 2);
    ASSERT_EQ(page.status(), 10000);
    const Json data = page.data();
    // Pages run from newest to oldest; prepending puts the senders back into the order they spoke
    // in.
    QStringList senders;
    for (const Json &r : data["records"])
        senders.prepend(json_util::idText(r, "senderId"));
    EXPECT_EQ(senders, (QStringList{kOwner, kPeer, QStringLiteral("3003"), kOwner, kPeer,
                                    QStringLiteral("3003"), kOwner}));
    EXPECT_EQ(json_util::idText(data["records"][0], "gId"), QStringLiteral("g-7"));

    for (const QString &member : {kOwner, kPeer, QStringLiteral("3003")}) {
        SCOPED_TRACE(member.toStdString());
        const Json record = recordWithId(sync(member), QStringLiteral("g-7"));
        EXPECT_EQ(json_util::integer(record, "chatType"), 2);
        EXPECT_EQ(json_util::text(record, "nickName"), QStringLiteral("七人群"));
        EXPECT_EQ(json_util::text(record, "message"), QStringLiteral("消息 7"));
        // Ties each member's conversation to the very message that ended the history, not just to
        // its text.
        EXPECT_EQ(json_util::text(record, "fp"), seeded->lastFp);
    }
    // The history changed the last message of this conversation, but the unread count and pin
    // seeded before it stay.
    const Json kept = recordWithId(sync(QStringLiteral("3003")), QStringLiteral("g-7"));
    EXPECT_EQ(json_util::integer(kept, "unreadEntries"), 5);
    EXPECT_EQ(json_util::text(kept, "topping"), QStringLiteral("1"));

    // Seeding the same fingerprints again adds nothing.
    history.fpPrefix = seeded->firstFp.chopped(1);
    // The first run's prefix was not chosen by the test, so it is recovered by cutting the final
    // "1" off firstFp. All seven fingerprints then exist already, and the message count stays at
    // 7.
    EXPECT_EQ(seed().seedHistory(history)->seeded, 0);
    EXPECT_EQ(messages().messageCount(), 7);
}

// Fills one conversation to the largest history allowed and walks through all of it, which shows
// that paging neither loses nor repeats a message at that size.
TEST_F(SeedEndpointsTest, AHundredThousandMessagesArePagedEndToEnd)
{
    SeedEndpoints::History history;
    history.from = kOwner;
    history.to = kPeer;
    // The largest count accepted; the refusal test sends one more than this.
    history.count = SeedEndpoints::kMaxHistory;
    history.startDate = kStart;
    history.fpPrefix = QStringLiteral("big-");
    const std::optional<SeedEndpoints::Seeded> seeded = seed().seedHistory(history);
    ASSERT_TRUE(seeded);
    // Written as a number so that a change to the limit shows up here.
    ASSERT_EQ(seeded->seeded, 100000);
    EXPECT_EQ(messages().messageCount(), 100000);

    // Over HTTP: the newest page, and the page around a message in the middle.
    EXPECT_EQ(fpsOf(getPage(kOwner, kPeer, 0, QString(), 2, 100).data()).first(),
              QStringLiteral("big-100000"));
    // Direction 1 centres the page on the anchor and includes it: ten newer ones, 50010 to 50001,
    // then 50000 at index 10 and nine older ones down to 49991.
    const QStringList around = fpsOf(getPage(kPeer, kOwner, 0, QStringLiteral("big-50000"), 1, 20).data());
    ASSERT_EQ(around.size(), 20);
    EXPECT_EQ(around.first(), QStringLiteral("big-50010"));
    EXPECT_EQ(around[10], QStringLiteral("big-50000"));

    // Every message once, newest first, a hundred per page, down to the first; then nothing.
    QString anchor;
    // The number the next message must have. Counting down by one catches a gap, a repeat and a
    // wrong order alike.
    int expected = 100000;
    int pages = 0;
    // Ends at the first empty page. If a page did not move past its anchor, the ASSERT inside
    // would stop the test instead of letting it loop forever.
    for (;;) {
        // Calls the endpoint object directly, which spares about a thousand HTTP round trips.
        const Json page = messages().page(kOwner, kPeer, 0, anchor, 2, MessageEndpoints::kMaxPageSize);
        const QStringList fps = fpsOf(page);
        if (fps.isEmpty())
            break;
        ++pages;
        for (const QString &fp : fps) {
            ASSERT_EQ(fp, QStringLiteral("big-%1").arg(expected)) << "page " << pages;
            --expected;
        }
        // The oldest message of this page becomes the anchor; as anchors are left out, the next
        // page starts one below it.
        anchor = fps.last();
    }
    // big-1 was the last one matched, and the count went down once more after it.
    EXPECT_EQ(expected, 0);
    // 100000 messages at 100 a page; the empty page that ends the loop is not counted.
    EXPECT_EQ(pages, 1000);
    // And back up from the oldest with the newer direction.
    const QStringList newer = fpsOf(messages().page(kOwner, kPeer, 0, QStringLiteral("big-1"), 3, 5));
    EXPECT_EQ(newer, (QStringList{"big-6", "big-5", "big-4", "big-3", "big-2"}));
}

} // namespace seed_endpoints_test
