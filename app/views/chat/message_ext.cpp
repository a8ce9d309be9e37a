/*
 * Turns a message's raw content and numeric type into the single line shown for it. The type is
 * first looked up among those whose preview is a fixed word in brackets; only if it has none does
 * a second switch choose a sentence or read the content. Exceptions raised on the way end in
 * parseMessageContentPreview, which answers with a bracketed general word. sessionContent builds
 * on that method for conversation rows and puts the sender's name in front outside one-to-one
 * chats. Nothing is kept between calls.
 */
#include "app/views/chat/message_ext.h"

#include "app/provider/user_info_vm.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/entity/quit_group_entity.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/group/rich_text_group_invite.h"
#include "l10n/s.h"

namespace {

QString bracketed(const QString &text)
{
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// The word of a type whose preview is that word in brackets; none for the other types.
std::optional<QString> typeWord(std::int64_t type)
{
    S *s = S::current();
    switch (type) {
    case MessageType::image:
        return s->general_image_desc();
    case MessageType::voice:
        return s->general_voice_desc();
    case MessageType::file:
        return s->general_file_desc();
    case MessageType::video:
        return s->general_video_desc();
    case MessageType::card:
        return s->general_card_desc();
    case MessageType::location:
        return s->general_location_desc();
    case MessageType::mergedForward:
        return s->general_multi_forward_desc();
    case MessageType::redPacket:
        return s->general_red_desc();
    case MessageType::callRecord:
        return s->general_video_voice_desc();
    case MessageType::goodsOrder:
        return s->general_goods_desc();
    case MessageType::systemNotice:
        return s->general_system_desc();
    case MessageType::liveRoomCard:
        return s->general_live_desc();
    case MessageType::shortDramaCard:
        return s->general_short_desc();
    case MessageType::circleCard:
        return s->tab_bar_circle();
    case MessageType::groupNotice:
        return s->chat_group_info_notice();
    case MessageType::payNotice:
        return s->general_pay_desc();
    // No value, as opposed to an empty word, sends previewOf on to its own switch.
    default:
        return std::nullopt;
    }
}

// A revoke by the service shows its reason; every other revoke, readable or not, the revoke word.
QString revokePreview(const QString &content)
{
    const std::optional<Json> body = json_util::parse(content);
    if (body && body->is_object()) {
        const auto systemRevoke = body->find("systemRevoke");
        // get<bool>() throws on a value of another kind, so the kind is tested first. With
        // {"systemRevoke":true,"reason":"spam"} the row shows spam without brackets; with
        // "systemRevoke":1 it shows the revoke word.
        if (systemRevoke != body->end() && systemRevoke->is_boolean() && systemRevoke->get<bool>()) {
            const std::optional<QString> reason = json_util::textForm(*body, "reason");
            if (reason && !reason->isEmpty())
                return *reason;
        }
    }
    return bracketed(S::current()->general_revoke_desc());
}

QString previewOf(const QString &content, std::int64_t type)
{
    // These types return before the content is looked at, so a picture with broken content still
    // shows its word.
    if (const std::optional<QString> word = typeWord(type))
        return bracketed(*word);
    switch (type) {
    case MessageType::reply:
        return ReplyEntity::fromJson(chat_json::parseObject(content, "reply body")).msg.value_or(QString());
    case MessageType::mention:
        return AtMsgEntity::fromJson(chat_json::parseObject(content, "mention body"))
            .content.value_or(QString());
    case MessageType::redPacketClaimed:
        return S::current()->chat_red_open();
    case MessageType::revokeNotice:
        return revokePreview(content);
    case MessageType::membersJoined:
        return RichTextGroupInvite::getTextGroupInvite(content);
    case MessageType::memberQuit:
        // The nickname runs straight into the catalogue's phrase; without a nickname the phrase
        // stands alone.
        return QuitGroupEntity::fromJson(chat_json::parseObject(content, "member quit body"))
                   .nickname.value_or(QString()) +
               S::current()->contact_quit_group();
    case MessageType::membersRemoved:
        return RichTextGroupInvite::getTextRemoveGroupMember(content);
    case MessageType::adminChange:
        return RichTextGroupInvite::getTextSetGroupMemberIdentity(content);
    case MessageType::muteChange:
        return RichTextGroupInvite::getTextGroupMute(content);
    case MessageType::ownerTransfer:
        return RichTextGroupInvite::getTextGroupTransfer(content);
    case MessageType::groupDissolved:
        return S::current()->group_disband_tip();
    case MessageType::groupBanned: {
        const auto event =
            OperateGroupMemberEntity::fromJson(chat_json::parseObject(content, "group event body"));
        return event.cGroup == 0 ? S::current()->group_disband_tip_1() : S::current()->group_disband_tip_2();
    }
    default:
        // Plain text ends here, and so does every type without a case above. A new type that
        // carries JSON would show that JSON in the row until it gets a case.
        return content;
    }
}

} // namespace

QString MessageExt::parseMessageContentPreview(const std::optional<QString> &content, std::int64_t type)
{
    // Only absent content gives the space. An empty string goes on and, for plain text, comes out
    // as an empty preview.
    if (!content)
        return QStringLiteral(" ");
    try {
        return previewOf(*content, type);
    } catch (const std::exception &) {
        // Whatever went wrong (unreadable JSON, a wrong kind, a group sentence that failed), a row still
        // needs a line.
        return bracketed(S::current()->tab_bar_msg());
    }
}

QString MessageExt::sessionContent(std::optional<std::int64_t> chatType, std::int64_t type,
                                   const std::optional<QString> &content,
                                   const std::optional<QString> &senderName,
                                   const std::optional<QString> &senderId)
{
    // An absent chatType is not equal to the one-to-one kind, so such a row is treated like a
    // group row.
    if (chatType == ChatKind::oneToOne)
        return parseMessageContentPreview(content, type);
    std::optional<QString> name = senderName;
    const std::optional<QString> &own = UserInfoVm::instance().currentUser().user_uid;
    // Both ids must be present and the own id not empty; otherwise two empty ids would match and
    // an unknown sender would read as the user.
    if (senderId && own && !own->isEmpty() && *senderId == *own)
        name = S::current()->general_you();
    // This comes before the test for empty content, so a service notice without content still gets
    // a preview where another group message gives an empty row.
    if (MessageType::isServiceNotice(type))
        return parseMessageContentPreview(content, type);
    if (Utils::isEmpty(content))
        return QString();
    const QString preview = parseMessageContentPreview(content, type);
    // Sender "abc" and text "hi" give "abc:hi"; with no name there is no colon either.
    if (!Utils::isEmpty(name))
        return *name + QLatin1Char(':') + preview;
    return preview;
}
