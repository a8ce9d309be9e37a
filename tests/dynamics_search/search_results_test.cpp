// The results pages of the dynamics search against the in-process devservice: what each kind asks for, page
// by page, how the lists page, and the article cards.

#include <QLineEdit>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/views/dynamics_search_circle_result.h"
#include "app/dynamics/views/dynamics_search_result.h"
#include "app/dynamics/vm/dynamics_search_result_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/information/entity/information_home_entity.h"
#include "app/information/information_detail_web_view.h"
#include "app/information/information_home_item.h"
#include "app/main.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/live/live_home_item.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "devservice/article_endpoints.h"
#include "devservice/live_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace dynamics_search_results_test {

using dynamics_search_fixture::kAuthor;
using dynamics_search_fixture::kViewer;
using dynamics_search_fixture::SearchPages;
using Query = QHash<QString, QString>;

namespace {

// Both the plain search and the circle search ask this path; they differ only in the keys they
// send.
const QString kFeed = QStringLiteral("io-note/api/post/getPageList");

// The title carries the id, so a row can be told by its text: article(12) is "猫的文章 12". The cover
// is left empty, so no picture has to be fetched.
Json article(int i)
{
    return Json{{"id", i},
                {"title", QStringLiteral("猫的文章 %1").arg(i)},
                {"cover", ""},
                {"createTime", "2026-12-01 10:00:00"}};
}

} // namespace

// Seeds twelve matching records for each list, which with pages of 10 gives one full page and a
// short one of 2. Posts are the exception: the plain search finds 24 of them.
class SearchResults : public SearchPages {
protected:
    void SetUp() override
    {
        SearchPages::SetUp();
        // 12 plain posts and 12 posts of circle 5 hold the keyword (in the title or in the text); one does
        // not.
        QList<Json> posts;
        // The order matters to later tests, which pick posts by index: 0 to 11 are these plain
        // ones, 12 to 23 belong to circle 5, and 24 is the one without the keyword.
        for (int i = 0; i < 12; ++i)
            posts << Json{{"title", QStringLiteral("猫 %1").arg(i)}, {"content", "x"}, {"type", 1}};
        for (int i = 0; i < 12; ++i)
            posts << Json{
                {"title", ""}, {"content", QStringLiteral("圈里的猫 %1").arg(i)}, {"circleId", "5"}};
        posts << Json{{"title", "狗"}, {"content", "狗"}};
        notes().setPosts(kAuthor, posts);

        Json dramas = Json::array();
        for (int i = 0; i < 12; ++i)
            dramas.push_back(Json{{"id", 100 + i}, {"name", QStringLiteral("猫剧 %1").arg(i)}});
        // Hands the seed straight to the endpoint's handler, so it does not go through the client
        // code under test.
        DevService::Request seed;
        seed.method = "POST";
        seed.path = QStringLiteral("devservice/shortplay");
        seed.json = Json{{"dramas", dramas}, {"episodes", Json::array()}};
        ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(seed).has_value());

        // Room i gets the number 200 + i, so "猫播 3" can be recognised later by 203.
        for (int i = 0; i < 12; ++i) {
            QString error;
            ASSERT_TRUE(
                LiveEndpoints::of(dev()).addRoom(Json{{"liveRoomCode", QStringLiteral("RC%1").arg(i)},
                                                      {"liveRoomNo", QStringLiteral("%1").arg(200 + i)},
                                                      {"streamer", kAuthor},
                                                      {"title", QStringLiteral("猫播 %1").arg(i)}},
                                                 &error))
                << error.toStdString();
        }
        QList<Json> articles;
        for (int i = 1; i <= 12; ++i)
            articles << article(i);
        ArticleEndpoints::of(dev()).setArticles(articles);
    }

    // Runs a refresh (or a load more) of `vm` to its end.
    bool load(DynamicsSearchResultVm &vm, bool more)
    {
        // Returns false at once when the view model declines to start a load. Otherwise true means
        // only that loading has ended; a refused or unreadable reply ends it too, so callers check
        // hasError() separately.
        if (!(more ? vm.onLoading() : vm.onRefresh()))
            return false;
        return test_wait::until([&] { return !vm.model()->isLoading(); });
    }
};

