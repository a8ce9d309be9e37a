// The video feed over the stand-in notes service with players that tests control: paging, view records,
// gone posts, which page plays, and closing.
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/components/cached_network_image.h"
#include "app/components/confirm_dialog.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/spin_kit_circle.h"
#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/components/video_surface.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/video_feed/video_feed_view.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/short_video_item.h"
#include "app/video_feed/widgets/video_author_block.h"
#include "app/video_feed/widgets/video_feed_header.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/shop/shop_web_view.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "plugins/video_playback_plugin.h"
#include "plugins/video_processing_plugin.h"
#include "tests/short/fake_video_players.h"
#include "tests/short/real_player_probe.h"
#include "tests/support/http_test_support.h"
#include "tests/support/video_clips.h"

namespace video_feed_test {

namespace {

// The author owns what seed() puts into the service and the viewer is the one signed in. Tests
// about one's own post store it under kViewer instead.
const QString kAuthor = QStringLiteral("40001");
const QString kViewer = QStringLiteral("40002");

class VideoFeedTest : public HttpTestBase {
protected:
    // The base is set up first and torn down last, so the service is there for the accounts made
    // here and for whatever the view still asks while it closes.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        registrar.registerService<VideoPlayerFactory>(players);
        app_state::setHost(nullptr, &registrar);
        // Pages and pager jump at once, so the tests need not wait for a movement to end before
        // they look at the result.
        Navigator::setTransitionDurationMs(0);
        VerticalPager::animationMs = 0;
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        accounts.addUser(kAuthor, QStringLiteral("13800000041"), QStringLiteral("pw-123456"),
                         QStringLiteral("Ann"));
        // addUser returns the account's token, which signInViewer() needs for the record and for
        // the request headers' base map.
        token = accounts.addUser(kViewer, QStringLiteral("13800000042"), QStringLiteral("pw-123456"),
                                 QStringLiteral("Bo"));
        signInViewer();
        navigator.setRoot(true);
        navigator.resize(360, 640);
        // A plain page below the feed gives closing something to return to and gives the event
        // listeners of the tests an owner that outlives the feed.
        home = new QWidget;
        navigator.pushPage(home, Navigator::Transition::none);
        navigator.show();
        // Counted before a feed exists, so a test can tell how many listeners the feed adds and
        // whether they are gone after it closes.
        listeners = app_main::eventBus().listenerCount();
    }

    // The view goes first, then its players are given up to five seconds to go, and only then is
    // the host cleared. The result of the wait is not checked here; a test that cares about
    // leftover players checks it itself. The dialog builder, the pager's duration and the base map
    // are static or shared, so they would reach the next test if they were not put back.
    void TearDown() override
    {
        if (view)
            navigator.removeRoute(view);
        test_wait::until([&] { return players->log->liveCount == 0; }, 5000);
        app_state::setHost(nullptr, nullptr);
        LoginRouter::setDialogBuilder(nullptr);
        VerticalPager::animationMs = VerticalPager::kAnimationMs;
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // The sign-in lives in two places: UserInfoVm, which the views ask, and the base map, which
    // holds the user and token. Both have to agree, which is why a test that signs out completely
    // clears both.
    void signInViewer()
    {
        Json record = Json{{"user_uid", kViewer}, {"nickname", "Bo"}, {"phone", "13800000042"}};
        record["token"] = token;
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // Each post can be recognised by its id in the title, in the comment count and in both
    // addresses. The cover comes first and the video second: id 3 gives /c/3.jpg and then
    // /v/3.mp4.
    static Json post(int id)
    {
        return Json{{"id", id},
                    {"type", 2},
                    {"title", "视频" + std::to_string(id)},
                    {"commentTotal", id},
                    {"fileUrls", Json::array({"https://cdn.example.com/c/" + std::to_string(id) + ".jpg",
                                              "https://cdn.example.com/v/" + std::to_string(id) + ".mp4"})}};
    }
    // Video posts with ids `from`..`to`, in that order.
    void seed(int from, int to, const QList<Json> &more = {})
    {
        // setPosts replaces what the author had before, so seeding again with fewer posts is how a
        // test makes posts disappear from the service.
        QList<Json> posts;
        for (int id = from; id <= to; ++id)
            posts << post(id);
        posts << more;
        NotesEndpoints::of(dev()).setPosts(kAuthor, posts);
    }
    // Must match the video address that post() builds, because the log of the players is looked up
    // by this text.
    static QString videoOf(std::int64_t id)
    {
        return QStringLiteral("https://cdn.example.com/v/%1.mp4").arg(id);
    }

    // Opens the feed with nothing but an id, so all other data has to come from the service. It
    // waits until the current page plays and, unless expectedPosts is negative, until the feed
    // holds that many posts; then it waits for the remaining requests to end.
    void open(int openedId, int mode = VideoFeedVm::kModeDynamics, int expectedPosts = -1)
    {
        DynamicsDetailEntity opened;
        opened.id = openedId;
        view = new VideoFeedView({opened}, mode);
        handled = std::make_unique<QSignalSpy>(view.data(), &VideoFeedView::pageChangeHandled);
        navigator.pushPage(view, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] {
            return view->isFeedVisible() && view->currentItem() && view->currentItem()->isPlaying() &&
                   (expectedPosts < 0 || int(view->vm()->posts.size()) == expectedPosts);
        }));
        settle();
    }
    // Waits until no request is under way. Counting requests before that could miss one that is
    // still on its way.
    void settle()
    {
        ASSERT_TRUE(test_wait::until([&] { return http_request::_requestingList().isEmpty(); }));
    }
    // Moves to a page and waits for what the move starts: the view record and perhaps a further
    // feed page. The loading flag is checked after the requests, since the answer still has to be
    // taken into the feed once it has arrived.
    void pageTo(int index)
    {
        view->pager()->jumpToPage(index);
        settle();
        ASSERT_TRUE(test_wait::until([&] { return !view->vm()->isLoadingMore; }));
    }
    QList<std::int64_t> ids() const
    {
        QList<std::int64_t> out;
        for (const auto &p : view->vm()->posts)
            out << p->id.value_or(0);
        return out;
    }
    // The pointers lead into the service's own list of requests, so use them before more requests
    // are made and ask again after that.
    QList<const DevService::Request *> requestsTo(const QString &path)
    {
        QList<const DevService::Request *> out;
        for (const DevService::Request &r : dev().requests())
            if (r.path == path)
                out << &r;
        return out;
    }
    // The post ids of the view records in the order the service received them, repeats included.
    QStringList browsed()
    {
        QStringList out;
        for (const DevService::Request *r : requestsTo(QStringLiteral("io-note/api/post/browse/add")))
            out << r->query.queryItemValue(QStringLiteral("postId"));
        return out;
    }
    // The first check covers the whole test so far, since the log keeps the highest number of
    // players that ever played together. The loop then compares the three signs of each built
    // page. A page without a player counts as not playing, which is right for a neighbour but
    // fails for the current page.
    void expectOnlyCurrentPlays()
    {
        EXPECT_LE(players->log->mostPlayingAtOnce, 1);
        for (ShortVideoItem *item : view->items()) {
            const bool current = item == view->currentItem();
            EXPECT_EQ(item->isPlaying(), current) << item->postId();
            EXPECT_EQ(item->player() && item->player()->isPlaying(), current) << item->postId();
            EXPECT_EQ(item->showsPlayIcon(), !current) << item->postId();
        }
    }

