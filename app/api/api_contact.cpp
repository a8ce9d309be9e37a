/*
 * Sends the friend, star and black-list requests through the shared pipeline, each method filling
 * a JSON object and returning the pipeline's task as it is. The rows decide whether parameters go
 * out plain or in an envelope, while the methods that need just my uid encipher it by hand in
 * bareUidParams. Parameter names for the two uids differ from endpoint to endpoint, so they cannot
 * be unified here without breaking the requests.
 */
#include "app/api/api_contact.h"
#include "app/http/my_uid_param.h"

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/aes_util.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// The rows: path, method, how the params travel, error toast, loading overlay. Rows with a bare enciphered
// uid are plain here because their one "newData" value is built by hand (it is not a JSON object).
constexpr ApiEndpoint kFriendList{"io-im/api/friends/queryFriendsList", Method::post, Body::plain, true,
                                  false};
// Same path as kRequestList below. The two rows differ in their last two flags, so a background
// count shows nothing while the page's own load shows toast and overlay.
constexpr ApiEndpoint kUnhandledCount{"io-im/api/friends/getOfflineFriendsRequest", Method::post, Body::plain,
                                      false, false};
constexpr ApiEndpoint kRequestList{"io-im/api/friends/getOfflineFriendsRequest", Method::post, Body::plain,
                                   true, true};
constexpr ApiEndpoint kFriendsInfo{"io-im/api/friends/getFriendsInfo", Method::post, Body::envelope, true,
                                   true};
constexpr ApiEndpoint kRemark{"io-im/api/friends/updateFriendRemark", Method::post, Body::envelope, true,
                              true};
constexpr ApiEndpoint kCheckCount{"io-im/api/friends/addFriendsCheckCount", Method::get, Body::plain, true,
                                  true};
constexpr ApiEndpoint kDeleteFriend{"io-im/api/friends/deleteFriend", Method::post, Body::envelope, true,
                                    true};
// Blocking and unblocking share this row; the flag in the parameters tells them apart.
constexpr ApiEndpoint kBlack{"io-im/api/friends/blackmailFriends", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kMarkStar{"io-im/api/friends/markStar", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kUnmarkStar{"io-im/api/friends/unmarkStar", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kBlackList{"io-im/api/friends/queryBlackFriends", Method::get, Body::plain, true, true};

// The own uid where a text is needed ("" signed out) and where a value is sent (null signed out).
QString ownUidText()
{
    return UserInfoVm::instance().currentUser().uid();
}

// Read anew at each call and never stored, so a change of user takes effect with the next request.
Json ownUid()
{
    return api_params::myUid();
}

Json bareUidParams()
{
    Json params = Json::object();
    // The cipher works on a text, so this takes ownUidText() and not ownUid(), whose JSON null
    // could not be enciphered. The row must stay plain, or the value would be wrapped a second
    // time.
    params["newData"] = AesUtil::encrypt(ownUidText());
    return params;
}

} // namespace

ApiContact &ApiContact::instance()
{
    static ApiContact api;
    return api;
}

QCoro::Task<BaseResponse> ApiContact::friendList()
{
    return api_call::call(kFriendList, bareUidParams());
}

QCoro::Task<BaseResponse> ApiContact::unhandledFriendRequestCount()
{
    return api_call::call(kUnhandledCount, bareUidParams());
}

QCoro::Task<BaseResponse> ApiContact::friendRequestList()
{
    return api_call::call(kRequestList, bareUidParams());
}

// Shares its endpoint with searchUserByPhone. "use_mail" says which key holds the search term: "1"
// goes with friend_uid here, "0" with friend_mail there. Flag and key have to be changed together.
QCoro::Task<BaseResponse> ApiContact::searchUserByUserId(QString userId, std::optional<QString> gId)
{
    Json params = Json::object();
    params["use_mail"] = "1";
    params["friend_uid"] = userId;
    params["my_uid"] = ownUid();
    // Without a group the key is left out altogether, not sent as null.
    if (gId)
        params["g_id"] = *gId;
    return api_call::call(kFriendsInfo, params);
}

QCoro::Task<BaseResponse> ApiContact::searchUserByPhone(QString text)
{
    Json params = Json::object();
    params["use_mail"] = "0";
    params["friend_mail"] = text;
    params["my_uid"] = ownUid();
    return api_call::call(kFriendsInfo, params);
}

// Both texts are sent on each call, so a caller that changes one of them must pass the current
// value of the other as well.
QCoro::Task<BaseResponse> ApiContact::setFriendRemark(QString friendUid, QString description, QString remark)
{
    Json params = Json::object();
    params["friend_user_uid"] = friendUid;
    params["user_uid"] = ownUid();
    params["more_desc"] = description;
    params["remark"] = remark;
    return api_call::call(kRemark, params);
}

// Despite the name no number is worked out here: the response's status carries the answer.
QCoro::Task<BaseResponse> ApiContact::friendCount(QString toUserId, int type)
{
    Json params = Json::object();
    params["userId"] = ownUid();
    params["toUserId"] = toUserId;
    params["type"] = type;
    return api_call::call(kCheckCount, params);
}

QCoro::Task<BaseResponse> ApiContact::deleteFriend(QString friendUid)
{
    Json params = Json::object();
    params["friend_uid"] = friendUid;
    params["local_uid"] = ownUid();
    return api_call::call(kDeleteFriend, params);
}

// The flag is passed on as text and is not checked, so a value other than "1" or "2" would reach
// the service unchanged.
QCoro::Task<BaseResponse> ApiContact::addBlackList(QString friendUid, QString flag)
{
    Json params = Json::object();
    params["friendUserUid"] = friendUid;
    params["localUserUid"] = ownUid();
    params["isBlackmail"] = flag;
    return api_call::call(kBlack, params);
}

// The star pair sends the same two keys; the path alone decides between setting and removing the
// star.
QCoro::Task<BaseResponse> ApiContact::markStar(QString friendUid)
{
    Json params = Json::object();
    params["uid"] = ownUid();
    params["friendUid"] = friendUid;
    return api_call::call(kMarkStar, params);
}

QCoro::Task<BaseResponse> ApiContact::cancelMarkStar(QString friendUid)
{
    Json params = Json::object();
    params["uid"] = ownUid();
    params["friendUid"] = friendUid;
    return api_call::call(kUnmarkStar, params);
}

// Reads nothing but my uid and sends no page number, so the list is asked for in a single request.
QCoro::Task<BaseResponse> ApiContact::queryBlackList()
{
    Json params = Json::object();
    params["userId"] = ownUid();
    return api_call::call(kBlackList, params);
}
