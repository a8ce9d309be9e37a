// Every paged route of the stand-in service reads its page through one bounded helper: a page number or size
// past the bounds is refused as the route refuses a bad parameter, and the service goes on answering. A huge
// page number used to overflow the first entry's index (getCirclePageList crashed the service).
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/live_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/page_window.h"
#include "tests/devservice/account_test_support.h"

namespace paged_routes_test {

namespace {

// 2^62: (pageNo - 1) * pageSize overflows for any page size above 1.
constexpr std::int64_t kHuge = std::int64_t(1) << 62;

struct Route {
    const char *path;
    Json params;    // what the route needs besides its page
    const char *no; // the page number's name
};

class PagedRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.setPayloadKey(account_test::kKey);
        ASSERT_NE(dev.start(), 0);
        token = AccountEndpoints::of(dev).addUser(QStringLiteral("u1"), QStringLiteral("13800000071"),
                                                  QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        // Something on every list, so a first page has entries to show.
        CircleEndpoints::of(dev).setCircles({Json{{"id", 1}, {"name", "摄影"}, {"circleMasterId", "u1"}}});
        NotesEndpoints::of(dev).setPosts(QStringLiteral("u1"),
                                         {Json{{"id", 11}, {"circleId", 1}, {"title", "晨跑"}},
                                          Json{{"id", 12}, {"circleId", 1}, {"title", "夜拍"}}});
        ContactEndpoints::of(dev).setFollows(QStringLiteral("u9"), {Json{{"userId", "u1"}}});
        QString error;
        ASSERT_TRUE(LiveEndpoints::of(dev).addRoom(
            Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}, {"streamer", "u1"}}, &error))
            << error.toStdString();
        const Json opened = call("io-live/api/voice/chat/room/open",
                                 Json{{"roomCode", "10000001"},
                                      {"startTime", QDateTime::currentDateTime()
                                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                        .toStdString()},
                                      {"maxDuration", 60},
                                      {"roomLock", 2},
                                      {"meetingType", 2}});
        ASSERT_EQ(opened.value("status", 0), 10000) << opened.dump();
    }

    // The reply to a signed request of u1 (an empty object when none came).
    Json call(const QString &path, const Json &body)
    {
        QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("uid", "u1");
        request.setRawHeader("satoken", token.toUtf8());
        const account_test::Answer answer = account_test::finish(network.post(request, json_util::dumpUtf8(body)));
        EXPECT_TRUE(answer.finished) << path.toStdString();
        return answer.json && answer.json->is_object() ? *answer.json : Json::object();
    }

    static std::int64_t status(const Json &reply) { return reply.value("status", std::int64_t(-1)); }

    static const std::vector<Route> &routes()
    {
        static const std::vector<Route> all = {
            {"io-note/api/post/getCirclePageList", Json{{"circleId", 1}}, "pageNo"},
            {"io-note/api/post/getCirclePostManPageList", Json{{"circleId", 1}}, "pageNo"},
            {"io-note/api/circleUserBan/list", Json{{"circleId", 1}}, "pageNo"},
            {"io-note/api/post/noLogin/getPageList", Json::object(), "pageNo"},
            {"io-note/api/post/getPageList", Json::object(), "pageNo"},
            {"io-note/api/post/collcet/List", Json{{"userId", "u1"}}, "pageNo"},
            {"io-note/api/post/getCommentPageList", Json{{"postId", 11}}, "pageNo"},
            {"io-note/api/post/getMySubscribePageList", Json{{"userId", "u1"}}, "pageNo"},
            {"io-note/api/post/getMySubscribePageList", Json{{"userId", "u9"}}, "pageNo"}, // scripted follows
            {"io-note/api/post/getFollowerPageList", Json{{"userId", "u1"}}, "pageNo"},
            {"io-note/api/post/getLikesRecordPageList", Json{{"userId", "u1"}}, "pageNo"},
            {"io-note/api/shortplay/un/list", Json::object(), "pageNo"},
            {"io-note/api/shortplay/list", Json::object(), "pageNo"},
            {"io-note/api/shortplay/collcet/List", Json::object(), "pageNo"},
            {"io-note/api/shortplay/comment/page", Json{{"shortId", "1"}, {"episodesId", "1"}}, "pageNo"},
            {"io-mall-front/api/front/article/hot/list", Json::object(), "pageNum"},
            {"io-live/api/live/queryLivingList", Json::object(), "pageNo"},
            {"io-live/api/live/queryAudienceList", Json{{"liveRoomCode", "RC"}}, "pageNo"},
            {"io-live/api/live/gift/list", Json::object(), "pageNo"},
            {"io-live/api/voice/chat/room/list", Json::object(), "pageNo"},
            {"io-live/api/voice/chat/room/background", Json::object(), "pageNo"},
            {"io-live/api/voice/chat/room/audience/list", Json{{"roomCode", "10000001"}}, "pageNo"},
            {"io-user/api/custAccountRecord/queryRecord", Json{{"loginUid", "u1"}, {"year", 2026}, {"month", 1}},
             "pageNum"},
            {"io-user/api/goodnumber/selectGoodNumbersWithPage", Json{{"type", 1}, {"classify", "a"}}, "pageNum"},
            {"io-im/api/cloudMessages/getEsMessagesQuery", Json{{"loginId", "u1"}}, "pageNum"},
            {"io-im/api/cloudMessagesCollect/query", Json{{"uid", "u1"}}, "pageNum"},
        };
        return all;
    }

    DevService dev;
    QNetworkAccessManager network;
    QString token;
};

} // namespace