    PluginRegistrar registrar;
    // Shared with the registrar, so the log can still be read after the views that used the
    // players are gone.
    std::shared_ptr<fake_video::Players> players = std::make_shared<fake_video::Players>();
    QString token;
    // Declared after registrar and players, so it is destroyed before them and any page left in it
    // goes while its services still exist.
    Navigator navigator;
    QWidget *home = nullptr;
    // Turns null when the feed is deleted, so waiting for !view is how the tests wait for the page
    // to be really gone.
    QPointer<VideoFeedView> view;
    std::unique_ptr<QSignalSpy> handled;
    int listeners = 0;
};

TEST_F(VideoFeedTest, TheOpenedPostComesFirstThenPagesOfTwentyWithTheOpenedOneShownOnce)
{
    // With 45 posts in pages of twenty, two full pages can be read and there is still more to
    // come.
    seed(1, 45);
    open(5, VideoFeedVm::kModeDynamics, 20);
    // The opened post's detail, its view record, then the first page (20 posts, 5 among them dropped).
    EXPECT_EQ(ids().size(), 20);
    EXPECT_EQ(ids().front(), 5);
    // The opened post and twenty listed ones would make 21, but 5 is among the listed ones and is
    // dropped, which leaves 20.
    EXPECT_EQ(ids().count(5), 1);
    EXPECT_EQ(browsed(), QStringList({"5"}));
    const auto lists = requestsTo(QStringLiteral("io-note/api/post/getPageList"));
    ASSERT_EQ(lists.size(), 1);
    const QUrlQuery &q = lists.front()->query;
    EXPECT_EQ(q.queryItemValue(QStringLiteral("pageNo")), QStringLiteral("1"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("pageSize")), QStringLiteral("20"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("hotOrd")), QStringLiteral("1"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("type")), QStringLiteral("2"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("postType")), QStringLiteral("1"));
    // Outside circle mode the circle id is empty; the next test shows the value sent in circle
    // mode.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("circleId")), QString());
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(view->pager()->pageCount(), 20);

    // One step short of the place that loads more: index 17 of 20 must not ask for a page.
    pageTo(17);
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getPageList")).size(), 1);
    pageTo(18); // index 18 of 20: two before the end
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getPageList")).size(), 2);
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getPageList"))
                  .last()
                  ->query.queryItemValue(QStringLiteral("pageNo")),
              QStringLiteral("2"));
    // Page 2 brings ids 21 to 40. None of them is in the feed yet, so all twenty are added.
    EXPECT_EQ(ids().size(), 40);
    EXPECT_EQ(view->pager()->pageCount(), 40);
    expectOnlyCurrentPlays();
}

TEST_F(VideoFeedTest, CircleModeAndSignedOutAskWhatTheyShould)
{
    seed(1, 3);
    open(2, VideoFeedVm::kModeCircle, 3);
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getPageList"))
                  .front()
                  ->query.queryItemValue(QStringLiteral("circleId")),
              QStringLiteral("-1"));
    navigator.removeRoute(view);
    // The old feed has to be gone before open() puts a new one into the same pointer, or its
    // requests and players could mix with those of the new feed.
    ASSERT_TRUE(test_wait::until([&] { return !view; }));

    // Undoes both halves of signInViewer(), so the feed asks the route for signed-out readers.
    UserInfoVm::instance().logout();
    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    open(2, VideoFeedVm::kModeDynamics, 3);
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/noLogin/getPageList")).size(), 1);
}

TEST_F(VideoFeedTest, AnEmptyLaterPageEndsPagingAndAFailedOneIsAskedAgain)
{
    // With 21 posts, page 1 holds twenty, page 2 holds one and page 3 is empty.
    seed(1, 21);
    // Page 2 fails once, then answers.
    int failures = 1;
    dev().setHandler(QStringLiteral("io-note/api/post/getPageList"),
                     [&failures](const DevService::Request &request) -> std::optional<DevService::Reply> {
                         // The counter is only touched for page 2, since the second condition is
                         // not evaluated otherwise. The first request finds 1 and fails, the next
                         // finds 0 and passes. Returning no reply leaves the request to the
                         // service's normal answer.
                         if (request.query.queryItemValue(QStringLiteral("pageNo")) == QLatin1String("2") &&
                             failures-- > 0)
                             return DevService::plainReply(500, nullptr, QStringLiteral("busy"));
                         return std::nullopt;
                     });
    open(1, VideoFeedVm::kModeDynamics, 20);
    pageTo(18);
    // page holds the last page that was read, so a failure must leave it at 1. Moving it on before
    // the answer would skip post 21 for good.
    EXPECT_EQ(view->vm()->page, 1) << "the failed page is asked again next time";
    EXPECT_EQ(ids().size(), 20);
    pageTo(19);
    auto asked = requestsTo(QStringLiteral("io-note/api/post/getPageList"));
    // The three requests are page 1, the failed page 2 and page 2 again.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2]->query.queryItemValue(QStringLiteral("pageNo")), QStringLiteral("2"));
    EXPECT_EQ(ids().size(), 21);
    // A page with a single post is shorter than asked for but does not end paging; only an empty
    // one does.
    EXPECT_TRUE(view->vm()->hasMore);
    pageTo(20);
    // Page 3 has nothing: paging ends, nothing more is asked.
    EXPECT_FALSE(view->vm()->hasMore);
    // Both moves below are within the last pages, where a feed that still had more would ask
    // again.
    const int before = int(requestsTo(QStringLiteral("io-note/api/post/getPageList")).size());
    pageTo(19);
    pageTo(20);
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getPageList")).size(), before);
}

TEST_F(VideoFeedTest, ViewRecordsGoOncePerChangeAndAHalfDragRecordsNothing)
{
    seed(1, 5);
    open(1, VideoFeedVm::kModeDynamics, 5);
    pageTo(1);
    pageTo(0);
    // Coming back to post 1 is a change of page as well, so it is recorded a second time.
    EXPECT_EQ(browsed(), QStringList({"1", "2", "1"}));
    // A drag turned back before half way changes nothing.
    VerticalPager *pager = view->pager();
    // The pointer goes 200 pixels up and is back to 20 at the release, both less than half of the
    // 640 pixel high window. The page must return without a view record and without a change of
    // what plays.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(180, 500));
    QTest::mouseMove(pager, QPoint(180, 400));
    QTest::mouseMove(pager, QPoint(180, 300));
    QTest::mouseMove(pager, QPoint(180, 480));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(180, 480));
    settle();
    EXPECT_EQ(browsed(), QStringList({"1", "2", "1"}));
    expectOnlyCurrentPlays();
}