TEST_F(SearchResults, EachKindAsksItsServiceWithItsScopeOnEveryPage)
{
    signInAs(kViewer);
    struct Case {
        int kind;
        QString scope;
        QString path;
        Query page1; // the keys checked of page 1 ("pageNo"/"pageNum" added per page)
        // Null for kinds 10 and 11, which get a person's posts as one whole list and have no page
        // number to check.
        const char *pageKey;
        int firstPage; // records of page 1
        bool secondPage;
        // The default is 10 + 2. Kind 1 sets 20, since its second page is full as well.
        int secondTotal = 12; // records after page 2 (the plain search finds the circle posts too)
    };
    const QString live = QStringLiteral("io-live/api/live/queryLivingList");
    // Kind 13 has an empty scope but still expects the viewer's id as userId, so there the id
    // comes from the signed-in user. Kinds 10, 11 and 12 take it from the scope. The rows with 0
    // records are scopes or collections for which nothing has been seeded.
    const Case cases[] = {
        {1, QString(), kFeed,
         Query{{"keyword", "猫"},
               {"timeOrd", "1"},
               {"circleLevel", ""},
               {"circleId", ""},
               {"circleTopicId", ""},
               {"pageSize", "10"},
               {"postType", "2"}},
         "pageNo", 10, true, 20},
        // From a topic page of plain posts: the topic id goes as circleId.
        {1, QStringLiteral("77"), kFeed,
         Query{{"circleId", "77"}, {"circleLevel", ""}, {"circleTopicId", ""}}, "pageNo", 0, false},
        // From the circle tab home: any circle; from a circle's home: that circle, on every page.
        {2, QString(), kFeed, Query{{"circleId", "-1"}, {"circleLevel", "2"}, {"keyword", "猫"}}, "pageNo",
         10, true},
        {2, QStringLiteral("5"), kFeed, Query{{"circleId", "5"}, {"circleLevel", "2"}}, "pageNo", 10, true},
        {3, QString(), QStringLiteral("io-note/api/shortplay/list"),
         Query{{"pageSize", "10"}, {"keyword", "猫"}}, "pageNo", 10, true},
        {13, QString(), QStringLiteral("io-note/api/shortplay/collcet/List"),
         Query{{"pageSize", "10"}, {"keyword", "猫"}, {"userId", kViewer}}, "pageNo", 0, false},
        {4, QString(), live, Query{{"pageSize", "10"}, {"keyword", "猫"}}, "pageNo", 10, true},
        {5, QString(), QStringLiteral("io-mall-front/api/front/article/hot/list"),
         Query{{"pageSize", "10"}, {"keyword", "猫"}}, "pageNum", 10, true},
        {12, kViewer, QStringLiteral("io-note/api/post/collcet/List"),
         Query{{"pageSize", "10"}, {"userId", kViewer}, {"keyword", "猫"}}, "pageNo", 0, false},
        {10, kAuthor, QStringLiteral("io-note/api/post/getMyList"),
         Query{{"showType", "1"}, {"userId", kAuthor}, {"keyword", "猫"}}, nullptr, 24, false},
        {11, kAuthor, QStringLiteral("io-note/api/post/getMyList"), Query{{"showType", "4"}}, nullptr, 24,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " scope " + c.scope.toStdString());
        // Starts the request count afresh, as several rows share a path.
        dev().clearRequests();
        DynamicsSearchResultVm vm(QStringLiteral("猫"), c.kind, c.scope);
        ASSERT_TRUE(load(vm, false));
        ASSERT_FALSE(vm.model()->hasError());
        EXPECT_EQ(requestsTo(c.path), 1);
        Query sent = lastQuery(c.path);
        // The "<absent>" default separates a key that was not sent from one sent empty:
        // circleLevel is expected as "" for kind 1 and would otherwise pass even if it were
        // missing.
        for (auto it = c.page1.begin(); it != c.page1.end(); ++it)
            EXPECT_EQ(sent.value(it.key(), QStringLiteral("<absent>")), it.value()) << it.key().toStdString();
        if (c.kind == 1 || c.kind == 2)
            EXPECT_FALSE(sent.contains(QStringLiteral("topicId")));
        if (c.pageKey)
            EXPECT_EQ(sent.value(QLatin1String(c.pageKey)), QStringLiteral("1"));
        EXPECT_EQ(vm.model()->rowCount(), c.firstPage);
        // A full page of 10 promises more. Kinds 10 and 11 return 24 records at once, yet have no
        // page key and so no further page.
        EXPECT_EQ(vm.model()->hasMore(), c.firstPage >= 10 && c.pageKey);
        if (!c.secondPage) {
            // A short page (or the one list of a person's posts) ends the paging: nothing more is asked.
            EXPECT_FALSE(vm.onLoading());
            EXPECT_EQ(requestsTo(c.path), 1);
            continue;
        }
        ASSERT_TRUE(load(vm, true));
        EXPECT_EQ(requestsTo(c.path), 2);
        const Query second = lastQuery(c.path);
        EXPECT_EQ(second.value(QLatin1String(c.pageKey)), QStringLiteral("2"));
        // The scope and the keyword must go out again with page 2, or the list would continue with
        // records of another search.
        for (auto it = c.page1.begin(); it != c.page1.end(); ++it)
            EXPECT_EQ(second.value(it.key(), QStringLiteral("<absent>")), it.value())
                << it.key().toStdString();
        // Page 2 is appended; a short one ends the paging.
        EXPECT_FALSE(vm.model()->hasError());
        EXPECT_EQ(vm.model()->rowCount(), c.secondTotal);
        // Kind 1 has 10 + 10 = 20 of its 24 matches and can go on; the others stop at 10 + 2 = 12.
        EXPECT_EQ(vm.model()->hasMore(), c.secondTotal == 20);
    }
}

