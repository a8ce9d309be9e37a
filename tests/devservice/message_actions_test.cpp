// Clearing, deleting, revoking and collecting messages at the stand-in service, with the bodies the
// client sends (plain for clears and collection queries, enveloped for the rest).
#include "devservice/conversation_endpoints.h"
#include "tests/devservice/message_test_fixture.h"

namespace message_actions_test {

namespace {

// 3001 owns the group (g_owner_user_uid in SetUp) and 3002 is a plain member, so the four ids
// cover the roles the revoke rules tell apart.
const QString kA = QStringLiteral("3001");
const QString kB = QStringLiteral("3002");
const QString kC = QStringLiteral("3003"); // group admin
const QString kD = QStringLiteral("3004"); // plain group member
const QString kGroup = QStringLiteral("g-5");

const QString kClear = QStringLiteral("io-im/api/cloudMessagesRecord/clearMessages");
const QString kDelete = QStringLiteral("io-im/api/cloudMessages/deleteMessage");
const QString kRevoke = QStringLiteral("io-im/api/messages/revokeMessage");
const QString kCollectAdd = QStringLiteral("io-im/api/cloudMessagesCollect/add");
const QString kCollectQuery = QStringLiteral("io-im/api/cloudMessagesCollect/query");
const QString kCollectDelete = QStringLiteral("io-im/api/cloudMessagesCollect/delete");

} // namespace

// Gives the tests a group with four members and a logged-in client for each of them. Tests send
// through the clients, act through posted requests, and then check the result in the service's own
// state.
class MessageActionsTest : public MessageServiceTest {
protected:
    void SetUp() override
    {
        // The two members added with true are the ones who may revoke other people's group
        // messages below. B and D leave that argument out and count as plain members.
        MessageServiceTest::SetUp();
        groups().addGroup(kGroup, Json{{"g_name", "G"}, {"g_owner_user_uid", kA}});
        groups().addMember(kGroup, kA, QStringLiteral("甲"), true);
        groups().addMember(kGroup, kB, QStringLiteral("乙"));
        groups().addMember(kGroup, kC, QStringLiteral("丙"), true);
        groups().addMember(kGroup, kD, QStringLiteral("丁"));
        a = login(kA);
        b = login(kB);
        c = login(kC);
        d = login(kD);
    }

    // Fingerprints on the viewer's newest page: an empty anchor with query status 2 starts at the
    // newest message. The list runs newest first, so expected lists are written in that order. For
    // chat type 0 the conversation is the other user's id, for chat type 2 the group's id.
    QStringList visible(const QString &viewer, const QString &conversation, int chatType = 0)
    {
        return fpsOf(messages().page(viewer, conversation, chatType, QString(), 2));
    }

    // A valid request fills one of groupId and toUid and leaves the other null. Both are Json
    // rather than QString so that a test can send a real null.
    Answer revoke(const QString &uid, const QString &fp, const Json &groupId, const Json &toUid)
    {
        return postEnvelope(kRevoke, Json{{"uid", uid}, {"fp", fp}, {"groupId", groupId}, {"toUid", toUid}});
    }