TEST_F(VideoFeedTest, LikeAndCollectToggleTheTappedPostAndTellTheApp)
{
    seed(1, 4);
    std::vector<DynamicsLikeEvent> likes;
    int collects = 0;
    // The events are collected rather than only counted, because each one has to carry the id, the
    // flag and the total after the toggle.
    app_main::eventBus().on<DynamicsLikeEvent>(home, [&](const DynamicsLikeEvent &e) { likes.push_back(e); });
    app_main::eventBus().on<DynamicsCollectEvent>(home, [&](const DynamicsCollectEvent &) { ++collects; });
    open(1, VideoFeedVm::kModeDynamics, 4);
    VideoFeedVm *vm = view->vm();
    // Hands out the feed's own shared post and not a copy, so values written through it are the
    // ones the view model toggles, and the results can be read from it afterwards.
    const auto postOf = [&](std::int64_t id) { return vm->posts[size_t(vm->indexOf(id))]; };
    // A case gives the flag and the total before and after one toggle. No flag before means that
    // nothing is known about the viewer's choice, which counts as not collected.
    struct Case {
        const char *name;
        std::int64_t id;
        bool collect;
        std::optional<std::int64_t> flagBefore;
        std::int64_t totalBefore;
        int flagAfter;
        std::int64_t totalAfter;
    };
    // Post 3 is not the current post: a tap that lands while the pager moves toggles the post tapped.
    const Case cases[] = {
        {"liked at 0 stays at 0", 2, false, 1, 0, 0, 0},
        {"like at 5", 3, false, 0, 5, 1, 6},
        {"unlike at 6", 3, false, 1, 6, 0, 5},
        {"collect without a flag", 4, true, std::nullopt, 2, 1, 3},
        {"uncollect at 3", 4, true, 1, 3, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values are written straight into the post, so each row is independent of
        // what the rows before it left. The first row has the flag set at a total of 0: taking the
        // like back must not lead to -1.
        auto target = postOf(c.id);
        (c.collect ? target->isCollect : target->isLike) = c.flagBefore;
        (c.collect ? target->collectTotal : target->likeTotal) = c.totalBefore;
        likes.clear();
        const int collectsBefore = collects;
        QSignalSpy changed(vm, &VideoFeedVm::changed);
        // The toggle is addressed by post id and not by the current page, as in a tap that lands
        // while the pager moves.
        run(c.collect ? vm->favoritePost(c.id) : vm->favorite(c.id));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(c.collect ? target->isCollect : target->isLike, c.flagAfter);
        EXPECT_EQ(c.collect ? target->collectTotal : target->likeTotal, c.totalAfter);
        // The current post is another one than the target, so it and its flags must be untouched.
        EXPECT_EQ(vm->currentPost->id, 1);
        EXPECT_EQ(postOf(1)->isLike.value_or(0), 0);
        EXPECT_EQ(postOf(1)->isCollect.value_or(0), 0);
        // Events are delivered on a later turn; a second one would have come by the time the first has.
        ASSERT_TRUE(test_wait::until([&] { return collects > collectsBefore || !likes.empty(); }));
        QCoreApplication::processEvents();
        // Each kind of toggle sends its own event and not the other's, so the silent side is
        // checked as well.
        if (c.collect) {
            EXPECT_EQ(collects, collectsBefore + 1);
            EXPECT_TRUE(likes.empty());
        } else {
            EXPECT_EQ(collects, collectsBefore);
            ASSERT_EQ(likes.size(), 1u);
            EXPECT_EQ(likes[0].id, c.id);
            EXPECT_EQ(likes[0].isLike, c.flagAfter);
            EXPECT_EQ(likes[0].likeTotal, c.totalAfter);
        }
    }
    // The service kept the viewer's toggles: post 3 liked then unliked, post 4 collected then uncollected.
    const BaseResponse detail = run(ApiDynamics::instance().getDynamicsDetail(3));
    ASSERT_TRUE(detail.isSuccess());
    EXPECT_EQ(detail.data.value("isLike", -1), 0);

    // A refused toggle changes nothing and tells nobody.
    dev().setHandler(QStringLiteral("io-note/api/post/like"),
                     [](const DevService::Request &) -> std::optional<DevService::Reply> {
                         return DevService::plainReply(10001, nullptr, QStringLiteral("down"));
                     });
    auto third = postOf(3);
    // The last like row left post 3 with flag 0 and total 5, and these values must survive the
    // refusal. The list is emptied so that an event seen below can only come from the refused
    // toggle.
    likes.clear();
    QSignalSpy changed(vm, &VideoFeedVm::changed);
    run(vm->favorite(3));
    // Events arrive on a later turn, so the queue is worked off once before their absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(third->isLike, 0);
    EXPECT_EQ(third->likeTotal, 5);
    EXPECT_TRUE(likes.empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(VideoFeedTest, FollowTurnsOverTheCurrentPostAndTheServiceKeepsIt)
{
    seed(1, 3);
    int follows = 0;
    app_main::eventBus().on<DynamicsFollowEvent>(home, [&](const DynamicsFollowEvent &) { ++follows; });
    open(1, VideoFeedVm::kModeDynamics, 3);
    VideoFeedVm *vm = view->vm();
    EXPECT_NE(vm->currentPost->isFollowerAuthor, 1);
    // Runs the same call twice: the first follows the author and the second takes it back, each
    // time as the opposite of the current state.
    for (const int expected : {1, 0}) {
        SCOPED_TRACE(expected);
        run(vm->subscribe(kAuthor));
        EXPECT_EQ(vm->currentPost->isFollowerAuthor, expected);
        // The first entry of the list and the current post are the same post, so the change must
        // be visible through both.
        EXPECT_EQ(vm->posts.front()->isFollowerAuthor, expected);
        const BaseResponse detail = run(ApiDynamics::instance().getDynamicsDetail(1));
        ASSERT_TRUE(detail.isSuccess());
        EXPECT_EQ(detail.data.value("isFollowerAuthor", -1), expected);
        // Feed pages tell it too, and the control route lists the viewer's follows.
        ApiDynamics::FeedQuery query;
        // Asks for the video posts as the feed does. All of them are by the same author, so each
        // has to carry the new state.
        query.type = "2";
        const BaseResponse page = run(ApiDynamics::instance().getDynamicsList(1, 20, query));
        ASSERT_TRUE(page.isSuccess());
        for (const Json &listed : page.data.value("lists", Json::array()))
            EXPECT_EQ(listed.value("isFollowerAuthor", -1), expected) << listed.dump();
        DevService::Request control;
        control.path = QStringLiteral("devservice/follows");
        control.query.addQueryItem(QStringLiteral("userId"), kViewer);
        // The control route is called directly, without a request over HTTP. Within the loop this
        // name stands for the route's answer and hides the event counter outside.
        const auto follows = NotesEndpoints::of(dev()).handle(control);
        ASSERT_TRUE(follows.has_value());
        // After the first round the list holds just the author's id, after the second it is empty.
        EXPECT_EQ(json_util::parse(follows->body)->at("data"),
                  expected ? Json::array({kAuthor.toStdString()}) : Json::array());
    }
    // Waits for at least two events and then runs the queue once more, so that a surplus one would
    // break the equality below.
    ASSERT_TRUE(test_wait::until([&] { return follows >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(follows, 2);
    // Other posts of the same author keep their state until read again.
    EXPECT_NE(vm->posts[1]->isFollowerAuthor, 1);
}

TEST_F(VideoFeedTest, TheOverlayShowsThePostAndItsButtonsToggleIt)
{
    Json untitled = post(1);
    // This is the four-letter text, not a JSON null; the overlay has to treat it as no title.
    untitled["title"] = "null";
    Json liked = post(2);
    // A count other than 0 lets the like go up to 6 and back to 5, so a label that merely shows
    // the flag would fail.
    liked["likeTotal"] = 5;
    NotesEndpoints::of(dev()).setPosts(kAuthor, {untitled, liked, post(3)});
    open(1, VideoFeedVm::kModeDynamics, 3);
    ShortVideoItem *item = view->currentItem();
    // The title "null" is hidden; a real one shows.
    EXPECT_TRUE(item->title()->isHidden());
    pageTo(1);
    // Another page is current after the move, so the item has to be fetched again.
    item = view->currentItem();
    ASSERT_EQ(item->postId(), 2);
    EXPECT_FALSE(item->title()->isHidden());
    EXPECT_EQ(item->title()->text(), QStringLiteral("视频2"));
    EXPECT_EQ(item->commentButton()->label(), QStringLiteral("2"));

    const QString filled = QStringLiteral("assets/dynamics/icon_video_like.png");
    const QString outlined = QStringLiteral("assets/dynamics/icon_video_like_border.png");
    struct Step {
        QString icon;
        QString count;
    };
    EXPECT_EQ(item->likeButton()->icon(), outlined);
    EXPECT_EQ(item->likeButton()->label(), QStringLiteral("5"));
    for (const Step &step : {Step{filled, QStringLiteral("6")}, Step{outlined, QStringLiteral("5")}}) {
        SCOPED_TRACE(step.count.toStdString());
        // The label changes only after the service has answered. The icon is checked after that
        // wait, since both come from the same change of the post.
        QTest::mouseClick(item->likeButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return item->likeButton()->label() == step.count; }));
        EXPECT_EQ(item->likeButton()->icon(), step.icon);
    }
    // The page itself kept playing: a tap on a button is not a tap on the video.
    EXPECT_TRUE(item->isPlaying());

    EXPECT_EQ(item->collectButton()->label(), QStringLiteral("0"));
    QTest::mouseClick(item->collectButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return item->collectButton()->label() == QStringLiteral("1"); }));
    EXPECT_EQ(item->collectButton()->icon(), QStringLiteral("assets/dynamics/icon_video_collect.png"));

    // The button follows on the first click and takes it back on the second. The text and the
    // post's flag must agree after each.
    for (const QString &expected : {QStringLiteral("已关注"), QStringLiteral("关注")}) {
        QTest::mouseClick(item->followButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return item->followButton()->text() == expected; }));
        EXPECT_EQ(view->vm()->currentPost->isFollowerAuthor == 1, expected == QStringLiteral("已关注"));
    }
}