TEST_F(SearchResults, KindsReadTheirRecordsAndUnknownKindsAskNothing)
{
    signInAs(kViewer);
    // Without a scope the search covers any circle, but circle 5 is the only one seeded, so each
    // record has to belong to it.
    DynamicsSearchResultVm circles(QStringLiteral("猫"), 2, QString());
    ASSERT_TRUE(load(circles, false));
    ASSERT_NE(circles.circlePosts(), nullptr);
    for (const DynamicsDetailEntity &post : circles.circlePosts()->records())
        EXPECT_EQ(post.circleId.value_or(QString()), QStringLiteral("5"));

    // The live list's reply is ciphertext: it is deciphered before it is read.
    DynamicsSearchResultVm rooms(QStringLiteral("猫播 3"), 4, QString());
    // Only one of the twelve titles contains "猫播 3"; "猫播 10" and "猫播 11" do not.
    ASSERT_TRUE(load(rooms, false));
    ASSERT_EQ(rooms.liveRooms()->size(), 1);
    EXPECT_EQ(rooms.liveRooms()->at(0).liveRoomTitle, QStringLiteral("猫播 3"));
    EXPECT_EQ(rooms.liveRooms()->at(0).liveRoomNo, QStringLiteral("203"));

    dev().clearRequests();
    // Kind 7 has no service behind it: both loads decline to start, and draining the events gives
    // a stray request the chance to show up before the list of requests is checked.
    DynamicsSearchResult page(QStringLiteral("猫"), 7, QString());
    EXPECT_FALSE(page.vm()->onRefresh());
    EXPECT_FALSE(page.vm()->onLoading());
    test_wait::drain();
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_EQ(page.vm()->model()->rowCount(), 0);
}

