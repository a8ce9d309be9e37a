/*
 * Puts group events and revoke notices into words as seen by the signed-in user, either as a
 * preview string or as a line of spans. For most events the payload is parsed, one of the word
 * functions picks the phrases for actor, target or bystander, and a Sentence collects both forms
 * in the same walk, so their wording stays in step. The preview path lets read errors through to
 * the caller, while the line path turns them into an empty line. Quit and revoke lines have
 * payloads of their own and build their spans directly. User and catalogue are looked up anew on
 * each call, so a line built earlier keeps its old words.
 */
#include "app/views/chat/group/rich_text_group_invite.h"

#include <QStringList>

#include <exception>

#include "app/provider/user_info_vm.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/entity/quit_group_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "l10n/s.h"

namespace {

// Names in a group event open the profile "from a group".
constexpr int kFromGroup = 1;
// Names in a revoke outside a group open it "from a one-to-one chat".
constexpr int kInviteFromChat = 4;

// Fetched at each use and not stored, so the words follow the catalogue current at that moment.
S *s()
{
    return S::current();
}

// Signed out, nobody is "me": an empty own id never matches an empty id in a payload.
bool isMe(const std::optional<QString> &uid)
{
    const QString own = UserInfoVm::instance().currentUser().uid();
    return !own.isEmpty() && uid && *uid == own;
}

void appendSpan(std::vector<GroupEventSpan> &spans, GroupEventSpan span)
{
    // A span without words has nothing to show or tap.
    if (!span.text.isEmpty())
        spans.push_back(std::move(span));
}

GroupEventSpan plainEventSpan(const QString &text)
{
    return GroupEventSpan::plain(text);
}

// A missing name becomes an empty text, which appendSpan then drops: a person without a name
// leaves no span. A missing uid still gives a name span, with an empty uid.
GroupEventSpan nameSpan(const std::optional<QString> &name, const std::optional<QString> &uid, int srcFrom,
                        const std::optional<QString> &gId)
{
    return GroupEventSpan::name(name.value_or(QString()), uid.value_or(QString()), srcFrom, gId);
}

// One walk over a group event's words gives both forms: the preview text (members as "B,C") and the
// chat line (members as spans, the user among them as "你").
class Sentence {
public:
    // Keeps only a reference: the event must outlive the sentence, which is why textOf and lineOf
    // hold both in one scope, the event first.
    explicit Sentence(const OperateGroupMemberEntity &event) : m_event(event) {}

    Sentence &plain(const QString &words)
    {
        m_text += words;
        appendSpan(m_line.spans, plainEventSpan(words));
        return *this;
    }
    // Gives the nickname even if the actor is the user, so the word functions test actorIsMe
    // before they call this.
    Sentence &actor() { return person(m_event.nickname, m_event.userId); }
    Sentence &firstMember()
    {
        // Adds nothing for an empty list; the phrase that follows then stands alone.
        const auto &list = m_event.memberList();
        if (list.empty())
            return *this;
        return person(list.front().nickname, list.front().user_uid);
    }
    Sentence &members()
    {
        // Both forms are built from the same list but not from each other: the text takes every
        // nickname as it is, the spans put the user's own entry as "you". The spans come without
        // empty ones from getMembers and can be moved in directly.
        const auto &list = m_event.memberList();
        m_text += RichTextGroupInvite::getMembersString(list);
        for (GroupEventSpan &span : RichTextGroupInvite::getMembers(list, m_event.groupId))
            m_line.spans.push_back(std::move(span));
        return *this;
    }

    const QString &text() const { return m_text; }
    const GroupEventRichLine &line() const { return m_line; }

private:
    // Text and span are added together here, so a person cannot appear in one form and be left out
    // of the other, save that an empty name adds no span.
    Sentence &person(const std::optional<QString> &name, const std::optional<QString> &uid)
    {
        m_text += name.value_or(QString());
        appendSpan(m_line.spans, nameSpan(name, uid, kFromGroup, m_event.groupId));
        return *this;
    }

