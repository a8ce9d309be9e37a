/*
 * Decides which messages may leave this client and writes chat messages, read receipts, call
 * signals and history clears to the current IM connection. A new chat message passes the location
 * check, updates its conversation, appears as a local echo and has its fingerprint remembered, and
 * only then goes through the matching server-only method to sendChatFrame. That function writes
 * the frame and tells MessageDelivery to await the acknowledgement or to mark the failure. One
 * fingerprint ties echo, frame and acknowledgement together, and resendMessage uses it again for a
 * failed record. The other frames skip this bookkeeping and only report whether they were written.
 */
#include "app/views/chat/message_help.h"

#include <optional>

#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/entity/read_state_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/message/received_fingerprints.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

// The typeu of a frame is numbered apart from the chat type and the message type: a group message
// travels with typeu 44 while its body and its record carry chat type 2.
constexpr std::int64_t kChatTypeuOneToOne = 3;
constexpr std::int64_t kChatTypeuGroup = 44;
constexpr std::int64_t kCallInviteTypeu = 17;
constexpr std::int64_t kCallRefuseTypeu = 18;
constexpr std::int64_t kTwoWayClearTypeu = 56;
constexpr int kOneToOne = 0;
constexpr int kGroup = 2;

QString ownUserId()
{
    return UserInfoVm::instance().currentUser().uid();
}

QString ownNickname()
{
    return UserInfoVm::instance().currentUser().nickname.value_or(QString());
}

// Id "0" stands for the service. writeFrame applies this to receiver and sender alike, so a caller
// that must not reach the service with an empty id has to refuse it beforehand.
QString orServiceId(const QString &id)
{
    return id.isEmpty() ? QStringLiteral("0") : id;
}

// One frame on the current IM connection from the signed-in user's desktop session. False when there is no
// connection or it did not write the frame. With `qos` the service acknowledges the frame.
bool writeFrame(const QString &to, const QString &fp, std::int64_t typeu, const QString &dataContent,
                bool qos = false)
{
    // The shared pointer keeps this connection object alive until the send returns, even if
    // another one becomes current meanwhile.
    const std::shared_ptr<WebSocketManager> connection = WebSocketManager::current();
    if (!connection)
        return false;
    return connection->sendMessage(orServiceId(to), orServiceId(ownUserId()), fp, typeu, dataContent, qos);
}

// What a record shows once its frame is delivered: an uploaded picture or video stays "uploaded", other
// messages carry no send status.
std::optional<std::int64_t> deliveredStatus(std::int64_t type)
{
    return type == MessageType::image || type == MessageType::video ? std::optional<std::int64_t>(1)
                                                                    : std::nullopt;
}

// The echo carries the same fingerprint, content, bubble and parent as the frame that follows. Its
// send status is not set here; that is left to MessageDelivery once the write has been tried.
ChatRecord localEcho(const QString &fingerprint, int bubble, int chatType, std::int64_t type,
                     const QString &content, const QString &parentFp)
{
    ChatRecord record;
    record.bubble = bubble;
    record.chatType = chatType;
    record.date = app_clock::nowMs();
    record.fingerPrintOfProtocal = fingerprint;
    record.msgType = type;
    record.senderDisplayName = ownNickname();
    record.senderId = ownUserId();
    record.text = content;
    record.time = MessageDateUtils::getNowDate();
    record.fingerPrintOfParent = parentFp;
    return record;
}