TEST_F(SearchResults, CollectedAndOwnPostsAreThoseOfTheScopedUser)
{
    // The viewer collects two posts holding the keyword and one without it.
    signInAs(kViewer);
    // Comes back in the order it was seeded, and is reused below as the base for the changed
    // posts.
    const QList<Json> stored = notes().posts(kAuthor);
    // Indexes 1, 3 and 24 are "猫 1", "猫 3" and "狗", so the keyword search has to leave the last
    // one out.
    for (int i : {1, 3, 24})
        ASSERT_TRUE(run(ApiDynamics::instance().dynamicsCollect(Json(json_util::integer(stored[i], "id"))))
                        .isSuccess());
    DynamicsSearchResultVm collects(QStringLiteral("猫"), 12, kViewer);
    ASSERT_TRUE(load(collects, false));
    QStringList titles;
    for (const PostCell &cell : collects.posts()->records())
        titles << cell.title;
    EXPECT_EQ(titles, (QStringList{"猫 1", "猫 3"}));
    // The viewer is still signed in, but the scope names the author, who has collected nothing. An
    // empty list shows that the scope decides whose collection is read.
    DynamicsSearchResultVm others(QStringLiteral("猫"), 12, kAuthor);
    ASSERT_TRUE(load(others, false));
    EXPECT_EQ(others.posts()->size(), 0);

    // Visibility 4 (only the author) lists the author's posts of that visibility.
    QList<Json> own = stored;
    // The seeded posts name no showType, and in that state kind 11 lists all 24 matches, as the
    // test of the kinds shows. Giving post 0 the value 4 and the others 1 leaves "猫 0" as the
    // single hit.
    own[0]["showType"] = 4;
    for (Json &p : own)
        if (!p.contains("showType"))
            p["showType"] = 1;
    notes().setPosts(kAuthor, own);
    DynamicsSearchResultVm hidden(QStringLiteral("猫"), 11, kAuthor);
    ASSERT_TRUE(load(hidden, false));
    ASSERT_EQ(hidden.posts()->size(), 1);
    EXPECT_EQ(hidden.posts()->at(0).title, QStringLiteral("猫 0"));
    EXPECT_FALSE(hidden.model()->hasMore());
    // Refreshed against a refusal, the list of a person's posts is empty rather than the old one.
    dev().queueReply(QStringLiteral("io-note/api/post/getMyList"),
                     dev().envelopeReply(10010, std::nullopt, QStringLiteral("稍后再试")));
    // load() still succeeds, because the refused request does come to an end; the refusal shows in
    // hasError().
    ASSERT_TRUE(load(hidden, false));
    EXPECT_TRUE(hidden.model()->hasError());
    EXPECT_EQ(hidden.posts()->size(), 0);
}

TEST_F(SearchResults, ArticlesAppendAndAShortOrBadPageKeepsTheList)
{
    // Nobody is signed in here, and the article list answers all the same. The empty keyword
    // leaves all twelve articles in.
    DynamicsSearchResultVm vm(QString(), 5, QString());
    ASSERT_TRUE(load(vm, false));
    ASSERT_EQ(vm.articles()->size(), 10);
    ASSERT_TRUE(load(vm, true));
    ASSERT_EQ(vm.articles()->size(), 12);
    EXPECT_EQ(vm.articles()->at(11).title, QStringLiteral("猫的文章 12"));

    // An empty page ends the paging without wiping the list.
    ASSERT_TRUE(load(vm, false));
    ASSERT_EQ(vm.articles()->size(), 10);
    ASSERT_TRUE(load(vm, true));
    ArticleEndpoints::of(dev()).setArticles({});
    // A refresh asks for the first page again. The service now answers successfully with no
    // articles, so the twelve on show are replaced by none, unlike the failed reply further down.
    ASSERT_TRUE(vm.onRefresh());
    ASSERT_TRUE(test_wait::until([&] { return !vm.model()->isLoading(); }));
    EXPECT_EQ(vm.articles()->size(), 0);

    // A reply with an "id" sent as text fails as a whole: the list stays.
    QList<Json> mixed;
    for (int i = 1; i <= 10; ++i)
        mixed << article(i);
    ArticleEndpoints::of(dev()).setArticles(mixed);
    ASSERT_TRUE(load(vm, false));
    ASSERT_EQ(vm.articles()->size(), 10);
    // One bad record among ten is enough: the other nine are not taken over either. The numeric id
    // 4 checked at the end is therefore still the one from the earlier load.
    mixed[3]["id"] = "4";
    ArticleEndpoints::of(dev()).setArticles(mixed);
    ASSERT_TRUE(load(vm, false));
    EXPECT_TRUE(vm.model()->hasError());
    EXPECT_EQ(vm.articles()->size(), 10);
    EXPECT_EQ(vm.articles()->at(3).id, 4);
}

