// The short-drama client against the stand-in service, as a new user meets it: seeded dramas and their
// episodes, the signed-out list, watch records, and a drama shared as a chat card that opens again.
#include <gtest/gtest.h>

#include "app/main.h"
#include "app/router/navigator.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/short/api_short.h"
#include "app/views/short/entity/short_home_list_entity.h"
#include "app/views/short/play/short_play_view.h"
#include "devservice/account_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "tests/support/http_test_support.h"

namespace short_play_service_test {

namespace {

// Runs the ApiShort calls against the development service and checks both the entities read from
// the replies and what the service has kept. SetUp() adds this user and seeds two dramas through
// the service's own handler, but signs nobody in; a test that needs a caller runs signIn() before
// its requests. Replies then go through readPage(), which turns them into typed pages. The
// signed-in identity lives in the UserInfoVm and AppInitConfig singletons, so it outlasts a single
// request. The last test carries a drama on from the list into a chat card and the player view.
const QString kUser = QStringLiteral("30001");

class ShortPlayService : public HttpTestBase {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below already use the service behind dev().
        HttpTestBase::SetUp();
        m_token = AccountEndpoints::of(dev()).addUser(kUser, QStringLiteral("13800000021"),
                                                      QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        DevService::Request request;
        request.method = "POST";
        request.path = QStringLiteral("devservice/shortplay");
        // An episode of drama 43 stands between those of 42, so a list for 42 has to filter by
        // drama and still keep the order.
        request.json = json_util::parse(QStringLiteral(R"({
          "dramas":[{"id":42,"name":"逆袭人生","episodes":3,"playedCount":"1200","tags":"都市"},
                    {"id":43,"name":"乡村爱情","episodes":1}],
          "episodes":[{"shortId":"42","episodesId":"a1","title":"第1集","likeTotal":2},
                      {"shortId":"43","episodesId":"b1","title":"另一部"},
                      {"shortId":"42","episodesId":"a2","title":"第2集"},
                      {"shortId":"42","episodesId":"a3","title":"第3集"}]})"))
                           .value();
        const auto seeded = ShortPlayEndpoints::of(dev()).handle(request);
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs on
        // missing data.
        ASSERT_TRUE(seeded.has_value());
        ASSERT_EQ(json_util::parse(seeded->body)->at("status"), Json(10000));
    }

    void TearDown() override
    {
        // AppInitConfig is a singleton: a user id and token left in it would go into the next
        // test.
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    void signIn()
    {
        // The token comes from addUser() in SetUp(), so the service knows it as this user's.
        Json record = Json{{"user_uid", kUser}, {"nickname", "Ann"}, {"phone", "13800000021"}};
        record["token"] = m_token;
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a
    // failure it returns an empty page, so callers check `lists` before they take an element from
    // it.
    template <class Page> Page readPage(const BaseResponse &response)
    {
        EXPECT_TRUE(response.isSuccess()) << response.getMsg().toStdString();
        const auto page = response.read<Page>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(page) << page.detail.toStdString();
        return page ? *page : Page();
    }

    QString m_token;
};

QStringList titles(const ShortEpisodeListEntity &page)
{
    QStringList out;
    // A page without a list gives no titles, and an episode without a title gives an empty string,
    // so the positions still match the episodes.
    for (const ShortEpisodeDetailEntity &e : page.lists.value_or(std::vector<ShortEpisodeDetailEntity>()))
        out << e.title.value_or(QString());
    return out;
}

} // namespace

TEST_F(ShortPlayService, ADramasEpisodesReadInOrderWithTheirCounts)
{
    signIn();
    const auto page = readPage<ShortEpisodeListEntity>(run(ApiShort::getShortPlayList(42)));
    EXPECT_EQ(titles(page), QStringList({"第1集", "第2集", "第3集"}));
    ASSERT_TRUE(page.lists && !page.lists->empty());
    EXPECT_EQ(page.lists->front().likeTotal, 2);

    // A like of the caller counts and shows as theirs; a second one takes it back.
    EXPECT_TRUE(run(ApiShort::shortPlayEpisodeLike(QStringLiteral("42"), QStringLiteral("a1"),
                                                   ApiShort::kLikeEpisode))
                    .isSuccess());
    auto liked = readPage<ShortEpisodeListEntity>(run(ApiShort::getShortPlayList(42)));
    ASSERT_TRUE(liked.lists && !liked.lists->empty());
    // The seed gives episode a1 two likes, and the caller's own makes three.
    EXPECT_EQ(liked.lists->front().likeTotal, 3);
    EXPECT_EQ(liked.lists->front().isLike, true);
    // The same call with the same arguments works as a switch, so the count falls back from 3 to
    // 2.
    run(ApiShort::shortPlayEpisodeLike(QStringLiteral("42"), QStringLiteral("a1"), ApiShort::kLikeEpisode));
    liked = readPage<ShortEpisodeListEntity>(run(ApiShort::getShortPlayList(42)));
    EXPECT_EQ(liked.lists->front().likeTotal, 2);
}

TEST_F(ShortPlayService, TheSignedOutListComesFromThePublicRoute)
{
    // The same getShortList() call picks its route by whether someone is signed in: here the
    // public one, and after signIn() below the other.
    UserInfoVm::instance().logout();
    const auto page = readPage<ShortHomeListEntity>(run(ApiShort::getShortList(1, 20)));
    ASSERT_TRUE(page.lists);
    EXPECT_EQ(page.lists->size(), 2u);
    EXPECT_EQ(page.count, 2);
    EXPECT_EQ(dev().requests().last().path, QStringLiteral("io-note/api/shortplay/un/list"));
    // The reply is plain JSON, its counts read as sent.
    EXPECT_EQ(page.lists->front().episodes, QStringLiteral("3"));
    EXPECT_EQ(page.lists->front().playedCount, QStringLiteral("1200"));
    // Drama 43 was seeded without a played count, and that stays absent and does not turn into a
    // zero.
    EXPECT_FALSE(page.lists->back().playedCount.has_value());

    signIn();
    const auto found =
        readPage<ShortHomeListEntity>(run(ApiShort::getShortList(1, 10, QStringLiteral("乡村"))));
    EXPECT_EQ(dev().requests().last().path, QStringLiteral("io-note/api/shortplay/list"));
    // The search text is part of the name of drama 43 only.
    ASSERT_TRUE(found.lists && found.lists->size() == 1);
    EXPECT_EQ(found.lists->front().id, 43);
}

TEST_F(ShortPlayService, CollectedDramasAreTheCallersOwn)
{
    signIn();
    EXPECT_TRUE(run(ApiShort::collectShortPlay(QStringLiteral("43"))).isSuccess());
    auto page = readPage<ShortHomeListEntity>(run(ApiShort::shortPlayCollectList(1)));
    ASSERT_TRUE(page.lists && page.lists->size() == 1);
    EXPECT_EQ(page.lists->front().id, 43);
    // Collecting is a switch as well: a second call takes the drama out again.
    run(ApiShort::collectShortPlay(QStringLiteral("43")));
    page = readPage<ShortHomeListEntity>(run(ApiShort::shortPlayCollectList(1)));
    // With nothing collected the list is present and empty, not missing.
    ASSERT_TRUE(page.lists);
    EXPECT_TRUE(page.lists->empty());
}

TEST_F(ShortPlayService, WatchRecordsAreKeptAndAGoneEpisodeIsAnswered)
{
    signIn();
    // Recorded while the episode still exists; the removal below must not take this record away.
    EXPECT_TRUE(
        run(ApiShort::addShortPlayWatchRecord(QStringLiteral("42"), QStringLiteral("a2"))).isSuccess());

    DevService::Request control;
    control.method = "POST";
    control.path = QStringLiteral("devservice/shortplay/remove");
    control.json = Json{{"shortId", "42"}, {"episodesId", "a2"}};
    ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(control).has_value());

