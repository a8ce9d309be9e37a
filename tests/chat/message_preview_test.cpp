/*
 * Checks the short text that stands for a message in previews and conversation rows. Tables pair a
 * message type and raw content with the text expected in simplified and in traditional Chinese,
 * and the tests run each table once per language. parseMessageContentPreview is checked for the
 * bare text, sessionContent for the same text with the sender put in front where a row needs it.
 * The chosen language and the signed-in user are shared state outside the tests, so each test sets
 * what it depends on before it compares.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_ext.h"
#include "tests/chat/chat_model_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace message_preview_test {

using namespace chat_model_test;
namespace mt = MessageType;

namespace {

struct PreviewCase {
    // Absent content and empty content are different inputs: for a plain text the first gives a
    // single space, the second an empty string.
    std::optional<const char *> content;
    std::int64_t type;
    const char *simplified;
    const char *traditional; // where the catalogues differ
};

// Type 55 shows how a type without a wording of its own behaves: its content appears as it is.
// Field types matter in the JSON bodies. systemRevoke must be the boolean true, so the string
// "true" gives the revoke word, while a numeric reason such as 404 is accepted and shown as text.
// For a ban, cGroup 0 means banned, 1 or a missing field means lifted, and the string "0" makes
// the body unreadable, which gives [消息]. A missing msg in a reply gives an empty text, not the
// fallback.
const PreviewCase kPreviews[] = {
    {std::nullopt, mt::text, " ", " "},
    {std::nullopt, mt::reply, " ", " "},
    {"你好", mt::text, "你好", "你好"},
    {"", mt::text, "", ""},
    {"张三加入了群聊", mt::tip, "张三加入了群聊", "张三加入了群聊"},
    {"{\"x\":1}", 55, "{\"x\":1}", "{\"x\":1}"},
    // The bracketed words do not read the content at all.
    {"http://x/a.jpg", mt::image, "[图片]", "[圖片]"},
    {"not json", mt::voice, "[语音]", "[語音]"},
    {"{}", mt::file, "[文件]", "[文件]"},
    {"{}", mt::video, "[视频]", "[視頻]"},
    {"{}", mt::card, "[个人名片]", "[個人名片]"},
    {"{}", mt::location, "[位置]", "[位置]"},
    {"{}", mt::mergedForward, "[合并消息]", "[合併消息]"},
    {"{}", mt::redPacket, "[红包]", "[红包]"},
    {"{}", mt::callRecord, "[音视频]", "[音視頻]"},
    {"{}", mt::goodsOrder, "[商品]", "[商品]"},
    {"{}", mt::systemNotice, "[系统通知]", "[系統通知]"},
    {"{}", mt::liveRoomCard, "[直播间]", "[直播间]"},
    {"{}", mt::shortDramaCard, "[短剧]", "[短剧]"},
    {"{}", mt::circleCard, "[圈子]", "[圈子]"},
    {"周五聚餐", mt::groupNotice, "[群公告]", "[群公告]"},
    {"{}", mt::payNotice, "[支付通知]", "[支付通知]"},
    {"{}", mt::redPacketClaimed, "[领取红包]", "[領取紅包]"},
    // Replies and mentions show their own text; unreadable bodies fall back.
    {R"({"reply":"原文","msg":"收到","replyName":"阿明","replyType":0})", mt::reply, "收到", "收到"},
    {R"({"reply":"原文"})", mt::reply, "", ""},
    {"[原消息已被撤回]", mt::reply, "[消息]", "[消息]"},
    {R"({"msg":5})", mt::reply, "[消息]", "[消息]"},
    {"[]", mt::reply, "[消息]", "[消息]"},
    {"", mt::reply, "[消息]", "[消息]"},
    {R"({"content":"@阿明 开会","userIds":["u1"],"isAll":0})", mt::mention, "@阿明 开会", "@阿明 开会"},
    {R"({"isAll":1})", mt::mention, "", ""},
    {R"({"content":"hi","userIds":"u1"})", mt::mention, "[消息]", "[消息]"},
    // A revoke by the service shows its reason, any other revoke the revoke word.
    {R"({"systemRevoke":true,"reason":"涉嫌违规"})", mt::revokeNotice, "涉嫌违规", "涉嫌违规"},
    {R"({"systemRevoke":true,"reason":404})", mt::revokeNotice, "404", "404"},
    {R"({"systemRevoke":"true","reason":"涉嫌违规"})", mt::revokeNotice, "[消息撤回]", "[消息撤回]"},
    {R"({"systemRevoke":true,"reason":""})", mt::revokeNotice, "[消息撤回]", "[消息撤回]"},
    {R"({"systemRevoke":true})", mt::revokeNotice, "[消息撤回]", "[消息撤回]"},
    {R"({"systemRevoke":false,"reason":"x"})", mt::revokeNotice, "[消息撤回]", "[消息撤回]"},
    {"not json", mt::revokeNotice, "[消息撤回]", "[消息撤回]"},
    // Group events.
    {R"({"nickname":"阿明"})", mt::memberQuit, "阿明退出了群聊", "阿明退出了群聊"},
    {R"({})", mt::memberQuit, "退出了群聊", "退出了群聊"},
    {R"({"nickname":7})", mt::memberQuit, "[消息]", "[消息]"},
    {"", mt::groupDissolved, "本群已解散", "本群已解散"},
    {R"({"groupId":"g9","cGroup":0})", mt::groupBanned, "该群已被封禁", "該群已被封禁"},
    {R"({"groupId":"g9","cGroup":1})", mt::groupBanned, "该群已解除封禁", "該群已解除封禁"},
    {R"({"groupId":"g9"})", mt::groupBanned, "该群已解除封禁", "該群已解除封禁"},
    {R"({"cGroup":"0"})", mt::groupBanned, "[消息]", "[消息]"},
    {"banned", mt::groupBanned, "[消息]", "[消息]"},
};

// Keeps absent content absent instead of turning it into an empty string, since the two have
// different previews.
std::optional<QString> contentOf(const std::optional<const char *> &content)
{
    return content ? std::optional<QString>(QString::fromUtf8(*content)) : std::nullopt;
}

} // namespace

TEST(MessagePreview, EveryTypeInSimplifiedAndTraditionalChinese)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    useSimplifiedChinese();
    for (const PreviewCase &c : kPreviews) {
        // The rows have no names, so type and content identify a failing one; value_or supplies a
        // marker where there is no content to print.
        SCOPED_TRACE(std::to_string(c.type) + " " + c.content.value_or("<none>"));
        EXPECT_EQ(MessageExt::parseMessageContentPreview(contentOf(c.content), c.type),
                  QString::fromUtf8(c.simplified));
    }
    // Only the language changes between the two passes. The same inputs have to give the other
    // wording, so a preview must not keep text from the first pass.
    useTraditionalChinese();
    for (const PreviewCase &c : kPreviews) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.content.value_or("<none>"));
        EXPECT_EQ(MessageExt::parseMessageContentPreview(contentOf(c.content), c.type),
                  QString::fromUtf8(c.traditional));
    }
}

TEST(MessagePreview, GroupEventSentencesComeFromTheGroupTexts)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Read from the reader's side, also in a group row, where the service's notices carry no sender.
    struct Case {
        std::int64_t type;
        const char *content;
        const char *simplified;
        const char *traditional;
    };
    // One body serves all five events, and the message type alone picks the sentence. The outer
    // user 阿明 is the one who acts, 小红 in members is the one acted upon. isAdmin is a number
    // outside and a string inside, and the body still has to read.
    const char *const onB = R"({"userId":"u2","nickname":"阿明","isAdmin":1,"groupId":"g9","cGroup":4,)"
                            R"("members":[{"user_uid":"u3","nickname":"小红","isAdmin":"0"}]})";
    const Case cases[] = {
        {mt::membersJoined, onB, "阿明邀请小红加入群聊", "阿明邀請小红加入群聊"},
        {mt::membersRemoved, onB, "群成员小红已被阿明移出群聊", "群成員小红已被阿明移出群聊"},
        {mt::adminChange, onB, "群主阿明已将小红提升为群管理员", "群主阿明已將小红提升為群管理員"},
        {mt::muteChange, onB, "群成员小红已被管理员阿明禁言", "群成員小红已被管理員阿明禁言"},
        {mt::ownerTransfer, onB, "群主阿明已经群主身份转让给小红", "群主阿明已經群主身份轉讓給小红"},
        // A body that does not read falls back like any other.
        {mt::membersJoined, R"({"members":"u3"})", "[消息]", "[消息]"},
        {mt::muteChange, "", "[消息]", "[消息]"},
    };
    // The signed-in user is neither u2 nor u3, so both people appear by name in the sentences.
    signIn(QStringLiteral("me"));
    for (const bool traditional : {false, true}) {
        traditional ? useTraditionalChinese() : useSimplifiedChinese();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " " + c.content + (traditional ? " (traditional)" : ""));
            const QString expected = QString::fromUtf8(traditional ? c.traditional : c.simplified);
            EXPECT_EQ(MessageExt::parseMessageContentPreview(QString::fromUtf8(c.content), c.type), expected);
            // A group row, chat type 2, normally starts with the sender. These sentences already
            // name who acted, so the row must equal the bare preview even though a sender name and
            // id are passed.
            EXPECT_EQ(MessageExt::sessionContent(2, c.type, QString::fromUtf8(c.content),
                                                 QStringLiteral("阿明"), QStringLiteral("u2")),
                      expected);
        }
    }
}

TEST(MessagePreview, ConversationRowsPrefixTheSenderInGroupsOnly)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // senderId decides whether the message is the user's own, senderName supplies the prefix. Both
    // can be absent, and an empty name is a case of its own.
    struct Case {
        const char *name;
        std::int64_t chatType;
        std::int64_t type;
        std::optional<const char *> content;
        std::optional<const char *> senderName;
        std::optional<const char *> senderId;
        const char *simplified;
        const char *traditional;
    };
    // With "me" signed in, a group text from u2 becomes "阿明:开会" and one from "me" becomes "你:开会",
    // whatever name is stored, even none. Without a name and not the user's own, the prefix and
    // its colon are dropped. In a group, empty, absent or literal "null" content leaves the row
    // empty, although one to one absent content gives a space. Tips and group events skip both
    // rules: an absent tip still gives a space, and a dissolved group with empty content still
    // gives its sentence. Chat type 3 is prefixed like a group.
    const Case cases[] = {
        {"one-to-one from the peer", 0, mt::text, "在吗", "阿明", "u2", "在吗", "在吗"},
        {"one-to-one own message", 0, mt::text, "在吗", "我", "me", "在吗", "在吗"},
        {"one-to-one image", 0, mt::image, "http://x", "阿明", "u2", "[图片]", "[圖片]"},
        {"one-to-one without content", 0, mt::text, std::nullopt, "阿明", "u2", " ", " "},
        {"group text", 2, mt::text, "开会", "阿明", "u2", "阿明:开会", "阿明:开会"},
        {"group own text", 2, mt::text, "开会", "我的昵称", "me", "你:开会", "你:开会"},
        {"group own text without a name", 2, mt::text, "开会", std::nullopt, "me", "你:开会", "你:开会"},
        {"group image", 2, mt::image, "http://x", "阿明", "u2", "阿明:[图片]", "阿明:[圖片]"},
        {"group reply", 2, mt::reply, R"({"msg":"好的"})", "阿明", "u2", "阿明:好的", "阿明:好的"},
        {"group without a sender name", 2, mt::text, "开会", "", "u2", "开会", "开会"},
        {"group with no name at all", 2, mt::text, "开会", std::nullopt, std::nullopt, "开会", "开会"},
        {"group empty content", 2, mt::image, "", "阿明", "u2", "", ""},
        {"group content the text null", 2, mt::text, "null", "阿明", "u2", "", ""},
        {"group no content", 2, mt::mergedForward, std::nullopt, "阿明", "u2", "", ""},
        {"group tip has no prefix", 2, mt::tip, "张三加入了群聊", "阿明", "u2", "张三加入了群聊",
         "张三加入了群聊"},
        {"group tip without content", 2, mt::tip, std::nullopt, "阿明", "u2", " ", " "},
        {"group member quit", 2, mt::memberQuit, R"({"nickname":"阿明"})", "阿明", "u2", "阿明退出了群聊",
         "阿明退出了群聊"},
        {"group dissolved with empty content", 2, mt::groupDissolved, "", "阿明", "me", "本群已解散",
         "本群已解散"},
        {"group banned", 2, mt::groupBanned, R"({"cGroup":0})", "阿明", "u2", "该群已被封禁", "該群已被封禁"},
        {"customer service chat", 3, mt::text, "您好", "客服", "10001", "客服:您好", "客服:您好"},
    };
    // The rows with sender "me" expect 你, which works only while this user is signed in.
    signIn(QStringLiteral("me"));
    for (const bool traditional : {false, true}) {
        traditional ? useTraditionalChinese() : useSimplifiedChinese();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (traditional ? " (traditional)" : ""));
            // Applied to content, name and id alike, so that an absent value reaches
            // sessionContent as absent and not as an empty string.
            const auto text = [](const std::optional<const char *> &v) {
                return v ? std::optional<QString>(QString::fromUtf8(*v)) : std::nullopt;
            };
            EXPECT_EQ(MessageExt::sessionContent(c.chatType, c.type, text(c.content), text(c.senderName),
                                                 text(c.senderId)),
                      QString::fromUtf8(traditional ? c.traditional : c.simplified));
        }
    }
}

// With nobody signed in there is no user id, and the sender id may be missing too. Two missing ids
// must not count as a match, or a stranger's message would be shown as 你.
TEST(MessagePreview, NobodySignedInMeansNoMessageIsTheUsers)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    useSimplifiedChinese();
    // Signs out explicitly, because a user signed in by another test may still be there.
    UserInfoVm::instance().logout();
    EXPECT_EQ(
        MessageExt::sessionContent(2, mt::text, QStringLiteral("开会"), QStringLiteral("阿明"), std::nullopt),
        QStringLiteral("阿明:开会"));
    // An empty sender id is checked apart from an absent one, since either could be mistaken for
    // the id of a user who is not there.
    EXPECT_EQ(
        MessageExt::sessionContent(2, mt::text, QStringLiteral("开会"), QStringLiteral("阿明"), QString()),
        QStringLiteral("阿明:开会"));
    // The counterpart: once the sender's id is that of the signed-in user, the same message gets
    // the prefix 你 instead of the name.
    signIn(QStringLiteral("u2"));
    EXPECT_EQ(MessageExt::sessionContent(2, mt::text, QStringLiteral("开会"), QStringLiteral("阿明"),
                                         QStringLiteral("u2")),
              QStringLiteral("你:开会"));
}

} // namespace message_preview_test