TEST_F(SearchResults, ArticleRecordsKeepWhatTheyCarryAndWriteTheTwelveKeys)
{
    // The values of cid, isHot and synopsis are an array, a boolean and an object, and all three
    // are written back unchanged.
    const Json sent = Json{{"id", 7},
                           {"cid", Json::array({1, 2})},
                           {"title", "标题"},
                           {"isHot", true},
                           {"synopsis", Json{{"a", 1}}}};
    const auto read = InformationHomeEntity::fromJson(sent);
    ASSERT_TRUE(read.has_value());
    // Comparing the dumped text also fixes the order of the keys. Five of the twelve were sent;
    // the other seven are written as null.
    EXPECT_EQ(json_util::dump(read->toJson()),
              QStringLiteral(R"({"id":7,"cid":[1,2],"title":"标题","author":null,"cover":null,"visit":null,)"
                             R"("sort":null,"status":null,"isHot":true,"isBanner":null,"createTime":null,)"
                             R"("synopsis":{"a":1}})"));
    // These keys are strict, unlike the loose ones above: id must be a number, and title, cover
    // and createTime must be text. An array in place of the object is refused too.
    for (const Json &bad : {Json{{"id", "7"}}, Json{{"title", 3}}, Json{{"cover", false}},
                            Json{{"createTime", 1}}, Json::array()})
        EXPECT_FALSE(InformationHomeEntity::fromJson(bad).has_value()) << bad.dump();
}

TEST_F(SearchResults, AnArticleCardOpensItsPageForASignedInUserOnly)
{
    // The first article has only a title, which shows what the card and the detail page make of a
    // missing id, cover and time.
    ArticleEndpoints::of(dev()).setArticles({Json{{"title", "没有编号的文章"}}, article(2)});
    auto *page = new DynamicsSearchResult(QString(), 5, QString());
    show(page);
    PostGridView *grid = page->grid();
    ASSERT_TRUE(test_wait::until(
        [&] { return grid->model()->rowCount() == 2 && !page->vm()->model()->isLoading(); }));
    EXPECT_EQ(grid->columns(), 1);
    // Carries out the pending layout now, so that the rectangles read below are where the cards
    // really are when the click arrives.
    grid->executeDelayedItemsLayout();
    RowDelegate *cards = grid->cardDelegate();
    const RowLayout first = cards->layoutInView(grid, grid->model()->index(0, 0));
    // No cover: the error view stands in its place.
    EXPECT_EQ(first.text(QStringLiteral("cover.error")), QStringLiteral("加载失败了"));
    EXPECT_EQ(first.text(QStringLiteral("title")), QStringLiteral("没有编号的文章"));

    // Signed out, the tap brings up the login prompt and the results page stays on top.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.rect(QStringLiteral("title")).center());
    ASSERT_TRUE(test_wait::until([&] { return loginPrompts == 1; }));
    EXPECT_EQ(nav->topPage(), page);

    // Signing in does not replay the earlier tap, so the card is clicked again at the same place.
    signInAs(kViewer);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.rect(QStringLiteral("title")).center());
    ASSERT_TRUE(test_wait::until([&] { return nav->topPage() != page; }));
    auto *detail = qobject_cast<InformationDetailWebView *>(nav->topPage());
    ASSERT_NE(detail, nullptr);
    // The missing id reaches the detail page as 0, and the missing time as the text "0".
    EXPECT_EQ(detail->id(), 0);
    EXPECT_EQ(detail->title(), QStringLiteral("没有编号的文章"));
    EXPECT_EQ(detail->createTime(), QStringLiteral("0"));
    EXPECT_EQ(loginPrompts, 1);
}

