// The service's rows in the chat list: red packets, notice cards, claimed, tip, revoke, group-event and
// group-state lines, read from the row view-model.
#include <gtest/gtest.h>

#include "app/views/chat/entity/message_type.h"
#include "tests/chat/qstring_printer.h"
#include "tests/service_rows/service_rows_test_support.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace service_rows_test {

using chat_rows::Action;
using chat_rows::RowViewModel;
using rows_test::record;
using service_rows_support::lay;
using service_rows_support::tap;

namespace {

// Lays out one record per case and checks the resulting view-model: named elements, the texts read
// out, the hit areas and the frame and menu flags. A record's message type picks the kind of row
// and its body supplies the content. Where a tap matters, the helper lays the row out again,
// performs the named hit area and returns the calls noted by a recording set of actions, so a test
// compares plain strings such as "red(fp-12)". Chinese texts are loaded before the layouts, as the
// expected lines are in that language.
class ServiceRowsTest : public ::testing::Test {
protected:
    void SetUp() override { rows_test::loadChinese(); }
};

// The tables hold Chinese as UTF-8 bytes; QLatin1String would turn each byte into a character of
// its own, so it is kept for ASCII.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(ServiceRowsTest, RedPacketLookBySideAndMark)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // A null isClick leaves the key out of the body, which is a different case from the text
    // "false".
    struct Case {
        const char *name;
        bool own;
        const char *isClick; // the JSON of the key, or null for none
        QRgb box;
        const char *picture;
    };
    // Box and picture follow different rules. The box fades, from alpha 0xFF to 0x4D (about 30
    // percent), just for a mark of true, whoever sent the packet. The picture also depends on the
    // side: without a mark, others' packets look opened and own ones closed.
    const Case cases[] = {
        // Others' packets: closed only while the mark reads false; absent counts as opened.
        {"others, no mark", false, nullptr, 0xFFFF9709, "red_opened"},
        {"others, false", false, "false", 0xFFFF9709, "red_closed"},
        {"others, true", false, "true", 0x4DFF9709, "red_opened"},
        // Own packets: opened only once tapped.
        {"own, no mark", true, nullptr, 0xFFFF9709, "red_closed"},
        {"own, false", true, "false", 0xFFFF9709, "red_closed"},
        {"own, true", true, "true", 0x4DFF9709, "red_opened"},
    };
    for (const Case &c : cases) {
        // The object is left open here so that the mark can be appended before the closing brace.
        QString body = QStringLiteral(R"({"id":"r1","title":"恭喜发财，大吉大利，万事如意")");
        if (c.isClick)
            body += QStringLiteral(R"(,"isClick":%1)").arg(QLatin1String(c.isClick));
        body += QLatin1Char('}');
        const RowViewModel vm = lay(record(MessageType::redPacket, body, c.own));
        // ASSERT ends the test here, since the next lines dereference the element.
        ASSERT_NE(vm.element("red.box"), nullptr) << c.name;
        EXPECT_EQ(vm.element("red.box")->color.rgba(), c.box) << c.name;
        EXPECT_EQ(vm.element("red.box")->rect.size(), QSizeF(224, 74)) << c.name;
        EXPECT_EQ(vm.element("red.box")->radius, 4) << c.name;
        EXPECT_EQ(vm.element("red.picture")->source, QLatin1String(c.picture)) << c.name;
        EXPECT_EQ(vm.element("red.picture")->rect.size(), QSizeF(36, 40)) << c.name;
        // Own: title then picture at the end; others: picture then title.
        const bool pictureFirst =
            vm.element("red.picture")->rect.left() < vm.element("red.title")->rect.left();
        EXPECT_EQ(pictureFirst, !c.own) << c.name;
        // The title has 14 characters; the row keeps the first 10 and adds three dots.
        EXPECT_EQ(vm.element("red.title")->text, u8("恭喜发财，大吉大利，...")) << c.name;
        EXPECT_TRUE(vm.inFrame && vm.hasLongPressMenu) << c.name;
        EXPECT_EQ(vm.hit("red")->action, Action::RedPacket) << c.name;
    }
}