    // The two failures are told apart: a2 existed and was removed, while zz was never there.
    EXPECT_EQ(run(ApiShort::addShortPlayWatchRecord(QStringLiteral("42"), QStringLiteral("a2"))).status,
              ShortPlayEndpoints::kRemovedStatus);
    EXPECT_EQ(run(ApiShort::addShortPlayWatchRecord(QStringLiteral("42"), QStringLiteral("zz"))).status,
              ShortPlayEndpoints::kUnknownStatus);
    // The removed episode leaves the list.
    const auto page = readPage<ShortEpisodeListEntity>(run(ApiShort::getShortPlayList(42)));
    EXPECT_EQ(titles(page), QStringList({"第1集", "第3集"}));

    control.method = "GET";
    control.path = QStringLiteral("devservice/shortplay/watch");
    control.json = Json{{"userId", kUser}};
    const auto watched = ShortPlayEndpoints::of(dev()).handle(control);
    ASSERT_TRUE(watched.has_value());
    // Exactly one record: the one made before the removal is still there, and the two failed calls
    // added none.
    EXPECT_EQ(json_util::parse(watched->body)->at("data"),
              Json::array({Json{{"shortId", "42"}, {"episodesId", "a2"}}}));

    // Without a caller nothing is kept.
    UserInfoVm::instance().logout();
    // signIn() filled both singletons, so both are emptied to send a request without a caller.
    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    EXPECT_EQ(run(ApiShort::addShortPlayWatchRecord(QStringLiteral("42"), QStringLiteral("a1"))).status,
              ShortPlayEndpoints::kRefusedStatus);
    // Still the single record from before, so the refused call was not booked on the former user.
    EXPECT_EQ(ShortPlayEndpoints::of(dev()).watchRecords(kUser).size(), 1);
}

// A drama read from the list, shared as a chat card (its JSON text), opens the player with the same drama.
TEST_F(ShortPlayService, ACardWrittenFromAReadDramaOpensInTheChat)
{
    const auto page = readPage<ShortHomeListEntity>(run(ApiShort::getShortList(1, 20)));
    ASSERT_TRUE(page.lists && !page.lists->empty());
    // A reference into `page`, which therefore has to live until the last comparison.
    const ShortHomeListDetailEntity &drama = page.lists->front();
    const QString card = json_util::dump(drama.toJson());

    Navigator::setTransitionDurationMs(0);
    Navigator host;
    host.setRoot(true);
    host.resize(400, 600);
    auto *first = new QWidget;
    host.pushPage(first, Navigator::Transition::none);
    host.show();
    ChatRowActions::standard().openDrama(first, card);
    // The player may open only after the call has returned. Until then the cast of the top page
    // gives null and the wait goes on.
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<ShortPlayView *>(host.topPage()) != nullptr; }));
    // Whole entities are compared, so a field lost on the way to JSON text and back would show
    // here.
    EXPECT_EQ(qobject_cast<ShortPlayView *>(host.topPage())->drama(), drama);
}

} // namespace short_play_service_test