// Each route answers its first page; a huge page number (as a number and as text), or a page or size one past
// the bounds, is refused with the route's own refusal; the last page number within the bounds is an empty
// page. The service answers after every one of them.
TEST_F(PagedRoutesTest, EveryPagedRouteRefusesAPageBeyondTheBoundsAndGoesOnAnswering)
{
    using devservice_page::kMaxPageNo;
    using devservice_page::kMaxPageSize;
    for (const Route &route : routes()) {
        const QString path = QString::fromLatin1(route.path);
        SCOPED_TRACE(route.path + std::string(" ") + route.params.dump());
        const auto page = [&](const Json &no, const Json &size) {
            Json body = route.params;
            body[route.no] = no;
            body["pageSize"] = size;
            return call(path, body);
        };
        ASSERT_EQ(status(page(1, 8)), 10000) << page(1, 8).dump();
        const struct {
            const char *name;
            Json no;
            Json size;
        } refused[] = {
            {"a huge page number", kHuge, 8},
            {"a huge page number as text", std::to_string(kHuge), "8"},
            {"a page number past the integers", "99999999999999999999999", 8},
            {"one page past the bound", kMaxPageNo + 1, 8},
            {"a size past the bound", 2, kMaxPageSize + 1},
            {"a huge size", 2, kHuge},
        };
        for (const auto &c : refused) {
            SCOPED_TRACE(c.name);
            const Json reply = page(c.no, c.size);
            EXPECT_EQ(status(reply), 10001) << reply.dump();
        }
        // The last page within the bounds is answered like any other.
        const Json last = page(kMaxPageNo, 8);
        EXPECT_EQ(status(last), 10000) << last.dump();
        EXPECT_EQ(status(page(1, 8)), 10000);
    }
}

// The helper itself: what counts as the first page, how a size is held to a route's largest, and the window.
TEST(PageWindowTest, ReadsThePageAsEveryRouteDid)
{
    using devservice_page::pageOf;
    struct Case {
        const char *name;
        Json params;
        devservice_page::Rule rule;
        std::optional<std::pair<std::int64_t, std::int64_t>> page; // no, size
    };
    const std::vector<Case> cases = {
        {"nothing given", Json::object(), {}, std::pair{1, 10}},
        {"a route's default size", Json::object(), {.defaultSize = 20}, std::pair{1, 20}},
        {"texts", Json{{"pageNo", " 3 "}, {"pageSize", "5"}}, {}, std::pair{3, 5}},
        {"another page key", Json{{"pageNum", 4}, {"pageNo", 9}}, {.noKey = "pageNum"}, std::pair{4, 10}},
        {"zero and negative are the first page and size 1", Json{{"pageNo", -7}, {"pageSize", 0}}, {},
         std::pair{1, 1}},
        {"a size above the route's largest is that largest", Json{{"pageSize", 500}}, {.largestSize = 100},
         std::pair{1, 100}},
        {"not an integer: the defaults", Json{{"pageNo", "x"}, {"pageSize", 2.5}}, {}, std::pair{1, 10}},
        {"the largest page", Json{{"pageNo", devservice_page::kMaxPageNo}}, {},
         std::pair{devservice_page::kMaxPageNo, 10}},
        {"past the largest page", Json{{"pageNo", devservice_page::kMaxPageNo + 1}}, {}, std::nullopt},
        {"an unsigned past the integers", Json{{"pageNo", std::uint64_t(1) << 63}}, {}, std::nullopt},
        {"past the largest size", Json{{"pageSize", devservice_page::kMaxPageSize + 1}}, {.largestSize = 100},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = pageOf(c.params, c.rule);
        ASSERT_EQ(page.has_value(), c.page.has_value());
        if (!page)
            continue;
        EXPECT_EQ(page->no, c.page->first);
        EXPECT_EQ(page->size, c.page->second);
    }
    const QList<int> all{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ((devservice_page::Page{2, 3}.of(all)), Json::array({3, 4, 5}));
    EXPECT_EQ((devservice_page::Page{3, 3}.of(all)), Json::array({6}));
    EXPECT_EQ((devservice_page::Page{4, 3}.of(all)), Json::array());
    // Replies after the embedded ones: the window starts past them.
    EXPECT_EQ((devservice_page::Page{1, 2}.first(3)), 3);
    EXPECT_EQ((devservice_page::Page{1, 2}.end(7, 3)), 5);
    EXPECT_EQ((devservice_page::Page{9, 2}.end(7, 3)), 7);
}

} // namespace paged_routes_test