    const OperateGroupMemberEntity &m_event;
    QString m_text;
    GroupEventRichLine m_line;
};

bool actorIsMe(const OperateGroupMemberEntity &e)
{
    return isMe(e.userId);
}

// Looks through the whole list: a user who is third among those removed is still addressed as
// "you".
bool iAmTarget(const OperateGroupMemberEntity &e)
{
    for (const OperateMemberEntity &m : e.memberList()) {
        if (isMe(m.user_uid))
            return true;
    }
    return false;
}

// The check for an empty list must come first, since front() on an empty vector is undefined.
bool firstMemberIsMe(const OperateGroupMemberEntity &e)
{
    const auto &list = e.memberList();
    return !list.empty() && isMe(list.front().user_uid);
}

using Words = void (*)(const OperateGroupMemberEntity &, Sentence &);

// The self-join codes are settled before the actor is looked at, because those sentences speak of
// the first member only. Any other code, and a missing one read as -1, falls through to the
// invitation wording. A user who was invited needs no branch of their own: members() already shows
// them as "you" in the chat line.
void inviteWords(const OperateGroupMemberEntity &e, Sentence &w)
{
    // The first member joined by themselves (QR code, directly, search).
    const auto joined = [&](const QString &how) {
        if (firstMemberIsMe(e))
            w.plain(s()->contact_invite_yo2() + how);
        else
            w.firstMember().plain(how);
    };
    // Without members the start and end phrases would enclose a gap, so that case has complete
    // phrases of its own.
    const bool nobody = e.memberList().empty();
    switch (e.cGroup.value_or(-1)) {
    case 13:
        // The lambda returns nothing; the return only ends the function, so the invitation wording
        // below is not added as well.
        return joined(s()->group_add_qr_tip());
    case 14:
        return joined(s()->contact_invite_create_group_rich_end());
    case 15:
        return joined(s()->group_add_search_tip());
    default:
        break;
    }
    if (actorIsMe(e)) {
        if (nobody)
            w.plain(s()->contact_invite_create_group_myself());
        else
            w.plain(s()->contact_invite_create_group_rich_myself_start())
                .members()
                .plain(s()->contact_invite_create_group_rich_end());
    } else if (nobody) {
        w.actor().plain(s()->contact_invite_create_group_other());
    } else {
        w.actor()
            .plain(s()->contact_info_invite())
            .members()
            .plain(s()->contact_invite_create_group_rich_end());
    }
}

// The order actor, target, bystander counts: if the actor is also in the list, the actor's wording
// wins. A target is told only who did it, not who else was removed. The functions for admin
// change, mute and transfer keep the same order.
void removeWords(const OperateGroupMemberEntity &e, Sentence &w)
{
    if (actorIsMe(e))
        w.plain(s()->group_member_remove_tip_1()).members().plain(s()->group_member_remove_tip_2());
    else if (iAmTarget(e))
        w.plain(s()->group_member_remove_tip_3()).actor().plain(s()->group_member_remove_tip_2());
    else
        w.plain(s()->group_member_identity_member())
            .members()
            .plain(s()->group_member_remove_tip_4())
            .actor()
            .plain(s()->group_member_remove_tip_2());
}

void identityWords(const OperateGroupMemberEntity &e, Sentence &w)
{
    // In this event the flag is the members' new standing: 1 is a promotion, and any other value
    // reads as a removal. The removal phrase is the same for all three readers, while the
    // promotion phrase differs for the actor.
    const bool promoted = e.isAdmin == 1;
    const QString removed = s()->group_member_set_admin_tip_6();
    if (actorIsMe(e))
        w.plain(s()->group_member_set_admin_tip_1())
            .members()
            .plain(promoted ? s()->group_member_set_admin_tip_2() : removed);
    else if (iAmTarget(e))
        w.plain(s()->group_member_set_admin_tip_3())
            .actor()
            .plain(promoted ? s()->group_member_set_admin_tip_4() : removed);
    else
        w.plain(s()->group_member_identity_leader())
            .actor()
            .plain(s()->group_member_set_admin_tip_5())
            .members()
            .plain(promoted ? s()->group_member_set_admin_tip_4() : removed);
}

// Changes for the whole group name nobody and return before any reader is told apart. Further down
// isAdmin describes the actor, unlike in identityWords, where the same field speaks of the
// members.
void muteWords(const OperateGroupMemberEntity &e, Sentence &w)
{
    const std::int64_t change = e.cGroup.value_or(-1);
    if (change == 8) {
        w.plain(s()->group_member_add_mute_all());
        return;
    }
    if (change == 81) {
        w.plain(s()->group_member_remove_mute_all_tip());
        return;
    }
    // Whatever is not 4 reads as unmuting from here on: 41, but also a missing code, which arrives
    // as -1.
    const bool muted = change == 4;
    // The actor's role.
    const QString role =
        e.isAdmin == 1 ? s()->group_member_identity_admin() : s()->group_member_identity_leader();
    const QString verb = muted ? s()->group_member_mute_tip_2() : s()->group_member_mute_tip_4();
    // The actor's opening phrase already says what was done, so role and verb serve only the other
    // two readers.
    if (actorIsMe(e))
        w.plain(muted ? s()->group_member_mute_tip_1() : s()->group_member_mute_tip_3()).members();
    else if (iAmTarget(e))
        w.plain(s()->group_member_remove_tip_3() + role).actor().plain(verb);
    else
        w.plain(s()->group_member_identity_member())
            .members()
            .plain(s()->group_member_remove_tip_4() + role)
            .actor()
            .plain(verb);
}

// The members are those who receive the group: the actor reads their names, a receiver reads the
// actor's name, and a bystander reads both.
void transferWords(const OperateGroupMemberEntity &e, Sentence &w)
{
    if (actorIsMe(e))
        w.plain(s()->group_member_transfer_tip_1()).members();
    else if (iAmTarget(e))
        w.plain(s()->group_member_set_admin_tip_3()).actor().plain(s()->group_member_transfer_tip_2());
    else
        w.plain(s()->group_member_identity_leader())
            .actor()
            .plain(s()->group_member_transfer_tip_3())
            .members();
}

// Shared by both paths and throws on a body that does not read; textOf and lineOf differ in what
// they make of that.
OperateGroupMemberEntity readEvent(const QString &content)
{
    return OperateGroupMemberEntity::fromJson(chat_json::parseObject(content, "group event body"));
}

// Catches nothing, so a read error reaches the caller. The result is a copy, as event and sentence
// end with this call.
QString textOf(const QString &content, Words words)
{
    const OperateGroupMemberEntity event = readEvent(content);
    Sentence sentence(event);
    words(event, sentence);
    return sentence.text();
}

// A chat line must never take the list down: whatever does not read shows nothing.
template <class Build> GroupEventRichLine lineOrEmpty(Build build)
{
    // Catches what derives from std::exception, and only what is thrown inside build, so parsing
    // has to happen within the callable and not before it is handed over.
    try {
        return build();
    } catch (const std::exception &) {
        return {};
    }
}

GroupEventRichLine lineOf(const QString &content, Words words)
{
    return lineOrEmpty([&] {
        const OperateGroupMemberEntity event = readEvent(content);
        Sentence sentence(event);
        words(event, sentence);
        return sentence.line();
    });
}

} // namespace

