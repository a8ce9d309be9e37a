#include "app/views/message/chat_message_event_processor.h"

#include <QDebug>

#include <limits>
#include <utility>

#include "app/desktop/desktop_diagnostics.h"
#include "app/event/black_refresh_event.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/http/forced_logout.h"
#include "app/im/im_frame_error.h"
#include "app/im/notice/message_notice.h"
#include "app/im/notice/notification_notice.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_flat.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/received_fingerprints.h"
#include "app/views/message/session_vm.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace {

// The frame kinds only the service itself sends.
bool serviceOnly(std::int64_t typeu)
{
    switch (typeu) {
    case 7:
    case 8:
    case 10:
    case 20:
    case 51:
    case 52:
    case 53:
    case 60:
    case 63:
    case 64:
    case 65:
        return true;
    default:
        return false;
    }
}

// Group events inside typeu 45 that the service makes (joins, removals, roles, mutes, transfers,
// dissolution, bans); a member's session never sends them.
bool serviceMadeGroupEvent(std::int64_t type)
{
    return type >= 92 && type <= 99;
}

QString currentUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

Json readJson(const QString &text, std::int64_t typeu)
{
    std::optional<Json> json = json_util::parse(text);
    if (!json)
        throw ImFrameError(QStringLiteral("typeu %1: dataContent is not JSON").arg(typeu));
    return std::move(*json);
}

Json readObject(const QString &text, std::int64_t typeu)
{
    Json json = readJson(text, typeu);
    if (!json.is_object())
        throw ImFrameError(QStringLiteral("typeu %1: dataContent is not a JSON object").arg(typeu));
    return json;
}

QString requiredText(const Json &object, const char *key, std::int64_t typeu)
{
    const json_util::Strict<QString> value = json_util::strictText(object, key);
    if (!value.ok() || !value.present())
        throw ImFrameError(
            QStringLiteral("typeu %1: %2 is missing or not a text").arg(typeu).arg(QString::fromLatin1(key)));
    return *value.value;
}

std::int64_t requiredInteger(const Json &object, const char *key, std::int64_t typeu)
{
    const json_util::Strict<std::int64_t> value = json_util::strictInteger(object, key);
    if (!value.ok() || !value.present())
        throw ImFrameError(QStringLiteral("typeu %1: %2 is missing or not an integer")
                               .arg(typeu)
                               .arg(QString::fromLatin1(key)));
    return *value.value;
}

// The sender check and the handler of a chat frame read the same body: the last body read is kept, so each
// frame's body is parsed once.
MsgBodyRoot readMsgBody(const QString &dataContent, std::int64_t typeu)
{
    struct LastBody {
        QString text;
        MsgBodyRoot body;
    };
    thread_local std::optional<LastBody> last;
    if (last && last->text == dataContent)
        return last->body;
    // A body is a flat object; one that is not takes the full reader (and its errors).
    const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(dataContent.toUtf8());
    MsgBodyRoot body =
        flat ? MsgBodyRoot::fromJson(*flat) : MsgBodyRoot::fromJson(readJson(dataContent, typeu));
    last = LastBody{dataContent, body};
    return body;
}

// The content `m` of a body read as JSON (an empty text when missing, which is no JSON).
Json readContent(const MsgBodyRoot &body, std::int64_t typeu)
{
    return readJson(body.m.value_or(QString()), typeu);
}

void recordDropped(std::int64_t typeu, const QString &reason)
{
    DesktopDiagnostics::instance().record(QStringLiteral("im.frame.dropped"),
                                          QStringLiteral("typeu%1.%2").arg(typeu).arg(reason));
}

// No conversation can be named by it: missing, empty or only white space.
bool isBlankId(const QString &id)
{
    return id.trimmed().isEmpty();
}

