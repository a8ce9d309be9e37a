/*
 * Tests the circle side of the development service as ordinary users meet it: the index,
 * following, the post feed, the circle's detail, daily sign-in and sorted posts. The first fixture
 * seeds three circles through the service's own HTTP route and registers two users; a second one
 * builds on it with a led circle, a third user and a clock that the tests move by days. Calls with
 * a uid and token act as that user, and calls without them as a signed-out visitor. Following
 * matters throughout, since it decides the caller's own list, the followed feed and who may sign
 * in.
 */
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/notes_endpoints.h"
#include "tests/devservice/account_test_support.h"

namespace circle_endpoints_test {

const QString kIndex = QStringLiteral("io-note/api/circle/index");
const QString kMine = QStringLiteral("io-note/api/circle/subscribe/list");
const QString kSubscribe = QStringLiteral("io-note/api/circle/subscribe");

class CircleEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dev.start(), 0);
        tokenA = AccountEndpoints::of(dev).addUser(QStringLiteral("ca"), QStringLiteral("13800000071"),
                                                   QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        tokenB = AccountEndpoints::of(dev).addUser(QStringLiteral("cb"), QStringLiteral("13800000072"),
                                                   QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        // The three rows differ in review status: 13 is approved with 1, 14 is under review with
        // 0, and 12 has none, which counts as approved in the index. Just 12 starts with a number
        // of followers.
        const Json seeded =
            call(QStringLiteral("devservice/circles"),
                 Json{{"circles", Json::array({Json{{"id", 12}, {"name", "摄影"}, {"subscribes", 30}},
                                               Json{{"id", 13}, {"name", "跑步"}, {"auditStatus", 1}},
                                               Json{{"id", 14}, {"name", "待审"}, {"auditStatus", 0}}})}});
        // The tests rely on these circles, so a seed that falls short ends SetUp with a fatal
        // failure.
        ASSERT_EQ(seeded["data"]["seeded"], 3);
    }

    // A plain JSON request, as `uid` with `token` when given.
    Json call(const QString &path, const Json &body, const QString &uid = QString(),
              const QString &token = QString())
    {
        QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The token is looked at only together with a uid. The default arguments therefore make a
        // call by nobody, which is how seeds and the public index are sent.
        if (!uid.isEmpty()) {
            request.setRawHeader("uid", uid.toUtf8());
            request.setRawHeader("satoken", token.toUtf8());
        }
        const account_test::Answer answer =
            account_test::finish(network.post(request, json_util::dumpUtf8(body)));
        EXPECT_TRUE(answer.finished);
        return answer.json.value_or(Json());
    }

    // Reads the ids in reply order from a "data" array of circles. Post lists are nested one level
    // deeper, under "lists", and cannot go through this helper.
    static QList<std::int64_t> ids(const Json &reply)
    {
        QList<std::int64_t> out;
        for (const Json &circle : reply["data"])
            out << circle["id"].get<std::int64_t>();
        return out;
    }

    DevService dev;
    QNetworkAccessManager network;
    QString tokenA;
    QString tokenB;
};

TEST_F(CircleEndpointsTest, TheIndexListsApprovedCirclesWithTheirFollowers)
{
    // Both paths are called without a user and have to give the same answer.
    for (const QString &path : {kIndex, QStringLiteral("io-note/api/circle/noLogin/index")}) {
        SCOPED_TRACE(path.toStdString());
        const Json reply = call(path, Json::object());
        EXPECT_EQ(reply["status"], 10000);
        EXPECT_EQ(ids(reply), (QList<std::int64_t>{12, 13})) << "the circle under review is not listed";
        EXPECT_EQ(reply["data"][0]["subscribes"], 30);
        EXPECT_EQ(reply["data"][1]["subscribes"], 0);
    }
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", "12"}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    // The seeded count is a base to which real followers are added: 30 + 1 = 31. The circle id was
    // sent as a string here and goes as a number elsewhere; both are accepted.
    EXPECT_EQ(call(kIndex, Json::object())["data"][0]["subscribes"], 31);
}

