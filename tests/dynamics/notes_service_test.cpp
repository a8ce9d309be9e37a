/*
 * Runs the app's notes client against a devservice living in the same process, so a test can
 * compare what a response says with what the service stored. The fixture registers two users,
 * keeps their tokens in m_tokens and seeds two posts for kAuthor. signInAs copies a user and token
 * into the process-wide UserInfoVm and AppInitConfig, and the ApiDynamics calls after it go out as
 * that user. A test therefore signs in first, takes post ids from the store, makes its calls, and
 * then checks the reply, the store, and, where a delete is involved, the shared list and the event
 * bus.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/comment.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/event_bus.h"
#include "app/http/http_api_request.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/circle/circle_sort_home.h"
#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"

namespace notes_service_test {

namespace {

// The owner of the posts seeded in SetUp; kOther is mostly the one who reads, likes and gets
// refused. Both serve as user ids at the service and as keys of m_tokens.
const QString kAuthor = QStringLiteral("n1");
const QString kOther = QStringLiteral("n2");

// Builds a post as the service stores it: three default fields, then whatever extra holds.
// servicePost("二", {{"id", 900}}) gives type 0, the content, the fixed time and id 900. Without an
// id in extra the post has none, and the service assigns one.
Json servicePost(const char *content, const Json &extra = Json::object())
{
    Json p = Json{{"type", 0}, {"content", content}, {"createTime", "2024-05-15 09:30:00"}};
    // Keys in extra win over the defaults. A null is stored as a null value and does not drop the
    // key; the collectTotal case below depends on that difference.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// The debug output while it lives (one at a time).
class DebugLines {
public:
    DebugLines()
    {
        // Set before the handler is installed, so the first message already finds its collector. A
        // second instance would take this slot over and null it when it goes, leaving the first
        // one deaf.
        current() = this;
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines()
    {
        // The old handler goes back first. After that no new message is routed to this object,
        // whose lines are about to be destroyed.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }

private:
    // Qt takes a plain function as message handler, with no room for a context pointer, so the
    // live instance is reached through this static slot.
    static DebugLines *&current()
    {
        static DebugLines *lines = nullptr;
        return lines;
    }
    // Collects the text of messages of every type and does not pass them on to the previous
    // handler, so they are missing from the normal output while an instance lives.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (DebugLines *lines = current())
            lines->m_lines << message;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace

// Two users of the notes service with real tokens; each test signs one of them in, as the login does.
class NotesService : public HttpTestBase {
protected:
    // The base set-up has to come first, because accounts and notes both hang on dev(). addUser
    // returns the token that the service will later accept for that user.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000011"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        m_tokens[kOther] = accounts.addUser(kOther, QStringLiteral("13800000012"),
                                            QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        // Only the first post names a like total (2), and neither names an id. Tests read the
        // assigned ids back from the store instead of assuming them.
        notes().setPosts(kAuthor, {servicePost("早安", {{"likeTotal", 2}}), servicePost("晚安")});
    }

    void TearDown() override
    {
        // The base map belongs to the process, not to the fixture, so a user and token left in it
        // would reach the next test.
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // The very store that answers the client's requests, which lets a test seed or inspect it
    // without going through HTTP.
    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    // Signs in without a login request, using the token the service handed out in SetUp. The uid
    // must be a key of m_tokens; for another one value() yields an empty token. The ASSERT leaves
    // only this helper, not the calling test.
    void signInAs(const QString &uid)
    {
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        // Both places need the user: UserInfoVm holds the record, while the base map carries the
        // uid and token for requests. The forged-token test overwrites the second alone and is
        // refused.
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // Fetches the first page and reads it strictly. Failures are recorded with EXPECT and an empty
    // list comes back, so the calling test goes on; callers check the size before they index.
    QList<DynamicsDetailEntity> readFeed()
    {
        const BaseResponse response = run(ApiDynamics::instance().getDynamicsList(1, 10));
        EXPECT_TRUE(response.isSuccess()) << response.getMsg().toStdString();
        const auto page = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(page) << page.detail.toStdString();
        return page && page->lists ? *page->lists : QList<DynamicsDetailEntity>();
    }

    // The id of the 早安 post as the store has it now. The author must still have a post, since
    // first() on an empty list is not allowed; a test that deletes the post takes the id
    // beforehand.
    std::int64_t firstPostId() { return json_util::integer(notes().posts(kAuthor).first(), "id"); }

    QHash<QString, QString> m_tokens;
};

// Covers two ways a page can be unreadable, a canned reply and a gap in the service's own store.
// In both the response itself is a success and only the strict read fails.
TEST_F(NotesService, ASeededPageReadsIntoPostsAndAnUnreadablePageLeavesTheListAsItWas)
{
    signInAs(kOther);
    const QList<DynamicsDetailEntity> posts = readFeed();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].content, QStringLiteral("早安"));
    EXPECT_EQ(posts[0].userId, kAuthor);
    EXPECT_EQ(posts[0].likeTotal, 2);
    // The seed never mentioned collectTotal; the service fills in 0 for a missing total.
    EXPECT_EQ(posts[0].collectTotal, 0);
    EXPECT_EQ(posts[1].content, QStringLiteral("晚安"));
    EXPECT_NE(posts[0].id, posts[1].id);

    // A caller keeps its list unless the whole page reads.
    QList<DynamicsDetailEntity> shown = posts;
    // The second post lacks collectTotal. Had the page been read in part or with defaults, shown
    // would now hold these posts and the comparison below would fail.
    Json broken = Json{{"count", 2},
                       {"lists", Json::array({servicePost("有", {{"id", 1}, {"collectTotal", 0}}),
                                              servicePost("缺", {{"id", 2}})})}};
    // The queued reply answers the next request to this path in place of the store. Its status
    // 10000 makes isSuccess() true, so the failure can come only from reading the body.
    dev().queueReply(QStringLiteral("io-note/api/post/getPageList"), DevService::plainReply(10000, broken));
    const BaseResponse response = run(ApiDynamics::instance().getDynamicsList(1, 10));
    ASSERT_TRUE(response.isSuccess());
    if (const auto page = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
        page && page->lists)
        shown = *page->lists;
    EXPECT_EQ(shown, posts);

    // The same through the service's store: the author's third post goes out without its total. A caller
    // that shows the user's list (here the process-wide one) keeps it and tells nobody of a change.
    MyDynamicPeopleInfoVm &vm = MyDynamicPeopleInfoVm::instance();
    vm.setPosts(posts);
    // Created after setPosts, so that filling the list is not counted as a change.
    QSignalSpy changed(&vm, &MyDynamicPeopleInfoVm::changed);
    QList<Json> stored = notes().posts(kAuthor);
    // An explicit null makes the service leave the key out, unlike an absent key, which goes out
    // as 0. The first two posts come from the store with their ids and stay complete.
    stored << servicePost("缺", {{"collectTotal", nullptr}});
    notes().setPosts(kAuthor, stored);
    const BaseResponse lacking = run(ApiDynamics::instance().getDynamicsList(1, 10));
    ASSERT_TRUE(lacking.isSuccess());
    ASSERT_TRUE(lacking.data.is_object() && lacking.data.contains("lists"));
    const Json &sentPosts = lacking.data.at("lists");
    ASSERT_EQ(sentPosts.size(), 3u);
    EXPECT_TRUE(sentPosts[1].contains("collectTotal"));
    EXPECT_FALSE(sentPosts[2].contains("collectTotal"));
    // One post with a missing field fails the whole page, although the other two would read. The
    // detail must name the field, so that a log shows what was wrong.
    const auto refreshed = lacking.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(refreshed.detail.contains(QStringLiteral("collectTotal"))) << refreshed.detail.toStdString();
    if (refreshed && refreshed->lists)
        vm.setPosts(*refreshed->lists);
    EXPECT_EQ(vm.posts(), posts);
    EXPECT_EQ(changed.count(), 0);
    // This view model outlives the test, so its posts are removed for whichever test runs next.
    vm.clearAll();
}

TEST_F(NotesService, TheFeedNeedsATokenItsSignedOutPathDoesNot)
{
    // With nobody signed in the same call still has to deliver both seeded posts.
    UserInfoVm::instance().logout();
    EXPECT_EQ(readFeed().size(), 2);

    // A signed-in record whose token the service never handed out is refused on the signed-in path.
    signInAs(kOther);
    // Must follow signInAs, which writes the real token into the base map and would undo the
    // forged one. The user stays signed in on the client; only the service can tell that the token
    // is wrong.
    AppInitConfig::instance().updateBaseMap(kOther, QStringLiteral("forged"));
    const BaseResponse refused = run(ApiDynamics::instance().getDynamicsList(1, 10));
    EXPECT_EQ(refused.status, NotesEndpoints::kRefusedStatus);
    EXPECT_EQ(toastText(), QStringLiteral("请先登录"));
}

// Each toggle is checked twice, in the service's store and in a freshly fetched post, because the
// reply to a toggle carries no state.
TEST_F(NotesService, LikesCollectsAndCommentLikesToggleAtTheServicePerUser)
{
    signInAs(kOther);
    const std::int64_t id = firstPostId();
    // Every call is a new request, so the totals compared below come from the service and not from
    // a copy the client adjusted. When the read fails a default entity is returned and the
    // expectations fail without a crash.
    const auto detail = [&] {
        const BaseResponse r = run(ApiDynamics::instance().getDynamicsDetail(id));
        const auto post = r.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(post) << post.detail.toStdString();
        return post ? *post.value : DynamicsDetailEntity();
    };
    const BaseResponse liked = run(ApiDynamics::instance().dynamicsLike(id));
    EXPECT_TRUE(liked.isSuccess());
    // The toggle answers no state: the caller flips its own copy.
    EXPECT_TRUE(liked.data.is_null());
    EXPECT_TRUE(notes().likes(id, kOther));
    // A like belongs to the user who sent it: kOther's must not show up as the author's.
    EXPECT_FALSE(notes().likes(id, kAuthor));
    EXPECT_EQ(detail().isLike, 1);
    // The seeded 2 plus this like makes 3; the second toggle below takes it back to 2.
    EXPECT_EQ(detail().likeTotal, 3);
    // The same id sent as text instead of a number has to reach the same post, here removing the
    // like again.
    EXPECT_TRUE(run(ApiDynamics::instance().dynamicsLike(Json(QString::number(id)))).isSuccess());
    EXPECT_FALSE(notes().likes(id, kOther));
    EXPECT_EQ(detail().likeTotal, 2);

    EXPECT_TRUE(run(ApiDynamics::instance().dynamicsCollect(id)).isSuccess());
    EXPECT_TRUE(notes().collects(id, kOther));
    EXPECT_EQ(detail().collectTotal, 1);

    // A comment and its reply, tied by parentId 500. The ids are given explicitly so that the
    // calls below can name them.
    notes().setComments(
        id, {Json{{"id", 500}, {"content", "顶"}, {"userId", kAuthor}, {"createTime", "2024-05-15 09:40:00"}},
             Json{{"id", 501},
                  {"content", "同意"},
                  {"parentId", 500},
                  {"userId", kOther},
                  {"createTime", "2024-05-15 09:41:00"}}});
    EXPECT_TRUE(run(ApiDynamics::instance().commentLike(500)).isSuccess());
    EXPECT_TRUE(notes().likesComment(500, kOther));

    // Fetches one page of comments and parses each entry by itself: null as parentId asks for the
    // top level, 500 for the replies to comment 500. An entry that fails to parse is reported with
    // its error and left out of the result.
    const auto comments = [&](Json parentId) {
        const BaseResponse r = run(ApiDynamics::instance().getCommentList(id, 1, parentId));
        const auto data = r.read<Json>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(data && data->contains("lists"));
        std::vector<Comment> out;
        // The conditional yields a temporary Json, either a copy of the list or an empty array,
        // which the range loop keeps alive until it ends.
        for (const Json &c : data ? data->at("lists") : Json::array()) {
            QString error;
            auto read = Comment::fromJson(c, &error);
            EXPECT_TRUE(read) << error.toStdString();
            if (read)
                out.push_back(*read);
        }
        return out;
    };
    const std::vector<Comment> top = comments(nullptr);
    // One entry and not two, because 501 has a parent and so does not count as a top-level
    // comment.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].id, 500);
    EXPECT_EQ(top[0].isLike, 1);
    EXPECT_EQ(top[0].likes, 1);
    // The reply comes embedded in its top-level comment; the reply pages hold only the others.
    ASSERT_TRUE(top[0].replies.has_value());
    ASSERT_EQ(top[0].replies->size(), 1u);
    EXPECT_EQ(top[0].replies->at(0).id, 501);
    EXPECT_EQ(top[0].replies->at(0).parentId, 500);
    EXPECT_EQ(top[0].hasMoreReplies, 0);
    EXPECT_TRUE(comments(500).empty());
    // With no replies embedded, the unchanged reply 501 has to move to the reply page, which was
    // empty a moment ago.
    notes().setEmbeddedReplies(0);
    const std::vector<Comment> replies = comments(500);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].id, 501);
    EXPECT_EQ(replies[0].parentId, 500);
}

// The refused delete runs first on the same list, spy and counters, so the counts of one at the
// end belong to the author's delete alone.
TEST_F(NotesService, TheAuthorsDeleteReachesEveryListOnceAndTheViewThenAnswersGone)
{
    const std::int64_t id = firstPostId();
    const std::int64_t kept = json_util::integer(notes().posts(kAuthor).at(1), "id");
    MyDynamicPeopleInfoVm &vm = MyDynamicPeopleInfoVm::instance();
    signInAs(kAuthor);
    vm.setPosts(readFeed());
    ASSERT_EQ(vm.posts().size(), 2);

    QObject listener;
    QList<std::int64_t> events;
    app_main::eventBus().on<DynamicsDelEvent>(&listener, [&](const DynamicsDelEvent &e) { events << e.id; });
    int done = 0;
    // Starts after the list was filled, so only deletes can raise its count.
    QSignalSpy changed(&vm, &MyDynamicPeopleInfoVm::changed);

    // Another user's delete: the service's message, nothing else.
    signInAs(kOther);
    run(vm.deleteDynamics(id, [&] { ++done; }));
    // The checks that follow expect nothing to have happened; draining first gives a stray event
    // time to arrive and fail them.
    test_wait::drain();
    EXPECT_EQ(toastText(), QStringLiteral("只能删除自己的动态"));
    EXPECT_TRUE(notes().hasPost(id));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(vm.posts().size(), 2);

    // The author's delete.
    signInAs(kAuthor);
    // The callback checks the order from inside: by the time the caller is told, the shared list
    // has already gone from 2 posts to 1.
    run(vm.deleteDynamics(id, [&] {
        ++done;
        // The list is already without the post when the caller goes on.
        EXPECT_EQ(MyDynamicPeopleInfoVm::instance().posts().size(), 1);
    }));
    ASSERT_TRUE(test_wait::until([&] { return !events.isEmpty(); }));
    // The wait above stops at the first event. Draining once more would let a duplicate in, which
    // the comparison with exactly one id then catches.
    test_wait::drain();
    EXPECT_EQ(events, QList<std::int64_t>{id});
    EXPECT_EQ(done, 1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(vm.posts().size(), 1);
    EXPECT_EQ(vm.posts().first().id, kept);
    EXPECT_FALSE(notes().hasPost(id));
    // The service remembers a removed id apart from no longer having the post, and a later view is
    // answered with a status of its own.
    EXPECT_TRUE(notes().isRemoved(id));

    const BaseResponse browse = run(ApiDynamics::instance().addBrowse(id));
    EXPECT_EQ(browse.status, NotesEndpoints::kRemovedStatus);
    EXPECT_FALSE(browse.getMsg().isEmpty());
    EXPECT_EQ(readFeed().size(), 1);
    // The other post still answers 10000, so the removed status is tied to the deleted post and
    // not to browsing as such.
    EXPECT_EQ(run(ApiDynamics::instance().addBrowse(kept)).status, 10000);
}

// The delete has succeeded at the service before the callback throws, so the event must still go
// out and the post must stay deleted.
TEST_F(NotesService, AnErrorAfterTheDeleteOnlyReachesTheDebugLog)
{
    const std::int64_t id = firstPostId();
    signInAs(kAuthor);
    QObject listener;
    QList<std::int64_t> events;
    app_main::eventBus().on<DynamicsDelEvent>(&listener, [&](const DynamicsDelEvent &e) { events << e.id; });
    // Has to exist before the delete runs, or the message about the failed follow-up would go by
    // unseen.
    DebugLines debug;
    // The caller's follow-up fails (its page is gone, say): the delete itself stands and nothing escapes.
    EXPECT_NO_THROW(run(MyDynamicPeopleInfoVm::instance().deleteDynamics(
        id, [] { throw std::runtime_error("the page is gone"); })));
    ASSERT_TRUE(test_wait::until([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QList<std::int64_t>{id});
    EXPECT_FALSE(notes().hasPost(id));
    EXPECT_TRUE(debug.joined().contains(QStringLiteral("the page is gone"))) << debug.joined().toStdString();
}

TEST_F(NotesService, TheControlRoutesSeedPostsAndComments)
{
    // The request is handed straight to the endpoint, without HTTP or a token. The same object is
    // reused below; the method stays POST while path and body change.
    DevService::Request request;
    request.method = "POST";
    request.path = QStringLiteral("devservice/posts");
    // One post without an id and one with 900. The given id has to survive, because the comments
    // step addresses the post by it.
    request.json = Json{{"userId", kOther},
                        {"posts", Json::array({servicePost("一"), servicePost("二", {{"id", 900}})})}};
    const auto seeded = notes().handle(request);
    ASSERT_TRUE(seeded.has_value());
    EXPECT_EQ(json_util::parse(seeded->body)->at("data"), Json({{"seeded", 2}}));
    EXPECT_EQ(notes().posts(kOther).size(), 2);
    EXPECT_TRUE(notes().hasPost(900));

    request.path = QStringLiteral("devservice/comments");
    // A comment with nothing but content is enough for seeding.
    request.json = Json{{"postId", 900}, {"comments", Json::array({Json{{"content", "c"}}})}};
    EXPECT_EQ(json_util::parse(notes().handle(request)->body)->at("status"), Json(10000));
    // An entry that is a number and not an object gets the refused status in the reply body.
    request.json = Json{{"postId", 900}, {"comments", Json::array({1})}};
    EXPECT_EQ(json_util::parse(notes().handle(request)->body)->at("status"),
              Json(NotesEndpoints::kRefusedStatus));
}

TEST_F(NotesService, ACircleCardWithATextIdStillOpens)
{
    // Without a duration the opened page does not have to sit through a transition.
    Navigator::setTransitionDurationMs(0);
    Navigator host;
    host.setRoot(true);
    host.resize(400, 600);
    auto *first = new QWidget;
    host.pushPage(first, Navigator::Transition::none);
    host.show();
    // The card has its types swapped: the id is text and the description a number. Reading it must
    // turn "42" into 42 and 7 into "7".
    ChatRowActions::standard().openCircle(
        first, QStringLiteral(R"({"id":"42","name":"读书会","img":"i","description":7})"));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CircleSortHome *>(host.topPage()) != nullptr; }));
    const TopicEntity &topic = qobject_cast<CircleSortHome *>(host.topPage())->topic();
    EXPECT_EQ(topic.id, 42);
    EXPECT_EQ(topic.name, QStringLiteral("读书会"));
    EXPECT_EQ(topic.descriptionText(), QStringLiteral("7"));
}

// A signed-in user walks every route of the client once: the devservice answers each with success and
// with data of the kind its callers read (no route is left to a "no such endpoint").
TEST_F(NotesService, EveryRouteOfTheClientAnswersASignedInUser)
{
    // The seeds below give each route something to act on, and the routes run in table order on
    // one shared state.
    signInAs(kOther);
    notes().setPosts(kOther, {servicePost("我的")});
    const std::int64_t id = firstPostId();
    const std::int64_t own = json_util::integer(notes().posts(kOther).first(), "id");
    // The comment the user likes and deletes on the way.
    notes().setComments(
        id,
        {Json{{"id", 500}, {"content", "顶"}, {"userId", kOther}, {"createTime", "2024-05-15 09:40:00"}}});
    // The group a post links.
    GroupEndpoints::of(dev()).addGroup(QStringLiteral("g1"), Json{{"g_name", "读书会"}});
    // The circle the user follows on the way.
    CircleEndpoints::of(dev()).setCircles({Json{{"id", 5}, {"name", "摄影"}}});
    ApiDynamics &api = ApiDynamics::instance();
    // How far the reply's data is checked: not at all, as an array, as an object, or as a post
    // page that must pass the strict read.
    enum class Kind { notRead, list, object, postPage };
    // The call is stored as a function, so a request is made only when the loop reaches it and
    // sees what earlier routes changed.
    struct Route {
        const char *name;
        std::function<QCoro::Task<BaseResponse>()> call;
        Kind kind;
    };
    // Order matters where routes share data: comment 500 is liked before it is deleted. Each
    // toggle appears once, since a second call would undo it and break the checks at the end.
    const std::vector<Route> routes = {
        {"getInteractionMsgCount", [&] { return api.getInteractionMsgCount(); }, Kind::object},
        {"getCircleDetail", [&] { return api.getCircleDetail(5); }, Kind::object},
        {"apiPostGetCirclePageList", [&] { return api.apiPostGetCirclePageList(1, 5, 1); }, Kind::postPage},
        {"followCircle", [&] { return api.followCircle(5); }, Kind::notRead},
        {"circleSignIn", [&] { return api.circleSignIn(5); }, Kind::notRead},
        {"getUserHomePage", [&] { return api.getUserHomePage(kAuthor); }, Kind::object},
        {"getCircleSortListMyFollow", [&] { return api.getCircleSortListMyFollow(); }, Kind::list},
        {"getCircleRecommendList", [&] { return api.getCircleRecommendList(); }, Kind::list},
        {"getDynamicsList", [&] { return api.getDynamicsList(1, 10); }, Kind::postPage},
        {"getMyAtMeList", [&] { return api.getMyAtMeList(1, kOther); }, Kind::list},
        {"getMyCommentPageList", [&] { return api.getMyCommentPageList(1, kOther); }, Kind::list},
        {"getMyLikeList", [&] { return api.getMyLikeList(1, kOther); }, Kind::list},
        {"getDynamicsDetail", [&] { return api.getDynamicsDetail(id); }, Kind::object},
        {"getFansList", [&] { return api.getFansList(1, 10, kOther); }, Kind::object},
        {"getFollowList", [&] { return api.getFollowList(1, 10, kOther); }, Kind::object},
        {"userFollow", [&] { return api.userFollow(kAuthor); }, Kind::notRead},
        {"getFansGroupList", [&] { return api.getFansGroupList(kAuthor); }, Kind::list},
        {"getCollectList", [&] { return api.getCollectList(1, kOther); }, Kind::postPage},
        {"getMyDynamicsList", [&] { return api.getMyDynamicsList(1, kAuthor); }, Kind::list},
        {"getTopicList", [&] { return api.getTopicList(1); }, Kind::list},
        {"getCircleSortList", [&] { return api.getCircleSortList(1); }, Kind::list},
        {"dynamicsLike", [&] { return api.dynamicsLike(id); }, Kind::notRead},
        {"comment", [&] { return api.comment(id, QStringLiteral("好")); }, Kind::notRead},
        {"uploadChatFile",
         [&] {
             return api.uploadChatFile(
                 {HttpFormFile{QString(), QStringLiteral("a.jpg"), QByteArray("AAAA"), "image/jpeg"}});
         },
         Kind::list},
        {"dynamicsCollect", [&] { return api.dynamicsCollect(id); }, Kind::notRead},
        {"getCommentList", [&] { return api.getCommentList(id, 1); }, Kind::object},
        {"commentLike", [&] { return api.commentLike(500); }, Kind::notRead},
        {"deleteComment", [&] { return api.deleteComment(500); }, Kind::notRead},
        {"publish", [&] { return api.publish({}); }, Kind::notRead},
        {"addReport",
         [&] {
             return api.addReport(Json{{"toUserId", "n1"}, {"type", "广告"}});
         },
         Kind::notRead},
        {"addBrowse", [&] { return api.addBrowse(id); }, Kind::notRead},
        {"getGroupInfo", [&] { return api.getGroupInfo(QStringLiteral("g1")); }, Kind::object},
        {"getCategoryList", [&] { return api.getCategoryList(); }, Kind::list},
        {"deleteDynamics", [&] { return api.deleteDynamics(own); }, Kind::notRead},
    };
    // A guard for the table itself: adding or dropping a route means changing this number too.
    ASSERT_EQ(routes.size(), 34u);
    for (const Route &route : routes) {
        // Puts the route's name into each failure message; the checks are EXPECTs, so one bad
        // route does not hide the rest.
        SCOPED_TRACE(route.name);
        const BaseResponse response = run(route.call());
        EXPECT_EQ(response.status, 10000) << response.getMsg().toStdString();
        switch (route.kind) {
        case Kind::notRead:
            break;
        case Kind::list:
            EXPECT_TRUE(response.data.is_array()) << json_util::dump(response.data).toStdString();
            break;
        case Kind::object:
            EXPECT_TRUE(response.data.is_object()) << json_util::dump(response.data).toStdString();
            break;
        case Kind::postPage: {
            const auto page = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
            EXPECT_TRUE(page && page->lists) << page.detail.toStdString();
            break;
        }
        }
    }
    // A status of 10000 alone could come from a route that does nothing, so the lasting effects of
    // three of them are looked up in the store.
    EXPECT_FALSE(notes().hasPost(own));
    EXPECT_TRUE(notes().likes(id, kOther));
    EXPECT_TRUE(notes().collects(id, kOther));
}

} // namespace notes_service_test
