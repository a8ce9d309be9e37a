/*
 * Builds the requests that page through the conversation list and change single conversations, and
 * hands each to api_call::call with a row fixing its path, method, body form, toast and overlay.
 * The public methods are not coroutines: they return the task of the call, or that of notSent()
 * when a blank id rules a request out. Nothing is kept between calls; where a body needs the
 * signed-in user's id, myUid() reads it afresh.
 */
#include "app/api/api_message.h"

#include "app/http/api_call.h"
#include "app/http/my_uid_param.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

constexpr const char *kSyncPath = "io-im/api/cloudMessages/syncConversations";
// The last two flags are the error toast and the loading overlay, in the order
// syncConversationPage fills with !quiet and loading. Both are off here.
constexpr ApiEndpoint kSetDisturb{"io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus", Method::post,
                                  Body::plain, false, false};
constexpr ApiEndpoint kDeleteMessages{"io-im/api/cloudMessagesRecord/setMessagesDeletedStatus", Method::post,
                                      Body::plain, false, false};
constexpr ApiEndpoint kTop{"io-im/api/cloudMessagesRecord/setMessagesToppingStatus", Method::post,
                           Body::plain, false, false};
constexpr ApiEndpoint kClearUnread{"io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum", Method::post,
                                   Body::plain, false, false};
constexpr ApiEndpoint kCheckSession{"io-im/api/cloudMessagesRecord/createCloudMessage", Method::post,
                                    Body::plain, false, false};
constexpr ApiEndpoint kAnnouncement{"io-user/api/appTopAnnouncement/queryInfo/1", Method::get, Body::plain,
                                    false, false};

using api_params::myUid;

// Being a coroutine, it delivers the default response as a task, so callers await a skipped
// request just like a sent one.
QCoro::Task<BaseResponse> notSent()
{
    co_return BaseResponse();
}

} // namespace

ApiMessage &ApiMessage::instance()
{
    static ApiMessage api;
    return api;
}

QCoro::Task<BaseResponse> ApiMessage::syncConversationPage(QString uid, std::int64_t afterId,
                                                           std::optional<std::int64_t> upperId, bool quiet,
                                                           bool loading)
{
    // The toast and overlay depend on the caller, so this row is made per call.
    const ApiEndpoint row{kSyncPath, Method::get, Body::plain, !quiet, loading};
    Json params = Json::object();
    params["uid"] = uid;
    params["afterId"] = afterId;
    params["pageSize"] = kSyncPageSize;
    // The key is left out, not sent as null, while no bound is known: afterId 500 without upperId
    // sends only uid, afterId 500 and pageSize 200.
    if (upperId)
        params["upperId"] = *upperId;
    return api_call::call(row, params);
}

QCoro::Task<BaseResponse> ApiMessage::setMessageDisturb(int nodisturb, QString id, int chatType)
{
    return api_call::call(
        kSetDisturb,
        Json{{"nodisturb", nodisturb}, {"srcUid", id}, {"destUid", myUid()}, {"chatType", chatType}});
}

// A missing id is replaced by an empty string and the request still goes out; the blank check of
// clearUnreadCount does not apply here.
QCoro::Task<BaseResponse> ApiMessage::deleteSession(std::optional<QString> id, int chatType)
{
    return api_call::call(kDeleteMessages, Json{{"srcUid", id.value_or(QString())},
                                                {"deleted", 1},
                                                {"destUid", myUid()},
                                                {"chatType", chatType}});
}

QCoro::Task<BaseResponse> ApiMessage::topSession(QString id, QString topping, int chatType)
{
    return api_call::call(
        kTop, Json{{"srcUid", id}, {"topping", topping}, {"destUid", myUid()}, {"chatType", chatType}});
}

QCoro::Task<BaseResponse> ApiMessage::clearUnreadCount(QString id, int chatType)
{
    if (id.trimmed().isEmpty())
        return notSent();
    return api_call::call(kClearUnread, Json{{"fromId", id}, {"loginId", myUid()}, {"chatType", chatType}});
}

// The roles are reversed against setMessageDisturb, deleteSession and topSession: here srcUid is
// the signed-in user and destUid the other side. Copying a body between them would address the
// wrong record.
QCoro::Task<BaseResponse> ApiMessage::checkSessionId(QString id, int chatType)
{
    if (id.trimmed().isEmpty())
        return notSent();
    return api_call::call(kCheckSession, Json{{"srcUid", myUid()}, {"destUid", id}, {"chatType", chatType}});
}

QCoro::Task<BaseResponse> ApiMessage::getAppTopAnnouncement()
{
    return api_call::call(kAnnouncement, Json::object());
}
