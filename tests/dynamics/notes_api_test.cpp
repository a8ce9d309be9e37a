/*
 * Checks, call by call, what ApiDynamics puts on the wire: path, method, parameters, and whether a
 * toast and a loading overlay go with it. Tables of rows pair a call with its expected request; a
 * shared loop runs each against the devservice and then looks at the request recorded there. Some
 * paths depend on the sign-in state held in the UserInfoVm singleton, so a test sets that state
 * before it runs its rows. Feed queries build their expected JSON from a common fragment, and the
 * multipart upload is checked part by part while its reply is held back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/components/loading_overlay.h"
#include "app/dynamics/api_dynamics.h"
#include "app/http/http_api_request.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace notes_api_test {

namespace {

// One call and the request it must produce. The call is a function that makes the task on demand,
// so building a table sends nothing.
struct Row {
    const char *name;
    std::function<QCoro::Task<BaseResponse>()> call;
    QString path;
    QByteArray method;
    // For a GET this is compared with the dumped body as text, so key order and the difference
    // between a number and a text both count.
    QString sent; // the plain params as JSON text
    bool toast;
    bool overlay;
};

// Fetched inside each row's lambda when it runs, so the lambdas that use it need no capture for
// it.
ApiDynamics &api()
{
    return ApiDynamics::instance();
}

// Prefixes the routes of the note service. Rows that go to another service write out their whole
// path.
QString notes(const char *route)
{
    return QStringLiteral("io-note/api/") + QLatin1String(route);
}

// Sets only some of the fields, so one request shows both how given values travel and how unset
// ones do. The id decides between publishing and editing.
ApiDynamics::PublishInput publishInput(std::optional<std::int64_t> id)
{
    ApiDynamics::PublishInput in;
    in.type = 1;
    in.title = "t";
    in.content = "c";
    // Two addresses, because only then does the comma that joins them into one text show.
    in.fileUrls = {QStringLiteral("https://a.example/1.jpg"), QStringLiteral("https://a.example/2.jpg")};
    in.showType = 1;
    // This is JSON kept as text, so its quotes arrive escaped inside the body.
    in.size = R"({"width":3,"height":4})";
    in.circleId = "12";
    in.postType = 2;
    in.id = id;
    return in;
}

// The body for publishInput without its closing brace, so a test can end it as it needs: a bare
// brace for a new post, or the id and a brace for an edit. Unset fields go out as null, except
// groupAvatarUpdateTime, which goes as an empty text; circleId "12" stays a text.
const char kPublishSent[] =
    R"({"type":1,"title":"t","content":"c","categoryId":null,"fileUrls":"https://a.example/1.jpg,https://a.example/2.jpg",)"
    R"("location":null,"locationStr":null,"showType":1,"showUserIds":null,"excludeUserIds":null,"topicId":null,)"
    R"("size":"{\"width\":3,\"height\":4}","productId":null,"productName":null,"productImg":null,"groupId":null,)"
    R"("groupName":null,"groupAvatarUpdateTime":"","circleId":"12","circleTopicId":null,"postType":2)";

// The eleven optional feed keys as they go out when nothing is set: as null, not left out. topicId
// is missing here on purpose, since an unset one is not sent at all. The fragment has no braces
// because it is placed between the page keys and postType.
const char kFeedNulls[] =
    R"("keyword":null,"type":null,"categoryId":null,"hotOrd":null,"timeOrd":null,)"
    R"("userId":null,"isFollow":null,"location":null,"circleId":null,"circleLevel":null,)"
    R"("circleTopicId":null)";

// The 33 operations with JSON params (uploadChatFile is multipart), with the paths a signed-in or a
// signed-out user gets.
std::vector<Row> notesRows(bool signedIn)
{
    // These three paths are the only things in the table that depend on the sign-in state. A
    // further route of this kind also has to be added to the list in the signed-out test.
    const QString feed = signedIn ? notes("post/getPageList") : notes("post/noLogin/getPageList");
    const QString recommend = signedIn ? notes("circle/index") : notes("circle/noLogin/index");
    const QString sort = signedIn ? notes("circle/getCirCleList") : notes("circle/noLogin/getCirCleList");
    // The two flags that end a row are toast and overlay, in that order. Arguments mostly differ
    // from one another so that swapped parameters show: getTopicList(1, "书", 2, 3) must give level
    // 2 and parentId 3.
    return {
        {"getInteractionMsgCount", [] { return api().getInteractionMsgCount(); },
         notes("post/getUnreadMessageNumber"), "GET", "{}", false, false},
        {"getCircleDetail", [] { return api().getCircleDetail(5); }, notes("circle/detail"), "GET",
         R"({"circleId":5})", true, true},
        {"apiPostGetCirclePageList", [] { return api().apiPostGetCirclePageList(2, 5, 1); },
         notes("post/getCirclePageList"), "GET",
         R"({"pageNo":2,"pageSize":20,"keyword":null,"circleId":5,"searchType":1})", true, true},
        {"circleSignIn", [] { return api().circleSignIn("5"); }, notes("circle/signIn"), "GET",
         R"({"circleId":"5"})", true, true},
        {"followCircle", [] { return api().followCircle(5); }, notes("circle/subscribe"), "POST",
         R"({"circleId":5})", true, true},
        {"getUserHomePage", [] { return api().getUserHomePage(QStringLiteral("u2")); },
         notes("post/getUserInfo"), "GET", R"({"userId":"u2"})", false, false},
        {"getCircleSortListMyFollow", [] { return api().getCircleSortListMyFollow(); },
         notes("circle/subscribe/list"), "GET", "{}", true, false},
        {"getCircleRecommendList", [] { return api().getCircleRecommendList(); }, recommend, "GET", "{}",
         false, false},
        {"getDynamicsList", [] { return api().getDynamicsList(1, 15); }, feed, "GET",
         QStringLiteral(R"({"pageNo":1,"pageSize":15,%1,"postType":2})").arg(QLatin1String(kFeedNulls)), true,
         true},
        {"getMyAtMeList", [] { return api().getMyAtMeList(3, QStringLiteral("u1")); },
         notes("post/getPointMePageList"), "GET", R"({"pageNo":3,"pageSize":10,"userId":"u1"})", true, true},
        {"getMyCommentPageList", [] { return api().getMyCommentPageList(3, QStringLiteral("u1")); },
         notes("post/getReceiveCommentPageList"), "GET", R"({"pageNo":3,"pageSize":10,"userId":"u1"})", true,
         true},
        {"getMyLikeList", [] { return api().getMyLikeList(3, QStringLiteral("u1")); },
         notes("post/getLikesRecordPageList"), "GET", R"({"pageNo":3,"pageSize":10,"userId":"u1"})", true,
         true},
        {"getDynamicsDetail", [] { return api().getDynamicsDetail(7); }, notes("post/detail"), "GET",
         R"({"id":7})", true, true},
        {"getFansList", [] { return api().getFansList(1, 20, QStringLiteral("u2")); },
         notes("post/getFollowerPageList"), "GET",
         R"({"pageNo":1,"pageSize":20,"userId":"u2","userName":null})", true, true},
        {"getFollowList",
         [] { return api().getFollowList(2, 30, QStringLiteral("u2"), QStringLiteral("Bo")); },
         notes("post/getMySubscribePageList"), "GET",
         R"({"pageNo":2,"pageSize":30,"userId":"u2","userName":"Bo"})", true, true},
        {"userFollow", [] { return api().userFollow(QStringLiteral("u2")); }, notes("post/subscribe"), "POST",
         R"({"targetUserId":"u2"})", true, true},
        {"getFansGroupList", [] { return api().getFansGroupList(QStringLiteral("u2")); },
         QStringLiteral("io-im/api/zkim/group/category/queryFunsGroupsByUserId"), "GET", R"({"userId":"u2"})",
         true, false},
        {"getCollectList", [] { return api().getCollectList(1, QStringLiteral("u1"), QStringLiteral("茶")); },
         notes("post/collcet/List"), "GET", R"({"pageNo":1,"pageSize":10,"userId":"u1","keyword":"茶"})",
         true, true},
        {"getCollectList without keyword", [] { return api().getCollectList(1, QStringLiteral("u1")); },
         notes("post/collcet/List"), "GET", R"({"pageNo":1,"pageSize":10,"userId":"u1"})", true, true},
        {"getMyDynamicsList", [] { return api().getMyDynamicsList(1, QStringLiteral("u1")); },
         notes("post/getMyList"), "GET", R"({"showType":1,"userId":"u1"})", true, true},
        {"deleteDynamics", [] { return api().deleteDynamics(7); }, notes("post/remove"), "POST",
         R"({"id":7})", true, true},
        {"getTopicList", [] { return api().getTopicList(1, QStringLiteral("书"), 2, 3); },
         notes("topic/getTopicList"), "GET", R"({"parentId":3,"name":"书","level":2})", true, true},
        {"getCircleSortList", [] { return api().getCircleSortList(1); }, sort, "GET", R"({"level":1})", false,
         false},
        {"dynamicsLike", [] { return api().dynamicsLike("7"); }, notes("post/like"), "POST", R"({"id":"7"})",
         true, true},
        {"comment",
         [] {
             // The ids are passed as the texts "12" and "34" but go out as the numbers 12 and 34.
             // The picture is the third argument yet the last key of the body.
             return api().comment(7, QStringLiteral("好"), QStringLiteral("https://i.example/x.jpg"),
                                  QStringLiteral("12"), QStringLiteral("34"));
         },
         notes("post/comment"), "POST",
         R"({"postId":7,"content":"好","parentId":12,"targetReplyUid":34,"images":"https://i.example/x.jpg"})",
         true, true},
        {"dynamicsCollect", [] { return api().dynamicsCollect(7); }, notes("post/collcet"), "POST",
         R"({"id":7})", true, true},
        {"getCommentList", [] { return api().getCommentList(7, 2, 5); }, notes("post/getCommentPageList"),
         "GET", R"({"pageNo":2,"pageSize":10,"postId":7,"parentId":5})", false, false},
        {"commentLike", [] { return api().commentLike(5); }, notes("post/comment/like"), "POST",
         R"({"commentId":5})", true, true},
        {"deleteComment", [] { return api().deleteComment(5); }, notes("post/delComment"), "POST",
         R"({"id":5})", true, true},
        {"publish", [] { return api().publish(publishInput(std::nullopt)); }, notes("post/publish"), "POST",
         QString::fromUtf8(kPublishSent) + QLatin1Char('}'), true, true},
        {"addReport",
         [] {
             // The caller's JSON goes out unchanged, so the images stay an array here, while
             // publish joins its fileUrls into one text.
             return api().addReport(Json{{"type", 1}, {"content", "x"}, {"images", Json::array({"a"})}});
         },
         QStringLiteral("io-user/api/report/addReport"), "POST", R"({"type":1,"content":"x","images":["a"]})",
         true, true},
        {"addBrowse", [] { return api().addBrowse(7); }, notes("post/browse/add"), "GET", R"({"postId":7})",
         false, false},
        {"getGroupInfo", [] { return api().getGroupInfo(QStringLiteral("g1")); },
         QStringLiteral("io-im/api/zkim/group/category/queryGroupInfo"), "GET", R"({"groupId":"g1"})", true,
         true},
        {"getCategoryList", [] { return api().getCategoryList(); }, notes("category/getCategoryList"), "GET",
         "{}", false, false},
    };
}

// A GET carries its params in the query and, as the same JSON, in its body: the body keeps the kinds the
// query cannot show (the integer 2 against the text "2", null against the text "null").
void expectGetBody(DevService &dev, const QString &path, const QString &sent)
{
    const auto request = dev.lastRequest(path);
    ASSERT_TRUE(request.has_value());
    // Other methods do not carry their params twice, so there is nothing more to compare here.
    if (request->method != "GET")
        return;
    // A failed ASSERT leaves only this helper; the calling loop goes on with its next row.
    ASSERT_TRUE(request->json.has_value()) << path.toStdString();
    // Comparing the dumped text instead of parsed values makes a changed key order fail as well.
    EXPECT_EQ(json_util::dump(*request->json), sent) << path.toStdString();
}

} // namespace

// Adds a local sign-in and the loop over a table to the HTTP fixture. The loop leaves the sign-in
// state alone, so each test has to set it beforehand.
class NotesApi : public HttpTestBase {
protected:
    // Signs "u1" in locally; `phone` empty gives a record without a phone (a visitor).
    void signInWithPhone(const QString &phone)
    {
        Json record = Json{{"user_uid", "u1"}, {"nickname", "Ann"}};
        // The phone decides whether the user counts as signed in: a record that has a user id but
        // no phone still gets the signed-out routes.
        if (!phone.isEmpty())
            record["phone"] = phone;
        auto info = AuthedInfo::fromJson(record);
        // This ends only the helper and not the test, so tests that depend on the state check
        // isSignedIn themselves.
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
    }

    void checkRows(const std::vector<Row> &rows)
    {
        // Numbers the refusals 拒绝1, 拒绝2 and so on, so a message left over from the row before
        // cannot pass for the current one.
        int n = 0;
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            api_row_check::check(
                dev(), row.call,
                {row.path, row.method, api_row_check::Form::plain, row.sent, row.toast, row.overlay},
                QStringLiteral("拒绝%1").arg(++n));
            // Looked up by path right after the call, because several rows share a path. Read
            // later, it would give the request of another row, as with the two getCollectList
            // rows.
            const auto sent = dev().lastRequest(row.path);
            ASSERT_TRUE(sent.has_value());
            // The params have to travel under their own keys and not wrapped in a newData entry.
            EXPECT_FALSE(sent->params().contains("newData"));
            expectGetBody(dev(), row.path, row.sent);
        }
    }
};

TEST_F(NotesApi, EveryOperationSendsItsPathKeysToastAndOverlayPlainAndAnswersARefusalUnchanged)
{
    signInWithPhone(QStringLiteral("13800000001"));
    // Makes sure of the premise, since a signed-out user would get other paths for three of the
    // rows.
    ASSERT_TRUE(UserInfoVm::instance().isSignedIn());
    checkRows(notesRows(true));
}

TEST_F(NotesApi, SignedOutOnlyTheThreeNoLoginRoutesChange)
{
    // Being signed out has two forms, no record at all and a record without a phone, and both must
    // lead to the same routes.
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "a record without a phone" : "no record");
        if (record)
            signInWithPhone(QString());
        else
            UserInfoVm::instance().logout();
        ASSERT_FALSE(UserInfoVm::instance().isSignedIn());
        // Both tables come from the same list, so equal indexes mean the same operation. Building
        // them sends nothing; only the signed-out one is run below.
        const std::vector<Row> in = notesRows(true);
        const std::vector<Row> out = notesRows(false);
        QStringList changed;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i].path != out[i].path)
                changed << QString::fromLatin1(in[i].name);
        }
        // The names come in table order, so moving rows around in the table changes this list too.
        EXPECT_EQ(changed,
                  QStringList({QStringLiteral("getCircleRecommendList"), QStringLiteral("getDynamicsList"),
                               QStringLiteral("getCircleSortList")}));
        checkRows(out);
    }
}

TEST_F(NotesApi, TheFeedQueryKeys)
{
    // The signed-in state fixes the path to post/getPageList, so the cases differ only in their
    // keys and overlay.
    signInWithPhone(QStringLiteral("13800000001"));
    using Q = ApiDynamics::FeedQuery;
    const QString nulls = QLatin1String(kFeedNulls);
    // Builds the expected body from the all-null fragment by swapping in the isFollow part and
    // adding the tail. With "isFollow":"-1" and a tail of postType and search, the null entry is
    // replaced in its place and search ends up last. The replacement needs the exact text of that
    // entry in kFeedNulls; if it were spelled otherwise there, the body would silently keep the
    // null.
    const auto sent = [&](const QString &middle, const QString &tail) {
        QString all = QStringLiteral(R"({"pageNo":2,"pageSize":5,)") + nulls;
        all.replace(QStringLiteral(R"("isFollow":null)"), middle);
        return all + tail + QLatin1Char('}');
    };
    struct Case {
        const char *name;
        Q query;
        QString sent;
        bool overlay;
    };
    // postType falls back to 2 when it is unset, an empty text or the text "null", while a given 1
    // stays. search is added only for the text "-1", not for the number. The overlay is dropped
    // only when isRefresh is false; leaving it unset counts as refreshing. The last case is
    // written out whole, and there values keep their kind: topicId 7 stays a number and postType
    // "1" a text.
    const std::vector<Case> cases = {
        {"isFollow -1 asks for search 2", Q{.isFollow = "-1"},
         sent(R"("isFollow":"-1")", R"(,"postType":2,"search":2)"), true},
        {"another isFollow does not", Q{.isFollow = "1"}, sent(R"("isFollow":"1")", R"(,"postType":2)"),
         true},
        {"the number -1 is not the text", Q{.isFollow = -1}, sent(R"("isFollow":-1)", R"(,"postType":2)"),
         true},
        {"topicId when set", Q{.topicId = "8"}, sent(R"("isFollow":null)", R"(,"topicId":"8","postType":2)"),
         true},
        {"no topicId when empty", Q{.topicId = ""}, sent(R"("isFollow":null)", R"(,"postType":2)"), true},
        {"postType given", Q{.postType = 1}, sent(R"("isFollow":null)", R"(,"postType":1)"), true},
        {"postType empty text", Q{.postType = ""}, sent(R"("isFollow":null)", R"(,"postType":2)"), true},
        {"no overlay when not refreshing", Q{.isRefresh = false},
         sent(R"("isFollow":null)", R"(,"postType":2)"), false},
        {"overlay when refreshing", Q{.isRefresh = true}, sent(R"("isFollow":null)", R"(,"postType":2)"),
         true},
        {"postType the text null", Q{.postType = "null"}, sent(R"("isFollow":null)", R"(,"postType":2)"),
         true},
        {"every input under its own key",
         Q{.keyword = "茶",
           .type = 1,
           .hotOrd = 2,
           .timeOrd = 3,
           .userId = "u2",
           .isFollow = "0",
           .location = "120.1,30.2",
           .circleId = "c5",
           .circleLevel = 4,
           .circleTopicId = "t6",
           .topicId = 7,
           .postType = "1"},
         QStringLiteral(R"({"pageNo":2,"pageSize":5,"keyword":"茶","type":1,"categoryId":null,"hotOrd":2,)"
                        R"("timeOrd":3,"userId":"u2","isFollow":"0","location":"120.1,30.2","circleId":"c5",)"
                        R"("circleLevel":4,"circleTopicId":"t6","topicId":7,"postType":"1"})"),
         true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda reads the case by reference and makes the task inside check, so each call
        // uses the query of its own round.
        api_row_check::check(
            dev(), [&] { return api().getDynamicsList(2, 5, c.query); },
            {notes("post/getPageList"), "GET", api_row_check::Form::plain, c.sent, true, c.overlay},
            QStringLiteral("拒绝%1").arg(++n));
        // The separate look at the body is what tells isFollow -1 from "-1", which read the same
        // in a query string.
        expectGetBody(dev(), notes("post/getPageList"), c.sent);
    }
}

TEST_F(NotesApi, PathsAndOptionalKeysOfTopicsCirclesPublishAndComment)
{
    signInWithPhone(QStringLiteral("13800000001"));
    // These rows cover the branches the full table does not reach. The first argument of
    // getTopicList picks the route: 2 goes to circle/topic/list and 1 to topic/getTopicList. An
    // empty keyword, an unset parent, and reply ids that are empty or the text "null" leave their
    // keys out instead of sending null.
    const std::vector<Row> rows = {
        {"circle topics, no keys when nothing is set", [] { return api().getTopicList(2); },
         notes("circle/topic/list"), "GET", "{}", true, true},
        {"topics of kind 1 with an empty keyword", [] { return api().getTopicList(1, QString(), 1); },
         notes("topic/getTopicList"), "GET", R"({"level":1})", true, true},
        {"circle sort with parent and keyword",
         [] { return api().getCircleSortList(2, QStringLiteral("书"), 4); }, notes("circle/getCirCleList"),
         "GET", R"({"parentId":4,"name":"书","level":2})", false, false},
        {"an edit goes to the edit path with the id last", [] { return api().publish(publishInput(31)); },
         notes("post/edit"), "POST", QString::fromUtf8(kPublishSent) + QStringLiteral(R"(,"id":31})"), true,
         true},
        {"a reply to a text id keeps the text",
         [] {
             // "x" and "u9" are not numbers and so stay texts, where "12" and "34" became numbers
             // in the full table. The empty picture drops the images key.
             return api().comment(7, QStringLiteral("好"), QString(), QStringLiteral("x"),
                                  QStringLiteral("u9"));
         },
         notes("post/comment"), "POST", R"({"postId":7,"content":"好","parentId":"x","targetReplyUid":"u9"})",
         true, true},
        {"a comment without reply keys or picture",
         [] { return api().comment(7, QStringLiteral("好"), QString(), QString(), QStringLiteral("null")); },
         notes("post/comment"), "POST", R"({"postId":7,"content":"好"})", true, true},
    };
    checkRows(rows);
}

// Stands apart from the tables because the upload is multipart and its parts have to be looked at
// one by one.
TEST_F(NotesApi, TheBatchUploadSendsEachFileAndTheModel)
{
    signInWithPhone(QStringLiteral("13800000001"));
    const QString path = QStringLiteral("io-user/api/common/file/uploadBatch");
    // A refusal with a status, a message and no data, to show that the upload passes it on like
    // the other operations.
    DevService::Reply reply = dev().envelopeReply(10010, std::nullopt, QStringLiteral("太大了"));
    // Holding the reply back keeps the upload in flight, which is the only time its overlay can be
    // observed.
    reply.hold = true;
    dev().queueReply(path, reply);
    std::vector<HttpFormFile> files;
    // The two files differ in name, content and type, so one sent twice or left out would show in
    // the lists below.
    files.push_back(HttpFormFile{QString(), QStringLiteral("a.jpg"), QByteArray("AAAA"), "image/jpeg"});
    files.push_back(HttpFormFile{QString(), QStringLiteral("b.png"), QByteArray("BB"), "image/png"});
    // The outcome is shared with the running task, so the test can poll it while the upload is
    // still under way.
    auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto running = foundations_test::captureTask(api().uploadChatFile(std::move(files)), out);
    // A held reply means that the request has reached the service, so from here on the overlay
    // must be up.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_GT(LoadingOverlay::count(), 0);
    // Everything that must hold during the upload has to be checked before this line; afterwards
    // the task can finish.
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    ASSERT_TRUE(out->value.has_value());
    // The refusal comes back as an ordinary response with its status unchanged.
    EXPECT_EQ(out->value->status, 10010);
    EXPECT_EQ(toastText(), QStringLiteral("太大了"));
    // The overlay has to come down after a refusal as well, not just after a success.
    EXPECT_EQ(LoadingOverlay::count(), 0);
    const auto sent = dev().lastRequest(path);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->method, QByteArray("POST"));
    QStringList names;
    QStringList fileNames;
    for (const DevService::FormPart &part : sent->parts) {
        names << part.name;
        // Only file parts carry a file name, so the model part adds to the part names but not to
        // this list.
        if (part.fileName)
            fileNames << *part.fileName;
    }
    // Both files go under the same part name, in the order given, and the model follows them.
    EXPECT_EQ(names,
              QStringList({QStringLiteral("files"), QStringLiteral("files"), QStringLiteral("model")}));
    EXPECT_EQ(fileNames, QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.png")}));
    EXPECT_EQ(sent->field(QStringLiteral("model")), QStringLiteral("dynamics"));
}

} // namespace notes_api_test