// Both chat kinds end here. A one-to-one frame is addressed to the peer; a group frame is
// addressed to "0", and the group id travels only in the body. The sender's name in a group body
// is the one the user has in that group, not the account's nickname.
bool sendChatFrame(int chatType, const QString &target, const QString &content, std::int64_t type,
                   const QString &fingerprint, int bubble, const QString &parentFp)
{
    const bool group = chatType == kGroup;
    const QString nickName = group ? GroupVm::instance().getMyNickNameInGroup(target) : ownNickname();
    const MsgBodyRoot body =
        MsgBodyRoot::outgoing(ownUserId(), target, content, chatType, type, nickName, parentFp, bubble);
    // Chat messages ask for the service's acknowledgement: the record shows sent only once the service has
    // it, and failed when it does not confirm in time.
    const bool written =
        writeFrame(group ? QStringLiteral("0") : target, fingerprint,
                   group ? kChatTypeuGroup : kChatTypeuOneToOne, json_util::dump(body.toJson()), true);
    // Either outcome is reported under target, chat type and fingerprint, the same three by which
    // resendMessage looks up the held record. The record should therefore be in the chat before
    // this function runs.
    if (written)
        MessageDelivery::instance().awaitAcknowledgement(target, chatType, fingerprint,
                                                         deliveredStatus(type));
    else
        MessageDelivery::instance().failUnwritten(target, chatType, fingerprint, deliveredStatus(type));
    return written;
}

std::optional<std::int64_t> typeOf(const Json &type)
{
    if (type.is_number_integer())
        return type.get<std::int64_t>();
    if (type.is_number_unsigned()) {
        const auto u = type.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    // Any other value counts by its text form, which must be a decimal integer.
    const QString form = type.is_string() ? QString::fromStdString(type.get_ref<const std::string &>())
                                          : json_util::dump(type);
    // ok turns false for text that is not a whole decimal number or does not fit 64 bits. "12"
    // gives 12, while "abc", a JSON 3.5 and null (dumped as "null") give no type.
    bool ok = false;
    const qint64 parsed = form.toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
}

} // namespace

// Both overloads start the same search at depth 0; this one only wraps its arguments as JSON
// first.
bool MessageHelp::canSendContent(std::int64_t type, const QString &content)
{
    return !_containsLocation(Json(type), Json(content), 0);
}

bool MessageHelp::canSendContent(const Json &type, const Json &content)
{
    return !_containsLocation(type, content, 0);
}

// Each level decodes the JSON text held by the level above. For a reply quoting a merged forward
// with a location among its records, the reply is depth 0, the forward depth 1 and the record
// depth 2, where the answer becomes true and is passed straight up. The type is tested before the
// content, so a location is found even if its own content is unreadable.
bool MessageHelp::_containsLocation(const Json &type, const Json &content, int depth)
{
    const std::optional<std::int64_t> t = typeOf(type);
    if (!t)
        return false;
    if (*t == MessageType::location)
        return true;
    // Only replies and merged forwards are searched further; for other types the answer is given
    // without decoding the content.
    if (*t != MessageType::reply && *t != MessageType::mergedForward)
        return false;
    // The limit bounds the recursion. Containers at depths 0 to 31 are decoded; one at depth 32 is
    // not, and the whole message is refused.
    if (depth >= kMaxLocationCheckDepth)
        return true;
    if (!content.is_string())
        return false;
    const std::optional<Json> decoded =
        json_util::parse(QByteArray::fromStdString(content.get_ref<const std::string &>()));
    if (!decoded || !decoded->is_object())
        return false;
    const Json &body = *decoded;
    // The lambda returns a reference, so a missing key needs a null that outlives the call. That
    // null has no type and is not an array, so either use below ends in false.
    const auto field = [&body](const char *key) -> const Json & {
        static const Json kNull;
        const auto it = body.find(key);
        return it == body.end() ? kNull : *it;
    };
    if (*t == MessageType::reply)
        return _containsLocation(field("replyType"), field("reply"), depth + 1);
    const Json &records = field("message");
    if (!records.is_array())
        return false;
    // One location is enough to refuse the whole forward. A malformed entry is passed over and
    // does not end the search, so a location after it is still found.
    for (const Json &record : records) {
        if (!record.is_object())
            continue;
        const auto type = record.find("msgType");
        const auto text = record.find("text");
        // A record without msgType is passed on as null, which has no type and so counts as
        // holding no location.
        if (_containsLocation(type == record.end() ? Json() : *type, text == record.end() ? Json() : *text,
                              depth + 1))
            return true;
    }
    return false;
}

