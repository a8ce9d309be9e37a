/*
 * Builds the JSON bodies of friend-request frames and sends them over the current IM connection.
 * The bodies and the sender field take the own uid from the same live user record, so a caller
 * builds a body and passes it to send with the matching type.
 */
#include "app/views/contact/utils/friend_frames.h"

#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/json_util.h"
#include "app/utils/utils.h"

namespace friend_frames {

namespace {

// The signed-in user's identity comes from the live user record, never from the stored login record
// (which also holds the session token).
QString framesOwnUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

} // namespace

QString requestBody(const QString &friendUserUid, const QString &desc)
{
    Json body = Json::object();
    body["localUserUid"] = framesOwnUid();
    body["friendUserUid"] = friendUserUid;
    body["desc"] = desc;
    return json_util::dump(body);
}

QString answerBody(const QString &srcUserUid)
{
    Json body = Json::object();
    body["srcUserUid"] = srcUserUid;
    body["localUserUid"] = framesOwnUid();
    body["localUserNickName"] = UserInfoVm::instance().currentUser().nickname.value_or(QString());
    return json_util::dump(body);
}

bool send(std::int64_t typeu, const QString &dataContent)
{
    // The shared pointer keeps the connection object alive during the call. An empty own uid is
    // sent as "0", and each call draws a new fingerprint, even for the same content.
    const std::shared_ptr<WebSocketManager> link = WebSocketManager::current();
    if (!link)
        return false;
    const QString own = framesOwnUid();
    return link->sendMessage(QStringLiteral("0"), own.isEmpty() ? QStringLiteral("0") : own, Utils::uuid(),
                             typeu, dataContent);
}

} // namespace friend_frames