TEST_F(SearchResults, DramaAndLiveCardsShowTheirRecordAndAskASignedOutUserToLogIn)
{
    for (int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        // The live list answers signed-in callers; the tap below is a signed-out user's.
        if (kind == 4)
            signInAs(kViewer);
        auto *page = new DynamicsSearchResult(QStringLiteral("猫"), kind, QString());
        show(page);
        PostGridView *grid = page->grid();
        // Waiting for hasLoaded() as well matters, because a page that has not begun its first
        // load is not loading either.
        ASSERT_TRUE(test_wait::until(
            [&] { return page->vm()->model()->hasLoaded() && !page->vm()->model()->isLoading(); }));
        ASSERT_EQ(grid->model()->rowCount(), 10);
        EXPECT_EQ(grid->columns(), 2);
        grid->executeDelayedItemsLayout();
        // Cards of one row sit side by side.
        EXPECT_EQ(grid->columnOf(0), 0);
        // With two columns, record 1 lands beside record 0 instead of below it.
        EXPECT_EQ(grid->columnOf(1), 1);
        if (kind == 4)
            EXPECT_NE(qobject_cast<LiveHomeItem *>(grid->cardDelegate()), nullptr) << "the live rooms' own card";
        const RowLayout card = grid->cardDelegate()->layoutInView(grid, grid->model()->index(0, 0));
        EXPECT_EQ(card.text("title"), kind == 3 ? QStringLiteral("猫剧 0") : QStringLiteral("猫播 0"));
        EXPECT_EQ(card.text("cover.error"), QStringLiteral("加载失败了"));
        // Logging out only after the list has arrived gives a filled page with a signed-out user
        // in front of it, which the live kind could not reach otherwise.
        UserInfoVm::instance().logout();
        // The counter runs on through both kinds, so each pass compares with its own starting
        // value: 0 to 1, then 1 to 2.
        const int prompts = loginPrompts;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, card.rect("title").center());
        ASSERT_TRUE(test_wait::until([&] { return loginPrompts == prompts + 1; }));
        EXPECT_EQ(nav->topPage(), page);
        // The tap must stop at the prompt; no live room has been joined.
        EXPECT_TRUE(LiveEndpoints::of(dev()).joins().isEmpty());
        nav->pop();
        test_wait::drain();
    }
}

TEST_F(SearchResults, ALikeEventUpdatesTheFirstCopyOfItsPost)
{
    signInAs(kViewer);
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        DynamicsSearchResultVm vm(QStringLiteral("猫"), kind, QString());
        ASSERT_TRUE(load(vm, false));
        // Created after the load has ended, so it records only the changes that the events cause.
        QSignalSpy changes(vm.model(), &QAbstractItemModel::dataChanged);
        // The two lists hold different record types: a post cell has a plain id, a circle post an
        // optional one.
        const std::int64_t listed = kind == 1 ? vm.posts()->at(2).id : *vm.circlePosts()->at(2).id;
        // No listed post has this id, so the event must change nothing. It is fired first: if it
        // did touch a row, its signal would come before the one for row 2.
        app_main::eventBus().fire(DynamicsLikeEvent{999999, 1, 5});
        // Carries a like state but no total, so likeTotal has to keep its 0.
        app_main::eventBus().fire(DynamicsLikeEvent{listed, 1, std::nullopt});
        ASSERT_TRUE(test_wait::until([&] { return changes.size() == 1; }));
        EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 2);
        if (kind == 1) {
            // A post cell holds the like state twice, as its own flag and inside its record, and
            // both must follow the event.
            EXPECT_TRUE(vm.posts()->at(2).isLike);
            EXPECT_EQ(vm.posts()->at(2).record.isLike, 1);
            EXPECT_EQ(vm.posts()->at(2).likeTotal, 0);
        } else {
            EXPECT_EQ(vm.circlePosts()->at(2).isLike, 1);
            EXPECT_EQ(vm.circlePosts()->at(2).likeTotal, 0);
        }
    }
}

} // namespace dynamics_search_results_test