TEST_F(VideoFeedTest, SignedOutTheOverlayButtonsOnlyOpenTheLoginDialogAndTheGoodsLinkOpensTheShopNotice)
{
    Json withGoods = post(1);
    withGoods["productId"] = "88";
    withGoods["productName"] = "茶杯";
    withGoods["productImg"] = "https://cdn.example.com/p/88.jpg";
    NotesEndpoints::of(dev()).setPosts(kAuthor, {withGoods, post(2)});
    open(1, VideoFeedVm::kModeDynamics, 2);
    int prompts = 0;
    // Counts how often a login dialog is built and gives it a plain label as content, so the test
    // needs no real login page.
    LoginRouter::setDialogBuilder([&prompts] {
        ++prompts;
        return new QLabel(QStringLiteral("请先登录"));
    });
    // Signing out after open() keeps the loaded feed on the page, so the buttons are all there and
    // only their taps are refused.
    UserInfoVm::instance().logout();
    ShortVideoItem *item = view->currentItem();
    const auto requestsBefore = dev().requests().size();
    const QList<QWidget *> buttons = {item->likeButton(), item->commentButton(), item->collectButton(),
                                      item->moreButton(), item->followButton(),  item->avatar()};
    // Each tap must lead to exactly one prompt. Waiting for it before the next click keeps the
    // prompts from being mixed up.
    for (QWidget *button : buttons) {
        const int before = prompts;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return prompts == before + 1; }));
    }
    QCoreApplication::processEvents();
    // No button sent anything before the sign-in check, neither a like nor a request for the
    // author's page.
    EXPECT_EQ(dev().requests().size(), requestsBefore);
    EXPECT_EQ(item->likeButton()->label(), QStringLiteral("0"));
    EXPECT_EQ(item->followButton()->text(), QStringLiteral("关注"));
    EXPECT_EQ(navigator.findChild<CommentMenuSheet *>(), nullptr);
    EXPECT_EQ(navigator.findChild<OtherDynamicsPeopleInfo *>(), nullptr);
    EXPECT_TRUE(item->isPlaying()) << "a refused tap leaves the video playing";

    // The goods link asks no sign-in: it pauses the page and opens the shop's notice for the product.
    ASSERT_FALSE(item->goodsLink()->isHidden());
    EXPECT_EQ(item->goodsName()->text(), QStringLiteral("茶杯"));
    QTest::mouseClick(item->goodsLink(), Qt::LeftButton);
    ShopWebView *shop = nullptr;
    ASSERT_TRUE(test_wait::until([&] { return (shop = navigator.findChild<ShopWebView *>()) != nullptr; }));
    // The product id from the post ends up in the shop's address, 88 here.
    EXPECT_TRUE(shop->address().endsWith(QStringLiteral("&toGoodDetail=1&productId=88")));
    // The notice can be on any of the page's labels, so all of them are searched.
    bool notice = false;
    for (const QLabel *label : shop->findChildren<QLabel *>())
        notice = notice || label->text() == QStringLiteral("请在App端支付购买");
    EXPECT_TRUE(notice);
    EXPECT_TRUE(item->isPaused());
    // Still one prompt per button: the tap on the goods link has added none.
    EXPECT_EQ(prompts, int(buttons.size()));
    // The shop page lies over the feed and is removed before the pager is used again.
    navigator.removeRoute(shop);
    // Without a product id the next post shows no goods link.
    pageTo(1);
    EXPECT_TRUE(view->currentItem()->goodsLink()->isHidden());
}

TEST_F(VideoFeedTest, TheTextFoldsInABoxThatScrollsPastItsHeightAndTheAvatarOpensTheAuthorsPage)
{
    QStringList lines;
    // Forty lines are far more than the box can show when opened, so the limit and the scrolling
    // are both reached.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("第%1行：山顶的风很大").arg(i);
    Json talkative = post(1);
    talkative["content"] = lines.join(QLatin1Char('\n')).toStdString();
    Json brief = post(2);
    brief["content"] = "一句话";
    NotesEndpoints::of(dev()).setPosts(kAuthor, {talkative, brief, post(3)});
    open(1, VideoFeedVm::kModeDynamics, 3);
    ShortVideoItem *item = view->currentItem();
    ExpandableMoreTextField *content = item->content();
    ASSERT_EQ(content->text(), lines.join(QLatin1Char('\n')));
    // Folded: three lines and "查看更多", well inside the box's limit.
    EXPECT_TRUE(content->needsMore());
    EXPECT_FALSE(content->expanded());
    EXPECT_FALSE(content->moreLink()->isHidden());
    // Kept as the measure for later: the box must return to this height when folded, and a single
    // line must need less.
    const int folded = item->contentBox()->height();
    EXPECT_GT(folded, 0);
    EXPECT_LT(folded, VideoAuthorBlock::kContentMaxHeight);
    EXPECT_EQ(item->contentBox()->verticalScrollBar()->maximum(), 0);
    // Opened: the box stops at its limit and scrolls the rest; the author block stays on the page.
    QTest::mouseClick(content->moreLink(), Qt::LeftButton);
    ASSERT_TRUE(content->expanded());
    ASSERT_TRUE(test_wait::until(
        [&] { return item->contentBox()->height() == VideoAuthorBlock::kContentMaxHeight; }));
    // The scroll range follows the new height in a later layout pass, so it is waited for
    // separately.
    ASSERT_TRUE(test_wait::until([&] { return item->contentBox()->verticalScrollBar()->maximum() > 0; }));
    // The block that holds the text box must stay within the page even when the text is opened, or
    // its upper part would be pushed out of sight.
    const QRect block = item->contentBox()->parentWidget()->geometry();
    EXPECT_GE(block.top(), 0);
    EXPECT_LE(block.bottom(), item->height());
    // Folded again, the box shrinks back.
    QTest::mouseClick(content->moreLink(), Qt::LeftButton);
    // Exact equality shows that folding leaves no trace of the opened height.
    ASSERT_TRUE(test_wait::until([&] { return item->contentBox()->height() == folded; }));

    // A short text shows whole, without the link; a post without text shows no box.
    pageTo(1);
    item = view->currentItem();
    EXPECT_EQ(item->content()->text(), QStringLiteral("一句话"));
    EXPECT_TRUE(item->content()->moreLink()->isHidden());
    EXPECT_LT(item->contentBox()->height(), folded);
    pageTo(2);
    item = view->currentItem();
    EXPECT_TRUE(item->content()->text().isEmpty());
    EXPECT_TRUE(item->contentBox()->isHidden());

    // The avatar pauses the page and opens its author's page; the pager takes it for no tap on the video.
    ASSERT_EQ(item->avatar()->avatarAddress(), HttpHeaderNetWorkImage::addressFor(kAuthor));
    QTest::mouseClick(item->avatar(), Qt::LeftButton);
    OtherDynamicsPeopleInfo *person = nullptr;
    // The author's page has to be the top page and not merely exist somewhere below the navigator.
    ASSERT_TRUE(test_wait::until(
        [&] { return (person = qobject_cast<OtherDynamicsPeopleInfo *>(navigator.topPage())) != nullptr; }));
    EXPECT_EQ(person->userId(), kAuthor);
    // Paused and not stopped: the feed stays below the author's page, but its video must not play
    // on under it.
    EXPECT_TRUE(item->isPaused());
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/getUserInfo"))
                  .last()
                  ->query.queryItemValue(QStringLiteral("userId")),
              kAuthor);
}