// The reader is named twice: as the sender of the frame, with "0" in place of an empty id, and as
// fromUid in the body.
bool MessageHelp::sendReadMessage(const QString &toUid, const QString &groupId)
{
    const QString own = UserInfoVm::instance().currentUser().uid();
    ReadStateEntity body;
    body.groupId = groupId;
    body.fromUid = UserInfoVm::instance().currentUser().user_uid;
    body.toUid = toUid;
    const std::shared_ptr<WebSocketManager> connection = WebSocketManager::current();
    if (!connection)
        return false;
    return connection->sendMessage(QStringLiteral("0"), own.isEmpty() ? QStringLiteral("0") : own,
                                   Utils::uuid(), kReadReceiptTypeu, json_util::dump(body.toJson()));
}

// The parameters are taken by value because the coroutine can suspend while the bubble is read;
// references to a caller's temporaries might be dead when it goes on.
QCoro::Task<bool> MessageHelp::sendMessage(QString peerUid, QString name, QString content, std::int64_t type,
                                           QString parentFp)
{
    // Tested before anything visible changes, so a refused message leaves neither a changed
    // conversation nor an echo.
    if (!canSendContent(type, content) || Utils::isEmpty(peerUid))
        co_return false;
    const QString fingerprint = Utils::uuid();
    // Echo and frame both carry the bubble, so it is read before either is built.
    auto readingBubble = SpUtil::getAirBubbles();
    const int bubble = co_await std::move(readingBubble);

    SessionVm::SessionUpdate update;
    update.nickname = name;
    update.messageContent = content;
    update.flagNumToAdd = 0;
    update.msgType = static_cast<int>(type);
    // The conversation and the echo are updated before the frame is written, so the record is
    // already there when MessageDelivery is told how the write went.
    SessionVm::instance().updateSessions(peerUid, kOneToOne, update);
    ChatVM::instance().addMessage(localEcho(fingerprint, bubble, kOneToOne, type, content, parentFp), peerUid,
                                  kOneToOne);
    // The service relays the message back to this user's sessions; this one already shows it.
    ReceivedFingerprints::instance().remember(ownUserId(), peerUid, fingerprint);

    // This comes after the fingerprint is remembered; the other way round, a relayed copy could
    // arrive while its fingerprint was still unknown.
    auto sending = sendMessageToServerOnly(peerUid, content, type, fingerprint, bubble, parentFp);
    co_return co_await std::move(sending);
}

// Takes the same steps in the same order as sendMessage, for the same reasons; the conversation
// update also says who wrote last.
QCoro::Task<bool> MessageHelp::sendGroupMessage(QString groupId, QString groupName, QString content,
                                                std::int64_t type, QString parentFp)
{
    if (!canSendContent(type, content))
        co_return false;
    const QString fingerprint = Utils::uuid();
    auto readingBubble = SpUtil::getAirBubbles();
    const int bubble = co_await std::move(readingBubble);

    SessionVm::SessionUpdate update;
    update.nickname = groupName;
    update.messageContent = content;
    update.flagNumToAdd = 0;
    // The same catalogue word that MessageExt::sessionContent puts before the user's own group
    // messages.
    update.lastMsgNickname = S::current()->general_you();
    update.lastMsgUid = ownUserId();
    update.msgType = static_cast<int>(type);
    SessionVm::instance().updateSessions(groupId, kGroup, update);
    ChatVM::instance().addMessage(localEcho(fingerprint, bubble, kGroup, type, content, parentFp), groupId,
                                  kGroup);
    ReceivedFingerprints::instance().remember(ownUserId(), groupId, fingerprint);

    auto sending = sendGroupMessageToServerOnly(groupId, content, type, fingerprint, bubble, parentFp);
    co_return co_await std::move(sending);
}