TEST_F(CircleEndpointsTest, SubscribingTogglesPerCallerAndListsTheCallersCircles)
{
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 13}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    // Circle 14 is still under review and missing from the index, yet it can be followed and shows
    // up in the follower's own list.
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 14}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 12}}, QStringLiteral("cb"), tokenB)["status"], 10000);
    const Json mine = call(kMine, Json::object(), QStringLiteral("ca"), tokenA);
    EXPECT_EQ(ids(mine), (QList<std::int64_t>{13, 14}));
    EXPECT_EQ(mine["data"][1]["auditStatus"], 0) << "the caller's circles come with their status";
    EXPECT_EQ(ids(call(kMine, Json::object(), QStringLiteral("cb"), tokenB)), (QList<std::int64_t>{12}));

    // The second request for 13 takes the follow back, which leaves 14 alone.
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 13}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    EXPECT_EQ(ids(call(kMine, Json::object(), QStringLiteral("ca"), tokenA)), (QList<std::int64_t>{14}));
    EXPECT_EQ(CircleEndpoints::of(dev).followedBy(QStringLiteral("ca")), (QSet<std::int64_t>{14}));
}

TEST_F(CircleEndpointsTest, RefusesStrangersUnknownCirclesAndBadSeeds)
{
    struct Case {
        const char *name;
        QString path;
        Json body;
        QString uid;
        QString token;
    };
    // Each row breaks one condition: no caller, a token that is not the user's, a circle that is
    // unknown or not named, or a seed of the wrong shape. The unknown-circle rows are properly
    // signed, so the circle is what they are refused for.
    const Case cases[] = {
        {"list without a caller", kMine, Json::object(), {}, {}},
        {"subscribe without a caller", kSubscribe, Json{{"circleId", 12}}, {}, {}},
        {"a wrong token", kSubscribe, Json{{"circleId", 12}}, QStringLiteral("ca"), QStringLiteral("forged")},
        {"an unknown circle", kSubscribe, Json{{"circleId", 99}}, QStringLiteral("ca"), tokenA},
        {"no circle id", kSubscribe, Json::object(), QStringLiteral("ca"), tokenA},
        {"a seed without a list", QStringLiteral("devservice/circles"), Json{{"circles", 3}}, {}, {}},
        {"a seed without integer ids",
         QStringLiteral("devservice/circles"),
         Json{{"circles", Json::array({Json{{"id", "x"}}})}},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.path, c.body, c.uid, c.token)["status"], CircleEndpoints::kRefusedStatus);
    }
    // The last seed does contain a list and fails on its entry. The old circles are still there,
    // so they are not dropped before the new ones have been accepted.
    EXPECT_EQ(ids(call(kIndex, Json::object())), (QList<std::int64_t>{12, 13}))
        << "a refused seed changes nothing";
    EXPECT_TRUE(CircleEndpoints::of(dev).followedBy(QStringLiteral("ca")).isEmpty());
}