TEST_F(VideoFeedTest, TheMoreSheetDeletesOnlyTheOwnPostAndReportsOrDismissesOthers)
{
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    Json own = post(1);
    own["id"] = 1;
    Json other = post(2);
    other["id"] = 2;
    // Ownership comes from the account a post is stored under: post 1 belongs to the signed-in
    // viewer, post 2 to another author.
    notes.setPosts(kViewer, {own});
    notes.setPosts(kAuthor, {other});
    open(1, VideoFeedVm::kModeDynamics, 2);
    // The rows are found by their text. The cancel row takes its text from the current language,
    // so it is read from there.
    const QString del = QStringLiteral("删除"), dull = QStringLiteral("不感兴趣"),
                  report = QStringLiteral("举报"), cancel = S::current()->cancel();
    // The rows follow the current post: the own one has "删除", another's not. Cancel closes.
    struct Rows {
        int page;
        QStringList rows;
    };
    // Starts with the other author's post and ends with the own one, so the sheet has to be filled
    // anew for each page and cannot keep the rows of the last one.
    for (const Rows &c : {Rows{1, {dull, report, cancel}}, Rows{0, {del, dull, report, cancel}}}) {
        SCOPED_TRACE(c.page);
        pageTo(c.page);
        QTest::mouseClick(view->currentItem()->moreButton(), Qt::LeftButton);
        QPointer<CommentMenuSheet> sheet;
        ASSERT_TRUE(test_wait::until([&] { return (sheet = navigator.findChild<CommentMenuSheet *>()); }));
        EXPECT_EQ(sheet->rows(), c.rows);
        sheet->row(cancel)->click();
        // The pointer clears itself when the sheet is deleted, so this waits for the end of the
        // sheet and not just for it to be hidden.
        ASSERT_TRUE(test_wait::until([&] { return !sheet; }));
    }

    // "不感兴趣": the sheet goes, a toast, nothing sent.
    pageTo(1);
    // Taken after pageTo() has waited for the view record; otherwise that request would be counted
    // as one of the sheet's.
    auto requestsBefore = dev().requests().size();
    QPointer<CommentMenuSheet> sheet = view->openMoreSheet();
    ASSERT_TRUE(sheet);
    sheet->row(dull)->click();
    ASSERT_TRUE(test_wait::until([&] { return !sheet; }));
    EXPECT_EQ(toastText(), QStringLiteral("已经减少推荐该类型"));
    EXPECT_EQ(dev().requests().size(), requestsBefore);

    // "举报": the work report of the post, by the signed-in user, about its author.
    sheet = view->openMoreSheet();
    sheet->row(report)->click();
    ReportSelectView *reporting = nullptr;
    // The report page is pushed by the click, perhaps on a later turn, so the top page is polled
    // until it has the right type.
    ASSERT_TRUE(test_wait::until(
        [&] { return (reporting = qobject_cast<ReportSelectView *>(navigator.topPage())) != nullptr; }));
    EXPECT_TRUE(test_wait::until([&] { return !sheet; })) << "the sheet closes";
    EXPECT_EQ(reporting->reportType(), ReportSelectView::kWork);
    ASSERT_TRUE(reporting->reportModel().has_value());
    EXPECT_EQ(reporting->reportModel()->toUserId, kAuthor);
    EXPECT_EQ(reporting->reportModel()->userId, kViewer);
    EXPECT_EQ(reporting->reportModel()->workId, QStringLiteral("2"));
    EXPECT_EQ(reporting->reportModel()->workType, std::int64_t(ReportWorkType::tz));
    // Takes the report page away so that the feed is on top again for the deletion.
    navigator.removeRoute(reporting);

    // "删除" on the own post: the dialog asks; a refused delete keeps it and the post, the next one goes
    // through, closes the dialog and takes the post from the service and from the feed.
    pageTo(0);
    // The first removal is refused and the counter then lets the others pass to the service's
    // normal handling.
    int refusals = 1;
    dev().setHandler(QStringLiteral("io-note/api/post/remove"),
                     [&refusals](const DevService::Request &) -> std::optional<DevService::Reply> {
                         if (refusals-- > 0)
                             return DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试"));
                         return std::nullopt;
                     });
    sheet = view->openMoreSheet();
    sheet->row(del)->click();
    QPointer<ConfirmDialog> dialog;
    ASSERT_TRUE(test_wait::until([&] { return (dialog = navigator.findChild<ConfirmDialog *>()); }));
    EXPECT_TRUE(test_wait::until([&] { return !sheet; })) << "the sheet closes";
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("是否删除词条笔记？"));
    // The signal carries the outcome of the confirm action. Without it the test could not tell a
    // refused attempt from one still under way, because the dialog stays open in both cases.
    QSignalSpy answered(dialog.data(), &ConfirmDialog::actionFinished);
    dialog->confirmButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return answered.count() == 1; }));
    EXPECT_FALSE(answered.first().first().toBool());
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(notes.hasPost(1));
    // A refused removal must not take the post out of the feed ahead of the service.
    EXPECT_EQ(ids(), QList<std::int64_t>({1, 2}));
    dialog->confirmButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return !dialog; }));
    EXPECT_FALSE(notes.hasPost(1));
    // The service loses the post first and the feed follows after the dialog has closed, so the
    // list and the current page are waited for.
    ASSERT_TRUE(test_wait::until([&] { return ids() == QList<std::int64_t>({2}); }));
    ASSERT_TRUE(test_wait::until([&] { return view->currentItem() && view->currentItem()->postId() == 2; }));
    EXPECT_EQ(requestsTo(QStringLiteral("io-note/api/post/remove")).size(), 2);
}

// The page as a reader sees it, light and dark: the author with the follow button, the title, the folded
// text, the goods link and the buttons; then the more sheet of one's own post. VIDEO_SHOT_DIR keeps the
// shots.
TEST_F(VideoFeedTest, TheOverlayAndTheOwnPostsMoreSheetInLightAndDark)
{
    // The cover has the size of the page and a single flat colour, so any point without an overlay
    // part on it must show exactly that colour.
    QImage coverImage(360, 640, QImage::Format_RGB32);
    coverImage.fill(QColor(0x3A, 0x6E, 0x8F));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    coverImage.save(&buffer, "PNG");
    OssBucket::of(dev()).putObject(QStringLiteral("posts/lake.png"), {"image/png", png, "", ""});
    Json own = post(1);
    own["title"] = "湖边的早晨";
    own["content"] = "第一行：天刚亮\n第二行：雾还没散\n第三行：水面很静\n第四行：远处有船\n第五行：风起了";
    own["userNickName"] = "Bo";
    own["likeTotal"] = 12;
    own["productId"] = "88";
    own["productName"] = "手工茶杯";
    own["fileUrls"] = Json::array({(dev().baseUrl() + QStringLiteral("/posts/lake.png")).toStdString(),
                                   "https://cdn.example.com/v/1.mp4"});
    NotesEndpoints::of(dev()).setPosts(kViewer, {own});
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // Without a fade the picture has its full colour as soon as it is loaded; a half-faded one
    // would fail the exact comparison.
    CachedNetworkImage::fadeDurationMs = 0;
    open(1, VideoFeedVm::kModeDynamics, 1);
    ShortVideoItem *item = view->currentItem();
    ASSERT_TRUE(
        test_wait::until([&] { return item->cover()->state() == CachedNetworkImage::State::loaded; }));
    // Writes nothing unless VIDEO_SHOT_DIR is set, so a normal run leaves no pictures behind.
    const auto save = [](const QImage &shot, const QString &name) {
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    };
    // Indexed by the dark flag: entry 0 is the light sheet and entry 1 the dark one. They are
    // compared after both rounds.
    QColor sheetColour[2];
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Lets the widgets take over the new theme before anything is grabbed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(item->title()->isHidden());
        EXPECT_TRUE(item->content()->needsMore());
        EXPECT_FALSE(item->goodsLink()->isHidden());
        const QImage page = navigator.grab().toImage();
        save(page, dark ? QStringLiteral("video_post_overlay_dark.png")
                        : QStringLiteral("video_post_overlay_light.png"));
        const qreal ratio = page.devicePixelRatio();
        // Points are given in widget coordinates while the grabbed picture has device pixels. At a
        // ratio of 2 the point (180, 300) is read at (360, 600).
        const auto at = [&](const QImage &shot, QPoint p) {
            return shot.pixelColor(QPointF(p * ratio).toPoint());
        };
        // The cover fills the page behind the overlay; the follow button is in the accent colour.
        EXPECT_EQ(at(page, QPoint(180, 300)), QColor(0x3A, 0x6E, 0x8F));
        // Four pixels in from the left edge at half height is on the button's ground and beside
        // its text, so the colour read is that of the button.
        const QPoint follow =
            item->followButton()->mapTo(&navigator, QPoint(4, item->followButton()->height() / 2));
        EXPECT_EQ(at(page, follow), theme_constants::accentColor);
        // Overlay parts do not overlap: the author block ends left of the button column.
        EXPECT_LT(item->contentBox()->mapTo(item, QPoint(item->contentBox()->width(), 0)).x(),
                  item->likeButton()->mapTo(item, QPoint(0, 0)).x());

        QPointer<CommentMenuSheet> sheet = view->openMoreSheet();
        ASSERT_TRUE(sheet);
        // The sheet slides in from below. It has arrived when its lower edge is within the 640
        // pixels of the page; a picture taken earlier would show it halfway.
        ASSERT_TRUE(
            test_wait::until([&] { return sheet->isVisible() && sheet->y() + sheet->height() <= 640; }));
        settle();
        QCoreApplication::processEvents();
        const QImage withSheet = navigator.grab().toImage();
        save(withSheet, dark ? QStringLiteral("video_post_more_sheet_dark.png")
                             : QStringLiteral("video_post_more_sheet_light.png"));
        EXPECT_EQ(sheet->rows().first(), QStringLiteral("删除"));
        // A point near the sheet's upper left corner, away from the texts of its rows.
        sheetColour[dark] = at(withSheet, sheet->mapTo(&navigator, QPoint(4, 4)));
        // The barrier dims the page around the sheet.
        EXPECT_LT(at(withSheet, QPoint(180, 100)).lightness(), at(page, QPoint(180, 100)).lightness());
        // Closed before the next round, which grabs the page without a sheet first.
        sheet->close();
        ASSERT_TRUE(test_wait::until([&] { return !sheet; }));
    }
    EXPECT_GT(sheetColour[false].lightness(), sheetColour[true].lightness());
}