TEST_F(ServiceRowsTest, RedPacketStripByKind)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *body;
        const char *strip;
    };
    // Type 3 puts the names from "exclusiveNames" before its label and type 2 has its own label. A
    // type of 1, an absent type and an unreadable body share the ordinary one.
    const Case cases[] = {
        {R"({"type":"3","exclusiveNames":"小王"})", "小王专属红包"},
        {R"({"type":"2"})", "手气红包"},
        {R"({"type":"1"})", "普通红包"},
        {R"({})", "普通红包"},
        {R"([1,2])", "普通红包"},    // no object: the empty packet
        {R"(not json)", "普通红包"}, // nor JSON
    };
    for (const Case &c : cases)
        EXPECT_EQ(lay(record(MessageType::redPacket, u8(c.body))).element("red.kind")->text, u8(c.strip))
            << c.body;
    // The body's id is "r1" but the call reports "fp-12": the recorder notes the fingerprint of
    // the record it was handed, not the packet's id.
    const ChatRecord r = record(MessageType::redPacket, QStringLiteral(R"({"id":"r1"})"));
    EXPECT_EQ(tap(r, "red"), QStringList{"red(fp-12)"});
}

TEST_F(ServiceRowsTest, ClaimedLineFromTheReadersSide)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // "toId" is the one who claimed and "fromId" the one whose packet it was. Each is compared
    // with the signed-in user, which gives four wordings. A missing name leaves the space between
    // the quotes empty, and a numeric id is accepted.
    struct Case {
        const char *body;
        const char *line;
    };
    // The signed-in user is "me".
    const Case cases[] = {
        {R"({"fromId":"me","fromName":"我","toId":"me","toName":"我"})", "你领取了自己的红包"},
        {R"({"fromId":"me","fromName":"我","toId":"p2","toName":"小张"})", "' 小张 '领取了你的红包"},
        {R"({"fromId":"p1","fromName":"小李","toId":"me","toName":"我"})", "你领取了' 小李 '的红包"},
        {R"({"fromId":"p1","fromName":"小李","toId":"p2","toName":"小张"})", "' 小张 '领取了' 小李 '的红包"},
        {R"({"fromId":"p1","toId":"p2"})", "'  '领取了'  '的红包"},
        {R"({"fromId":5,"toId":"me"})", "你领取了'  '的红包"},
    };
    for (const Case &c : cases) {
        const RowViewModel vm = lay(record(MessageType::redPacketClaimed, u8(c.body)));
        // The whole list is compared, so a second text in the row would fail too.
        EXPECT_EQ(vm.texts, QStringList{u8(c.line)}) << c.body;
        EXPECT_FALSE(vm.inFrame || vm.hasLongPressMenu) << c.body;
    }
}

TEST_F(ServiceRowsTest, RevokeOffersReEditOnlyForOwnText)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        const char *body;
        bool link;
    };
    const Case cases[] = {
        {"own text",
         R"({"operatorUserId":"me","operatorMsgSendUserId":"me","operatorMsgType":0,)"
         R"("operatorContent":"写错了","operatorName":"我"})",
         true},
        {"own picture", R"({"operatorUserId":"me","operatorMsgSendUserId":"me","operatorMsgType":1})", false},
        {"revoked by the service",
         R"({"operatorUserId":"me","operatorMsgSendUserId":"me","operatorMsgType":0,"systemRevoke":true})",
         false},
        {"another member's message, revoked by me",
         R"({"operatorUserId":"me","operatorMsgSendUserId":"p1","operatorMsgType":0,"operatorName":"我"})",
         false},
        {"another member revoking",
         R"({"operatorUserId":"p1","operatorMsgSendUserId":"p1","operatorMsgType":0,)"
         R"("operatorName":"小李"})",
         false},
    };
    for (const Case &c : cases) {
        const RowViewModel vm = lay(record(MessageType::revokeNotice, u8(c.body)));
        EXPECT_EQ(vm.element("revoke.reedit") != nullptr, c.link) << c.name;
        EXPECT_EQ(vm.texts.contains(u8("重新编辑")), c.link) << c.name;
        // The notice line itself must be there with or without the link.
        ASSERT_NE(vm.element("event"), nullptr) << c.name;
        EXPECT_FALSE(vm.hasLongPressMenu) << c.name;
    }
    // Reuses the first case's body, so the own-text case has to stay first in the table.
    const ChatRecord own = record(MessageType::revokeNotice, u8(cases[0].body));
    QStringList edited;
    ChatListParams params;
    // The callback holds edited by reference; edited is declared before params and so outlives it.
    params.onReEdit = [&edited](const QString &text) { edited << text; };
    // The text goes to the list's callback and not to the recorded actions, hence the empty
    // result.
    EXPECT_TRUE(tap(own, "revoke.reedit", params).isEmpty());
    EXPECT_EQ(edited, QStringList{u8("写错了")});
    // A list without the callback: the tap does nothing.
    EXPECT_TRUE(tap(own, "revoke.reedit").isEmpty());
}

