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
        const Json seeded =
            call(QStringLiteral("devservice/circles"),
                 Json{{"circles", Json::array({Json{{"id", 12}, {"name", "摄影"}, {"subscribes", 30}},
                                               Json{{"id", 13}, {"name", "跑步"}, {"auditStatus", 1}},
                                               Json{{"id", 14}, {"name", "待审"}, {"auditStatus", 0}}})}});
        ASSERT_EQ(seeded["data"]["seeded"], 3);
    }

    // A plain JSON request, as `uid` with `token` when given.
    Json call(const QString &path, const Json &body, const QString &uid = QString(),
              const QString &token = QString())
    {
        QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!uid.isEmpty()) {
            request.setRawHeader("uid", uid.toUtf8());
            request.setRawHeader("satoken", token.toUtf8());
        }
        const account_test::Answer answer =
            account_test::finish(network.post(request, json_util::dumpUtf8(body)));
        EXPECT_TRUE(answer.finished);
        return answer.json.value_or(Json());
    }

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
    for (const QString &path : {kIndex, QStringLiteral("io-note/api/circle/noLogin/index")}) {
        SCOPED_TRACE(path.toStdString());
        const Json reply = call(path, Json::object());
        EXPECT_EQ(reply["status"], 10000);
        EXPECT_EQ(ids(reply), (QList<std::int64_t>{12, 13})) << "the circle under review is not listed";
        EXPECT_EQ(reply["data"][0]["subscribes"], 30);
        EXPECT_EQ(reply["data"][1]["subscribes"], 0);
    }
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", "12"}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    EXPECT_EQ(call(kIndex, Json::object())["data"][0]["subscribes"], 31);
}

TEST_F(CircleEndpointsTest, SubscribingTogglesPerCallerAndListsTheCallersCircles)
{
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 13}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 14}}, QStringLiteral("ca"), tokenA)["status"], 10000);
    EXPECT_EQ(call(kSubscribe, Json{{"circleId", 12}}, QStringLiteral("cb"), tokenB)["status"], 10000);
    const Json mine = call(kMine, Json::object(), QStringLiteral("ca"), tokenA);
    EXPECT_EQ(ids(mine), (QList<std::int64_t>{13, 14}));
    EXPECT_EQ(mine["data"][1]["auditStatus"], 0) << "the caller's circles come with their status";
    EXPECT_EQ(ids(call(kMine, Json::object(), QStringLiteral("cb"), tokenB)), (QList<std::int64_t>{12}));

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
    EXPECT_EQ(ids(call(kIndex, Json::object())), (QList<std::int64_t>{12, 13}))
        << "a refused seed changes nothing";
    EXPECT_TRUE(CircleEndpoints::of(dev).followedBy(QStringLiteral("ca")).isEmpty());
}

TEST_F(CircleEndpointsTest, TheFeedKeepsPostsOfTheTypeTheCircleOrTheFollowedCircles)
{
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

} // namespace circle_endpoints_test