    std::shared_ptr<ImTestClient> a, b, c, d;
};

TEST_F(MessageActionsTest, ClearingHidesTheHistoryOnlyForTheClearingUserUpToNow)
{
    const QString one = sendChat(*a, kB, QStringLiteral("one"));
    const QString two = sendChat(*b, kA, QStringLiteral("two"));
    // Moves the clock past both messages, so clearTime2 can be checked against a moment that is
    // not the time set for sending them.
    clockMs += 5000;
    // loginId is the user who clears and fromId names the conversation. Here A clears the talk
    // with B, so A's page is empty while B's still holds both messages.
    const Answer cleared = postPlain(kClear, Json{{"fromId", kB}, {"loginId", kA}});
    EXPECT_EQ(cleared.status(), 10000);
    EXPECT_TRUE(visible(kA, kB).isEmpty());
    EXPECT_EQ(visible(kB, kA), (QStringList{two, one}));
    // The conversation record is read from A's side. Clearing stamps it with the current clock and
    // empties the preview text, which would otherwise still show a hidden message.
    const Json record = *ConversationEndpoints::of(service).conversation(kA, kB);
    EXPECT_EQ(json_util::integer(record, "clearTime2"), clockMs);
    EXPECT_EQ(json_util::text(record, "message"), QString());

    // Clearing is a cut-off and not a block: a later message shows again while one and two stay
    // hidden.
    const QString three = sendChat(*b, kA, QStringLiteral("three"));
    EXPECT_EQ(visible(kA, kB), QStringList{three});
    // Clearing a group clears only the clearer's view of it.
    const QString inGroup = sendGroupChat(*b, kGroup, QStringLiteral("g"));
    // For a group, fromId carries the group id and no chat type is sent along.
    EXPECT_EQ(postPlain(kClear, Json{{"fromId", kGroup}, {"loginId", kD}}).status(), 10000);
    EXPECT_TRUE(visible(kD, kGroup, 2).isEmpty());
    EXPECT_EQ(visible(kC, kGroup, 2), QStringList{inGroup});
    EXPECT_EQ(postPlain(kClear, Json{{"fromId", kB}, {"loginId", nullptr}}).status(), 10001);
}

TEST_F(MessageActionsTest, DeletingHidesTheChosenMessagesFromTheDeleterAndSetsThePreview)
{
    const QString one = sendChat(*a, kB, QStringLiteral("one"));
    // The messages lie a second apart, so after both steps clockMs - 2000 is the time set for
    // "one", the message that is left for A.
    clockMs += 1000;
    const QString two = sendChat(*b, kA, QStringLiteral("two"));
    clockMs += 1000;
    const QString three = sendChat(*a, kB, QStringLiteral("three"));
    const QString elsewhere = sendChat(*a, kC, QStringLiteral("other"));
    Json params = Json::object();
    params["userId"] = kA;
    params["destUid"] = kB;
    params["msgType"] = 0;
    // Several fingerprints travel in one comma-separated text. The last belongs to A's talk with C
    // while destUid names B, so it has to be skipped without failing the request.
    params["fp"] = two + QStringLiteral(",") + three + QStringLiteral(",") + elsewhere;
    // The client supplies the new preview itself. lastTime is sent as text, yet it is read back
    // below as the integer msgTime2.
    params["lastMsg"] = "one";
    params["lastTime"] = QString::number(clockMs - 2000);
    params["lastUid"] = "";
    params["lastName"] = "";
    const Answer answer = postEnvelope(kDelete, params);
    EXPECT_EQ(answer.status(), 10000);
    EXPECT_EQ(visible(kA, kB), QStringList{one});
    EXPECT_EQ(visible(kB, kA), (QStringList{three, two, one}));
    // Only fingerprints of the named conversation are touched.
    EXPECT_EQ(visible(kA, kC), QStringList{elsewhere});
    const Json record = *ConversationEndpoints::of(service).conversation(kA, kB);
    EXPECT_EQ(json_util::text(record, "message"), QStringLiteral("one"));
    EXPECT_EQ(json_util::integer(record, "msgTime2"), clockMs - 2000);
    // B's record keeps "three" as its preview, since deleting changes the deleter's side alone.
    EXPECT_EQ(json_util::text(*ConversationEndpoints::of(service).conversation(kB, kA), "message"),
              QStringLiteral("three"));

    // The other fields keep their valid values, so the refusal comes from the empty fingerprint
    // list.
    params["fp"] = "";
    EXPECT_EQ(postEnvelope(kDelete, params).status(), 10001);
}

TEST_F(MessageActionsTest, OnlyTheSenderOrAGroupOwnerOrAdminMayRevoke)
{
    // D sends two group messages so that one can be revoked by its sender and the other by an
    // admin. The message from C is the one nobody manages to revoke.
    const QString byA = sendChat(*a, kB, QStringLiteral("a to b"));
    const QString byD = sendGroupChat(*d, kGroup, QStringLiteral("from d"));
    const QString byB = sendGroupChat(*b, kGroup, QStringLiteral("from b"));
    const QString byC = sendGroupChat(*c, kGroup, QStringLiteral("from c"));
    const QString other = sendGroupChat(*d, kGroup, QStringLiteral("again d"));

    struct Case {
        const char *name;
        QString uid;
        QString fp;
        Json groupId;
        Json toUid;
        std::int64_t status;
    };
    const Json none = nullptr;
    // Rows run in order against the same messages, so their position matters. The last row repeats
    // the first allowed one exactly and gets 10001 because that revoke has already happened. Being
    // the sender is not enough either: the id given must fit the kind of conversation, and exactly
    // one id must be set.
    const Case cases[] = {
        // refusals first, so every message is still there for them
        {"receiver of a one-to-one message", kB, byA, none, Json(kA), 10001},
        {"outsider naming the pair", kC, byA, none, Json(kB), 10001},
        {"one-to-one message as a group's", kA, byA, Json(kGroup), none, 10001},
        {"plain member, another's message", kB, byD, Json(kGroup), none, 10001},
        {"plain member, an admin's message", kD, byC, Json(kGroup), none, 10001},
        {"group message as one-to-one", kD, byD, none, Json(kB), 10001},
        {"unknown message", kA, QStringLiteral("nope"), none, Json(kB), 10001},
        {"both ids", kA, byA, Json(kGroup), Json(kB), 10001},
        {"no id", kA, byA, none, none, 10001},
        // allowed
        {"sender, one-to-one", kA, byA, none, Json(kB), 10000},
        {"sender, group", kD, byD, Json(kGroup), none, 10000},
        {"owner, a member's message", kA, byB, Json(kGroup), none, 10000},
        {"admin, a member's message", kC, other, Json(kGroup), none, 10000},
        {"already revoked", kA, byA, none, Json(kB), 10001},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const Answer answer = revoke(cs.uid, cs.fp, cs.groupId, cs.toUid);
        EXPECT_EQ(answer.status(), cs.status);
        if (cs.status != 10000) {
            EXPECT_FALSE(answer.msg().isEmpty());
        }
        // Rows that expect a refusal are left out here, because in the last row the message is
        // already revoked by an earlier row.
        if (const auto kept = messages().message(cs.fp); kept && cs.status == 10000) {
            EXPECT_TRUE(kept->revoked);
        }
    }
    // Unlike clearing or deleting, a revoke takes the message away from both sides.
    EXPECT_TRUE(visible(kA, kB).isEmpty());
    EXPECT_TRUE(visible(kB, kA).isEmpty());
    // Three of the four group messages were revoked. The one from C stays because its single
    // attempt, by plain member D, was refused.
    EXPECT_EQ(visible(kD, kGroup, 2), QStringList{byC});
}

TEST_F(MessageActionsTest, CollectionsAreKeptPerUserNewestFirstAndCanBeDeleted)
{
    // Sends B as the original sender in each call, so the records differ just in collector,
    // fingerprint, content and type. The type goes out as a number.
    auto add = [&](const QString &uid, const QString &fp, const QString &content, int type) {
        return postEnvelope(kCollectAdd, Json{{"uid", uid},
                                              {"fingerprint", fp},
                                              {"content", content},
                                              {"type", type},
                                              {"fromUid", kB},
                                              {"fromName", "乙"}});
    };
    EXPECT_EQ(add(kA, QStringLiteral("f1"), QStringLiteral("hello"), 0).status(), 10000);
    EXPECT_EQ(add(kA, QStringLiteral("f2"), QStringLiteral("http://img"), 1).status(), 10000);
    EXPECT_EQ(add(kB, QStringLiteral("f3"), QStringLiteral("mine"), 0).status(), 10000);
    // An entry without a fingerprint is refused, so it must not add to the two records counted
    // below.
    EXPECT_EQ(add(kA, QString(), QStringLiteral("no fp"), 0).status(), 10001);

    QUrlQuery q;
    q.addQueryItem(QStringLiteral("uid"), kA);
    q.addQueryItem(QStringLiteral("pageNum"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
    const Answer list = get(kCollectQuery, q);
    ASSERT_EQ(list.status(), 10000);
    const Json records = list.data()["records"];
    // Stops the test here on a wrong size, because the next lines index into the list. f2 was
    // added after f1 and therefore comes first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(json_util::text(records[0], "fingerprint"), QStringLiteral("f2"));
    EXPECT_EQ(records[0]["type"], Json("1")); // a text holding the type
    EXPECT_EQ(json_util::text(records[0], "fromName"), QStringLiteral("乙"));
    EXPECT_EQ(json_util::text(records[1], "content"), QStringLiteral("hello"));
    EXPECT_TRUE(records[0]["id"].is_number_integer());

    QUrlQuery del;
    // The id comes from the listing and belongs to f2. The delete request carries this id and no
    // user.
    del.addQueryItem(QStringLiteral("id"), QString::number(json_util::integer(records[0], "id")));
    EXPECT_EQ(get(kCollectDelete, del).status(), 10000);
    // Deleting is not repeatable: the second identical request finds nothing and is refused.
    EXPECT_EQ(get(kCollectDelete, del).status(), 10001);
    ASSERT_EQ(messages().collections(kA).size(), 1);
    EXPECT_EQ(json_util::text(messages().collections(kA).first(), "fingerprint"), QStringLiteral("f1"));
    EXPECT_EQ(messages().collections(kB).size(), 1);
}

TEST_F(MessageActionsTest, ARefusedPathAnswersItsRefusalUntilAllowedAgain)
{
    const QString fp = sendChat(*a, kB, QStringLiteral("x"));
    // Replaces the endpoint's answer with this text and status. The second call below gives
    // neither, and its path then answers 10001.
    messages().refusePath(kRevoke, QStringLiteral("稍后再试"), 10005);
    // Paths of the other endpoint families can be refused too.
    messages().refusePath(QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum"));
    Answer answer = revoke(kA, fp, nullptr, Json(kB));
    EXPECT_EQ(answer.status(), 10005);
    EXPECT_EQ(answer.msg(), QStringLiteral("稍后再试"));
    // A refused request must not have taken effect. If it had, the retry after allowPath would
    // fail as already revoked.
    EXPECT_FALSE(messages().message(fp)->revoked);
    EXPECT_EQ(postPlain(QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum"),
                        Json{{"userId", kA}, {"id", kB}})
                  .status(),
              10001);
    messages().allowPath(kRevoke);
    EXPECT_EQ(revoke(kA, fp, nullptr, Json(kB)).status(), 10000);
    // Allowing one path lifts that refusal alone, so the other path is still listed.
    EXPECT_EQ(messages().refusedPaths(),
              QStringList{QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum")});
}

} // namespace message_actions_test