QString GroupEventRichLine::text() const
{
    // A grey text that is set replaces the spans, even if it is empty.
    if (greyText)
        return *greyText;
    QString out;
    for (const GroupEventSpan &span : spans)
        out += span.text;
    return out;
}

// Shares inviteWords with getRichTextGroupInvite, so a change of wording there alters the preview
// and the chat line together. The other pairs of text and rich text methods are tied in the same
// way.
QString RichTextGroupInvite::getTextGroupInvite(const QString &content)
{
    return textOf(content, inviteWords);
}

QString RichTextGroupInvite::getTextRemoveGroupMember(const QString &content)
{
    return textOf(content, removeWords);
}

QString RichTextGroupInvite::getTextSetGroupMemberIdentity(const QString &content)
{
    return textOf(content, identityWords);
}

QString RichTextGroupInvite::getTextGroupMute(const QString &content)
{
    return textOf(content, muteWords);
}

QString RichTextGroupInvite::getTextGroupTransfer(const QString &content)
{
    return textOf(content, transferWords);
}

QString RichTextGroupInvite::getMembersString(const std::vector<OperateMemberEntity> &members)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(members.size()));
    for (const OperateMemberEntity &m : members)
        names << m.nickname.value_or(QString());
    return names.join(QLatin1Char(','));
}

std::vector<GroupEventSpan> RichTextGroupInvite::getMembers(const std::vector<OperateMemberEntity> &members,
                                                            const std::optional<QString> &gId)
{
    std::vector<GroupEventSpan> spans;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const OperateMemberEntity &m = members[i];
        if (isMe(m.user_uid))
            appendSpan(spans, plainEventSpan(s()->contact_invite_you()));
        else
            appendSpan(spans, nameSpan(m.nickname, m.user_uid, kFromGroup, gId));
        // The comma depends on position, not on whether the member gave a span. With B, a nameless
        // member and C the spans read "B,,C", just as getMembersString joins them.
        if (i + 1 < members.size())
            appendSpan(spans, plainEventSpan(QStringLiteral(",")));
    }
    return spans;
}

GroupEventRichLine RichTextGroupInvite::getRichTextGroupInvite(const QString &content)
{
    return lineOf(content, inviteWords);
}

GroupEventRichLine RichTextGroupInvite::getRichTextQuitGroup(const QString &content)
{
    // Built without a Sentence, as the payload is of another type and has no members. The nickname
    // is shown to every reader, including the one who left.
    return lineOrEmpty([&] {
        const QuitGroupEntity quit =
            QuitGroupEntity::fromJson(chat_json::parseObject(content, "member quit body"));
        GroupEventRichLine line;
        // Leaving is not an act within the group any more: the profile opens without it.
        appendSpan(line.spans, nameSpan(quit.nickname, quit.userId, kFromGroup, std::nullopt));
        appendSpan(line.spans, plainEventSpan(s()->contact_quit_group()));
        return line;
    });
}