TEST_F(ServiceRowsTest, GroupEventNamesOpenProfiles)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The inviter is keyed "userId" and the members "user_uid"; both have to end up as profile
    // ids.
    const QString invite =
        QStringLiteral(R"({"userId":"ua","nickname":"阿甲","groupId":"g1","cGroup":0,"members":[)"
                       R"({"user_uid":"ub","nickname":"阿乙"},{"user_uid":"uc","nickname":"阿丙"}]})");
    const RowViewModel vm = lay(record(MessageType::membersJoined, invite, false, 2));
    ASSERT_NE(vm.element("event"), nullptr);
    EXPECT_EQ(vm.element("event")->text, u8("阿甲邀请阿乙,阿丙加入群聊"));
    // The line is what the row reads out.
    EXPECT_EQ(vm.texts, QStringList{u8("阿甲邀请阿乙,阿丙加入群聊")});
    // Collects "user/group" for each hit area in row order. Duplicates are dropped below, so a
    // name may span several areas, but the order of first appearance is fixed: inviter, then
    // members.
    QStringList opened;
    for (const chat_rows::HitArea &h : vm.hits) {
        EXPECT_EQ(h.action, Action::OpenProfile);
        opened << h.argument + QLatin1Char('/') + h.gId.value_or(QString());
    }
    opened.removeDuplicates();
    EXPECT_EQ(opened, (QStringList{"ua/g1", "ub/g1", "uc/g1"}));
    const QStringList calls = tap(record(MessageType::membersJoined, invite, false, 2), "event.name");
    // Must hold before calls[0] is read; an empty list has no first entry.
    ASSERT_EQ(calls.size(), 1);
    // Only the start and the end of the call are compared; what lies between them is left open.
    EXPECT_TRUE(calls[0].startsWith(QLatin1String("profile(ua,"))) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].endsWith(QLatin1String(",g1)"))) << calls[0].toStdString();
}

TEST_F(ServiceRowsTest, FixedLines)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        std::int64_t type;
        const char *body;
        const char *line;
    };
    // A ban shows just for "cGroup" 0; 1 and an absent key both read as lifted. The dissolved line
    // needs no body, and a tip's body is the line itself rather than JSON.
    const Case cases[] = {
        {MessageType::groupDissolved, "", "本群已解散"},
        {MessageType::groupBanned, R"({"cGroup":0})", "该群已被封禁"},
        {MessageType::groupBanned, R"({"cGroup":1})", "该群已解除封禁"},
        {MessageType::groupBanned, R"({})", "该群已解除封禁"},
        {MessageType::tip, "对方已开启好友验证", "对方已开启好友验证"},
    };
    for (const Case &c : cases) {
        const RowViewModel vm = lay(record(c.type, u8(c.body), false, 2));
        EXPECT_EQ(vm.texts, QStringList{u8(c.line)}) << c.type << " " << c.body;
        EXPECT_FALSE(vm.inFrame || vm.hasLongPressMenu);
        // These lines offer nothing to tap.
        EXPECT_TRUE(vm.hits.isEmpty());
    }
}

TEST_F(ServiceRowsTest, SystemNoticeCardOpensItsPage)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The time is beyond the 32-bit range, so it has to pass through as a 64-bit number to come
    // out unchanged in the tap below.
    const ChatRecord full =
        record(MessageType::systemNotice,
               u8(R"({"id":42,"title":"系统维护","introduce":"今晚维护两小时","time":1700000000000})"));
    const RowViewModel vm = lay(full);
    // Order matters: title, introduction, then the link's label, which is not in the body.
    EXPECT_EQ(vm.texts, (QStringList{u8("系统维护"), u8("今晚维护两小时"), u8("查看详情")}));
    EXPECT_EQ(vm.element("detail.glyph")->value, 0xE65B);
    EXPECT_EQ(vm.element("card")->radius, 6);
    EXPECT_FALSE(vm.hasLongPressMenu);
    EXPECT_EQ(tap(full, "notice"), QStringList{u8("notice(42,系统维护,1700000000000)")});
    // Absent keys: id 0, empty title, time 0.
    EXPECT_EQ(tap(record(MessageType::systemNotice, QStringLiteral("{}")), "notice"),
              QStringList{"notice(0,,0)"});
}

} // namespace service_rows_test
