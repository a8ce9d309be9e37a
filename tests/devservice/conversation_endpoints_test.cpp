/*
 * Drives the conversation, announcement and cleanup endpoints of an in-process DevService over
 * real HTTP and compares the answers with the state behind them. The fixture starts a new service
 * for each test; conversations() seeds and reads its state directly, while get() and post() go
 * through the network and finish() turns the reply into an Answer. Many checks turn on record ids:
 * one counter shared by the users' lists, raised by a change and left alone by a refused or
 * repeated request. The outcome of a change is read from the JSON status, 10000 for done and 10001
 * for refused.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "devservice/conversation_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/support/wait_until.h"

namespace conversation_endpoints_test {

namespace {

// Written without a leading slash, because url() puts one between the base URL and the path.
const char kSync[] = "io-im/api/cloudMessages/syncConversations";

// An httpStatus of 0 means that no HTTP response arrived, for instance when the wait in finish()
// ran out.
struct Answer {
    int httpStatus = 0;
    Json json; // null when the body is not JSON
};

// Uses at(), so a record without the key throws and fails the test instead of yielding a made-up
// id.
std::int64_t recordIdOf(const Json &record)
{
    return record.at("recordId").get<std::int64_t>();
}

} // namespace

// Each test gets its own service and so its own counter and lists; nothing seeded in one test is
// visible in another.
class ConversationEndpointsTest : public ::testing::Test {
protected:
    // start() gives 0 on failure. A fatal failure here makes gtest skip the test body, so no test
    // runs against a service that is not listening.
    void SetUp() override { ASSERT_NE(service.start(), 0); }

    // Looked up on every use rather than stored. The calls share one state: what one call seeds, a
    // later call or an HTTP request finds.
    ConversationEndpoints &conversations() { return ConversationEndpoints::of(service); }

    QUrl url(const QString &path) const { return QUrl(service.baseUrl() + QLatin1Char('/') + path); }

    // Takes ownership of the reply and blocks until it has finished, so callers must not touch the
    // reply afterwards. A body that does not parse becomes a null json instead of an error here.
    Answer finish(QNetworkReply *reply)
    {
        // Deletes the reply on return; QNetworkAccessManager leaves that to the caller.
        std::unique_ptr<QNetworkReply> owned(reply);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and do not
        // compile in a function that returns an Answer.
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
        Answer answer;
        answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.json = json_util::parse(reply->readAll()).value_or(Json(nullptr));
        return answer;
    }

    // A GET with the parameters as query items, as the client's pipeline sends them.
    Answer get(const QString &path, const QList<QPair<QString, QString>> &query = {})
    {
        QUrl target = url(path);
        QUrlQuery items;
        items.setQueryItems(query);
        target.setQuery(items);
        return finish(network.get(QNetworkRequest(target)));
    }

    // Sends the body as UTF-8 JSON. The tests use this for the change requests, which carry their
    // parameters in the body and not in the query.
    Answer post(const QString &path, const Json &body)
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, json_util::dumpUtf8(body)));
    }

    // One sync page for `uid`; upperId only when given.
    Json page(const QString &uid, std::int64_t after, std::optional<std::int64_t> upper = std::nullopt)
    {
        // Numbers travel as text in a query, so the ids are converted here. The fixed page size of
        // 200 is what splits the first test's 449 remaining records into 200, 200 and 49.
        QList<QPair<QString, QString>> query{
            {"uid", uid}, {"afterId", QString::number(after)}, {"pageSize", "200"}};
        // Leaving upperId out marks the first page of a run: the service then picks the bound, and
        // the caller sends that bound back with the following pages.
        if (upper)
            query.append({"upperId", QString::number(*upper)});
        const Answer answer = get(QString::fromLatin1(kSync), query);
        EXPECT_EQ(answer.httpStatus, 200);
        EXPECT_EQ(answer.json.value("status", Json(nullptr)), 10000) << answer.json.dump();
        return answer.json.value("data", Json(nullptr));
    }

    // Seeds `count` one-to-one conversations "<prefix><i>" for `owner`.
    void seed(const QString &owner, const QString &prefix, int count)
    {
        for (int i = 0; i < count; ++i)
            conversations().putConversation(owner, Json{{"id", (prefix + QString::number(i)).toStdString()},
                                                        {"chatType", 0},
                                                        {"nickName", "n" + std::to_string(i)}});
    }

    // Declared before network, so on teardown the manager goes first and the service is still
    // there while it does.
    DevService service;
    QNetworkAccessManager network;
};

// Walks a whole sync run as a client would: the first page fixes upperId, each nextId becomes the
// next afterId, and the run ends when hasMore is false. One conversation is changed after the
// first page to show that a run keeps to its bound.
TEST_F(ConversationEndpointsTest, SyncPagesAscendingBelowTheFirstPagesUpperBound)
{
    // Two users' records interleave on the one counter.
    for (int i = 0; i < 450; ++i) {
        // One put per round with the round in the prefix, so ids read "p0-0" to "p449-0". With a
        // u2 record after every third one, u1's record ids have gaps, and paging that counted ids
        // instead of u1's records would give wrong page sizes.
        seed(QStringLiteral("u1"), QStringLiteral("p%1-").arg(i), 1);
        if (i % 3 == 0)
            seed(QStringLiteral("u2"), QStringLiteral("q%1-").arg(i), 1);
    }
    // The last put was u1's "p449-0": 449 is not a multiple of 3, so no u2 record follows it. Its
    // record id is therefore exactly top, the last one within the bound.
    const std::int64_t top = conversations().lastRecordId();

    std::vector<Json> seen;
    std::int64_t after = 0;
    std::optional<std::int64_t> upper;
    std::vector<std::size_t> pageSizes;
    bool changedMidway = false;
    // The run needs three pages. The limit of ten rounds keeps a service that answers hasMore
    // forever from hanging the test.
    for (int guard = 0; guard < 10; ++guard) {
        const Json data = page(QStringLiteral("u1"), after, upper);
        ASSERT_TRUE(data.is_object());
        // The kinds the client reads.
        ASSERT_TRUE(data["records"].is_array());
        ASSERT_TRUE(data["upperId"].is_number_integer());
        ASSERT_TRUE(data["nextId"].is_number_integer());
        ASSERT_TRUE(data["hasMore"].is_boolean());
        // On the first page upper is still empty and top is expected; later pages must repeat the
        // same value, although the counter has moved past it by then.
        EXPECT_EQ(data["upperId"].get<std::int64_t>(), upper.value_or(top)) << "fixed by the first page";
        // Starting at afterId makes the first comparison prove that the lower bound is exclusive,
        // and leaves prev at afterId for an empty page, which is the nextId expected below.
        std::int64_t prev = after;
        for (const Json &record : data["records"]) {
            EXPECT_GT(recordIdOf(record), prev);
            EXPECT_LE(recordIdOf(record), top);
            prev = recordIdOf(record);
            seen.push_back(record);
        }
        EXPECT_EQ(data["nextId"].get<std::int64_t>(), prev) << "the page's last id, or afterId when empty";
        pageSizes.push_back(data["records"].size());
        if (!upper)
            upper = data["upperId"].get<std::int64_t>();
        if (!changedMidway) {
            // A change during the run moves the conversation above the bound: this run no longer sees it.
            const auto moved = conversations().changeConversation(
                QStringLiteral("u1"), QStringLiteral("p449-0"), Json{{"message", "late"}});
            ASSERT_TRUE(moved.has_value());
            // The id now lies above the bound of this run, so the conversation drops out of the
            // pages still to come although it had not been delivered yet.
            EXPECT_GT(*moved, top);
            changedMidway = true;
        }
        if (!data["hasMore"].get<bool>())
            break;
        // Without progress in nextId the same page would be fetched again.
        EXPECT_GT(data["nextId"].get<std::int64_t>(), after);
        after = data["nextId"].get<std::int64_t>();
    }
    // 450 seeded records less the moved one leave 449, so the last page holds 49.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{200, 200, 49}));
    std::set<std::string> ids;
    for (const Json &record : seen)
        ids.insert(record["id"].get<std::string>());
    // Equal to the sum of the page sizes, so no conversation was delivered twice and none but the
    // moved one was missed.
    EXPECT_EQ(ids.size(), 449u);
    EXPECT_FALSE(ids.count("p449-0"));
    for (const Json &record : seen)
        EXPECT_EQ(record["id"].get<std::string>().front(), 'p') << "only u1's records";

    // Each record in the wire form, keys in order, with its kinds.
    const Json &first = seen.front();
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys.push_back(it.key());
    // The comparison goes by position. The expected list is not alphabetical, so it also depends
    // on Json keeping its keys in insertion order; a key-sorting Json type would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"chatType", "cloudId", "id", "lastNickName", "message",
                                              "msgTime2", "msgType", "nickName", "recordId", "topping",
                                              "unreadEntries", "nodisturb", "joinVerifyCount", "at", "fp",
                                              "lastUid", "deleted", "clearTime2"}));
    EXPECT_TRUE(first["chatType"].is_number_integer());
    EXPECT_TRUE(first["cloudId"].is_number_integer());
    EXPECT_EQ(first["topping"], "0");
    EXPECT_EQ(first["nodisturb"], 0);
    EXPECT_EQ(first["deleted"], false);
    EXPECT_TRUE(first["message"].is_null());

    // The next run starts a new bound and sees the change.
    const Json again = page(QStringLiteral("u1"), top);
    ASSERT_EQ(again["records"].size(), 1u);
    EXPECT_EQ(again["records"][0]["id"], "p449-0");
    EXPECT_EQ(again["records"][0]["message"], "late");
    EXPECT_EQ(again["hasMore"], false);
}

// The other user's three records raise the shared counter but must not reach u1's page. nextId
// repeats the afterId of 0, while upperId is checked only for not being negative.
TEST_F(ConversationEndpointsTest, UserWithoutConversationsGetsOneEmptyLastPage)
{
    seed(QStringLiteral("u2"), QStringLiteral("q"), 3);
    const Json data = page(QStringLiteral("u1"), 0);
    EXPECT_EQ(data["records"], Json::array());
    EXPECT_EQ(data["nextId"], 0);
    EXPECT_EQ(data["hasMore"], false);
    EXPECT_GE(data["upperId"].get<std::int64_t>(), 0);
}

// The requests run in order on one record and build on each other: the create case needs the
// record that the delete case has just marked as deleted. The peer holds a mirrored record to
// reveal a request that is applied to the wrong list.
TEST_F(ConversationEndpointsTest, ConversationChangesNameTheRightSideAndTakeANewRecordId)
{
    struct Case {
        const char *name;
        const char *path;
        Json body;
        const char *key;
        Json expected;
    };
    // The side that names the user differs by path. Mute, pin and delete put the user in destUid
    // and the conversation in srcUid; read uses loginId and fromId; create has the user in srcUid
    // and the conversation in destUid.
    const std::vector<Case> cases{
        {"mute", "io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus",
         Json{{"nodisturb", 1}, {"srcUid", "p1"}, {"destUid", "u1"}}, "nodisturb", 1},
        {"pin", "io-im/api/cloudMessagesRecord/setMessagesToppingStatus",
         Json{{"srcUid", "p1"}, {"topping", "1"}, {"destUid", "u1"}}, "topping", "1"},
        {"read", "io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum",
         Json{{"fromId", "p1"}, {"loginId", "u1"}}, "unreadEntries", 0},
        {"delete", "io-im/api/cloudMessagesRecord/setMessagesDeletedStatus",
         Json{{"srcUid", "p1"}, {"deleted", 1}, {"destUid", "u1"}}, "deleted", true},
        {"create brings a deleted one back", "io-im/api/cloudMessagesRecord/createCloudMessage",
         Json{{"srcUid", "u1"}, {"destUid", "p1"}, {"chatType", 0}}, "deleted", false},
    };
    conversations().putConversation(QStringLiteral("u1"),
                                    Json{{"id", "p1"}, {"chatType", 0}, {"unreadEntries", 4}, {"at", 1}});
    // The peer's own list holds the same pair the other way round; it must stay as it is.
    conversations().putConversation(QStringLiteral("p1"),
                                    Json{{"id", "u1"}, {"chatType", 0}, {"unreadEntries", 2}});
    // Taken as a copy of the whole record, its recordId included, so even a bump without a visible
    // change would show in the comparison at the end.
    const Json peerBefore = *conversations().conversation(QStringLiteral("p1"), QStringLiteral("u1"));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case. Since ids come from one counter, a record id of before + 1
        // proves that the request used up exactly one id.
        const std::int64_t before = conversations().lastRecordId();
        const Answer answer = post(QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(answer.json["status"], 10000);
        const auto record = conversations().conversation(QStringLiteral("u1"), QStringLiteral("p1"));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ((*record)[c.key], c.expected);
        EXPECT_EQ(recordIdOf(*record), before + 1) << "every change bumps the global id";

        // The same request again changes nothing and keeps the id.
        EXPECT_EQ(post(QString::fromLatin1(c.path), c.body).json["status"], 10000);
        EXPECT_EQ(recordIdOf(*conversations().conversation(QStringLiteral("u1"), QStringLiteral("p1"))),
                  before + 1);
    }
    // Seeded as 1 and not named in any request body, so it was reset as a side effect of one of
    // the changes above.
    EXPECT_EQ(conversations().conversation(QStringLiteral("u1"), QStringLiteral("p1"))->value("at", Json()),
              0);
    EXPECT_EQ(*conversations().conversation(QStringLiteral("p1"), QStringLiteral("u1")), peerBefore);

    // Creation of a conversation the user does not have yet.
    const Answer created = post(QStringLiteral("io-im/api/cloudMessagesRecord/createCloudMessage"),
                                Json{{"srcUid", "u1"}, {"destUid", "g7"}, {"chatType", 2}});
    EXPECT_EQ(created.json["status"], 10000);
    const auto group = conversations().conversation(QStringLiteral("u1"), QStringLiteral("g7"));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ((*group)["chatType"], 2);
    EXPECT_EQ((*group)["deleted"], false);
    // The new record holds the newest id, so a client that already synced gets it with its next
    // run.
    EXPECT_EQ(recordIdOf(*group), conversations().lastRecordId());
    // Creating the conversation for u1 must not create the mirrored one for the other side.
    EXPECT_FALSE(conversations().conversation(QStringLiteral("g7"), QStringLiteral("u1")).has_value());
}

// Runs the same four changes once against the one-to-one record and once against the group record
// of id 30001. After each request the addressed record must show the new value and the other must
// equal its snapshot.
TEST_F(ConversationEndpointsTest, AChangeNamingAChatTypeTouchesThatConversationOfTheIdOnly)
{
    // A group and a friend with one id (users and groups are counted from one number).
    struct Case {
        const char *name;
        const char *path;
        Json body; // without the chat type
        const char *key;
        Json expected;
    };
    const std::vector<Case> cases{
        {"mute", "io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus",
         Json{{"nodisturb", 1}, {"srcUid", "30001"}, {"destUid", "u1"}}, "nodisturb", 1},
        {"pin", "io-im/api/cloudMessagesRecord/setMessagesToppingStatus",
         Json{{"srcUid", "30001"}, {"topping", "1"}, {"destUid", "u1"}}, "topping", "1"},
        {"read", "io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum",
         Json{{"fromId", "30001"}, {"loginId", "u1"}}, "unreadEntries", 0},
        {"delete", "io-im/api/cloudMessagesRecord/setMessagesDeletedStatus",
         Json{{"srcUid", "30001"}, {"deleted", 1}, {"destUid", "u1"}}, "deleted", true},
    };
    // Both records are put again in each round, which sets unreadEntries back to 4. Without that,
    // the read case of the second round could start from a count that no longer shows what the
    // request did.
    for (const int chatType : {0, 2}) {
        const int other = chatType == 0 ? 2 : 0;
        SCOPED_TRACE(chatType);
        for (const int type : {0, 2}) {
            conversations().putConversation(QStringLiteral("u1"),
                                            Json{{"id", "30001"}, {"chatType", type}, {"unreadEntries", 4}});
        }
        // Taken after both puts, since a put takes a new record id and an earlier snapshot would
        // differ for that reason alone.
        const Json untouched =
            *conversations().conversation(QStringLiteral("u1"), QStringLiteral("30001"), other);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // A copy, because the table entry is const and serves both rounds with a different
            // chatType.
            Json body = c.body;
            body["chatType"] = chatType;
            EXPECT_EQ(post(QString::fromLatin1(c.path), body).json["status"], 10000);
            // The third argument picks the record by chat type; the id alone would fit both.
            EXPECT_EQ((*conversations().conversation(QStringLiteral("u1"), QStringLiteral("30001"),
                                                     chatType))[c.key],
                      c.expected);
            EXPECT_EQ(*conversations().conversation(QStringLiteral("u1"), QStringLiteral("30001"), other),
                      untouched);
        }
    }
    // A chat type that is no number is refused.
    EXPECT_EQ(post(QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus"),
                   Json{{"srcUid", "30001"}, {"topping", "1"}, {"destUid", "u1"}, {"chatType", "group"}})
                  .json["status"],
              10001);
}

// Covers wrong sides, values outside the accepted set, an unknown conversation and missing or
// mistyped parameters. For delete even 0 is refused, and a destUid of one blank counts as missing.
TEST_F(ConversationEndpointsTest, MalformedOrMisdirectedChangesAreRefusedAndChangeNothing)
{
    struct Case {
        const char *name;
        const char *path;
        Json body;
    };
    const std::vector<Case> cases{
        {"mute with the sides swapped", "io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus",
         Json{{"nodisturb", 1}, {"srcUid", "u1"}, {"destUid", "p1"}}},
        {"mute value 2", "io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus",
         Json{{"nodisturb", 2}, {"srcUid", "p1"}, {"destUid", "u1"}}},
        {"pin yes", "io-im/api/cloudMessagesRecord/setMessagesToppingStatus",
         Json{{"srcUid", "p1"}, {"topping", "yes"}, {"destUid", "u1"}}},
        {"delete 0", "io-im/api/cloudMessagesRecord/setMessagesDeletedStatus",
         Json{{"srcUid", "p1"}, {"deleted", 0}, {"destUid", "u1"}}},
        {"delete an unknown conversation", "io-im/api/cloudMessagesRecord/setMessagesDeletedStatus",
         Json{{"srcUid", "p9"}, {"deleted", 1}, {"destUid", "u1"}}},
        {"read without the user", "io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum",
         Json{{"fromId", "p1"}}},
        {"create without the conversation", "io-im/api/cloudMessagesRecord/createCloudMessage",
         Json{{"srcUid", "u1"}, {"destUid", " "}, {"chatType", 0}}},
        {"sync without uid", kSync, Json{{"afterId", 0}, {"pageSize", 200}}},
        {"sync with a text afterId", kSync, Json{{"uid", "u1"}, {"afterId", "x"}, {"pageSize", 200}}},
    };
    // Only u1 holds the conversation, so a request that names the sides the wrong way round finds none.
    conversations().putConversation(QStringLiteral("u1"), Json{{"id", "p1"}, {"chatType", 0}});
    // The list and the counter are both kept: the list shows changes to u1's records, the counter
    // also shows an id that was used up elsewhere.
    const QList<Json> mine = conversations().conversations(QStringLiteral("u1"));
    const std::int64_t last = conversations().lastRecordId();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = post(QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(answer.json["status"], 10001);
        // A refusal has to carry a readable reason, not just the status.
        EXPECT_TRUE(answer.json["msg"].is_string() && !answer.json["msg"].get<std::string>().empty());
    }
    EXPECT_EQ(conversations().conversations(QStringLiteral("u1")), mine);
    // The swapped mute request names p1 as the user; it must not leave a list for p1 behind.
    EXPECT_TRUE(conversations().conversations(QStringLiteral("p1")).isEmpty());
    EXPECT_EQ(conversations().lastRecordId(), last);
}

// Collects the id returned by five writes across two users and expects them to rise in call order,
// whether the write added, changed or replaced a record.
TEST_F(ConversationEndpointsTest, RecordIdsRiseStrictlyAcrossUsersAndSeedsReplaceByTypeAndId)
{
    std::vector<std::int64_t> ids;
    ids.push_back(conversations().putConversation(QStringLiteral("u1"), Json{{"id", "p1"}, {"chatType", 0}}));
    ids.push_back(conversations().putConversation(QStringLiteral("u2"), Json{{"id", "p1"}, {"chatType", 0}}));
    ids.push_back(conversations().putConversation(QStringLiteral("u1"), Json{{"id", "p1"}, {"chatType", 2}}));
    // No chat type is given here; u2 holds a single conversation with this id, so the match is
    // clear and the result can be dereferenced.
    ids.push_back(*conversations().changeConversation(QStringLiteral("u2"), QStringLiteral("p1"),
                                                      Json{{"topping", "1"}}));
    // Same type and id: replaced, not added.
    ids.push_back(conversations().putConversation(
        QStringLiteral("u1"), Json{{"id", "p1"}, {"chatType", 0}, {"nickName", "again"}}));
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_GT(ids[i], ids[i - 1]);
    EXPECT_EQ(conversations().lastRecordId(), ids.back());

    const QList<Json> u1 = conversations().conversations(QStringLiteral("u1"));
    // u1 received three puts but holds two records, as the last put replaced the one of type 0.
    // That put also took the highest id, so the type 0 record now comes after the group although
    // it was seeded first.
    ASSERT_EQ(u1.size(), 2);
    EXPECT_EQ(u1[0]["chatType"], 2) << "ascending recordId";
    EXPECT_EQ(u1[1]["nickName"], "again");
    EXPECT_NE(u1[0]["cloudId"], u1[1]["cloudId"]);
    // Changing a conversation that the user does not hold gives an empty result and no id.
    EXPECT_FALSE(
        conversations().changeConversation(QStringLiteral("u3"), QStringLiteral("p1"), Json::object()));
}

// Shows three ways to override an answer: an editor that alters the finished sync data, a queued
// reply that serves one request, and a handler that wraps the built-in one.
TEST_F(ConversationEndpointsTest, PageEditorAndPathScriptsOverrideTheBuiltInAnswers)
{
    seed(QStringLiteral("u1"), QStringLiteral("p"), 3);
    // A contract violation: the page claims more with nextId equal to afterId.
    int edited = 0;
    // The lambda refers to the local counter, so it has to be removed before the test ends; the
    // empty editor set below does that.
    conversations().setPageEditor([&](const DevService::Request &request, Json &data) {
        ++edited;
        EXPECT_EQ(request.path, QString::fromLatin1(kSync));
        data["hasMore"] = true;
        data["nextId"] = 0;
    });
    const Json violated = page(QStringLiteral("u1"), 0);
    EXPECT_EQ(edited, 1);
    // The records are still the built-in ones: the editor receives the complete page and replaces
    // just the two fields it assigns.
    EXPECT_EQ(violated["records"].size(), 3u);
    EXPECT_EQ(violated["hasMore"], true);
    EXPECT_EQ(violated["nextId"], 0);
    conversations().setPageEditor({});
    EXPECT_EQ(page(QStringLiteral("u1"), 0)["hasMore"], false);

    // A refusal scripted for one request leaves the record alone; the next request is the built-in one.
    const QString pin = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
    service.queueReply(pin, DevService::plainReply(10001, nullptr, QStringLiteral("refused")));
    const Json body{{"srcUid", "p0"}, {"topping", "1"}, {"destUid", "u1"}};
    EXPECT_EQ(post(pin, body).json["status"], 10001);
    // Still "0", so the queued reply took the place of the built-in handling instead of being sent
    // after it. The identical second request then sets the pin.
    EXPECT_EQ((*conversations().conversation(QStringLiteral("u1"), QStringLiteral("p0")))["topping"], "0");
    EXPECT_EQ(post(pin, body).json["status"], 10000);
    EXPECT_EQ((*conversations().conversation(QStringLiteral("u1"), QStringLiteral("p0")))["topping"], "1");

    // A handler may take the built-in page and hold it.
    service.setHandler(QString::fromLatin1(kSync), [&](const DevService::Request &request) {
        auto reply = conversations().handle(request);
        if (reply)
            reply->hold = true;
        return reply;
    });
    // Sent by hand, because get() and page() wait for the reply to finish and would run into their
    // time limit while it is held.
    QUrl target = url(QString::fromLatin1(kSync));
    target.setQuery(QStringLiteral("uid=u1&afterId=0&pageSize=200"));
    QNetworkReply *held = network.get(QNetworkRequest(target));
    // The request has reached the service and its reply is held. Checking isFinished() before this
    // point would prove nothing, as the request might still be on its way.
    ASSERT_TRUE(test_wait::until([&] { return service.heldCount() == 1; }, 5000));
    EXPECT_FALSE(held->isFinished());
    service.releaseHeld();
    const Answer released = finish(held);
    // Pinning p0 gave it a new record id but added no record, so the page still has three.
    EXPECT_EQ(released.json["data"]["records"].size(), 3u);
}

// Before an announcement is set the data is an empty object, not null. The Chinese text also
// checks that non-ASCII content comes back unchanged.
TEST_F(ConversationEndpointsTest, AnnouncementIsEmptyUntilSet)
{
    const QString path = QStringLiteral("io-user/api/appTopAnnouncement/queryInfo/1");
    Answer answer = get(path);
    EXPECT_EQ(answer.json["status"], 10000);
    EXPECT_EQ(answer.json["data"], Json::object());

    const Json announcement{{"id", 3}, {"content", "维护通知"}, {"version", "2"}};
    conversations().setAnnouncement(announcement);
    EXPECT_EQ(get(path).json["data"], announcement);
}

// An answer begins at the first entry whose id is above afterId and runs on in list order until
// the limit. Entries without a usable id have no number of their own, so their place in the list
// decides.
TEST_F(ConversationEndpointsTest, CleanupEntriesAnswerFromAfterIdUpToThePageLimit)
{
    const QString path = QStringLiteral("io-user/api/messageCleanup/pending");
    QList<Json> entries;
    for (int id = 1; id <= 5; ++id)
        entries.append(Json{{"id", id}, {"peerUid", "p"}, {"fingerprint", "fp" + std::to_string(id)}});
    // A malformed entry travels where it stands; a text id counts by its number.
    entries.insert(3, Json("not an entry"));
    // The insert moved the entry with id 4 from index 3 to index 4. The list is now 1, 2, 3, the
    // malformed one, "4", 5.
    entries[4]["id"] = "4";
    conversations().setCleanupEntries(entries);

    struct Case {
        const char *afterId;
        int limit;
        std::vector<Json> expected;
    };
    // With afterId 2 the answer starts at id 3 and takes the malformed entry along; with afterId 3
    // it starts at "4", behind that entry. In the last row the limit of 2 is filled by id 3 and
    // the malformed entry, so that one counts as well.
    const std::vector<Case> cases{
        {"0", 200, {entries[0], entries[1], entries[2], entries[3], entries[4], entries[5]}},
        {"2", 200, {entries[2], entries[3], entries[4], entries[5]}},
        {"3", 200, {entries[4], entries[5]}},
        {"5", 200, {}},
        {"0", 2, {entries[0], entries[1]}},
        {"2", 2, {entries[2], entries[3]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("afterId ") + c.afterId + " limit " + std::to_string(c.limit));
        conversations().setCleanupPageLimit(c.limit);
        const Answer answer = get(path, {{"afterId", c.afterId}});
        EXPECT_EQ(answer.json["status"], 10000);
        EXPECT_EQ(answer.json["data"], Json(c.expected));
    }
    // The limit stays until changed.
    EXPECT_EQ(get(path, {{"afterId", "0"}}).json["data"].size(), 2u);
    // An empty list answers with an empty array, not with null or a missing field.
    conversations().setCleanupEntries({});
    EXPECT_EQ(get(path, {{"afterId", "0"}}).json["data"], Json::array());
}

} // namespace conversation_endpoints_test