TEST_F(VideoFeedTest, GonePostsLeaveTheFeed)
{
    seed(1, 6);
    // Only the ids are kept, which is enough to see both how many notices came and for which
    // posts.
    std::vector<std::int64_t> notices;
    app_main::eventBus().on<DynamicsDelEvent>(home,
                                              [&](const DynamicsDelEvent &e) { notices.push_back(e.id); });
    open(1, VideoFeedVm::kModeDynamics, 6);
    // A deletion notice removes its post at once; the current page stays on its post.
    pageTo(2);
    // Post 2 lies before the current one, so the current index moves from 2 to 1 while the page
    // must stay on post 3.
    app_main::eventBus().fire(DynamicsDelEvent{2});
    ASSERT_TRUE(test_wait::until([&] { return ids().size() == 5; }));
    EXPECT_EQ(ids(), QList<std::int64_t>({1, 3, 4, 5, 6}));
    EXPECT_EQ(view->currentItem()->postId(), 3);
    EXPECT_EQ(view->vm()->currentPost->id, 3);
    settle();
    expectOnlyCurrentPlays();
    // A later post the service no longer has leaves at its view record.
    NotesEndpoints::of(dev()).setPosts(kAuthor, {post(1), post(3), post(5), post(6)});
    // The feed still lists 1, 3, 4, 5, 6, so index 2 is post 4, which the service has just lost.
    // The view record for it is what reveals that.
    pageTo(2); // post 4
    ASSERT_TRUE(test_wait::until([&] { return !ids().contains(4); }));
    // Still only the notice the test itself sent: a later post that turns out to be gone leaves
    // quietly.
    EXPECT_EQ(notices, std::vector<std::int64_t>({2}));
    EXPECT_TRUE(view);

    // The opened post gone: one notice and the page closes, no message.
    navigator.removeRoute(view);
    ASSERT_TRUE(test_wait::until([&] { return !view; }));
    notices.clear();
    DynamicsDetailEntity opened;
    opened.id = 4;
    // Built by hand and not with open(), which waits for a playing page that never comes for a
    // missing post.
    view = new VideoFeedView({opened}, VideoFeedVm::kModeDynamics);
    navigator.pushPage(view, Navigator::Transition::none);
    // The pointer and the notices are awaited together, as either may come first. The message
    // shows which one is missing if the time runs out.
    EXPECT_TRUE(test_wait::until([&] { return !view && !notices.empty(); }, 3000))
        << (view ? "still open" : "closed") << " notices " << notices.size() << " browsed "
        << browsed().join(',').toStdString();
    EXPECT_EQ(notices, std::vector<std::int64_t>({4}));
    EXPECT_EQ(navigator.topPage(), home);
}

TEST_F(VideoFeedTest, OnlyTheCurrentPagePlaysThroughLifecycleVisibilityAndTaps)
{
    seed(1, 6);
    open(1, VideoFeedVm::kModeDynamics, 6);
    pageTo(1);
    // The checks after each move also cover the moves between them, through the highest number of
    // players playing together.
    expectOnlyCurrentPlays();
    pageTo(0);
    expectOnlyCurrentPlays();
    // The page scrolled fully away shows its play icon.
    ShortVideoItem *next = view->itemFor(2);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->showsPlayIcon());
    EXPECT_FALSE(next->playIcon()->isHidden());

    // Background and back while visible: all paused, then the current one only.
    view->didChangeAppLifecycleState(AppLifecycleState::paused);
    // The current page is included: in the background nothing may play, not even the page that is
    // shown.
    for (ShortVideoItem *item : view->items())
        EXPECT_FALSE(item->isPlaying());
    view->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // Coming back resumes the current page only. Resuming all built pages would start the
    // neighbours too.
    expectOnlyCurrentPlays();
    // Half hidden: the lifecycle changes nothing.
    view->onVisibilityChanged(0.5);
    view->didChangeAppLifecycleState(AppLifecycleState::paused);
    EXPECT_TRUE(view->currentItem()->isPlaying());
    view->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // Restores full visibility, which the taps below start from.
    view->onVisibilityChanged(1.0);

    // A tap pauses the playing page and resumes it.
    QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 400));
    // The pause has three signs that must agree: the page's own state, the icon and the player.
    EXPECT_TRUE(view->currentItem()->isPaused());
    EXPECT_TRUE(view->currentItem()->showsPlayIcon());
    EXPECT_FALSE(view->currentItem()->player()->isPlaying());
    QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 400));
    expectOnlyCurrentPlays();
}

