/*
 * Turns each circle operation into one request: a constexpr ApiEndpoint row gives the path and the
 * method, a Json object carries the parameters, and api_call::call takes both and yields the task
 * that is handed back. No method here awaits that task or looks into the answer, so telling
 * success from failure is left to the caller. The four text updates meet in editField, which
 * shares the kEdit row with createCircle. Search texts and the circle id of a new application are
 * left out of the object when there are none, rather than sent empty.
 */
#include "app/views/uzone/api_circle.h"

#include "app/http/api_call.h"
#include "app/utils/utils.h"

namespace api_circle {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// Fixes the body kind and both switches for the GET rows, which then differ in their path alone; a
// change here reaches every one of them.
constexpr ApiEndpoint get(const char *path)
{
    return ApiEndpoint{path, Method::get, Body::plain, true, true};
}

constexpr ApiEndpoint post(const char *path)
{
    return ApiEndpoint{path, Method::post, Body::plain, true, true};
}

constexpr ApiEndpoint kManagedPosts = get("io-note/api/post/getCirclePostManPageList");
constexpr ApiEndpoint kSetRemove = get("io-note/api/post/setRemove");
constexpr ApiEndpoint kSetTop = get("io-note/api/post/setTop");
constexpr ApiEndpoint kGroupList = get("io-note/api/circle/groupList");
constexpr ApiEndpoint kDeleteGroup = post("io-note/api/circle/deleteGroup");
constexpr ApiEndpoint kBindGroup = post("io-note/api/circle/bindGroup");
// Serves two kinds of call: one text changed through editField, and a whole application sent again
// through createCircle with an id.
constexpr ApiEndpoint kEdit = post("io-note/api/circle/edit");
constexpr ApiEndpoint kAdd = post("io-note/api/circle/add");
constexpr ApiEndpoint kMembers = get("io-note/api/circleUserBan/list");
constexpr ApiEndpoint kBan = get("io-note/api/circleUserBan/set");
constexpr ApiEndpoint kSetSubLeaders = post("io-note/api/circleMaster/setMinMa");
constexpr ApiEndpoint kSubLeaders = get("io-note/api/circleMaster/minMaList");
constexpr ApiEndpoint kModifyAvatar = post("io-note/api/circle/modifyAvatar");
constexpr ApiEndpoint kMasterInfo = get("io-note/api/circleMaster/info");

// Builds an object with two keys, "id" and the one named by `field`: id 7 with "notice" gives
// {"id": 7, "notice": text}. The circle's other texts are not mentioned in the request. `field`
// goes out unchanged as the key, so it has to be spelled as the service knows it. An empty text is
// still sent.
QCoro::Task<BaseResponse> editField(std::int64_t id, const char *field, const QString &text)
{
    Json p = Json::object();
    p["id"] = id;
    p[field] = text;
    return api_call::call(kEdit, p);
}

} // namespace api_circle

using namespace api_circle;

ApiCircle &ApiCircle::instance()
{
    // Built on the first call and shared from then on; the language runs this construction once
    // even when several threads arrive together.
    static ApiCircle api;
    return api;
}

QCoro::Task<BaseResponse> ApiCircle::getCirclePostList(std::int64_t circleId, std::int64_t pageNo,
                                                       int searchType, const QString &keyword) const
{
    Json p = Json::object();
    p["circleId"] = circleId;
    p["pageNo"] = pageNo;
    p["pageSize"] = kManagedPageSize;
    p["searchType"] = searchType;
    // Without a keyword the key is missing altogether: a plain listing sends four parameters, a
    // search five.
    if (!Utils::isEmpty(keyword))
        p["keyword"] = keyword;
    return api_call::call(kManagedPosts, p);
}

// The request names the circle and the post but not the wanted state, so a caller cannot ask for
// one direction; setCirclePostTop and banCircleUser work the same way.
QCoro::Task<BaseResponse> ApiCircle::removeCirclePost(std::int64_t circleId, std::int64_t postId) const
{
    return api_call::call(kSetRemove, Json{{"circleId", circleId}, {"postId", postId}});
}

QCoro::Task<BaseResponse> ApiCircle::setCirclePostTop(std::int64_t circleId, std::int64_t postId) const
{
    return api_call::call(kSetTop, Json{{"circleId", circleId}, {"postId", postId}});
}