// The message was stored already: it is in the conversation's loaded list, or this process received it
// lately (its list may have been cleared or reloaded since). A frame sent again is not a new message.
bool alreadyHeld(const QString &owner, const QString &conversationId, int chatType,
                 const QString &fingerprint)
{
    if (fingerprint.isEmpty())
        return false;
    return ChatVM::instance().getMessageByFp(conversationId, chatType, fingerprint) != nullptr ||
           ReceivedFingerprints::instance().contains(owner, conversationId, fingerprint);
}

void recordRevokeRefused(std::int64_t typeu, const char *reason)
{
    DesktopDiagnostics::instance().record(QStringLiteral("im.revoke.refused"),
                                          QStringLiteral("typeu%1.%2").arg(typeu).arg(QLatin1String(reason)));
}

// A revoke notice from a user removes the revoked record (and marks the replies quoting it) only when its
// author may revoke that record: the author sent it, or in a group owns or administers the group (as the
// client knows that group, asking the service when it does not). The notice is then stored as the client
// itself describes it: revoker, role and revoked sender as checked here, names from the records the client
// holds, never a service revoke or its reason. A refused revoke is dropped whole, notice included. The
// service's own revokes are taken as they come. Answers the notice's text to store, none when dropped.
QCoro::Task<std::optional<QString>> checkedRevoke(QString conversationId, MsgBodyRoot body, bool group,
                                                  bool fromService, std::int64_t typeu)
{
    const RevokeMsgEntity claimed = RevokeMsgEntity::fromJson(readContent(body, typeu));
    const QString fingerprint = claimed.operatorFp.value_or(QString());
    const int chatType = group ? 2 : 0;
    if (fromService) {
        startDetached(ChatVM::instance().revokeMessage(conversationId, chatType, fingerprint),
                      "ChatVM.revokeMessage");
        co_return body.m;
    }
    const QString revoker = body.f.value_or(QString());
    if (revoker.isEmpty() || fingerprint.isEmpty() || claimed.operatorUserId.value_or(revoker) != revoker) {
        recordRevokeRefused(typeu, "notTheRevoker");
        co_return std::nullopt;
    }
    const QString me = currentUid();
    // Copied: the record may go while the rights are asked.
    std::optional<ChatRecord> target;
    if (const ChatRecord *held = ChatVM::instance().getMessageByFp(conversationId, chatType, fingerprint))
        target = *held;
    // A message not held here counts as the revoker's own unless the notice names another sender; nothing
    // local is removed for it then.
    const QString claimedSender = claimed.operatorMsgSendUserId.value_or(QString());
    const QString targetSender = target                    ? target->senderId.value_or(QString())
                                 : claimedSender.isEmpty() ? revoker
                                                           : claimedSender;
    int role = GroupVm::kMember;
    if (targetSender != revoker) {
        if (group) {
            auto asking = GroupVm::instance().memberRole(conversationId, revoker);
            role = co_await std::move(asking);
        }
        if (role == GroupVm::kMember || currentUid() != me) {
            recordRevokeRefused(typeu, "notAllowed");
            co_return std::nullopt;
        }
        if (const ChatRecord *held = ChatVM::instance().getMessageByFp(conversationId, chatType, fingerprint))
            target = *held;
    }

    RevokeMsgEntity checked;
    checked.identity = role;
    checked.operatorUserId = revoker;
    checked.operatorName = body.nickName;
    checked.operatorFp = fingerprint;
    checked.operatorMsgSendUserId = targetSender;
    if (target) {
        checked.operatorMsgSendName = target->senderDisplayName;
        checked.operatorMsgType = target->msgType;
    } else {
        // Not held here: the revoker's own name, or what the client learnt of the group's members.
        checked.operatorMsgSendName = targetSender == revoker
                                          ? body.nickName
                                          : GroupVm::instance().knownMemberName(conversationId, targetSender);
        checked.operatorMsgType = claimed.operatorMsgType;
    }
    // The content is kept only for the user's own revoke from another session, which offers it back for
    // editing.
    if (!me.isEmpty() && revoker == me && targetSender == me)
        checked.operatorContent = target ? target->text : claimed.operatorContent;
    if (group) {
        checked.chatType = ChatKind::group;
        checked.gId = conversationId;
    }
    checked.systemRevoke = false;
    startDetached(ChatVM::instance().revokeMessage(conversationId, chatType, fingerprint),
                  "ChatVM.revokeMessage");
    co_return json_util::dump(checked.toJson());
}