TEST_F(VideoFeedTest, APageThatLeavesShowsThePostThatComesWithItsOwnPlayer)
{
    seed(1, 8);
    open(1, VideoFeedVm::kModeDynamics, 8);
    // On index 1 there is a page on both sides, so three widgets exist. On index 0 there would be
    // no page before it.
    pageTo(1);
    // Remembers the widgets by address, to tell later whether the pager reused them or built new
    // ones.
    std::set<ShortVideoItem *> built;
    for (ShortVideoItem *item : view->items())
        built.insert(item);
    ASSERT_EQ(built.size(), 3u);
    const int createdBefore = players->log->created;
    // Each page shows its own post: cover, counts, title and a player of its own video, whichever widget it
    // is. Every page's player has opened and is on its surface.
    const auto playersOpened = [&] {
        return test_wait::until([&] {
            for (ShortVideoItem *item : view->items()) {
                // The page and its surface must hold the same player; a surface that still had the
                // one of the previous post would show the wrong video.
                if (!item->player() || item->surface()->player() != item->player())
                    return false;
            }
            return view->currentItem()->player()->isPlaying();
        });
    };
    const auto expectPagesShowTheirPosts = [&] {
        for (ShortVideoItem *item : view->items()) {
            const std::int64_t id = item->postId();
            SCOPED_TRACE(id);
            // items() and builtPages() run in parallel, so the position of a widget in one gives
            // its page number in the other. That number must be the place of its post in the feed.
            EXPECT_EQ(view->vm()->indexOf(id), view->pager()->builtPages().at(view->items().indexOf(item)));
            EXPECT_TRUE(item->cover()->url().endsWith(QStringLiteral("/c/%1.jpg").arg(id)));
            EXPECT_EQ(item->commentButton()->label(), QString::number(id));
            // Exactly one living player per shown post: none would mean that the page lost its
            // player, two that an older one was left behind.
            EXPECT_EQ(players->log->alive[videoOf(id)], 1);
            EXPECT_EQ(item->surface()->player(), item->player());
        }
        // The total must match as well, which catches players of posts that are no longer shown.
        EXPECT_EQ(players->log->liveCount, int(view->items().size()));
    };
    for (int page = 2; page < 8; ++page) {
        pageTo(page);
        ASSERT_TRUE(playersOpened());
        expectPagesShowTheirPosts();
        expectOnlyCurrentPlays();
        // Page numbers start at 0 and the seeded ids at 1, so page 2 shows the title of post 3.
        EXPECT_EQ(view->currentItem()->title()->text(), QStringLiteral("视频%1").arg(page + 1));
    }
    // The first three widgets served every page; one player was made per page shown.
    for (ShortVideoItem *item : view->items())
        EXPECT_TRUE(built.count(item));
    // Posts 1 to 3 had their players before the count was taken. Moving on to the last page adds
    // posts 4 to 8, one player each, which makes five.
    EXPECT_EQ(players->log->created - createdBefore, 5);

    // Back up while the players are still opening: a page shown for another post drops the player it was
    // opening and plays only its new post's.
    players->log->hold = true;
    pageTo(6);
    pageTo(5);
    pageTo(4);
    // With the openings held, no player can have reached the surface, so an old one found here
    // would belong to another post.
    EXPECT_EQ(view->currentItem()->surface()->player(), nullptr);
    players->finishHeld();
    ASSERT_TRUE(playersOpened());
    expectPagesShowTheirPosts();
    expectOnlyCurrentPlays();
    // Also holds for the quick way back: where a video was opened, dropped and opened again, the
    // first player was gone before the second was made.
    EXPECT_EQ(players->log->mostAliveForOneUrl, 1);
}

TEST_F(VideoFeedTest, TheVideoAddressIsTheSecondEntryWhenThereIsOne)
{
    // Each row gives the entries of a post and the two addresses taken from them. A single entry
    // serves as both, and without entries both are empty.
    const struct {
        const char *what;
        std::optional<QStringList> urls;
        QString video;
        QString cover;
    } cases[] = {
        {"cover and video", QStringList{"https://c/1.jpg", "https://v/1.mp4"}, "https://v/1.mp4",
         "https://c/1.jpg"},
        {"one entry", QStringList{"https://v/2.mp4"}, "https://v/2.mp4", "https://v/2.mp4"},
        {"an empty second entry", QStringList{"https://c/3.jpg", ""}, "https://c/3.jpg", "https://c/3.jpg"},
        {"none", std::nullopt, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DynamicsDetailEntity post;
        post.fileUrls = c.urls;
        EXPECT_EQ(ShortVideoItem::videoUrlOf(post), c.video);
        EXPECT_EQ(ShortVideoItem::coverUrlOf(post), c.cover);
        const int created = players->log->created;
        ShortVideoItem item(std::make_shared<DynamicsDetailEntity>(post), true);
        // The constructor already asks for the player, so the count is compared at once. A post
        // without a video address must ask for none.
        EXPECT_EQ(players->log->created, created + (c.video.isEmpty() ? 0 : 1));
        // The spinner shows from the start, even when no player has been asked for.
        EXPECT_FALSE(item.spinner()->isHidden());
    }
}

// The page's white texts stay readable whatever becomes of the cover: black while it loads, without one and
// when it cannot be loaded, never the light grey box of other pictures.
TEST_F(VideoFeedTest, TheCoverAreaIsBlackWhileLoadingWithoutACoverAndWhenItFails)
{
    // The duration is shared by all pictures, so the old value is kept and put back at the end of
    // the test.
    const int fade = std::exchange(CachedNetworkImage::fadeDurationMs, 0);
    // Nothing is stored under this address, so the service answers that it is not found. The first
    // and the last row use it alike: one looks before the answer, the other after it.
    const QString missing = dev().baseUrl() + QStringLiteral("/posts/missing-cover.jpg");
    const struct {
        const char *what;
        std::optional<QStringList> urls;
        CachedNetworkImage::State state;
    } cases[] = {
        {"loading", QStringList{missing, "https://v/1.mp4"}, CachedNetworkImage::State::loading},
        {"no cover", std::nullopt, CachedNetworkImage::State::empty},
        {"not a web address", QStringList{"ftp://c/2.jpg", "https://v/2.mp4"},
         CachedNetworkImage::State::failed},
        {"not found", QStringList{missing, "https://v/3.mp4"}, CachedNetworkImage::State::failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DynamicsDetailEntity post;
        post.fileUrls = c.urls;
        ShortVideoItem item(std::make_shared<DynamicsDetailEntity>(post), false);
        item.resize(360, 640);
        CachedNetworkImage *cover = item.cover();
        // Only a failure needs time to come about. The loading row must not wait, because its
        // state is right only until the event loop delivers the answer.
        if (c.state == CachedNetworkImage::State::failed)
            ASSERT_TRUE(
                test_wait::until([&] { return cover->state() == CachedNetworkImage::State::failed; }));
        ASSERT_EQ(cover->state(), c.state);
        const QImage shot = cover->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        int lightest = 0;
        // Looks at every eighth pixel in both directions and keeps the lightest. Lightness runs
        // from 0 to 255, so anything below 40 is close to black, and one light patch that meets a
        // sampled point is enough to fail.
        for (int y = 0; y < shot.height(); y += 8) {
            for (int x = 0; x < shot.width(); x += 8)
                lightest = std::max(lightest, QColor(shot.pixel(x, y)).lightness());
        }
        EXPECT_LT(lightest, 40);
    }
    CachedNetworkImage::fadeDurationMs = fade;
}

TEST_F(VideoFeedTest, ClosingLeavesNoListenerAndNoPlayer)
{
    seed(1, 4);
    open(1, VideoFeedVm::kModeDynamics, 4);
    pageTo(1);
    EXPECT_GT(players->log->liveCount, 0);
    // An open feed adds exactly one listener to the bus.
    EXPECT_EQ(app_main::eventBus().listenerCount(), listeners + 1);
    QTest::mouseClick(view->currentItem()->header()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !view; }));
    // The players may be released after the view itself is gone, so their end is waited for.
    EXPECT_TRUE(test_wait::until([&] { return players->log->liveCount == 0; }));
    // Back to the number from before the feed. A listener left behind would be called for a page
    // that no longer exists.
    EXPECT_EQ(app_main::eventBus().listenerCount(), listeners);
}