// The location check is repeated because callers can come here directly, as resendMessage does. A
// refusal returns before MessageDelivery hears of the message, so the status of a record already
// shown stays as it was.
QCoro::Task<bool> MessageHelp::sendMessageToServerOnly(QString peerUid, QString content, std::int64_t type,
                                                       QString fingerprint, int bubble, QString parentFp)
{
    if (!canSendContent(type, content) || Utils::isEmpty(peerUid))
        co_return false;
    co_return sendChatFrame(kOneToOne, peerUid, content, type, fingerprint, bubble, parentFp);
}

QCoro::Task<bool> MessageHelp::sendGroupMessageToServerOnly(QString groupId, QString content,
                                                            std::int64_t type, QString fingerprint,
                                                            int bubble, QString parentFp)
{
    if (!canSendContent(type, content))
        co_return false;
    co_return sendChatFrame(kGroup, groupId, content, type, fingerprint, bubble, parentFp);
}

QCoro::Task<bool> MessageHelp::resendMessage(ChatRecord record, QString conversationId, int chatType)
{
    // Without a fingerprint neither the held record nor an acknowledgement could be matched, so
    // nothing is sent.
    const QString fingerprint = record.fingerPrintOfProtocal.value_or(QString());
    if (fingerprint.isEmpty())
        co_return false;
    // Only a message still marked failed goes again: a second tap on the retry, or a retry of a message a
    // first retry already delivered, must not send it twice.
    const ChatRecord *held = ChatVM::instance().getMessageByFp(conversationId, chatType, fingerprint);
    // The held record decides, since the copy passed in may be out of date; the copy's own status
    // counts only when ChatVM has no such record. If the copy still says 2 but the held text
    // message was delivered and has no status, the answer is false.
    const ChatRecord::Integer status = held ? held->sendStatus : record.sendStatus;
    if (status != kSendFailed)
        co_return false;
    const QString content = record.text.value_or(QString());
    // Fields the record lacks get defaults: type text, bubble -1, no parent. Content and type come
    // from the copy passed in, not from the held record.
    const std::int64_t type = record.msgType.value_or(MessageType::text);
    const int bubble = static_cast<int>(record.bubble.value_or(-1));
    const QString parentFp = record.fingerPrintOfParent.value_or(QString());
    auto sending =
        chatType == kGroup
            ? sendGroupMessageToServerOnly(conversationId, content, type, fingerprint, bubble, parentFp)
            : sendMessageToServerOnly(conversationId, content, type, fingerprint, bubble, parentFp);
    // The record waits for the acknowledgement again (or is failed again when the frame was not written).
    co_return co_await std::move(sending);
}

// A blank id is refused because writeFrame would turn an empty one into "0" and send the refusal
// to the service instead of a peer.
bool MessageHelp::sendRefuseCallMessage(const QString &peerUid)
{
    if (peerUid.trimmed().isEmpty())
        return false;
    return writeFrame(peerUid, Utils::uuid(), kCallRefuseTypeu, QStringLiteral("{msg:拒绝}"));
}

// callJson goes out as given; it is neither parsed nor checked here.
bool MessageHelp::sendCallMessage(const QString &peerUid, const QString &callJson)
{
    if (peerUid.trimmed().isEmpty())
        return false;
    return writeFrame(peerUid, Utils::uuid(), kCallInviteTypeu, callJson);
}

// The user's own id is both the fingerprint and the content of this frame, where the call signals
// take a new fingerprint each time. An empty own id is refused, as it would leave both blank.
bool MessageHelp::sendFriendRevoke(const QString &peerUid)
{
    const QString own = ownUserId();
    if (peerUid.isEmpty() || own.isEmpty())
        return false;
    return writeFrame(peerUid, own, kTwoWayClearTypeu, own);
}
