/*
 * Checks how group events (joining, removal, admin role, mute, owner transfer, quitting, revoking)
 * are worded for different readers. Payloads are JSON strings, mostly built by a small helper, and
 * run through the plain preview, the conversation list preview and the chat line made of spans.
 * The reader is the globally signed-in user and the language is global too, so a test sets both
 * before it asks for a text. Later tests cover payloads that can't be read, the key order when
 * entities are written back, and the arguments of the member page.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_routes.h"
#include "app/router/routes.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/group/rich_text_group_invite.h"
#include "app/views/chat/message_ext.h"
#include "tests/chat/chat_model_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace group_event_texts_test {

using namespace chat_model_test;
namespace mt = MessageType;

namespace {

// People of the tables: uid "ua" is called "A", "ub" "B", and so on.
Json member(const char *uid)
{
    // The nickname is worked out from the second character of the uid: for "ub", 'b' - 'a' + 'A'
    // gives "B". A uid therefore needs at least two characters, the second a lower-case letter.
    // The member's isAdmin is a string here, while event() writes the actor's isAdmin as a number;
    // the entities tell the two forms apart.
    return Json{{"user_uid", uid}, {"nickname", std::string(1, char(uid[1] - 'a' + 'A'))}, {"isAdmin", "0"}};
}

// A group event in group "g1" by `actor` on `members`; `withMembers` false leaves the key out.
QString event(const char *actor, std::optional<int> cGroup, std::optional<int> isAdmin,
              std::vector<const char *> members, bool withMembers = true)
{
    // Going through member() gives the actor a nickname by the same rule as the members, so "ua"
    // reads "A" whether acting or acted on. Nothing but the nickname is taken over into the event.
    Json j = member(actor);
    j.erase("user_uid");
    j.erase("isAdmin");
    Json out = Json::object();
    out["userId"] = actor;
    out["nickname"] = j["nickname"];
    // An unset value leaves the key out instead of writing null. What the number means depends on
    // the event: for an admin change 1 is promotion and 2 is removal, for a mute 1 makes the actor
    // an admin and 0 the owner.
    if (isAdmin)
        out["isAdmin"] = *isAdmin;
    // Stays 0 for all events, also those whose expected text calls the actor 群主, so the tables
    // expect that word without this flag being set.
    out["isOwner"] = 0;
    out["groupId"] = "g1";
    // Selects the variant of a join or mute. In the table 13, 14 and 15 are joins by QR code,
    // directly and by search, 8 and 81 mute and unmute the whole group, 4 and 41 mute and unmute
    // single members.
    if (cGroup)
        out["cGroup"] = *cGroup;
    out["groupName"] = "同学群";
    // An empty `members` with the flag on writes "members":[], with the flag off no key at all.
    // Both forms occur in the table, since readers of the payload must cope with either.
    if (withMembers) {
        Json list = Json::array();
        for (const char *uid : members)
            list.push_back(member(uid));
        out["members"] = std::move(list);
    }
    return QString::fromStdString(out.dump());
}

// Who reads: a uid, or nobody signed in.
void viewAs(const char *uid)
{
    // The signed-in user is global and outlasts the case that set it, so each case calls this
    // before asking for a text. A null uid logs out, which leaves no user that an actor or member
    // could be matched with.
    if (uid)
        signIn(QString::fromLatin1(uid));
    else
        UserInfoVm::instance().logout();
}

// Picks the text getter for one event type. Read errors pass through to the caller, which the test
// of unreadable payloads relies on. Quit and revoke events have no branch here, so a row with such
// a type would add a failure and compare against an empty string.
QString plainText(std::int64_t type, const QString &content)
{
    switch (type) {
    case mt::membersJoined:
        return RichTextGroupInvite::getTextGroupInvite(content);
    case mt::membersRemoved:
        return RichTextGroupInvite::getTextRemoveGroupMember(content);
    case mt::adminChange:
        return RichTextGroupInvite::getTextSetGroupMemberIdentity(content);
    case mt::muteChange:
        return RichTextGroupInvite::getTextGroupMute(content);
    case mt::ownerTransfer:
        return RichTextGroupInvite::getTextGroupTransfer(content);
    default:
        ADD_FAILURE() << "no plain text for type " << type;
        return {};
    }
}

// Unwraps the chat line. An unknown type yields no line; that is recorded as a failure, and an
// empty line is returned so that the calling loop can go on with its remaining cases.
GroupEventRichLine richLine(std::int64_t type, const QString &content)
{
    const std::optional<GroupEventRichLine> line = RichTextGroupInvite::richLineFor(type, content);
    EXPECT_TRUE(line.has_value()) << "no rich line for type " << type;
    return line.value_or(GroupEventRichLine{});
}

// The expected texts are narrow literals holding UTF-8. Reading them as Latin-1 would turn each
// Chinese character into several wrong ones.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// One row of the wording table: a payload, who reads it, and the words expected in both scripts.
struct TextCase {
    const char *name;
    std::int64_t type;
    QString payload;
    // The uid to sign in as, or null for a reader who is signed out.
    const char *viewer;
    const char *simplified;
    const char *traditional;
    const char *rich = nullptr; // the chat line's words (simplified) where they differ from the preview
};

// Builds the wording table. Most events appear once for each point of view: the actor, a target
// and a third person. "Removed" by A, for example, reads 您已将群成员B,C移出群聊 for A, 您已被A移出群聊 for B, and
// 群成员B,C已被A移出群聊 for D.
std::vector<TextCase> textCases()
{
    // Two targets, so that the joined form "B,C" shows up in the texts and a target can be someone
    // other than the first in the list.
    const std::vector<const char *> bc = {"ub", "uc"};
    // The rows also fix which rule wins. A whole-group mute reads the same for its actor and for a
    // listed member. A join by QR code, link or search names the first member and not the actor.
    // An admin change without isAdmin reads as a removal, like the value 2. The last column is
    // filled in one row, where the chat line says 你 to the invitee but the preview keeps "B".
    return {
        // Joined by themselves: the first member is the one named.
        {"qr join, the joiner reads", mt::membersJoined, event("ua", 13, {}, {"ub"}), "ub",
         "您通过扫描二维码加入群聊", "您通過掃描二維碼加入群聊"},
        {"qr join, others read", mt::membersJoined, event("ua", 13, {}, {"ub", "uc"}), "uc",
         "B通过扫描二维码加入群聊", "B通過掃描二維碼加入群聊"},
        {"direct join, the joiner reads", mt::membersJoined, event("ua", 14, {}, {"ub"}), "ub", "您加入群聊",
         "您加入群聊"},
        {"direct join, others read", mt::membersJoined, event("ua", 14, {}, {"ub"}), "ua", "B加入群聊",
         "B加入群聊"},
        {"search join", mt::membersJoined, event("ua", 15, {}, bc), "ud", "B通过搜索群聊加入群聊",
         "B通過搜尋群聊加入群聊"},
        {"search join naming nobody", mt::membersJoined, event("ua", 15, {}, {}, false), "ud",
         "通过搜索群聊加入群聊", "通過搜尋群聊加入群聊"},
        // Invited, or the group created.
        {"created by me, members key missing", mt::membersJoined, event("ua", 0, {}, {}, false), "ua",
         "群聊已创建，邀请朋友开始聊天吧", "群聊已創建，邀請朋友開始聊天吧"},
        {"created by me, empty member list", mt::membersJoined, event("ua", 3, {}, {}), "ua",
         "群聊已创建，邀请朋友开始聊天吧", "群聊已創建，邀請朋友開始聊天吧"},
        {"invited by me", mt::membersJoined, event("ua", 0, {}, bc), "ua", "你邀请了B,C加入群聊",
         "你邀請了B,C加入群聊"},
        {"invited by A, an invitee reads", mt::membersJoined, event("ua", 0, {}, bc), "ub",
         "A邀请B,C加入群聊", "A邀請B,C加入群聊", "A邀请你,C加入群聊"},
        {"invited by A without cGroup, a third reads", mt::membersJoined, event("ua", {}, {}, bc), "ud",
         "A邀请B,C加入群聊", "A邀請B,C加入群聊"},
        {"created by A", mt::membersJoined, event("ua", 0, {}, {}, false), "ub", "A创建了群聊",
         "A創建了群聊"},
        // Removed.
        {"removed, a third reads", mt::membersRemoved, event("ua", {}, {}, bc), "ud",
         "群成员B,C已被A移出群聊", "群成員B,C已被A移出群聊"},
        {"removed, a removed member reads", mt::membersRemoved, event("ua", {}, {}, bc), "ub",
         "您已被A移出群聊", "您已被A移出群聊"},
        {"removed, the remover reads", mt::membersRemoved, event("ua", {}, {}, bc), "ua",
         "您已将群成员B,C移出群聊", "您已將群成員B,C移出群聊"},
        {"removed, members key missing: nobody is a target", mt::membersRemoved,
         event("ua", {}, {}, {}, false), "ub", "群成员已被A移出群聊", "群成員已被A移出群聊"},
        {"removed, signed out nobody is me", mt::membersRemoved,
         u8(R"({"userId":"","nickname":"A","members":[{"user_uid":"","nickname":"B","isAdmin":"0"}]})"),
         nullptr, "群成员B已被A移出群聊", "群成員B已被A移出群聊"},
        // Admin role.
        {"made admins, the owner reads", mt::adminChange, event("ua", {}, 1, bc), "ua",
         "您已成功将B,C设置为管理员", "您已成功將B,C設置為管理員"},
        {"admin role removed, the owner reads", mt::adminChange, event("ua", {}, 2, bc), "ua",
         "您已成功将B,C移除群管理员", "您已成功將B,C移除群管理員"},
        {"made admin, a target reads", mt::adminChange, event("ua", {}, 1, bc), "uc",
         "您已被群主A提升为群管理员", "您已被群主A提升為群管理員"},
        {"admin role removed (2), a target reads", mt::adminChange, event("ua", {}, 2, {"ub"}), "ub",
         "您已被群主A移除群管理员", "您已被群主A移除群管理員"},
        {"made admins, a third reads", mt::adminChange, event("ua", {}, 1, bc), "ud",
         "群主A已将B,C提升为群管理员", "群主A已將B,C提升為群管理員"},
        {"admin role without isAdmin, a third reads", mt::adminChange, event("ua", {}, {}, bc), "ud",
         "群主A已将B,C移除群管理员", "群主A已將B,C移除群管理員"},
        // Mute.
        {"whole group muted, even for the actor", mt::muteChange, event("ua", 8, 1, {}), "ua", "全体禁言",
         "全體禁言"},
        {"whole group mute lifted, even for a listed member", mt::muteChange, event("ua", 81, 0, {"ub"}),
         "ub", "解除全体禁言", "解除全體禁言"},
        {"muted by an admin, the target reads", mt::muteChange, event("ua", 4, 1, {"ub"}), "ub",
         "您已被管理员A禁言", "您已被管理員A禁言"},
        {"unmuted (41) by an admin, the target reads", mt::muteChange, event("ua", 41, 1, {"ub"}), "ub",
         "您已被管理员A解除禁言", "您已被管理員A解除禁言"},
        {"muted by the owner, a third reads", mt::muteChange, event("ua", 4, 0, bc), "ud",
         "群成员B,C已被群主A禁言", "群成員B,C已被群主A禁言"},
        {"unmuted by an admin, a third reads", mt::muteChange, event("ua", 41, 1, bc), "ud",
         "群成员B,C已被管理员A解除禁言", "群成員B,C已被管理員A解除禁言"},
        {"muted by me", mt::muteChange, event("ua", 4, 1, bc), "ua", "您已禁言群成员B,C",
         "您已禁言群成員B,C"},
        {"unmuted by me", mt::muteChange, event("ua", 41, 0, bc), "ua", "已解除群成员禁言B,C",
         "已解除群成員禁言B,C"},
        // Owner transfer.
        {"transfer, the new owner reads", mt::ownerTransfer, event("ua", {}, {}, {"ub"}), "ub",
         "您已被群主A转让为新的群主", "您已被群主A轉讓為新的群主"},
        {"transfer, the old owner reads", mt::ownerTransfer, event("ua", {}, {}, {"ub"}), "ua",
         "您已成功将群主身份转让给B", "您已成功將群主身份轉讓給B"},
        {"transfer, a third reads", mt::ownerTransfer, event("ua", {}, {}, {"ub"}), "ud",
         "群主A已经群主身份转让给B", "群主A已經群主身份轉讓給B"},
    };
}

} // namespace

// Runs each row through the direct getter, the conversation list and, in simplified Chinese, the
// chat line. A wording that is changed in one of these places and not in the others fails here.
TEST(GroupEventTexts, PreviewsAndChatLinesFromActorTargetAndThirdPartyViews)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const std::vector<TextCase> cases = textCases();
    // Simplified comes first, so the loop leaves the global language at traditional Chinese. The
    // other tests load or switch the language themselves instead of counting on what an earlier
    // one left.
    for (const bool traditional : {false, true}) {
        traditional ? useTraditionalChinese() : useSimplifiedChinese();
        for (const TextCase &c : cases) {
            // The payload is part of the trace because several rows differ by a single key, such
            // as a missing "members" against an empty one.
            SCOPED_TRACE(std::string(c.name) + (traditional ? " (traditional)" : "") + " " +
                         c.payload.toStdString());
            viewAs(c.viewer);
            EXPECT_EQ(plainText(c.type, c.payload), u8(traditional ? c.traditional : c.simplified));
            // The conversation list shows the same words, without a sender in front.
            EXPECT_EQ(MessageExt::sessionContent(2, c.type, c.payload, QStringLiteral("阿明"),
                                                 QStringLiteral("ua")),
                      u8(traditional ? c.traditional : c.simplified));
            // The table holds chat line words in simplified Chinese alone, so the spans are
            // compared in that pass and skipped in the traditional one.
            if (!traditional) {
                const GroupEventRichLine line = richLine(c.type, c.payload);
                // The single grey text belongs to revokes by the service; the events of this table
                // must be built from spans instead.
                EXPECT_FALSE(line.greyText);
                EXPECT_EQ(line.text(), u8(c.rich ? c.rich : c.simplified));
            }
        }
    }
}

// The same payload gives two previews depending on who is signed in. The invitee's preview names B
// like any other member, whereas the chat line for an invitee would write 你 in that place.
TEST(GroupEventTexts, PreviewOfANewGroupForItsCreatorAndAnInvitee)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    useSimplifiedChinese();
    const QString created = event("ua", 0, {}, {"ub", "uc"});
    signIn(QStringLiteral("ua"));
    EXPECT_EQ(
        MessageExt::sessionContent(2, mt::membersJoined, created, QStringLiteral("A"), QStringLiteral("0")),
        QStringLiteral("你邀请了B,C加入群聊"));
    // Signing in as someone else is enough to change the result of an identical call, so the
    // preview must be worked out from the current user each time and not be kept from the first
    // call.
    signIn(QStringLiteral("ub"));
    EXPECT_EQ(
        MessageExt::sessionContent(2, mt::membersJoined, created, QStringLiteral("A"), QStringLiteral("0")),
        QStringLiteral("A邀请B,C加入群聊"));
}

namespace {

// Expected span for connecting words, commas and 你, none of which lead to a profile.
GroupEventSpan grey(const char *text)
{
    return GroupEventSpan::plain(u8(text));
}

// Expected span for a person's name together with what opening the profile needs. In the tables
// srcFrom is 1 for group events and 4 for a revoke in a one-to-one chat; an unset gId means that
// the profile opens without a group.
GroupEventSpan name(const char *text, const char *uid, int srcFrom, std::optional<QString> gId)
{
    return GroupEventSpan::name(u8(text), u8(uid), srcFrom, std::move(gId));
}

// Turns spans into one readable line for failure messages. A name gives "[B -> ub src 1 g g1]", a
// missing group id prints as "-", and plain text gives "(,)". The colour is not part of it and
// needs its own check.
std::string describe(const std::vector<GroupEventSpan> &spans)
{
    std::string out;
    for (const GroupEventSpan &s : spans) {
        // The + chains bind tighter than ?:, so each branch builds its complete piece before it is
        // appended to the result.
        out += s.isName() ? "[" + s.text.toStdString() + " -> " + s.uid.toStdString() + " src " +
                                std::to_string(s.srcFrom) + " g " +
                                s.gId.value_or(QStringLiteral("-")).toStdString() + "]"
                          : "(" + s.text.toStdString() + ")";
    }
    return out;
}

} // namespace

// Looks below the joined words: where the line is cut into spans, which of them are names, and
// which profile each name points to.
TEST(GroupEventTexts, SpansCarryKindColourAndProfileTarget)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    useSimplifiedChinese();
    // The same id that event() writes as groupId and the revoke payload as gId, so the name spans
    // of both kinds are expected to carry it on to the profile.
    const std::optional<QString> g1 = QStringLiteral("g1");
    // Shared by two rows that differ in the reader alone. C sees both names, while B, whose
    // message it was, sees 您 folded into the grey text and therefore one name span fewer.
    const QString ownerRevokesB =
        u8(R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub",)"
           R"("operatorMsgSendName":"B","chatType":2,"gId":"g1"})");
    struct Case {
        const char *name;
        std::int64_t type;
        QString payload;
        const char *viewer;
        // In reading order. Equality is checked on the whole list, so splitting one grey text in
        // two would fail even though the joined words stay the same.
        std::vector<GroupEventSpan> spans;
    };
    // Separators are spans of their own. The removal read by a third person falls into seven: 群成员,
    // B, the comma, C, 已被, A and 移出群聊. A joiner reading their own join gets a single grey span,
    // because nothing in it can be opened.
    const std::vector<Case> cases = {
        {"invited by A, C among the members reads 你",
         mt::membersJoined,
         event("ua", 0, {}, {"ub", "uc"}),
         "uc",
         {name("A", "ua", 1, g1), grey("邀请"), name("B", "ub", 1, g1), grey(","), grey("你"),
          grey("加入群聊")}},
        {"the joiner's own qr join is one grey span",
         mt::membersJoined,
         event("ua", 13, {}, {"ub"}),
         "ub",
         {grey("您通过扫描二维码加入群聊")}},
        {"someone else's search join names the joiner",
         mt::membersJoined,
         event("ua", 15, {}, {"ub"}),
         "ud",
         {name("B", "ub", 1, g1), grey("通过搜索群聊加入群聊")}},
        {"removed, a third reads",
         mt::membersRemoved,
         event("ua", {}, {}, {"ub", "uc"}),
         "ud",
         {grey("群成员"), name("B", "ub", 1, g1), grey(","), name("C", "uc", 1, g1), grey("已被"),
          name("A", "ua", 1, g1), grey("移出群聊")}},
        {"quit opens the profile outside the group",
         mt::memberQuit,
         u8(R"({"userId":"uq","nickname":"Q"})"),
         "ua",
         {name("Q", "uq", 1, std::nullopt), grey("退出了群聊")}},
        {"owner revokes B's message, C reads",
         mt::revokeNotice,
         ownerRevokesB,
         "uc",
         {grey("群主"), name("A", "ua", 1, g1), grey("撤回了"), name("B", "ub", 1, g1), grey("的一条消息")}},
        {"owner revokes B's message, B reads",
         mt::revokeNotice,
         ownerRevokesB,
         "ub",
         {grey("群主"), name("A", "ua", 1, g1), grey("撤回了您的一条消息")}},
        {"a peer revokes in a one-to-one chat",
         mt::revokeNotice,
         u8(R"({"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ua","operatorMsgSendName":"A"})"),
         "ub",
         {name("A", "ua", 4, std::nullopt), grey("撤回了一条消息")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        viewAs(c.viewer);
        const GroupEventRichLine line = richLine(c.type, c.payload);
        // Compared as text first, since that prints a readable difference; the comparison of the
        // spans themselves follows and does not depend on what describe() chooses to show.
        EXPECT_EQ(describe(line.spans), describe(c.spans));
        EXPECT_EQ(line.spans, c.spans);
        // The colour follows from the kind of span and nothing else: one fixed blue for names, one
        // fixed grey for the rest, 你 included.
        for (const GroupEventSpan &span : line.spans)
            EXPECT_EQ(span.colour(), span.isName() ? 0xFF0063FFu : 0xFF999999u) << span.text.toStdString();
    }
    // The member spans alone, as C reads them: B tappable, the comma, and C as 你.
    signIn(QStringLiteral("uc"));
    // Reads the payload into the entity directly, so that getMembers() can be tested without the
    // words which a complete line puts around the members.
    const auto removed =
        OperateGroupMemberEntity::fromJson(Json::parse(event("ua", {}, {}, {"ub", "uc"}).toStdString()));
    EXPECT_EQ(describe(RichTextGroupInvite::getMembers(removed.memberList(), g1)),
              describe({name("B", "ub", 1, g1), grey(","), grey("你")}));
}

// Covers who is named in a revoke line. It depends on whether the operator and the sender are the
// same person, on the operator's role, on who reads, and on whether the service did it.
TEST(GroupEventTexts, RevokeLinesFollowWhoRevokedWhose)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        const char *payload;
        const char *viewer;
        const char *simplified;
        const char *traditional;
        bool grey; // the one grey text of a revoke by the service
    };
    // Identity 1 gives 群主 and 2 gives 管理员; 5 or no identity gives no role word but still names the
    // sender. With 0, or when operator and sender are the same uid, the line neither names a
    // sender nor shows a role. An owner revoking B's message reads their own name in it; 你 appears
    // where the reader took back their own message. systemRevoke counts both as true and as the
    // string "true".
    const Case cases[] = {
        {"my own message in a one-to-one chat",
         R"({"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ua","operatorMsgSendName":"A"})",
         "ua", "你撤回了一条消息", "你撤回了一條消息", false},
        {"the owner revokes B's, a third reads",
         R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B","chatType":2})",
         "uc", "群主A撤回了B的一条消息", "群主A撤回了B的一條消息", false},
        {"the owner revokes B's, the owner reads",
         R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B","chatType":2})",
         "ua", "群主A撤回了B的一条消息", "群主A撤回了B的一條消息", false},
        {"the owner revokes B's, B reads",
         R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B","chatType":2})",
         "ub", "群主A撤回了您的一条消息", "群主A撤回了您的一條消息", false},
        {"an admin revokes B's",
         R"({"identity":2,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B","chatType":2})",
         "uc", "管理员A撤回了B的一条消息", "管理員A撤回了B的一條消息", false},
        {"an unknown role shows no role word",
         R"({"identity":5,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B"})",
         "uc", "A撤回了B的一条消息", "A撤回了B的一條消息", false},
        {"no identity counts as a role",
         R"({"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B"})",
         "uc", "A撤回了B的一条消息", "A撤回了B的一條消息", false},
        {"identity 0 is a member taking back their own",
         R"({"identity":0,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub","operatorMsgSendName":"B"})",
         "uc", "A撤回了一条消息", "A撤回了一條消息", false},
        {"an owner revoking their own message",
         R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ua","operatorMsgSendName":"A"})",
         "ub", "A撤回了一条消息", "A撤回了一條消息", false},
        {"by the service without a reason", R"({"systemRevoke":true})", "ua", "视频违规，已屏蔽",
         "影片違規，已屏蔽", true},
        {"by the service with an empty reason", R"({"systemRevoke":true,"reason":""})", "ua",
         "视频违规，已屏蔽", "影片違規，已屏蔽", true},
        {"by the service with a reason", R"({"systemRevoke":"true","reason":"涉嫌违规"})", "ua", "涉嫌违规",
         "涉嫌违规", true},
    };
    for (const bool traditional : {false, true}) {
        traditional ? useTraditionalChinese() : useSimplifiedChinese();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (traditional ? " (traditional)" : ""));
            viewAs(c.viewer);
            const GroupEventRichLine line = RichTextGroupInvite::getRichTextRevoke(u8(c.payload));
            EXPECT_EQ(line.text(), u8(traditional ? c.traditional : c.simplified));
            // Exactly one of the two forms is used. A service revoke fills greyText and leaves the
            // spans empty, other revokes do the reverse, and text() returns the words in both
            // cases.
            EXPECT_EQ(line.greyText.has_value(), c.grey);
            if (c.grey) {
                EXPECT_TRUE(line.spans.empty());
            }
        }
    }
    // The preview of a service revoke without a reason stays the bracketed revoke word.
    useSimplifiedChinese();
    // The literal is simplified Chinese, hence the switch back after a loop that ended in
    // traditional. The preview does not take over the 视频违规 words which the chat line shows for the
    // same payload.
    EXPECT_EQ(
        MessageExt::parseMessageContentPreview(QStringLiteral(R"({"systemRevoke":true})"), mt::revokeNotice),
        QStringLiteral("[消息撤回]"));
}

// Pins the separator: a bare comma with no space after it, while spaces inside a nickname are
// kept.
TEST(GroupEventTexts, MembersStringJoinsNicknamesWithoutSpaces)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const auto members = [](const char *json) {
        return OperateGroupMemberEntity::fromJson(Json::parse(json)).memberList();
    };
    // A missing key and an empty list both give the empty string, so callers need not tell them
    // apart.
    EXPECT_EQ(RichTextGroupInvite::getMembersString(members(R"({})")), QString());
    EXPECT_EQ(RichTextGroupInvite::getMembersString(members(R"({"members":[]})")), QString());
    EXPECT_EQ(RichTextGroupInvite::getMembersString(members(
                  R"({"members":[{"user_uid":"ub","nickname":"B"},{"user_uid":"uc","nickname":"C D"}]})")),
              QStringLiteral("B,C D"));
    // A member without a nickname counts as an empty one and still takes its place in the list: ""
    // and "C" join to ",C".
    EXPECT_EQ(
        RichTextGroupInvite::getMembersString(members(R"({"members":[{"user_uid":"ub"},{"nickname":"C"}]})")),
        QStringLiteral(",C"));
}

// The same broken payload is handled in three ways. The direct getter raises the read error, the
// preview falls back to "[消息]", and the chat line comes back present but empty, so one bad message
// can't break the list it stands in.
TEST(GroupEventTexts, UnreadablePayloadsRaiseTheReadErrorAndGiveEmptyLines)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    useSimplifiedChinese();
    signIn(QStringLiteral("ub"));
    // The first four are not JSON or not an object. The others are objects with one field of the
    // wrong type, such as a number for a member's isAdmin, a string for the event's isAdmin, or
    // "13" for cGroup. Values are not converted between strings and numbers.
    const char *const payloads[] = {
        "",
        "not json",
        "[]",
        "null",
        R"({"members":{}})",
        R"({"members":[1]})",
        R"({"members":[{"user_uid":"ub","isAdmin":1}]})",
        R"({"members":[{"nickname":5}]})",
        R"({"cGroup":"13","members":[{"user_uid":"ub"}]})",
        R"({"isAdmin":"1"})",
        R"({"userId":7})",
    };
    const std::int64_t types[] = {mt::membersJoined, mt::membersRemoved, mt::adminChange, mt::muteChange,
                                  mt::ownerTransfer};
    for (const char *payload : payloads) {
        for (const std::int64_t type : types) {
            SCOPED_TRACE(std::string(payload) + " type " + std::to_string(type));
            // The text is thrown away on purpose; what counts is that an error was raised, which
            // readError() reports as a value.
            EXPECT_TRUE(readError([&] { plainText(type, u8(payload)); }).has_value());
            EXPECT_EQ(MessageExt::parseMessageContentPreview(u8(payload), type), QStringLiteral("[消息]"));
            EXPECT_TRUE(richLine(type, u8(payload)).isEmpty());
        }
    }
    // A quit line reads its own two fields, so the broken payloads here put a number in nickname
    // and a list in userId.
    for (const char *payload : {"", "not json", "[]", R"({"nickname":3})", R"({"userId":[]})"}) {
        SCOPED_TRACE(payload);
        EXPECT_TRUE(RichTextGroupInvite::getRichTextQuitGroup(u8(payload)).isEmpty());
    }
    // Identity must be a number, and "1" as a string makes the payload unreadable, unlike
    // systemRevoke, which is accepted as a string in the revoke table.
    for (const char *payload : {"", "not json", R"({"operatorName":1})", R"({"identity":"1"})"}) {
        SCOPED_TRACE(payload);
        EXPECT_TRUE(RichTextGroupInvite::getRichTextRevoke(u8(payload)).isEmpty());
    }
    // No line at all is a different answer from an empty one. It tells the caller that this type
    // has no span form, however well its payload reads.
    EXPECT_FALSE(RichTextGroupInvite::richLineFor(mt::groupDissolved, QStringLiteral("{}")).has_value());
}

// The comparison is made on the written text, so the order of the keys counts as well as their
// values. Reordering the fields in toJson() would fail here.
TEST(GroupEventTexts, PayloadsWriteTheirKeysInWireOrderAndMembersOnlyWhenPresent)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const char *const withMembers =
        R"({"userId":"ua","nickname":"A","isAdmin":1,"isOwner":0,"groupId":"g1","cGroup":4,"groupName":"群",)"
        R"("members":[{"user_uid":"ub","nickname":"B","isAdmin":"1"}]})";
    EXPECT_EQ(text(OperateGroupMemberEntity::fromJson(json(withMembers)).toJson()), withMembers);
    // A null list reads like a missing one: `members` stays unset, memberList() still gives an
    // empty list to loop over, and the key is not written back.
    const auto none = OperateGroupMemberEntity::fromJson(json(R"({"members":null})"));
    EXPECT_FALSE(none.members.has_value());
    EXPECT_TRUE(none.memberList().empty());
    EXPECT_FALSE(none.toJson().contains("members"));
    // An empty list survives the round trip as "members":[]. Other unset fields are written as
    // null; "members" is the one key that is dropped when unset.
    EXPECT_EQ(text(OperateGroupMemberEntity::fromJson(json(R"({"members":[]})")).toJson()),
              R"({"userId":null,"nickname":null,"isAdmin":null,"isOwner":null,"groupId":null,"cGroup":null,)"
              R"("groupName":null,"members":[]})");
    // The input has isAdmin before user_uid and the output has them the other way round, so the
    // order comes from the entity and not from the payload it was read from.
    EXPECT_EQ(text(OperateMemberEntity::fromJson(json(R"({"isAdmin":"0","user_uid":"ub"})")).toJson()),
              R"({"user_uid":"ub","nickname":null,"isAdmin":"0"})");
}

// Follows the arguments from the route call to the page, where they must arrive as the same value
// they were sent as.
TEST(MemberGroupArgumentsRoute, TheMemberPageTakesItsArguments)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const MemberGroupArguments args{.useType = MemberGroupArguments::mention, .gId = QStringLiteral("g7")};
    // `mention` is written as the plain number 7, so renumbering the uses would change what this
    // JSON means.
    EXPECT_EQ(text(args.toJson()), R"({"useType":7,"gId":"g7"})");
    // The known uses run from 1 to 8; the checks sit on both ends and just outside them.
    EXPECT_TRUE(MemberGroupArguments::isKnownUse(1));
    EXPECT_TRUE(MemberGroupArguments::isKnownUse(8));
    EXPECT_FALSE(MemberGroupArguments::isKnownUse(0));
    EXPECT_FALSE(MemberGroupArguments::isKnownUse(9));

    // Registration comes first, because the route is looked up by its name and needs a builder
    // behind it.
    app_routes::registerPageBuilders();
    // The page is given no parent here, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QWidget> page(
        app_index::onGenerateRoute(QStringLiteral("/memberGroup"), QVariant::fromValue(args)));
    // Gives null if the route built some other page, which ends the test before the argument is
    // read.
    auto *memberGroup = qobject_cast<MemberGroup *>(page.get());
    ASSERT_NE(memberGroup, nullptr);
    ASSERT_TRUE(memberGroup->argument().has_value());
    EXPECT_EQ(memberGroup->argument()->value<MemberGroupArguments>(), args);
}

} // namespace group_event_texts_test
