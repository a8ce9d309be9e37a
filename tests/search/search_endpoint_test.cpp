/*
 * Checks the devservice's message search at two levels. Most tests call the search function
 * directly on a small stored world and compare the fps, order and counts it returns. The last one
 * goes through HTTP to check the status codes and the holding of replies by path. The changes
 * between searches, such as revoking or deleting, go through the endpoint's request handler
 * without a network.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "devservice/control_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/search/search_fixture.h"

namespace search_endpoint_test {

// The devservice's history search, asked directly and over HTTP: whose messages a user finds, how the
// all-chat form groups them, and that the search text is only ever a value.
class SearchEndpointTest : public SearchTestBase {
protected:
    // The message endpoints belonging to the fixture's devservice, so direct calls, posts and HTTP
    // requests all see the same messages.
    MessageEndpoints &messages() { return MessageEndpoints::of(dev()); }

    // A POST the client would send, answered by the message endpoints.
    bool post(const char *path, const Json &params)
    {
        DevService::Request request;
        request.method = "POST";
        request.path = QString::fromLatin1(path);
        request.json = params;
        const std::optional<DevService::Reply> reply = messages().handle(request);
        // False covers three failures: no reply for the path, a body that does not parse, and a
        // status other than 10000.
        return reply && json_util::integer(json_util::parse(reply->body).value_or(Json()), "status") == 10000;
    }

    // Keeps the order of the hits, so comparing the list also checks the sorting.
    static QStringList fps(const Json &hits)
    {
        QStringList out;
        for (const Json &hit : hits)
            out << json_util::text(hit, "fp");
        return out;
    }

    // A history of several users and groups: "me" talks with p1 and p2 and is in g1, not in g2.
    void storeWorld()
    {
        GroupEndpoints &groups = GroupEndpoints::of(dev());
        groups.addGroup(QStringLiteral("g1"), Json{{"g_name", "登山队"}});
        groups.addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
        groups.addMember(QStringLiteral("g1"), QStringLiteral("p2"), QStringLiteral("P2"));
        groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "别人的群"}});
        groups.addMember(QStringLiteral("g2"), QStringLiteral("p3"), QStringLiteral("P3"));
        // Each row is fp, sender, receiver, message type and text, with a trailing 2 for a group
        // message. Later rows are newer. x1 and x2 contain the search word but belong to chats
        // "me" has no part in, and i1 is of type 1 and lacks the word, so a wrong match shows up
        // by its fp.
        store({
            {QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("me"), 0, QStringLiteral("去爬山吗")},
            {QStringLiteral("a2"), QStringLiteral("me"), QStringLiteral("p1"), 0, QStringLiteral("爬山好")},
            {QStringLiteral("a3"), QStringLiteral("p1"), QStringLiteral("me"), 0, QStringLiteral("明天爬山")},
            {QStringLiteral("b1"), QStringLiteral("me"), QStringLiteral("p2"), 0, QStringLiteral("爬山带水")},
            {QStringLiteral("c1"), QStringLiteral("p2"), QStringLiteral("g1"), 0, QStringLiteral("群里爬山"),
             2},
            {QStringLiteral("x1"), QStringLiteral("p3"), QStringLiteral("g2"), 0, QStringLiteral("爬山秘密"),
             2},
            {QStringLiteral("x2"), QStringLiteral("p3"), QStringLiteral("p4"), 0, QStringLiteral("爬山私聊")},
            {QStringLiteral("i1"), QStringLiteral("p1"), QStringLiteral("me"), 1,
             QStringLiteral("http://i/1.png")},
        });
    }
};

TEST_F(SearchEndpointTest, AllChatsGivesOneHitPerConversationOfTheUserNewestFirst)
{
    storeWorld();
    // The arguments are user, text, conversation, message type and page. With no conversation
    // given, the hits are grouped by chat.
    const Json hits = messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QString(), 0, 1);
    ASSERT_EQ(hits.size(), 3u);
    // g1's hit is the newest, then p2's, then p1's newest of three.
    EXPECT_EQ(fps(hits), (QStringList{QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("a3")}));
    struct Expected {
        const char *dataId;
        int chatType;
        int count;
        const char *sender;
    };
    // dataId names the chat as the user sees it: the group, or the other person even when the user
    // sent the message, as in b1 (peer p2, sender "me"). resultCount is the number of matches in
    // that chat, 3 for p1, while the sender is that of the newest match.
    const Expected expected[] = {{"g1", 2, 1, "p2"}, {"p2", 0, 1, "me"}, {"p1", 0, 3, "p1"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(json_util::text(hits[i], "dataId"), QString::fromUtf8(expected[i].dataId));
        EXPECT_EQ(json_util::integer(hits[i], "chatType"), expected[i].chatType);
        EXPECT_EQ(json_util::integer(hits[i], "resultCount"), expected[i].count);
        EXPECT_EQ(json_util::text(hits[i], "senderId"), QString::fromUtf8(expected[i].sender));
        EXPECT_EQ(json_util::integer(hits[i], "msgType"), 0);
        EXPECT_GT(json_util::integer(hits[i], "date"), 0);
    }
    // The other side of the same conversation sees it under its own peer.
    const Json p1 = messages().search(QStringLiteral("p1"), QStringLiteral("爬山"), QString(), 0, 1);
    // p1 takes part in one matching chat and is in no group, so b1 and c1 must not appear.
    ASSERT_EQ(p1.size(), 1u);
    EXPECT_EQ(json_util::text(p1[0], "dataId"), QStringLiteral("me"));
}

TEST_F(SearchEndpointTest, OneConversationGivesEveryHitAndTheFilterAndPagesApply)
{
    storeWorld();
    const Json hits =
        messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("p1"), 0, 1);
    // With a conversation given there is no grouping, and messages from both sides count: a2 was
    // sent by "me".
    EXPECT_EQ(fps(hits), (QStringList{QStringLiteral("a3"), QStringLiteral("a2"), QStringLiteral("a1")}));
    // Each hit stands for itself here, so the count is 1 although three messages match.
    EXPECT_EQ(json_util::integer(hits[0], "resultCount"), 1);
    // Without text, the type filter alone selects: type 1 finds only i1.
    EXPECT_EQ(fps(messages().search(QStringLiteral("me"), QString(), QStringLiteral("p1"), 1, 1)),
              QStringList{QStringLiteral("i1")});
    // A group id works as the conversation in the same way as a peer's id.
    EXPECT_EQ(
        fps(messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("g1"), 0, 1)),
        QStringList{QStringLiteral("c1")});
    // A group the user is not in, and another pair's conversation, give nothing.
    EXPECT_TRUE(
        messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("g2"), 0, 1).empty());
    EXPECT_TRUE(
        messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("p4"), 0, 1).empty());
    // Pages of two.
    EXPECT_EQ(
        fps(messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("p1"), 0, 2, 2)),
        QStringList{QStringLiteral("a1")});
    // Three hits in pages of two make a3 and a2, then a1. Page 3 lies past the end and gives an
    // empty list.
    EXPECT_TRUE(messages()
                    .search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("p1"), 0, 3, 2)
                    .empty());
}

TEST_F(SearchEndpointTest, RevokedDeletedAndClearedMessagesAreNotFound)
{
    storeWorld();
    // Searches afresh on each call, so every step below sees the effect of the one before it.
    const auto found = [&] {
        return fps(
            messages().search(QStringLiteral("me"), QStringLiteral("爬山"), QStringLiteral("p1"), 0, 1));
    };
    ASSERT_EQ(found().size(), 3);
    // Revoked by its sender (p1 may revoke a1), deleted by me (a2), then everything cleared by me.
    Json revoke{{"uid", "p1"}, {"fp", "a1"}, {"toUid", "me"}};
    // A revoke takes the message away from both sides, which is why p1's own search further down
    // finds two messages and not three.
    ASSERT_TRUE(post("io-im/api/messages/revokeMessage", revoke));
    EXPECT_EQ(found(), (QStringList{QStringLiteral("a3"), QStringLiteral("a2")}));
    // A delete applies to one user's view only; a2 stays in p1's.
    Json del{{"userId", "me"}, {"destUid", "p1"}, {"fp", "a2"}};
    ASSERT_TRUE(post("io-im/api/cloudMessages/deleteMessage", del));
    EXPECT_EQ(found(), QStringList{QStringLiteral("a3")});
    // p1 still finds what only I deleted.
    EXPECT_EQ(
        messages().search(QStringLiteral("p1"), QStringLiteral("爬山"), QStringLiteral("me"), 0, 1).size(),
        2u);
    // Clearing names the conversation rather than a message, and takes the last remaining hit, a3.
    Json clear{{"loginId", "me"}, {"fromId", "p1"}};
    ASSERT_TRUE(post("io-im/api/cloudMessagesRecord/clearMessages", clear));
    EXPECT_TRUE(found().isEmpty());
}

// The text is matched literally wherever it comes from: SQL in it is never SQL.
TEST_F(SearchEndpointTest, TheSearchTextIsMatchedAsPlainText)
{
    storeWorld();
    // This one message contains a quote, a percent sign and a comment marker, so the literal
    // searches below have something to find.
    store({{QStringLiteral("q1"), QStringLiteral("p1"), QStringLiteral("me"), 0,
            QStringLiteral("50% off ' OR 1=1 --")}},
          100);
    const QStringList texts = {QStringLiteral("' OR 1=1 --"), QStringLiteral("50%"), QStringLiteral("%"),
                               QStringLiteral("_"), QStringLiteral("'); DROP TABLE messages; --")};
    // % and _ are wildcards in SQL's LIKE. Taken as such, either would match every message with
    // p1; taken literally, % is found only in q1 and _ in none.
    const QList<QStringList> expected = {
        {QStringLiteral("q1")}, {QStringLiteral("q1")}, {QStringLiteral("q1")}, {}, {}};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(fps(messages().search(QStringLiteral("me"), texts[i], QStringLiteral("p1"), 0, 1)),
                  expected[i]);
    }
    // The 8 messages of storeWorld plus q1: the DROP TABLE text removed nothing.
    EXPECT_EQ(messages().messageCount(), 9);
}

TEST_F(SearchEndpointTest, OverHttpTheEndpointNeedsTheUserAndHoldsByPath)
{
    storeWorld();
    const QString path = QString::fromLatin1(kSearchPath);
    QNetworkAccessManager net;
    // Waits for the answer, then returns its body, or a null value if that does not parse. It is
    // unsuitable for a held path, where the wait would run to its limit.
    auto getPath = [&](const QString &at, const QString &query) {
        QNetworkReply *reply =
            net.get(QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/") + at + query)));
        test_wait::until([reply] { return reply->isFinished(); }, 5000);
        const std::optional<Json> body = json_util::parse(reply->readAll());
        reply->deleteLater();
        return body.value_or(Json());
    };
    auto get = [&](const QString &query) { return getPath(path, query); };
    // The encoded content is 爬山. The blank fromId asks for the all-chat form, so the three hits
    // are the same three chats as in the direct search.
    const Json ok =
        get(QStringLiteral("?loginId=me&content=%E7%88%AC%E5%B1%B1&fromId=&msgType=0&pageNum=1&pageSize=40"));
    EXPECT_EQ(json_util::integer(ok, "status"), 10000);
    EXPECT_EQ(ok["data"].size(), 3u);
    // Without a loginId there is no user whose messages could be searched, so the status is 10001.
    const Json refused = get(QStringLiteral("?content=x&msgType=0&pageNum=1"));
    EXPECT_EQ(json_util::integer(refused, "status"), 10001);

    // Held replies of the path wait; other paths still answer.
    dev().holdPath(path);
    // Sent without getPath, because this reply must stay open while other requests are made.
    QNetworkReply *held = net.get(QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/") + path +
                                                       QStringLiteral("?loginId=me&content=a&msgType=0"))));
    // The request has to be on the server before the other path is tried, or that check would
    // prove nothing.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(json_util::integer(getPath(QStringLiteral("io-im/api/cloudMessages/getPage"),
                                         QStringLiteral("?loginId=me&fromId=p1&chatType=0&queryStatus=2")),
                                 "status"),
              10000)
        << "another path answers";
    // Delivers pending events first, so an answer that had slipped through would show as finished
    // here.
    test_wait::drain();
    EXPECT_FALSE(held->isFinished());
    // Ending the hold does not answer what is already held: the one waiting reply goes out only
    // with releaseHeld, which returns how many it released.
    dev().unholdPath(path);
    EXPECT_EQ(dev().releaseHeld(path), 1);
    EXPECT_TRUE(test_wait::until([held] { return held->isFinished(); }, 5000));
    held->deleteLater();

    // The same through the control switches: hold, then release (which also stops holding).
    ControlEndpoints &control = ControlEndpoints::of(dev());
    ASSERT_TRUE(control.setFailures(Json{{"holdPath", kSearchPath}}));
    EXPECT_TRUE(dev().holdsPath(path));
    QNetworkReply *second = net.get(QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/") + path +
                                                         QStringLiteral("?loginId=me&content=b&msgType=0"))));
    // The release must come after the request has been held, otherwise it would find nothing to
    // let go.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    // One switch does what took two calls above: it ends the hold and answers the waiting request,
    // leaving none held.
    ASSERT_TRUE(control.setFailures(Json{{"releasePath", kSearchPath}}));
    EXPECT_FALSE(dev().holdsPath(path));
    EXPECT_TRUE(test_wait::until([second] { return second->isFinished(); }, 5000));
    EXPECT_EQ(dev().heldCount(), 0);
    second->deleteLater();
}

} // namespace search_endpoint_test