ChatRecord incomingRecord(const MsgBodyRoot &body, int chatType, const std::optional<QString> &fingerprint)
{
    ChatRecord record;
    record.bubble = body.airbubblesType;
    record.chatType = chatType;
    record.date = app_clock::nowMs();
    record.fingerPrintOfProtocal = fingerprint;
    record.msgType = body.ty;
    record.text = body.m;
    record.time = MessageDateUtils::getNowDate();
    record.fingerPrintOfParent = body.parentFp;
    return record;
}

void removeGroupLocally(const QString &groupId, int reason)
{
    startDetached(GroupVm::instance().removeGroup(groupId), "GroupVm.removeGroup");
    startDetached(SessionVm::instance().deleteSession(groupId, 2), "SessionVm.deleteSession");
    app_main::eventBus().fire(CloseGroupInfoEvent{groupId, reason});
}

} // namespace

bool ChatMessageEventProcessor::isSystemConversation(const QString &id)
{
    return id == QLatin1String("10000") || id == QLatin1String("10001") || id == QLatin1String("10002") ||
           id == QLatin1String("10011");
}

bool ChatMessageEventProcessor::isServiceIdentity(const QString &sender)
{
    const QString service = Settings::imServiceId();
    return !service.isEmpty() && sender == service;
}

bool ChatMessageEventProcessor::isSessionOf(const QString &sender, const QString &userId)
{
    if (userId.isEmpty() || sender.size() < userId.size() + 2)
        return false;
    const qsizetype prefixLength = sender.size() - userId.size() - 1;
    if (!sender.endsWith(userId) || sender.at(prefixLength) != QLatin1Char('_'))
        return false;
    // A prefix with "_" in it would let user "a_1" pass for user "1".
    return !QStringView(sender).left(prefixLength).contains(QLatin1Char('_'));
}