TEST_F(CircleEndpointsTest, TheFeedKeepsPostsOfTheTypeTheCircleOrTheFollowedCircles)
{
    // Post 2 has its circle id as a string and post 4 has none at all, so the filters must cope
    // with both forms and with a missing id.
    NotesEndpoints::of(dev).setPosts(QStringLiteral("cb"),
                                     {Json{{"id", 1}, {"postType", 2}, {"circleId", 12}},
                                      Json{{"id", 2}, {"postType", 2}, {"circleId", "13"}},
                                      Json{{"id", 3}, {"postType", 1}}, Json{{"id", 4}, {"postType", 2}}});
    call(kSubscribe, Json{{"circleId", 13}}, QStringLiteral("ca"), tokenA);
    struct Case {
        const char *name;
        Json params;
        QList<std::int64_t> ids;
    };
    // postType 2 drops post 3. A circleId of "-1" filters nothing, so post 4 stays although it has
    // no circle. An isFollow of "-1" narrows to the caller's circles; "ca" follows 13, which
    // leaves post 2. An empty isFollow does not narrow.
    const Case cases[] = {
        {"everything", Json::object(), {1, 2, 3, 4}},
        {"circle posts", Json{{"postType", 2}}, {1, 2, 4}},
        {"any circle", Json{{"postType", 2}, {"circleId", "-1"}}, {1, 2, 4}},
        {"one circle", Json{{"postType", 2}, {"circleId", "12"}}, {1}},
        {"followed circles", Json{{"postType", 2}, {"circleId", "-1"}, {"isFollow", "-1"}}, {2}},
        {"isFollow empty: discover", Json{{"postType", 2}, {"isFollow", ""}}, {1, 2, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row is const, so its parameters are copied before the paging is added. A page of 15
        // holds all four posts, which lets the count be compared with the ids.
        Json params = c.params;
        params["pageNo"] = 1;
        params["pageSize"] = 15;
        const Json reply =
            call(QStringLiteral("io-note/api/post/getPageList"), params, QStringLiteral("ca"), tokenA);
        QList<std::int64_t> got;
        for (const Json &post : reply["data"]["lists"])
            got << post["id"].get<std::int64_t>();
        EXPECT_EQ(got, c.ids);
        EXPECT_EQ(reply["data"]["count"], c.ids.size());
    }
}

const QString kDetail = QStringLiteral("io-note/api/circle/detail");
const QString kSignIn = QStringLiteral("io-note/api/circle/signIn");
const QString kCirclePosts = QStringLiteral("io-note/api/post/getCirclePageList");

// Circle 12 led by "ca" with "cb" as sub-leader, on a clock the test moves a day at a time.
class CircleHomeEndpointsTest : public CircleEndpointsTest {
protected:
    void SetUp() override
    {
        // The base must run first: it starts the service and registers the two users named as
        // leaders here.
        CircleEndpointsTest::SetUp();
        tokenC = AccountEndpoints::of(dev).addUser(QStringLiteral("cc"), QStringLiteral("13800000073"),
                                                   QStringLiteral("pw-123456"), QStringLiteral("Cy"));
        // The seeded "circlePlace" is there to be ignored. The place has to be worked out for each
        // caller, and an echoed "1" would make everyone look like the leader.
        CircleEndpoints::of(dev).setCircles({Json{{"id", 12},
                                                  {"name", "摄影"},
                                                  {"circleMasterId", "ca"},
                                                  {"subLeaderIds", Json::array({"cb"})},
                                                  {"circlePlace", "1"},
                                                  {"todayActive", 4},
                                                  {"subscribes", 30}}});
        // The time is one hour into the given day, so that adding 1 to `day` moves to the next
        // date and never sits on the boundary. The lambda reads the field at each call.
        CircleEndpoints::of(dev).setClock([this] { return day * 24LL * 3600 * 1000 + 3600 * 1000; });
    }

    // Any uid other than "ca" and "cb" gets the third token, the empty one too. That does no harm,
    // as call() sends no headers without a uid.
    QString tokenOf(const QString &uid) const
    {
        return uid == QLatin1String("ca") ? tokenA : uid == QLatin1String("cb") ? tokenB : tokenC;
    }
    Json detailFor(const QString &uid)
    {
        return call(kDetail, Json{{"circleId", 12}}, uid, tokenOf(uid))["data"];
    }
    Json signIn(const QString &uid) { return call(kSignIn, Json{{"circleId", "12"}}, uid, tokenOf(uid)); }

    qint64 day = 20000;
    QString tokenC;
};

TEST_F(CircleHomeEndpointsTest, TheDetailIsAsTheCallerSeesIt)
{
    struct Case {
        const char *name;
        QString uid;
        Json place; // null: no key
    };
    const Case cases[] = {
        {"the leader", QStringLiteral("ca"), "1"},
        {"a sub-leader", QStringLiteral("cb"), "2"},
        {"a member", QStringLiteral("cc"), nullptr},
        {"nobody signed in", QString(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json detail = detailFor(c.uid);
        EXPECT_EQ(detail["id"], 12);
        // A member has no "circlePlace" key at all, so its presence is checked first. Reading a
        // missing key from a const JSON object is not allowed, hence the condition below.
        EXPECT_EQ(detail.contains("circlePlace"), !c.place.is_null()) << "a seeded place never goes out";
        if (!c.place.is_null())
            EXPECT_EQ(detail["circlePlace"], c.place);
        EXPECT_FALSE(detail.contains("subLeaderIds"));
        // Nobody has followed yet, so this is false for the leaders as well: holding a role does
        // not count as following.
        EXPECT_EQ(detail["isSubscribe"], false);
        EXPECT_EQ(detail["isSign"], false);
        EXPECT_EQ(detail["todayActive"], 4);
    }
    call(kSubscribe, Json{{"circleId", 12}}, QStringLiteral("cc"), tokenC);
    EXPECT_EQ(signIn(QStringLiteral("cc"))["status"], 10000);
    const Json member = detailFor(QStringLiteral("cc"));
    EXPECT_EQ(member["isSubscribe"], true);
    EXPECT_EQ(member["isSign"], true);
    // The follow and the sign-in each add one to the seeded figures: 30 + 1 = 31 and 4 + 1 = 5.
    EXPECT_EQ(member["subscribes"], 31);
    EXPECT_EQ(member["todayActive"], 5);
    EXPECT_EQ(detailFor(QStringLiteral("cb"))["isSign"], false) << "signed in is per caller";
    ++day;
    EXPECT_EQ(detailFor(QStringLiteral("cc"))["isSign"], false) << "a new day";
    // Sign-ins count for their own day, so the figure falls back to the seeded 4.
    EXPECT_EQ(detailFor(QStringLiteral("cc"))["todayActive"], 4);
    EXPECT_EQ(call(kDetail, Json{{"circleId", 99}}, QStringLiteral("cc"), tokenC)["status"],
              CircleEndpoints::kRefusedStatus);
}

TEST_F(CircleHomeEndpointsTest, SignInIsForFollowersAndKeepsADailyStreak)
{
    EXPECT_EQ(signIn(QStringLiteral("cc"))["status"], CircleEndpoints::kRefusedStatus) << "not a follower";
    EXPECT_EQ(call(kSignIn, Json{{"circleId", 12}})["status"], CircleEndpoints::kRefusedStatus)
        << "no caller";
    call(kSubscribe, Json{{"circleId", 12}}, QStringLiteral("cc"), tokenC);

    struct Step {
        const char *name;
        int days; // the clock moves this many days first
        Json data;
    };
    // Each new day adds 5 to the value: 5, 10, 15. Signing in again on the same day succeeds but
    // adds 0. Missing a day sets signDay back to 1 while the value keeps growing, so the streak
    // and the total are separate.
    const Step steps[] = {
        {"first", 0,
         Json{{"value", 5},
              {"nextValue", 100},
              {"level", 1},
              {"nextLevel", 2},
              {"getValue", 5},
              {"signDay", 1}}},
        {"again the same day", 0,
         Json{{"value", 5},
              {"nextValue", 100},
              {"level", 1},
              {"nextLevel", 2},
              {"getValue", 0},
              {"signDay", 1}}},
        {"the next day", 1,
         Json{{"value", 10},
              {"nextValue", 100},
              {"level", 1},
              {"nextLevel", 2},
              {"getValue", 5},
              {"signDay", 2}}},
        {"after a day missed", 2,
         Json{{"value", 15},
              {"nextValue", 100},
              {"level", 1},
              {"nextLevel", 2},
              {"getValue", 5},
              {"signDay", 1}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        day += step.days;
        const Json reply = signIn(QStringLiteral("cc"));
        EXPECT_EQ(reply["status"], 10000);
        EXPECT_EQ(reply["data"], step.data);
    }

    // A prepared reply replaces the computed one for this user and circle. It leaves out
    // "nextLevel", which shows that it is passed on as given and not filled up.
    const Json reply =
        Json{{"value", 250}, {"nextValue", 300}, {"level", 3}, {"getValue", 5}, {"signDay", 3}};
    EXPECT_EQ(call(QStringLiteral("devservice/circles/signin"),
                   Json{{"circleId", 12}, {"uid", "cc"}, {"reply", reply}})["status"],
              10000);
    ++day;
    EXPECT_EQ(signIn(QStringLiteral("cc"))["data"], reply);
    EXPECT_EQ(detailFor(QStringLiteral("cc"))["isSign"], true) << "a set reply still signs in";
    call(QStringLiteral("devservice/circles/signin"),
         Json{{"circleId", 12}, {"uid", "cc"}, {"reply", nullptr}});
    // The sign-in behind the prepared reply was counted. The last table step was day 1 of a new
    // streak and the following day made it 2; this call is on that same day, so it stays 2.
    EXPECT_EQ(signIn(QStringLiteral("cc"))["data"]["signDay"], 2);
    EXPECT_EQ(call(QStringLiteral("devservice/circles/signin"), Json{{"circleId", 12}})["status"],
              CircleEndpoints::kRefusedStatus);
}

TEST_F(CircleHomeEndpointsTest, TheCirclesPostsComeSortedAndPaged)
{
    // Posts 2 and 5 agree in time and likes to force a tie, post 3 is pinned and has no likes, and
    // post 4 belongs to another circle and must not appear.
    NotesEndpoints::of(dev).setPosts(
        QStringLiteral("cb"),
        {Json{{"id", 1}, {"circleId", 12}, {"createTime", "2026-12-01 10:00:00"}, {"likeTotal", 9}},
         Json{{"id", 2}, {"circleId", "12"}, {"createTime", "2026-12-03 10:00:00"}, {"likeTotal", 1}},
         Json{{"id", 3}, {"circleId", 12}, {"createTime", "2026-12-02 10:00:00"}, {"isTop", 1}},
         Json{{"id", 4}, {"circleId", 13}, {"createTime", "2026-12-04 10:00:00"}},
         Json{{"id", 5}, {"circleId", 12}, {"createTime", "2026-12-03 10:00:00"}, {"likeTotal", 1}}});
    struct Case {
        const char *searchType;
        int pageNo;
        int pageSize;
        QList<std::int64_t> ids;
    };
    // Type 0 puts the pinned 3 first and then the newest; type 1 goes by likes, with 9 for post 1
    // and none for 3; type 2 goes by time and ignores the pin. The tie gives 5 before 2 in each.
    // An empty type acts like 0, and page two of size 3 holds the fourth post.
    const Case cases[] = {
        {"0", 1, 20, {3, 5, 2, 1}}, {"1", 1, 20, {1, 5, 2, 3}}, {"2", 1, 20, {5, 2, 3, 1}},
        {"0", 2, 3, {1}},           {"", 1, 20, {3, 5, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.searchType) + " page " + std::to_string(c.pageNo));
        // A null keyword means no search, so it must not filter the posts away.
        const Json reply = call(kCirclePosts,
                                Json{{"pageNo", c.pageNo},
                                     {"pageSize", c.pageSize},
                                     {"keyword", nullptr},
                                     {"circleId", "12"},
                                     {"searchType", c.searchType}},
                                QStringLiteral("ca"), tokenA);
        QList<std::int64_t> got;
        for (const Json &post : reply["data"]["lists"])
            got << post["id"].get<std::int64_t>();
        EXPECT_EQ(got, c.ids);
        // The count covers the circle's posts on all pages, so it is 4 even where the page shows
        // one.
        EXPECT_EQ(reply["data"]["count"], 4);
    }
}

} // namespace circle_endpoints_test