QCoro::Task<BaseResponse> ApiCircle::getCircleGroup(std::int64_t circleId) const
{
    return api_call::call(kGroupList, Json{{"circleId", circleId}});
}

QCoro::Task<BaseResponse> ApiCircle::unbindCircleGroup(std::int64_t circleId, const QString &groupId) const
{
    return api_call::call(kDeleteGroup, Json{{"circleId", circleId}, {"groupId", groupId}});
}

QCoro::Task<BaseResponse> ApiCircle::bindCircleGroup(std::int64_t circleId, const QStringList &groupIds) const
{
    // Starts as an explicit array, so that an empty list of groups still goes out as an array and
    // not as a null value.
    Json ids = Json::array();
    for (const QString &id : groupIds)
        ids.push_back(id);
    return api_call::call(kBindGroup, Json{{"circleId", circleId}, {"groupIds", std::move(ids)}});
}

QCoro::Task<BaseResponse> ApiCircle::updateCircleIntroduce(std::int64_t id, const QString &text) const
{
    return editField(id, "introduce", text);
}

QCoro::Task<BaseResponse> ApiCircle::updateCircleprofile(std::int64_t id, const QString &text) const
{
    return editField(id, "profile", text);
}

QCoro::Task<BaseResponse> ApiCircle::updateCircledescription(std::int64_t id, const QString &text) const
{
    return editField(id, "description", text);
}

QCoro::Task<BaseResponse> ApiCircle::updateCircleNotice(std::int64_t id, const QString &text) const
{
    return editField(id, "notice", text);
}

QCoro::Task<BaseResponse> ApiCircle::getCircleUserList(std::int64_t circleId, std::int64_t pageNo,
                                                       std::int64_t pageSize, const QString &nickname) const
{
    Json p = Json::object();
    p["circleId"] = circleId;
    p["pageNo"] = pageNo;
    // The caller picks the size of a member page, unlike getCirclePostList, which fixes it at
    // kManagedPageSize.
    p["pageSize"] = pageSize;
    if (!Utils::isEmpty(nickname))
        p["nickname"] = nickname;
    return api_call::call(kMembers, p);
}

QCoro::Task<BaseResponse> ApiCircle::banCircleUser(std::int64_t circleId, std::int64_t userId) const
{
    return api_call::call(kBan, Json{{"circleId", circleId}, {"userId", userId}});
}

QCoro::Task<BaseResponse> ApiCircle::addOrRemoveCircleLeader(std::int64_t circleId, int type,
                                                             const QList<std::int64_t> &userIds) const
{
    // The ids become one text before they are sent: 3 and 14 give "3,14", a single id has no
    // comma, and an empty list gives an empty text. `type` applies to all of them, so appointing
    // and dismissing take separate calls.
    QStringList ids;
    for (std::int64_t id : userIds)
        ids << QString::number(id);
    Json p = Json::object();
    p["circleId"] = circleId;
    p["type"] = type;
    p["userIds"] = ids.join(QLatin1Char(','));
    return api_call::call(kSetSubLeaders, p);
}

QCoro::Task<BaseResponse> ApiCircle::getCircleLeaderList(std::int64_t circleId) const
{
    return api_call::call(kSubLeaders, Json{{"circleId", circleId}});
}

// Has a row of its own and names the circle by "circleId", where editField uses "id"; the two keys
// are not interchangeable.
QCoro::Task<BaseResponse> ApiCircle::updateCircleAvatar(std::int64_t circleId, const QString &avatar) const
{
    Json p = Json::object();
    p["circleId"] = circleId;
    p["avatar"] = avatar;
    return api_call::call(kModifyAvatar, p);
}

QCoro::Task<BaseResponse> ApiCircle::createCircle(const QString &name, const QString &img,
                                                  std::int64_t parentId, std::optional<std::int64_t> id) const
{
    Json p = Json::object();
    if (id)
        p["id"] = *id;
    p["name"] = name;
    p["img"] = img;
    p["parentId"] = parentId;
    // The presence of `id` decides both the key above and the row here, and the two must agree:
    // with id 5 the object holds "id": 5 and goes to kEdit, without one it has no "id" and goes to
    // kAdd. The test is on presence, so an id of 0 still counts as an edit.
    return api_call::call(id ? kEdit : kAdd, p);
}

QCoro::Task<BaseResponse> ApiCircle::getCircleMasterInfo(std::int64_t circleId) const
{
    return api_call::call(kMasterInfo, Json{{"circleId", circleId}});
}