std::optional<QString> ChatMessageEventProcessor::senderRejection(std::int64_t typeu, const QString &sender,
                                                                  const QString &dataContent)
{
    const bool fromService = isServiceIdentity(sender);
    if (serviceOnly(typeu))
        return fromService ? std::nullopt : std::optional<QString>(QStringLiteral("notFromService"));
    switch (typeu) {
    case 3: {
        const MsgBodyRoot body = readMsgBody(dataContent, typeu);
        const QString from = body.f.value_or(QString());
        if (fromService) {
            const QString me = currentUid();
            const QString conversation = !me.isEmpty() && from == me ? body.t.value_or(QString()) : from;
            if (!isSystemConversation(conversation))
                return QStringLiteral("notSystemConversation");
            return std::nullopt;
        }
        if (!isSessionOf(sender, from))
            return QStringLiteral("senderNotBodySender");
        if (MessageType::onlyFromService(body.ty.value_or(0)))
            return QStringLiteral("serviceTypeNotFromService");
        return std::nullopt;
    }
    case 45: {
        if (fromService)
            return std::nullopt;
        const MsgBodyRoot body = readMsgBody(dataContent, typeu);
        if (!isSessionOf(sender, body.f.value_or(QString())))
            return QStringLiteral("senderNotBodySender");
        if (serviceMadeGroupEvent(body.ty.value_or(0)))
            return QStringLiteral("groupEventNotFromService");
        if (MessageType::onlyFromService(body.ty.value_or(0)))
            return QStringLiteral("serviceTypeNotFromService");
        return std::nullopt;
    }
    case 17: {
        const CallEntity call = CallEntity::fromJson(readJson(dataContent, typeu));
        if (!isSessionOf(sender, call.fromUserId.value_or(QString())))
            return QStringLiteral("senderNotCaller");
        // An invitation (a group call's too) rings only for the user it names: one relayed to this session
        // for another member, or naming nobody, would put up that member's call here.
        const QString me = currentUid();
        if (me.isEmpty() || call.toUserId.value_or(QString()) != me)
            return QStringLiteral("notAddressedToMe");
        return std::nullopt;
    }
    case 18: {
        // Only the other party may end the call. Without a call the frame changes nothing anyway.
        const VideoChatVM &calls = VideoChatVM::instance();
        if (calls.callInProgress() && !isSessionOf(sender, calls.peerId()))
            return QStringLiteral("senderNotPeer");
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void ChatMessageEventProcessor::dispatch(const Frame &frame)
{
    if (!frame.typeu)
        return;
    const std::int64_t typeu = *frame.typeu;
    const QString sender = frame.sender.value_or(QString());
    const QString content = frame.dataContent.value_or(QString());
    const QString fingerprint = frame.fingerprint.value_or(QString());

    switch (typeu) {
    case 3:
    case 7:
    case 8:
    case 10:
    case 17:
    case 18:
    case 20:
    case 45:
    case 51:
    case 52:
    case 53:
    case 56:
    case 60:
    case 63:
    case 64:
    case 65:
        break;
    default:
        return; // 1, 2 and kinds this client does not handle: the debug line was all
    }
    if (const std::optional<QString> rejection = senderRejection(typeu, sender, content)) {
        recordDropped(typeu, *rejection);
        return;
    }

    FriendVm &friends = FriendVm::friendVm();
    switch (typeu) {
    case 3:
        processMT03(fingerprint, content, sender);
        break;
    case 7:
        startDetached(friends.getUnhandledFriendRequestCount(), "FriendVm.getUnhandledFriendRequestCount");
        break;
    case 8:
    case 10:
        startDetached(friends.getFriendList(), "FriendVm.getFriendList");
        break;
    case 17:
        processMT17(content);
        break;
    case 18:
        startDetached(VideoChatVM::instance().disposeVideo(), "VideoChatVM.disposeVideo");
        break;
    case 20:
        processMT20();
        break;
    case 45:
        processMT45(fingerprint, content, sender);
        break;
    case 51: {
        const Json event = readObject(content, typeu);
        const QString groupId = requiredText(event, "gid", typeu);
        if (isBlankId(groupId)) {
            recordDropped(typeu, QStringLiteral("noGroupId"));
            break;
        }
        SessionVm::SessionUpdate update;
        update.nickname = requiredText(event, "nnewGroupName", typeu);
        SessionVm::instance().updateSessions(groupId, 2, update);
        startDetached(GroupVm::instance().getGroupList(), "GroupVm.getGroupList");
        // The list fills the cache only; an open chat of this group shows its own record's name, which is
        // reloaded too (nothing for any other group).
        startDetached(GroupVm::instance().updateGroupInfo(groupId), "GroupVm.updateGroupInfo");
        break;
    }
    case 52: {
        const Json event = readObject(content, typeu);
        const QString friendUserUid = requiredText(event, "friendUserUid", typeu);
        const QString isBlackmail = requiredText(event, "isBlackmail", typeu);
        const QString localUserUid = requiredText(event, "localUserUid", typeu);
        friends.updateBlackStatusFromEvent(friendUserUid, isBlackmail, localUserUid);
        ChatVM::instance().updateBlackStatusFromEvent(friendUserUid, isBlackmail, localUserUid);
        app_main::eventBus().fire(BlackRefreshEvent{friendUserUid, isBlackmail, localUserUid});
        startDetached(friends.getFriendList(), "FriendVm.getFriendList");
        break;
    }
    case 53: {
        const Json event = readObject(content, typeu);
        const QString groupId = requiredText(event, "groupId", typeu);
        if (isBlankId(groupId)) {
            recordDropped(typeu, QStringLiteral("noGroupId"));
            break;
        }
        const std::int64_t count = requiredInteger(event, "notifyCount", typeu);
        // A count the conversation cannot hold is refused, not cut down to some other number.
        if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max()) {
            recordDropped(typeu, QStringLiteral("countOutOfRange"));
            break;
        }
        SessionVm::SessionUpdate update;
        update.joinVerifyCount = static_cast<int>(count);
        SessionVm::instance().updateSessions(groupId, 2, update);
        break;
    }
    case 56:
        // The peer cleared the shared history; only the peer's own session may say so.
        if (isSessionOf(sender, content))
            startDetached(ChatVM::instance().doubleDeleteMessage(content), "ChatVM.doubleDeleteMessage");
        else
            recordDropped(typeu, QStringLiteral("senderNotPeer"));
        break;
    case 60:
        processMT60(content);
        break;
    case 63:
        ChatVM::instance().deleteIllegalMessage(content);
        break;
    case 64: {
        const Json event = readObject(content, typeu);
        const QString groupId = requiredText(event, "gId", typeu);
        GroupVm::instance().updateGroupAvatarUpdateTime(groupId,
                                                        requiredText(event, "avatarUpdateTime", typeu));
        break;
    }
    case 65:
        startDetached(friends.updateInteractionMsgCount(true), "FriendVm.updateInteractionMsgCount");
        break;
    default:
        break;
    }
}

void ChatMessageEventProcessor::processMT03(QString fingerprint, QString dataContent, QString sender)
{
    startDetached(
        addChatMessageDataIncoming(std::move(dataContent), std::move(fingerprint), std::move(sender)),
        "ChatMessageEventProcessor.addChatMessageDataIncoming");
}

void ChatMessageEventProcessor::processMT45(QString fingerprint, QString dataContent, QString sender)
{
    startDetached(
        addGroupChatMessageDataIncoming(std::move(dataContent), std::move(fingerprint), std::move(sender)),
        "ChatMessageEventProcessor.addGroupChatMessageDataIncoming");
}

QCoro::Task<void> ChatMessageEventProcessor::addChatMessageDataIncoming(QString dataContent,
                                                                        QString fingerprint, QString sender)
{
    constexpr std::int64_t typeu = 3;
    const MsgBodyRoot body = readMsgBody(dataContent, typeu);
    const QString me = currentUid();
    const QString from = body.f.value_or(QString());
    // A message the user sent from another session belongs to the conversation with its receiver.
    const bool own = !me.isEmpty() && from == me;
    const QString conversationId = own ? body.t.value_or(QString()) : from;
    if (isBlankId(conversationId)) {
        recordDropped(typeu, QStringLiteral("noConversation"));
        co_return;
    }
    ChatVM &chat = ChatVM::instance();
    // A frame delivered again (or the relay of a message this client sent, already shown as sent): it was
    // handled the first time.
    if (alreadyHeld(me, conversationId, 0, fingerprint))
        co_return;
    const std::int64_t type = body.ty.value_or(0);
    std::optional<QString> content = body.m;
    if (type == MessageType::revokeNotice) {
        auto checking = checkedRevoke(conversationId, body, false, isServiceIdentity(sender), typeu);
        content = co_await std::move(checking);
        if (!content)
            co_return;
    }
    const bool visible = chat.isDesktopConversationVisible(conversationId, 0);

    ChatRecord record = incomingRecord(body, 0, fingerprint);
    record.text = content;
    record.senderDisplayName = body.nickName;
    record.senderId = body.f;
    chat.addMessage(std::move(record), conversationId, 0);
    ReceivedFingerprints::instance().remember(me, conversationId, fingerprint);

    const bool unseen = !own && !visible;
    SessionVm::SessionUpdate update;
    // The own nickName is the user's name, not the peer's: the conversation keeps the name it has.
    if (!own)
        update.nickname = body.nickName;
    update.messageContent = content;
    update.flagNumToAdd = unseen ? 1 : 0;
    update.msgType = static_cast<int>(type);
    SessionVm::instance().updateSessions(conversationId, 0, update);

    if (!unseen)
        co_return;
    const std::optional<QString> nickName = body.nickName;
    auto title = [from, nickName]() -> QString {
        const std::optional<QString> remark = FriendVm::friendVm().getFriendRemarkName(from);
        if (remark && !remark->isEmpty())
            return *remark;
        return nickName.value_or(QString());
    };
    auto noticing =
        message_notice::_sendMessageNotice(from, 0, {content, type}, true, true, std::move(title));
    co_await std::move(noticing);
}

QCoro::Task<void> ChatMessageEventProcessor::addGroupChatMessageDataIncoming(QString dataContent,
                                                                             QString fingerprint,
                                                                             QString sender)
{
    Q_UNUSED(fingerprint);
    constexpr std::int64_t typeu = 45;
    const MsgBodyRoot body = readMsgBody(dataContent, typeu);
    const QString groupId = body.t.value_or(QString());
    if (isBlankId(groupId)) {
        recordDropped(typeu, QStringLiteral("noGroupId"));
        co_return;
    }
    const std::int64_t type = body.ty.value_or(0);
    const QString me = currentUid();
    QString conversationId = groupId;
    QString conversationName;

    std::optional<OperateGroupMemberEntity> operation;
    if (type == 92 || type == 94 || type == 96) {
        operation = OperateGroupMemberEntity::fromJson(readContent(body, typeu));
        if (type == 92) {
            conversationName = operation->groupName.value_or(QString());
            if (operation->groupId && !isBlankId(*operation->groupId))
                conversationId = *operation->groupId;
        }
    }

    ChatVM &chat = ChatVM::instance();
    // The record's fingerprint is the body's parentFp: every member session gets a frame of its own for one
    // record, the sender's included (whose list shows it as sent already), and a frame may come twice. A
    // known record was handled when it first arrived.
    const QString recordFingerprint = body.parentFp.value_or(QString());
    if (alreadyHeld(me, conversationId, 2, recordFingerprint))
        co_return;

    GroupVm &groups = GroupVm::instance();
    std::optional<QString> content = body.m;
    // Joins, departures, removals, role changes and transfers change who may revoke others' messages: what
    // was learnt of the group's owner and admins is asked again when next needed.
    if (serviceMadeGroupEvent(type))
        groups.forgetRoles(conversationId);
    switch (type) {
    case 10: {
        const AtMsgEntity mention = AtMsgEntity::fromJson(readContent(body, typeu));
        if (mention.mentionsEveryone() || (!me.isEmpty() && mention.userIds.contains(me))) {
            SessionVm::SessionUpdate update;
            update.at = 1;
            SessionVm::instance().updateSessions(conversationId, 2, update);
        }
        break;
    }
    case 20:
    case 97:
    case 99:
        startDetached(groups.updateGroupInfo(conversationId), "GroupVm.updateGroupInfo");
        break;
    case 91: {
        auto checking = checkedRevoke(conversationId, body, true, isServiceIdentity(sender), typeu);
        content = co_await std::move(checking);
        if (!content)
            co_return;
        break;
    }
    case 92:
        startDetached(groups.getGroupList(), "GroupVm.getGroupList");
        startDetached(groups.getGroupMemberList(conversationId), "GroupVm.getGroupMemberList");
        break;
    case 94: {
        bool meRemoved = false;
        for (const auto &member : operation->memberList())
            meRemoved = meRemoved || (!me.isEmpty() && member.user_uid == me);
        if (meRemoved)
            removeGroupLocally(conversationId, 1);
        break;
    }
    case 95:
        startDetached(groups.getGroupMemberList(conversationId), "GroupVm.getGroupMemberList");
        break;
    case 96: {
        const std::int64_t change = operation->cGroup.value_or(0);
        if (change == 8 || change == 81)
            startDetached(groups.updateGroupInfo(conversationId), "GroupVm.updateGroupInfo");
        else if (change == 4 || change == 41)
            startDetached(groups.getGroupMemberList(conversationId), "GroupVm.getGroupMemberList");
        break;
    }
    case 98:
        removeGroupLocally(conversationId, 2);
        break;
    default:
        break;
    }

    if (conversationName.isEmpty())
        conversationName = groups.getGroupInfoEntity(groupId).g_name.value_or(QString());
    const bool visible = chat.isDesktopConversationVisible(conversationId, 2);
    const bool own = !me.isEmpty() && body.f == me;

    ChatRecord record = incomingRecord(body, 2, body.parentFp);
    record.text = content;
    record.senderDisplayName = body.nickName.value_or(QString());
    record.senderId = body.f.value_or(QStringLiteral("0"));
    chat.addMessage(std::move(record), conversationId, 2);
    ReceivedFingerprints::instance().remember(me, conversationId, recordFingerprint);

    const bool unseen = !own && !visible;
    SessionVm::SessionUpdate update;
    update.nickname = conversationName;
    update.messageContent = content;
    update.flagNumToAdd = unseen ? 1 : 0;
    update.lastMsgNickname = body.nickName;
    update.lastMsgUid = body.f;
    update.msgType = static_cast<int>(type);
    SessionVm::instance().updateSessions(conversationId, 2, update);

    if (!unseen)
        co_return;
    const QString title = body.nickName.value_or(QString());
    auto noticing = message_notice::_sendMessageNotice(groupId, 2, {content, type}, true, true,
                                                       [title] { return title; });
    co_await std::move(noticing);
}

void ChatMessageEventProcessor::processMT17(const QString &dataContent)
{
    VideoChatVM &calls = VideoChatVM::instance();
    // A busy line: the invitation goes unanswered (the caller's ring time-out ends its call), whoever sent
    // it.
    if (calls.callInProgress() || calls.roomInProgress()) {
        recordDropped(17, calls.callInProgress() ? QStringLiteral("callInProgress")
                                                 : QStringLiteral("roomInProgress"));
        return;
    }
    const CallEntity call = CallEntity::fromJson(readJson(dataContent, 17));
    // Only a call that rings here is announced: a refused record (blank ids, no window yet) would leave
    // a notification for a call the user cannot take.
    if (!CallWaitingService::instance().openIncomingCall(call))
        return;
    if (app_state::lifecycleState() == AppLifecycleState::resumed)
        return;
    const QString body =
        call.mode == 1 ? S::current()->chat_video_invite_voice() : S::current()->chat_video_invite_video();
    startDetached(NotificationNotice::instance().send(call.fromUserName.value_or(QString()), body),
                  "NotificationNotice.send");
}

void ChatMessageEventProcessor::processMT60(const QString &dataContent)
{
    const Json event = readObject(dataContent, 60);
    const QString friendUid = json_util::idText(event, "friendUserUid");
    const QString localUid = json_util::idText(event, "localUserUid");
    const QString me = currentUid();
    QString peer;
    if (!me.isEmpty() && me == friendUid)
        peer = localUid;
    else if (!me.isEmpty() && me == localUid)
        peer = friendUid;

    FriendVm &friends = FriendVm::friendVm();
    friends.removeFriendFromDeleteEvent(friendUid, localUid);
    if (!peer.isEmpty()) {
        startDetached(SessionVm::instance().deleteSession(peer, 0), "SessionVm.deleteSession");
        ChatVM::instance().clearMessageList(peer, 0, true);
        _closeCurrentSingleChatIfNeeded(peer);
    }
    startDetached(friends.getFriendList(), "FriendVm.getFriendList");
}

void ChatMessageEventProcessor::processMT20()
{
    startDetached(IMToast::showToast(S::current()->kicked_by_admin()), "IMToast.showToast");
    // The app's one forced log-out: disconnect, the clear steps in their order, the login page.
    ForcedLogout::run();
}

void ChatMessageEventProcessor::_closeCurrentSingleChatIfNeeded(const QString &peerId)
{
    ChatVM &chat = ChatVM::instance();
    if (peerId.isEmpty() || chat.targetChatType() != 0 || chat.targetId() != peerId)
        return;
    chat.setTargetId(QString(), 2);
    if (Navigator *root = Navigator::root())
        root->popUntil([](QWidget *) { return false; });
}
