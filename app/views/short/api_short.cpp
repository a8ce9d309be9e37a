/*
 * Builds the requests of the short-drama service: an operation fills a JSON object and hands it,
 * with one of the constant endpoint rows, to api_call::call, whose task goes back to the caller
 * with the reply unread. In the rows, reads are GET with a plain body and writes are POST with an
 * envelope body. The operations are ordinary functions rather than coroutines, so the params, the
 * signed-in state and the user's uid are taken at the moment of the call, not when the task is
 * awaited. Only posting a comment can end without a request, when one of its ids does not parse.
 */
#include "app/views/short/api_short.h"

#include "app/http/api_call.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/utils.h"
#include "app/views/short/entity/short_json.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// path, method, how the params travel, error toast, loading overlay.
constexpr ApiEndpoint kShortEpisodes{"io-note/api/shortplay/episodes/list", Method::get, Body::plain, false,
                                     false};
// Takes the same params as kShortPublicList below; getShortList picks between the two, so a change
// to the params has to suit both paths.
constexpr ApiEndpoint kShortList{"io-note/api/shortplay/list", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kShortPublicList{"io-note/api/shortplay/un/list", Method::get, Body::plain, true, true};
// The service spells these paths this way.
constexpr ApiEndpoint kShortCollectList{"io-note/api/shortplay/collcet/List", Method::get, Body::plain, true,
                                        true};
constexpr ApiEndpoint kShortCollect{"io-note/api/shortplay/collcet", Method::post, Body::envelope, true,
                                    true};
// Neither toast nor overlay: the record goes out as a side effect of an episode becoming current,
// and a failure must not interrupt the viewer.
constexpr ApiEndpoint kShortWatchRecord{"io-note/api/shortplay/save/watch/record", Method::post,
                                        Body::envelope, false, false};
constexpr ApiEndpoint kShortLike{"io-note/api/shortplay/likes", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kShortCommentPage{"io-note/api/shortplay/comment/page", Method::get, Body::plain, false,
                                        false};
constexpr ApiEndpoint kShortComment{"io-note/api/shortplay/comment", Method::post, Body::envelope, true,
                                    true};
constexpr ApiEndpoint kShortDeleteComment{"io-note/api/shortplay/delComment", Method::post, Body::envelope,
                                          true, true};

// Tests for a null string, not an empty one: QString() becomes JSON null, while "" is sent as an
// empty text. Callers that pass value_or(QString()) for a missing id therefore send null.
Json shortTextOrNull(const QString &value)
{
    return value.isNull() ? Json(nullptr) : Json(value);
}

// Both keys are present in the result whatever the arguments are, with null standing for a missing
// id.
Json shortEpisode(const QString &shortId, const QString &episodesId)
{
    Json p = Json::object();
    p["shortId"] = shortTextOrNull(shortId);
    p["episodesId"] = shortTextOrNull(episodesId);
    return p;
}

// The failure the pipeline answers for an error of its own, for a request that cannot be made.
BaseResponse shortUnknownError()
{
    BaseResponse failed(-101, http_request::unknownErrorText());
    failed.error = true;
    return failed;
}

// Wraps an answer that is already known in a task. It lets comment() stay an ordinary function and
// still return the same type on its early exit as it does after a real request.
QCoro::Task<BaseResponse> shortReady(BaseResponse response)
{
    co_return response;
}

} // namespace

// Asks for page 1 only, so one reply holds at most kEpisodePageSize episodes; there is no page
// parameter to fetch more.
QCoro::Task<BaseResponse> ApiShort::getShortPlayList(std::int64_t shortId)
{
    Json p = Json::object();
    p["pageNo"] = 1;
    p["pageSize"] = kEpisodePageSize;
    p["shortId"] = shortId;
    return api_call::call(kShortEpisodes, p);
}

QCoro::Task<BaseResponse> ApiShort::getShortList(std::int64_t pageNo, std::int64_t pageSize, QString keyword,
                                                 QString excludeShortId)
{
    Json p = Json::object();
    p["pageNo"] = pageNo;
    p["pageSize"] = pageSize;
    // Tested with isNull, unlike the keyword of shortPlayCollectList: here "" still reaches the
    // service and only a null QString drops the key.
    if (!keyword.isNull())
        p["keyword"] = keyword;
    if (!excludeShortId.isNull())
        p["excludeShortId"] = excludeShortId;
    // The choice is made anew on every call, so a sign-in or sign-out between two pages switches
    // the list that the next page comes from.
    return api_call::call(UserInfoVm::instance().isSignedIn() ? kShortList : kShortPublicList, p);
}

QCoro::Task<BaseResponse> ApiShort::shortPlayCollectList(std::int64_t pageNo, QString keyword)
{
    const auto &uid = UserInfoVm::instance().currentUser().user_uid;
    Json p = Json::object();
    p["pageNo"] = pageNo;
    p["pageSize"] = kCollectPageSize;
    // Without a uid the key stays in the request with a null value; the request is not held back.
    p["userId"] = uid ? Json(*uid) : Json(nullptr);
    if (!Utils::isEmpty(keyword))
        p["keyword"] = keyword;
    return api_call::call(kShortCollectList, p);
}

QCoro::Task<BaseResponse> ApiShort::addShortPlayWatchRecord(QString shortId, QString episodesId)
{
    return api_call::call(kShortWatchRecord, shortEpisode(shortId, episodesId));
}

QCoro::Task<BaseResponse> ApiShort::collectShortPlay(QString shortId)
{
    Json p = Json::object();
    p["shortId"] = shortTextOrNull(shortId);
    return api_call::call(kShortCollect, p);
}

QCoro::Task<BaseResponse> ApiShort::shortPlayEpisodeLike(QString shortId, QString episodesId,
                                                         std::int64_t likeType,
                                                         std::optional<std::int64_t> commentId)
{
    Json p = shortEpisode(shortId, episodesId);
    p["likeType"] = likeType;
    // The key is left out for a like of the episode itself; it matters only together with
    // kLikeComment.
    if (commentId)
        p["commentId"] = *commentId;
    return api_call::call(kShortLike, p);
}

QCoro::Task<BaseResponse> ApiShort::shortPlayEpisodeComment(std::int64_t pageNo, QString shortId,
                                                            QString episodesId, QString parentId)
{
    Json p = Json::object();
    p["pageNo"] = pageNo;
    p["pageSize"] = kCommentPageSize;
    p["shortId"] = shortTextOrNull(shortId);
    p["episodesId"] = shortTextOrNull(episodesId);
    // Without a parent the key is missing and the page holds the episode's own comments. The id
    // travels as text here, whereas comment() sends it as an integer.
    if (!Utils::isEmpty(parentId))
        p["parentId"] = parentId;
    return api_call::call(kShortCommentPage, p);
}

QCoro::Task<BaseResponse> ApiShort::comment(QString shortId, QString episodesId, QString content,
                                            QString images, QString parentId, QString targetReplyUid)
{
    Json p = shortEpisode(shortId, episodesId);
    p["content"] = shortTextOrNull(content);
    // Both optional ids go through the same check. The array holds pointers to the parameters,
    // which is fine because the loop is over before the function returns.
    const std::pair<const char *, const QString *> ids[] = {{"parentId", &parentId},
                                                            {"targetReplyUid", &targetReplyUid}};
    for (const auto &[key, text] : ids) {
        if (Utils::isEmpty(*text))
            continue;
        // The service gets these ids as integers: "42" is sent as 42 and an empty text is skipped
        // above. A text such as "4x" ends the call here, before anything is sent, even if the
        // other id was good.
        const std::optional<std::int64_t> parsed = short_json::parseDecimal(*text);
        if (!parsed)
            return shortReady(shortUnknownError());
        p[key] = *parsed;
    }
    if (!Utils::isEmpty(images))
        p["images"] = images;
    return api_call::call(kShortComment, p);
}

QCoro::Task<BaseResponse> ApiShort::deleteComment(std::int64_t id)
{
    Json p = Json::object();
    p["id"] = id;
    return api_call::call(kShortDeleteComment, p);
}