GroupEventRichLine RichTextGroupInvite::getRichTextRemoveGroupMember(const QString &content)
{
    return lineOf(content, removeWords);
}

GroupEventRichLine RichTextGroupInvite::getRichTextSetGroupMemberIdentity(const QString &content)
{
    return lineOf(content, identityWords);
}

GroupEventRichLine RichTextGroupInvite::getRichTextGroupMute(const QString &content)
{
    return lineOf(content, muteWords);
}

GroupEventRichLine RichTextGroupInvite::getRichTextGroupTransfer(const QString &content)
{
    return lineOf(content, transferWords);
}

// The cases are tried from the special to the general: a revoke by the service, the user's own
// message, someone else's message taken back by a person with a role, and last the plain "name
// took back" line. Moving the last one up would swallow the others.
GroupEventRichLine RichTextGroupInvite::getRichTextRevoke(const QString &content)
{
    return lineOrEmpty([&] {
        const RevokeMsgEntity revoke =
            RevokeMsgEntity::fromJson(chat_json::parseObject(content, "revoke body"));
        GroupEventRichLine line;
        // A missing flag counts as a revoke by a person. The service's line is grey text alone and
        // returns before any name is needed.
        if (revoke.systemRevoke.value_or(false)) {
            // An empty reason explains nothing either.
            const QString reason = revoke.reason.value_or(QString());
            line.greyText = reason.isEmpty() ? S::current()->group_invite_video_blocked() : reason;
            return line;
        }
        // Only chat type 2 opens profiles as from a group; any other value, or none, counts as a
        // one-to-one chat.
        const int srcFrom = revoke.chatType == 2 ? kFromGroup : kInviteFromChat;
        const auto revoker = nameSpan(revoke.operatorName, revoke.operatorUserId, srcFrom, revoke.gId);
        const bool senderIsMe = isMe(revoke.operatorMsgSendUserId);
        // Both ids must be the user's. An admin who takes back another's message fails the second
        // test and goes on to the next branch, where their own name is shown.
        if (isMe(revoke.operatorUserId) && senderIsMe) {
            appendSpan(line.spans, plainEventSpan(s()->msg_revoke_tip_1()));
        } else if (revoke.identity.value_or(-1) != 0 &&
                   revoke.operatorUserId != revoke.operatorMsgSendUserId) {
            // An owner or admin took back someone else's message.
            const std::int64_t role = revoke.identity.value_or(-1);
            // A missing identity is read as -1, which is not 0, so it can reach this branch too
            // when the two ids differ. No role word fits it, and the empty text is dropped by
            // appendSpan: the line then begins with the name.
            appendSpan(line.spans, plainEventSpan(role == 1   ? s()->group_member_identity_leader()
                                                  : role == 2 ? s()->group_member_identity_admin()
                                                              : QString()));
            appendSpan(line.spans, revoker);
            // The user whose message was taken back gets a closing phrase without a name; other
            // readers see the sender's name between two phrases.
            if (senderIsMe) {
                appendSpan(line.spans, plainEventSpan(s()->msg_revoke_tip_5()));
            } else {
                appendSpan(line.spans, plainEventSpan(s()->msg_revoke_tip_3()));
                appendSpan(line.spans, nameSpan(revoke.operatorMsgSendName, revoke.operatorMsgSendUserId,
                                                srcFrom, revoke.gId));
                appendSpan(line.spans, plainEventSpan(s()->msg_revoke_tip_4()));
            }
        } else {
            // Reached with identity 0, or when someone other than the user took back their own
            // message: one name is enough.
            appendSpan(line.spans, revoker);
            appendSpan(line.spans, plainEventSpan(s()->msg_revoke_tip_2()));
        }
        return line;
    });
}

// No value means the type is not one of these events, while an empty line means it is one but its
// payload did not read. Callers can tell the two apart only if an unreadable body is not turned
// into nullopt here.
std::optional<GroupEventRichLine> RichTextGroupInvite::richLineFor(std::int64_t type, const QString &content)
{
    switch (type) {
    case MessageType::revokeNotice:
        return getRichTextRevoke(content);
    case MessageType::membersJoined:
        return getRichTextGroupInvite(content);
    case MessageType::memberQuit:
        return getRichTextQuitGroup(content);
    case MessageType::membersRemoved:
        return getRichTextRemoveGroupMember(content);
    case MessageType::adminChange:
        return getRichTextSetGroupMemberIdentity(content);
    case MessageType::muteChange:
        return getRichTextGroupMute(content);
    case MessageType::ownerTransfer:
        return getRichTextGroupTransfer(content);
    default:
        return std::nullopt;
    }
}
