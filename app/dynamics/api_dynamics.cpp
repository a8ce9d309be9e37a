#include "app/dynamics/api_dynamics.h"

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/utils.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// {path, method, body, error toast, loading overlay}
constexpr ApiEndpoint kNotesInteractionCount{"io-note/api/post/getUnreadMessageNumber", Method::get,
                                             Body::plain, false, false};
constexpr ApiEndpoint kNotesCircleDetail{"io-note/api/circle/detail", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesCirclePosts{"io-note/api/post/getCirclePageList", Method::get, Body::plain, true,
                                        true};
constexpr ApiEndpoint kNotesCircleSignIn{"io-note/api/circle/signIn", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesFollowCircle{"io-note/api/circle/subscribe", Method::post, Body::plain, true,
                                         true};
constexpr ApiEndpoint kNotesUserHome{"io-note/api/post/getUserInfo", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kNotesMyCircles{"io-note/api/circle/subscribe/list", Method::get, Body::plain, true,
                                      false};
constexpr ApiEndpoint kNotesRecommend{"io-note/api/circle/index", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kNotesRecommendSignedOut{"io-note/api/circle/noLogin/index", Method::get, Body::plain,
                                               false, false};
constexpr ApiEndpoint kNotesFeed{"io-note/api/post/getPageList", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesFeedQuiet{"io-note/api/post/getPageList", Method::get, Body::plain, true, false};
constexpr ApiEndpoint kNotesFeedSignedOut{"io-note/api/post/noLogin/getPageList", Method::get, Body::plain,
                                          true, true};
constexpr ApiEndpoint kNotesFeedSignedOutQuiet{"io-note/api/post/noLogin/getPageList", Method::get,
                                               Body::plain, true, false};
constexpr ApiEndpoint kNotesAtMe{"io-note/api/post/getPointMePageList", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesCommentsReceived{"io-note/api/post/getReceiveCommentPageList", Method::get,
                                             Body::plain, true, true};
constexpr ApiEndpoint kNotesLikesReceived{"io-note/api/post/getLikesRecordPageList", Method::get, Body::plain,
                                          true, true};
constexpr ApiEndpoint kNotesDetail{"io-note/api/post/detail", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesFans{"io-note/api/post/getFollowerPageList", Method::get, Body::plain, true,
                                 true};
constexpr ApiEndpoint kNotesFollows{"io-note/api/post/getMySubscribePageList", Method::get, Body::plain, true,
                                    true};
constexpr ApiEndpoint kNotesUserFollow{"io-note/api/post/subscribe", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesFansGroups{"io-im/api/zkim/group/category/queryFunsGroupsByUserId", Method::get,
                                       Body::plain, true, false};
constexpr ApiEndpoint kNotesCollects{"io-note/api/post/collcet/List", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesMyList{"io-note/api/post/getMyList", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesRemove{"io-note/api/post/remove", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesTopics{"io-note/api/topic/getTopicList", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kNotesCircleTopics{"io-note/api/circle/topic/list", Method::get, Body::plain, true,
                                         true};
constexpr ApiEndpoint kNotesCircleSort{"io-note/api/circle/getCirCleList", Method::get, Body::plain, false,
                                       false};
constexpr ApiEndpoint kNotesCircleSortSignedOut{"io-note/api/circle/noLogin/getCirCleList", Method::get,
                                                Body::plain, false, false};
constexpr ApiEndpoint kNotesLike{"io-note/api/post/like", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesComment{"io-note/api/post/comment", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesUpload{"io-user/api/common/file/uploadBatch", Method::multipart, Body::plain,
                                   true, true};
constexpr ApiEndpoint kNotesCollect{"io-note/api/post/collcet", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesComments{"io-note/api/post/getCommentPageList", Method::get, Body::plain, false,
                                     false};
constexpr ApiEndpoint kNotesCommentLike{"io-note/api/post/comment/like", Method::post, Body::plain, true,
                                        true};
constexpr ApiEndpoint kNotesDeleteComment{"io-note/api/post/delComment", Method::post, Body::plain, true,
                                          true};
constexpr ApiEndpoint kNotesPublish{"io-note/api/post/publish", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesEdit{"io-note/api/post/edit", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesReport{"io-user/api/report/addReport", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kNotesBrowse{"io-note/api/post/browse/add", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kNotesGroupInfo{"io-im/api/zkim/group/category/queryGroupInfo", Method::get,
                                      Body::plain, true, true};
constexpr ApiEndpoint kNotesCategories{"io-note/api/category/getCategoryList", Method::get, Body::plain,
                                       false, false};

bool notesSignedIn()
{
    return UserInfoVm::instance().isSignedIn();
}

// A page of `pageSize` followed by the user.
Json notesUserPage(int pageNo, int pageSize, const QString &userId)
{
    Json params = Json::object();
    params["pageNo"] = pageNo;
    params["pageSize"] = pageSize;
    params["userId"] = userId;
    return params;
}

void notesPutIfSet(Json &params, const char *key, const Json &value)
{
    if (!Utils::isEmpty(value))
        params[key] = value;
}

// A text of an integer as that integer; any other text as it is, so nothing is lost or turned into 0.
Json notesIntegerOfText(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? Json(value) : Json(text);
}

} // namespace

ApiDynamics &ApiDynamics::instance()
{
    static ApiDynamics api;
    return api;
}

QCoro::Task<BaseResponse> ApiDynamics::getInteractionMsgCount()
{
    return api_call::call(kNotesInteractionCount, Json::object());
}

QCoro::Task<BaseResponse> ApiDynamics::getCircleDetail(std::int64_t circleId)
{
    return api_call::call(kNotesCircleDetail, Json{{"circleId", circleId}});
}

QCoro::Task<BaseResponse> ApiDynamics::apiPostGetCirclePageList(int pageNo, Json circleId, Json searchType)
{
    Json params = Json::object();
    params["pageNo"] = pageNo;
    params["pageSize"] = 20;
    params["keyword"] = nullptr;
    params["circleId"] = std::move(circleId);
    params["searchType"] = std::move(searchType);
    return api_call::call(kNotesCirclePosts, params);
}

QCoro::Task<BaseResponse> ApiDynamics::circleSignIn(Json circleId)
{
    return api_call::call(kNotesCircleSignIn, Json{{"circleId", std::move(circleId)}});
}

QCoro::Task<BaseResponse> ApiDynamics::followCircle(Json circleId)
{
    return api_call::call(kNotesFollowCircle, Json{{"circleId", std::move(circleId)}});
}

QCoro::Task<BaseResponse> ApiDynamics::getUserHomePage(QString userId)
{
    return api_call::call(kNotesUserHome, Json{{"userId", userId}});
}

QCoro::Task<BaseResponse> ApiDynamics::getCircleSortListMyFollow()
{
    return api_call::call(kNotesMyCircles, Json::object());
}

QCoro::Task<BaseResponse> ApiDynamics::getCircleRecommendList()
{
    return api_call::call(notesSignedIn() ? kNotesRecommend : kNotesRecommendSignedOut, Json::object());
}

QCoro::Task<BaseResponse> ApiDynamics::getDynamicsList(int pageNo, int pageSize, FeedQuery q)
{
    Json params = Json::object();
    params["pageNo"] = pageNo;
    params["pageSize"] = pageSize;
    params["keyword"] = q.keyword;
    params["type"] = q.type;
    params["categoryId"] = nullptr;
    params["hotOrd"] = q.hotOrd;
    params["timeOrd"] = q.timeOrd;
    params["userId"] = q.userId;
    params["isFollow"] = q.isFollow;
    params["location"] = q.location;
    params["circleId"] = q.circleId;
    params["circleLevel"] = q.circleLevel;
    params["circleTopicId"] = q.circleTopicId;
    notesPutIfSet(params, "topicId", q.topicId);
    params["postType"] = Utils::isEmpty(q.postType) ? Json(2) : q.postType;
    if (q.isFollow.is_string() && q.isFollow.get_ref<const std::string &>() == "-1")
        params["search"] = 2;
    const bool overlay = q.isRefresh.value_or(true);
    const ApiEndpoint &row = notesSignedIn() ? (overlay ? kNotesFeed : kNotesFeedQuiet)
                                             : (overlay ? kNotesFeedSignedOut : kNotesFeedSignedOutQuiet);
    return api_call::call(row, params);
}

QCoro::Task<BaseResponse> ApiDynamics::getMyAtMeList(int pageNo, QString userId)
{
    return api_call::call(kNotesAtMe, notesUserPage(pageNo, 10, userId));
}

QCoro::Task<BaseResponse> ApiDynamics::getMyCommentPageList(int pageNo, QString userId)
{
    return api_call::call(kNotesCommentsReceived, notesUserPage(pageNo, 10, userId));
}

QCoro::Task<BaseResponse> ApiDynamics::getMyLikeList(int pageNo, QString userId)
{
    return api_call::call(kNotesLikesReceived, notesUserPage(pageNo, 10, userId));
}

QCoro::Task<BaseResponse> ApiDynamics::getDynamicsDetail(std::int64_t id)
{
    return api_call::call(kNotesDetail, Json{{"id", id}});
}

QCoro::Task<BaseResponse> ApiDynamics::getFansList(int pageNo, int pageSize, QString userId,
                                                   std::optional<QString> userName)
{
    Json params = notesUserPage(pageNo, pageSize, userId);
    params["userName"] = userName ? Json(*userName) : Json(nullptr);
    return api_call::call(kNotesFans, params);
}

QCoro::Task<BaseResponse> ApiDynamics::getFollowList(int pageNo, int pageSize, QString userId,
                                                     std::optional<QString> userName)
{
    Json params = notesUserPage(pageNo, pageSize, userId);
    params["userName"] = userName ? Json(*userName) : Json(nullptr);
    return api_call::call(kNotesFollows, params);
}

QCoro::Task<BaseResponse> ApiDynamics::userFollow(QString targetUserId)
{
    return api_call::call(kNotesUserFollow, Json{{"targetUserId", targetUserId}});
}

QCoro::Task<BaseResponse> ApiDynamics::getFansGroupList(QString userId)
{
    return api_call::call(kNotesFansGroups, Json{{"userId", userId}});
}

QCoro::Task<BaseResponse> ApiDynamics::getCollectList(int pageNo, QString userId, QString keyword)
{
    Json params = notesUserPage(pageNo, 10, userId);
    notesPutIfSet(params, "keyword", Json(keyword));
    return api_call::call(kNotesCollects, params);
}

QCoro::Task<BaseResponse> ApiDynamics::getMyDynamicsList(int showType, QString userId, QString keyword,
                                                         QString postType)
{
    Json params = Json::object();
    params["showType"] = showType;
    params["userId"] = userId;
    notesPutIfSet(params, "keyword", Json(keyword));
    notesPutIfSet(params, "postType", Json(postType));
    return api_call::call(kNotesMyList, params);
}

QCoro::Task<BaseResponse> ApiDynamics::deleteDynamics(std::int64_t id)
{
    return api_call::call(kNotesRemove, Json{{"id", id}});
}

QCoro::Task<BaseResponse> ApiDynamics::getTopicList(int kind, QString keyword, Json level, Json parentId)
{
    Json params = Json::object();
    notesPutIfSet(params, "parentId", parentId);
    notesPutIfSet(params, "name", Json(keyword));
    notesPutIfSet(params, "level", level);
    return api_call::call(kind == 1 ? kNotesTopics : kNotesCircleTopics, params);
}

QCoro::Task<BaseResponse> ApiDynamics::getCircleSortList(std::int64_t level, QString keyword, Json parentId)
{
    Json params = Json::object();
    notesPutIfSet(params, "parentId", parentId);
    notesPutIfSet(params, "name", Json(keyword));
    params["level"] = level;
    return api_call::call(notesSignedIn() ? kNotesCircleSort : kNotesCircleSortSignedOut, params);
}

QCoro::Task<BaseResponse> ApiDynamics::dynamicsLike(Json id)
{
    return api_call::call(kNotesLike, Json{{"id", std::move(id)}});
}

QCoro::Task<BaseResponse> ApiDynamics::comment(std::int64_t postId, QString content, QString images,
                                               QString parentId, QString targetReplyUid)
{
    Json params = Json::object();
    params["postId"] = postId;
    params["content"] = content;
    if (!Utils::isEmpty(parentId))
        params["parentId"] = notesIntegerOfText(parentId);
    if (!Utils::isEmpty(targetReplyUid))
        params["targetReplyUid"] = notesIntegerOfText(targetReplyUid);
    notesPutIfSet(params, "images", Json(images));
    return api_call::call(kNotesComment, params);
}

QCoro::Task<BaseResponse> ApiDynamics::uploadChatFile(std::vector<HttpFormFile> files)
{
    ApiFiles parts;
    parts.reserve(files.size());
    for (HttpFormFile &file : files)
        parts.emplace_back(QStringLiteral("files"), std::move(file));
    return api_call::call(kNotesUpload, Json{{"model", "dynamics"}}, parts);
}

QCoro::Task<BaseResponse> ApiDynamics::dynamicsCollect(Json id)
{
    return api_call::call(kNotesCollect, Json{{"id", std::move(id)}});
}

QCoro::Task<BaseResponse> ApiDynamics::getCommentList(std::int64_t postId, int pageNo, Json parentId)
{
    Json params = Json::object();
    params["pageNo"] = pageNo;
    params["pageSize"] = 10;
    params["postId"] = postId;
    notesPutIfSet(params, "parentId", parentId);
    return api_call::call(kNotesComments, params);
}

QCoro::Task<BaseResponse> ApiDynamics::commentLike(Json commentId)
{
    return api_call::call(kNotesCommentLike, Json{{"commentId", std::move(commentId)}});
}

QCoro::Task<BaseResponse> ApiDynamics::deleteComment(std::int64_t id)
{
    return api_call::call(kNotesDeleteComment, Json{{"id", id}});
}

QCoro::Task<BaseResponse> ApiDynamics::publish(PublishInput in)
{
    Json params = Json::object();
    params["type"] = in.type;
    params["title"] = in.title;
    params["content"] = in.content;
    params["categoryId"] = in.categoryId;
    params["fileUrls"] = in.fileUrls.join(QLatin1Char(','));
    params["location"] = in.location;
    params["locationStr"] = in.locationStr;
    params["showType"] = in.showType;
    params["showUserIds"] = in.showUserIds;
    params["excludeUserIds"] = in.excludeUserIds;
    params["topicId"] = in.topicId;
    params["size"] = in.size;
    params["productId"] = in.productId;
    params["productName"] = in.productName;
    params["productImg"] = in.productImg;
    params["groupId"] = in.groupId;
    params["groupName"] = in.groupName;
    params["groupAvatarUpdateTime"] = "";
    params["circleId"] = in.circleId;
    params["circleTopicId"] = in.circleTopicId;
    params["postType"] = in.postType;
    if (in.id)
        params["id"] = *in.id;
    return api_call::call(in.id ? kNotesEdit : kNotesPublish, params);
}

QCoro::Task<BaseResponse> ApiDynamics::addReport(Json report)
{
    return api_call::call(kNotesReport, report);
}

QCoro::Task<BaseResponse> ApiDynamics::addBrowse(std::int64_t postId)
{
    return api_call::call(kNotesBrowse, Json{{"postId", postId}});
}

QCoro::Task<BaseResponse> ApiDynamics::getGroupInfo(QString groupId)
{
    return api_call::call(kNotesGroupInfo, Json{{"groupId", groupId}});
}

QCoro::Task<BaseResponse> ApiDynamics::getCategoryList()
{
    return api_call::call(kNotesCategories, Json::object());
}
