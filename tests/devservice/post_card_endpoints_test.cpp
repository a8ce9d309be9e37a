/*
 * Starts the service for each test, registers three accounts with it, and then calls its two card
 * routes over HTTP as different callers. Groups and posts are seeded straight through the C++
 * endpoints, while likes, collects and follows go in as signed POST requests, so those checks also
 * depend on the caller's token. `tokens` ties the parts together: SetUp fills it, and each request
 * looks its caller up there when it is sent. Every GET is reduced to an Answer, which the tests
 * compare with totals worked out from what they seeded.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/wait_until.h"

// What a post page asks about the people and the group behind a post: the group's card as the caller sees
// it, and a person's counters.
namespace post_card_endpoints_test {

namespace {

const QString kCardPath = QStringLiteral("io-im/api/zkim/group/category/queryGroupInfo");
const QString kCountersPath = QStringLiteral("io-note/api/post/getUserInfo");

// The reply's envelope. A reply that can't be read keeps status -1, which matches neither the
// accepted 10000 nor the refused 10001.
struct Answer {
    std::int64_t status = -1;
    Json data;
    QString msg;
};

} // namespace

class PostCardEndpoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp also skips the test body, so no test runs against a service
        // that failed to start.
        ASSERT_NE(service.start(), 0);
        AccountEndpoints &accounts = AccountEndpoints::of(service);
        const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")};
        // i = 0 gives "u1" for Ann, i = 2 gives "u3" for Cy. The tests rely on these ids.
        for (int i = 0; i < names.size(); ++i) {
            const QString uid = QStringLiteral("u%1").arg(i + 1);
            tokens[uid] = accounts.addUser(uid, QStringLiteral("1380000000%1").arg(i + 1),
                                           QStringLiteral("pw-123456"), names[i]);
        }
    }

    // A plain GET as the client sends it, as `uid` (nobody when empty).
    Answer get(const QString &path, const QList<std::pair<QString, QString>> &query, const QString &uid = {})
    {
        QUrl url(service.baseUrl() + QLatin1Char('/') + path);
        QUrlQuery q;
        for (const auto &[k, v] : query)
            q.addQueryItem(k, v);
        url.setQuery(q);
        QNetworkRequest request(url);
        // Both headers are sent or neither. A uid that is not in `tokens` would go out with an
        // empty satoken, since QHash::value falls back to a default.
        if (!uid.isEmpty()) {
            request.setRawHeader("uid", uid.toUtf8());
            request.setRawHeader("satoken", tokens.value(uid).toUtf8());
        }
        // The caller has to delete a QNetworkReply; the unique_ptr does so on both return paths.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // The request runs asynchronously, so the body is complete only once the reply has
        // finished. A timeout is recorded as a failure, and the code goes on with whatever has
        // arrived.
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
        Answer a;
        const auto json = json_util::parse(reply->readAll());
        EXPECT_TRUE(json && json->is_object());
        // EXPECT does not stop the function, so this check keeps an empty or non-object result
        // from being dereferenced below.
        if (!json || !json->is_object())
            return a;
        a.status = json_util::integer(*json, "status", -1);
        // A missing "data" and an explicit null both end up as null here.
        a.data = json->value("data", Json());
        a.msg = json_util::text(*json, "msg");
        return a;
    }

    // The groupId key is sent even when gid is empty, which is how the test asks for an empty id.
    Answer card(const QString &gid, const QString &uid) { return get(kCardPath, {{"groupId", gid}}, uid); }

    GroupEndpoints &groups() { return GroupEndpoints::of(service); }
    NotesEndpoints &notes() { return NotesEndpoints::of(service); }

    // Declared before `network`, so it is destroyed after it: the client side goes away while the
    // service still exists.
    DevService service;
    QNetworkAccessManager network;
    // Login token by uid. A test may overwrite an entry to send a token the service never gave
    // out.
    QHash<QString, QString> tokens;
};

// The card reads the same group as each caller sees it: a member gets "1" and the member's own keys, an
// outsider or a caller without a valid token "0"; the count is text; unknown, empty or dissolved ids are
// refused.
TEST_F(PostCardEndpoints, TheGroupCardShowsTheGroupAsTheCallerSeesIt)
{
    groups().addGroup(QStringLiteral("g7"), Json{{"g_name", "读书会"},
                                                 {"g_owner_user_uid", "u1"},
                                                 {"g_owner_name", "Ann"},
                                                 {"desc", "每周一本"},
                                                 {"groupingVerification", "1"}});
    groups().addMember(QStringLiteral("g7"), QStringLiteral("u1"), QStringLiteral("Ann"));
    groups().addMember(QStringLiteral("g7"), QStringLiteral("u2"), QStringLiteral("Bo"));

    struct Case {
        const char *who;
        QString uid;
        const char *inGroup;
    };
    // The empty uid makes get() leave out both identity headers.
    const Case cases[] = {{"member", QStringLiteral("u2"), "1"},
                          {"outsider", QStringLiteral("u3"), "0"},
                          {"signed out", QString(), "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const Answer a = card(QStringLiteral("g7"), c.uid);
        ASSERT_EQ(a.status, 10000);
        ASSERT_TRUE(a.data.is_object());
        // The "" fallback turns a missing key into a failed comparison rather than an exception.
        EXPECT_EQ(a.data.value("g_id", ""), "g7");
        EXPECT_EQ(a.data.value("g_name", ""), "读书会");
        // Compared as Json so that the type counts too: the number 2 would not equal the text "2".
        // The two are Ann and Bo.
        EXPECT_EQ(a.data.value("g_member_count", Json()), Json("2"));
        EXPECT_EQ(a.data.value("g_owner_user_uid", ""), "u1");
        EXPECT_EQ(a.data.value("g_owner_name", ""), "Ann");
        EXPECT_EQ(a.data.value("desc", ""), "每周一本");
        EXPECT_EQ(a.data.value("groupingVerification", ""), "1");
        EXPECT_EQ(a.data.value("imIsInGroup", ""), c.inGroup);
    }
    EXPECT_EQ(card(QStringLiteral("g7"), QStringLiteral("u2")).data.value("nickname_ingroup", ""), "Bo");

    // A made-up token proves nobody.
    tokens[QStringLiteral("u2")] = QStringLiteral("forged");
    // The uid header is the same one that got "1" above and only the token differs, so the answer
    // depends on the token and not on the claimed uid.
    EXPECT_EQ(card(QStringLiteral("g7"), QStringLiteral("u2")).data.value("imIsInGroup", ""), "0");

    for (const QString &gid : {QStringLiteral("nope"), QString()}) {
        const Answer refused = card(gid, QStringLiteral("u3"));
        EXPECT_EQ(refused.status, 10001);
        EXPECT_TRUE(refused.data.is_null());
        EXPECT_FALSE(refused.msg.isEmpty());
    }
    groups().dissolveGroup(QStringLiteral("g7"));
    // u1 owns the group and belongs to it, so this refusal comes from the dissolving and not from
    // who asks.
    EXPECT_EQ(card(QStringLiteral("g7"), QStringLiteral("u1")).status, 10001);
}

// The counters follow the stored posts, likes, collects and follows; isSub is the caller's; a user without
// an account is refused.
TEST_F(PostCardEndpoints, PersonCountersFollowPostsLikesCollectsAndFollows)
{
    // These totals are the starting point for the sums below: u1 begins with 3 likes and 1
    // collect.
    notes().setPosts(QStringLiteral("u1"),
                     {Json{{"content", "a"}, {"likeTotal", 3}}, Json{{"content", "b"}, {"collectTotal", 1}}});
    notes().setPosts(QStringLiteral("u2"), {Json{{"content", "c"}}});
    // The seeded posts carry no id, so the one the service holds is read back for the like and
    // collect requests.
    const std::int64_t first = json_util::integer(notes().posts(QStringLiteral("u1")).first(), "id");
    // Posts a body with a single key and waits for it to finish, so that writes land in order and
    // before the counters are read. The reply's status is not checked; a refused write would show
    // up as a wrong counter.
    const auto send = [&](const char *path, const QString &key, const QString &value, const QString &uid) {
        QNetworkRequest request(QUrl(service.baseUrl() + QLatin1Char('/') + QLatin1String(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("uid", uid.toUtf8());
        request.setRawHeader("satoken", tokens.value(uid).toUtf8());
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, json_util::dumpUtf8(Json{{key.toStdString(), value}})));
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
    };
    const QString firstId = QString::number(first);
    send("io-note/api/post/like", QStringLiteral("id"), firstId, QStringLiteral("u2"));
    send("io-note/api/post/collcet", QStringLiteral("id"), firstId, QStringLiteral("u3"));
    send("io-note/api/post/subscribe", QStringLiteral("targetUserId"), QStringLiteral("u1"),
         QStringLiteral("u2"));
    send("io-note/api/post/subscribe", QStringLiteral("targetUserId"), QStringLiteral("u1"),
         QStringLiteral("u3"));
    send("io-note/api/post/subscribe", QStringLiteral("targetUserId"), QStringLiteral("u3"),
         QStringLiteral("u1"));

    const Answer seenByFan = get(kCountersPath, {{"userId", "u1"}}, QStringLiteral("u2"));
    ASSERT_EQ(seenByFan.status, 10000);
    // Likes are 3 seeded plus 1 from u2 = 4; collects are 1 seeded plus 1 from u3 = 2. Fans are u2
    // and u3, and u1 follows only u3. isSub is 1 because the caller u2 follows u1. Comparing the
    // whole object also catches an extra or missing key.
    const Json expected =
        Json{{"subCount", 1},      {"funsCount", 2},       {"likeCount", 4},       {"postCount", 2},
             {"getLikesCount", 4}, {"getCollectCount", 2}, {"backgroudImage", ""}, {"isSub", 1}};
    EXPECT_EQ(seenByFan.data, expected);

    // Another caller sees the same counters; only isSub is theirs.
    Json seenBySelf = get(kCountersPath, {{"userId", "u1"}}, QStringLiteral("u1")).data;
    EXPECT_EQ(seenBySelf.value("isSub", -1), 0);
    // Levels the one field that depends on the caller, so the rest can be compared in one go.
    seenBySelf["isSub"] = 1;
    EXPECT_EQ(seenBySelf, expected);
    // Without identity headers the counters are still answered, with isSub 0.
    EXPECT_EQ(get(kCountersPath, {{"userId", "u1"}}).data.value("isSub", -1), 0);

    const Json quiet = get(kCountersPath, {{"userId", "u3"}}, QStringLiteral("u1")).data;
    // The -1 fallback keeps a missing counter apart from a real 0.
    EXPECT_EQ(quiet.value("postCount", -1), 0);
    EXPECT_EQ(quiet.value("funsCount", -1), 1);
    // The caller u1 followed u3 above and is also u3's one fan.
    EXPECT_EQ(quiet.value("isSub", -1), 1);

    for (const char *unknown : {"u9", ""}) {
        SCOPED_TRACE(unknown);
        const Answer refused = get(kCountersPath, {{"userId", unknown}}, QStringLiteral("u1"));
        EXPECT_EQ(refused.status, 10001);
        EXPECT_FALSE(refused.msg.isEmpty());
    }
}

} // namespace post_card_endpoints_test