// Grants every permission at once, so publishing gets as far as the file choice without a system
// dialog.
class GrantingPermissions : public PermissionService {
public:
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

// Answers the file dialog with a list the test sets and counts the calls, so a refused choice can
// be told from a dialog that was never opened. The other dialogs answer as if they had been
// cancelled.
class PickedFiles : public FileSelectionService {
public:
    QCoro::Task<QStringList> openFiles(const OpenRequest &) override
    {
        ++asked;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> saveFile(const SaveRequest &) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> selectDirectory(const QString &) override { co_return std::nullopt; }
    QStringList answer;
    int asked = 0;
};

TEST_F(VideoFeedTest, PublishingTakesExactlyOneMp4)
{
    seed(1, 2);
    auto picker = std::make_shared<PickedFiles>();
    // Added to the registrar that is already the host, before the feed that will use the services
    // is opened.
    registrar.registerService<FileSelectionService>(picker);
    registrar.registerService<PermissionService>(std::make_shared<GrantingPermissions>());
    // The real processing plugin is used here, because the editor's cover and size have to come
    // from an actual file.
    VideoProcessingPlugin::registerWith(registrar);
    video_clips::Spec spec;
    const QDir temp = QDir::temp();
    // The capital extension is deliberate: the type check must accept .MP4 as well as .mp4.
    ASSERT_EQ(video_clips::write(temp.filePath(QStringLiteral("A.MP4")), spec), QString());
    ASSERT_EQ(video_clips::write(temp.filePath(QStringLiteral("B.mp4")), spec), QString());
    // Only the container changes, so the file is a valid video that is refused for its type alone.
    spec.container = QStringLiteral("mov");
    ASSERT_EQ(video_clips::write(temp.filePath(QStringLiteral("C.mov")), spec), QString());
    open(1, VideoFeedVm::kModeDynamics, 2);

    const struct {
        const char *what;
        QStringList picked;
        bool opens;
    } cases[] = {
        {"two videos",
         {temp.filePath(QStringLiteral("A.MP4")), temp.filePath(QStringLiteral("B.mp4"))},
         false},
        {"one .mov", {temp.filePath(QStringLiteral("C.mov"))}, false},
        {"nothing picked", {}, false},
        {"one .MP4", {temp.filePath(QStringLiteral("A.MP4"))}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        picker->answer = c.picked;
        const int asked = picker->asked;
        // A refused choice ends the publish task at once, so it can be run to its end. No editor
        // may open and no cover picture may be written. An accepted one has to be started
        // differently, as explained below.
        if (!c.opens) {
            run(view->publish());
            EXPECT_EQ(picker->asked, asked + 1);
            EXPECT_EQ(qobject_cast<PublishNotes *>(navigator.topPage()), nullptr);
            EXPECT_TRUE(temp.entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
            continue;
        }
        // The editor is opened with the file, its size and a cover written as a picture (the publish task
        // lasts as long as the editor, so it is the button's).
        view->publishButton()->click();
        ASSERT_TRUE(test_wait::until([&] { return qobject_cast<PublishNotes *>(navigator.topPage()); }));
        EXPECT_EQ(picker->asked, asked + 1);
        auto *editor = qobject_cast<PublishNotes *>(navigator.topPage());
        // The editor can be on top before its file has arrived, so its list is waited for before
        // the other values are read.
        ASSERT_TRUE(test_wait::until([&] { return !editor->vm().imageList().isEmpty(); }));
        EXPECT_EQ(editor->vm().imageList(), c.picked);
        // The size comes from the clip itself: the default spec gives 320 by 240.
        EXPECT_EQ(editor->vm().mediaSizes(), (QList<ImgSize>{ImgSize{320, 240}}));
        EXPECT_EQ(editor->vm().editorType(), 1);
        EXPECT_GE(temp.entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
        // Closing the editor also ends the publish task that the button started.
        navigator.removeRoute(editor);
    }
}

// The real player over the stand-in service's clip: its frames show over the cover; paused, the play icon.
// Set VIDEO_SHOT_DIR to keep the pictures.
TEST_F(VideoFeedTest, TheRealPlayerShowsTheClipOverTheCoverAndThePausedPageItsPlayIcon)
{
    video_clips::Spec spec;
    // Upright and smaller than the page, so the surface has to enlarge the picture and leave bars
    // above and below it.
    spec.seconds = 2.0;
    spec.width = 240;
    spec.height = 320;
    spec.indexFirst = true;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("post.mp4"));
    ASSERT_EQ(video_clips::write(path, spec), QString());
    QFile clip(path);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    OssBucket::of(dev()).putObject(QStringLiteral("posts/clip.mp4"), {"video/mp4", clip.readAll(), "", ""});
    QImage coverImage(240, 320, QImage::Format_RGB32);
    coverImage.fill(QColor(40, 60, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    coverImage.save(&buffer, "PNG");
    OssBucket::of(dev()).putObject(QStringLiteral("posts/cover.png"), {"image/png", png, "", ""});
    const QString clipUrl = dev().baseUrl() + QStringLiteral("/posts/clip.mp4");
    Json seeded = post(1);
    seeded["userNickName"] = "Ann";
    seeded["likeTotal"] = 12;
    seeded["productId"] = "88";
    seeded["productName"] = "手工茶杯";
    seeded["fileUrls"] = Json::array(
        {(dev().baseUrl() + QStringLiteral("/posts/cover.png")).toStdString(), clipUrl.toStdString()});
    NotesEndpoints::of(dev()).setPosts(kAuthor, {seeded});

    // Takes the place of the fixture's fake players for this test. It is a local object, so the
    // host must be pointed elsewhere before it goes.
    PluginRegistrar real;
    RegisterVideoPluginsWith(real);
    app_state::setHost(nullptr, &real);
    // Where the real player cannot be used, the probe gives a reason and the test is skipped.
    // TearDown still runs then and clears the host.
    if (const QString why = real_player_probe::whyNot(QUrl(clipUrl)); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    DynamicsDetailEntity opened;
    opened.id = 1;
    // Not opened with open(), because a real player needs longer. The test waits up to 20 seconds
    // for the first frame instead.
    view = new VideoFeedView({opened}, VideoFeedVm::kModeDynamics);
    navigator.pushPage(view, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until(
        [&] { return view->currentItem() && view->currentItem()->surface()->hasFrame(); }, 20000));
    ShortVideoItem *item = view->currentItem();
    // The first frame can come while the player still buffers: the spinner goes once it stops.
    EXPECT_TRUE(test_wait::until([&] { return item->spinner()->isHidden(); }, 5000));
    const auto save = [](const QImage &shot, const QString &name) {
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The first round ends paused, so the second starts with a tap that lets the video run
        // again.
        if (item->isPaused())
            QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 400));
        ASSERT_TRUE(test_wait::until([&] { return item->player()->isPlaying(); }));
        const QImage playing = view->grab().toImage();
        save(playing, dark ? QStringLiteral("video_post_playing_dark.png")
                           : QStringLiteral("video_post_playing_light.png"));
        const qreal ratio = playing.devicePixelRatio();
        const auto at = [&](const QImage &shot, QPoint p) {
            return shot.pixelColor(QPointF(p * ratio).toPoint());
        };
        const QRect frame = item->surface()->frameRect();
        // The 240 by 320 clip is scaled by 1.5 to the page's width of 360, which makes it 480
        // high. The 160 pixels left over are split into 80 above and 80 below.
        EXPECT_EQ(frame, QRect(0, 80, 360, 480));
        int lit = 0, samples = 0;
        // Samples the frame every twelve pixels, starting four inside the edge. More than half
        // must be brighter than near black; a frame may have dark parts, so not every sample is
        // required.
        for (int y = frame.top() + 4; y < frame.bottom(); y += 12)
            for (int x = frame.left() + 4; x < frame.right(); x += 12, ++samples)
                lit += at(playing, QPoint(x, y)).lightness() > 20;
        EXPECT_GT(lit, samples / 2);
        EXPECT_TRUE(item->playIcon()->isHidden());

        // The point lies on the video between the overlay parts, so the tap reaches the pager and
        // toggles the playback.
        QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 400));
        ASSERT_TRUE(test_wait::until([&] { return !item->player()->isPlaying(); }));
        EXPECT_FALSE(item->playIcon()->isHidden());
        const QImage paused = view->grab().toImage();
        save(paused, dark ? QStringLiteral("video_post_paused_dark.png")
                          : QStringLiteral("video_post_paused_light.png"));
        // The play triangle is light over whatever frame is below it.
        const QPoint centre = item->playIconRect().center() + QPoint(2, 0);
        EXPECT_GT(at(paused, centre).lightness(), 180);
    }
    // The feed and its player must be gone before the local registrar and themes are destroyed at
    // the end of the test. Only then does the host go back to the fixture's registrar.
    navigator.removeRoute(view);
    ASSERT_TRUE(test_wait::until([&] { return !view; }));
    app_state::setHost(nullptr, &registrar);
}

} // namespace

} // namespace video_feed_test
