// The wallet's chat payloads: red packet, claimed notice and pay notice, read and written back.
#include <gtest/gtest.h>

#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/pay_message_entity.h"
#include "app/views/chat/red/red_notice_bean.h"
#include "app/views/chat/red/send_red_bean.h"
#include "tests/chat/qstring_printer.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace service_records_test {

namespace {

// Feeds hand-written JSON to the readers of three chat payloads and checks the fields, the values
// derived from them and the text written back. The readers treat bad input differently: a red
// packet falls back to the empty packet, while a pay notice throws for JSON that is not an object.
// The parse helper itself throws on malformed text, so the unreadable bodies go as text straight
// to the readers that accept text.
Json parsed(const char *text)
{
    return Json::parse(text);
}

} // namespace

TEST(SendRedBeanTest, ReadsTextFormsAndWritesPresentKeysInOrder)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The types are crossed on purpose: "num" comes as text and is read as the number 3, "id"
    // comes as a number and is read as the text "7".
    const SendRedBean b = SendRedBean::fromJson(parsed(R"({"status":"2","num":"3","type":"2","id":7})"));
    EXPECT_EQ(b.id, QStringLiteral("7"));
    EXPECT_EQ(b.num, 3);
    // The derived values count from 0 while the payload counts from 1: type "2" gives 1 and "3"
    // gives 2, status "1" gives 0 and "2" gives 1.
    EXPECT_EQ(b.subType(), 1);
    EXPECT_EQ(b.statusInt(), 1);
    EXPECT_FALSE(b.receive);
    // An absent "isClick" stays unset instead of turning false, and toJson() leaves it out;
    // "receive" has no unset state.
    EXPECT_FALSE(b.isClick.has_value());
    // Table order, not the payload's; "receive" always.
    EXPECT_EQ(b.toJson().dump(), R"({"id":"7","num":3,"type":"2","status":"2","receive":false})");
}

TEST(SendRedBeanTest, FieldEdgeCases)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *json;
        std::optional<std::int64_t> num;
        bool receive;
        std::optional<bool> isClick;
        int subType;
        int statusInt;
    };
    // Unknown input falls back instead of failing: type "9" or none gives subType 0, status "x" or
    // none gives 2. The flags take real booleans, so the text "true" leaves "receive" false and
    // "yes" leaves "isClick" unset.
    const Case cases[] = {
        {R"({"num":5})", 5, false, std::nullopt, 0, 2},
        {R"({"num":"5"})", 5, false, std::nullopt, 0, 2},
        {R"({"num":"five"})", std::nullopt, false, std::nullopt, 0, 2},
        {R"({"receive":"true"})", std::nullopt, false, std::nullopt, 0, 2},
        {R"({"receive":true,"isClick":false})", std::nullopt, true, false, 0, 2},
        {R"({"isClick":"yes","type":"3","status":"1"})", std::nullopt, false, std::nullopt, 2, 0},
        {R"({"type":"9","status":"x"})", std::nullopt, false, std::nullopt, 0, 2},
        {R"([1,2])", std::nullopt, false, std::nullopt, 0, 2},
        {R"("text")", std::nullopt, false, std::nullopt, 0, 2},
    };
    for (const Case &c : cases) {
        const SendRedBean b = SendRedBean::fromJson(parsed(c.json));
        EXPECT_EQ(b.num, c.num) << c.json;
        EXPECT_EQ(b.receive, c.receive) << c.json;
        EXPECT_EQ(b.isClick, c.isClick) << c.json;
        EXPECT_EQ(b.subType(), c.subType) << c.json;
        EXPECT_EQ(b.statusInt(), c.statusInt) << c.json;
    }
    // Not JSON at all: the empty packet, whose text is only "receive".
    EXPECT_EQ(SendRedBean::fromText(QStringLiteral("{oops")).toJson().dump(), R"({"receive":false})");
}

TEST(SendRedBeanTest, CarriesUnreadKeysThroughARewrite)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The null "cover" disappears from the written text, and the number 12 in "destUid" comes back
    // as the text "12".
    SendRedBean b = SendRedBean::fromJson(parsed(
        R"({"price":"8.88","cover":null,"destUid":12,"endTime":"t","exclusiveUid":"u9","isClick":false})"));
    b.isClick = true;
    b.receive = true;
    EXPECT_EQ(
        b.toJson().dump(),
        R"({"destUid":"12","price":"8.88","endTime":"t","exclusiveUid":"u9","receive":true,"isClick":true})");
}

TEST(RedNoticeBeanTest, TextFormsAndEmptyTexts)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // An object lacking a key gives an empty text that is present, not an unset one.
    const RedNoticeBean only = RedNoticeBean::fromJson(parsed(R"({"fromId":5,"redId":"r"})"));
    EXPECT_EQ(only.fromId, QStringLiteral("5"));
    EXPECT_EQ(only.fromName, QString());
    EXPECT_EQ(only.toId, QString());
    EXPECT_EQ(only.toName, QString());
    EXPECT_TRUE(only.toName.has_value());
    const RedNoticeBean list = RedNoticeBean::fromJson(parsed("[1]"));
    EXPECT_EQ(list.fromId, QString());
    EXPECT_TRUE(list.fromId.has_value());
    // Unset fields come from having no JSON at all; the array above still gives present, empty
    // texts.
    const RedNoticeBean absent = RedNoticeBean::fromJson(std::nullopt);
    EXPECT_FALSE(absent.fromId.has_value());
    EXPECT_FALSE(absent.toName.has_value());
}

TEST(PayMessageEntityTest, TitleByKind)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *json;
        const char *title;
    };
    // Kinds 3, 5, 6 and 7 have fixed titles that win over "data2", as the row with "随便" shows.
    // Otherwise "data2" is the title, and an empty, null or absent one gives the general title.
    const Case cases[] = {
        {R"({"data0":"3"})", "红包过期退款"},
        {R"({"data0":"5","data2":"随便"})", "零钱提现发起"},
        {R"({"data0":"6"})", "购买会员"},
        {R"({"data0":"7"})", "购买靓号"},
        {R"({"data0":"1","data2":"自定义标题"})", "自定义标题"},
        {R"({"data2":""})", "支付通知"},
        {R"({"data0":9,"data2":null})", "支付通知"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PayMessageEntity::fromJson(QString::fromUtf8(c.json)).title(), QString::fromUtf8(c.title))
            << c.json;
}

TEST(PayMessageEntityTest, EmptyAndUnreadableBodies)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // No text, empty text and malformed text end in the same entity. Unlike the red packet, it
    // writes its unset keys, as nulls.
    for (const std::optional<QString> &text : {std::optional<QString>(), std::optional<QString>(QString()),
                                               std::optional<QString>(QStringLiteral("{x"))}) {
        const PayMessageEntity e = PayMessageEntity::fromJson(text);
        EXPECT_EQ(e.title(), QStringLiteral("支付通知"));
        EXPECT_EQ(e.content(), QString());
        EXPECT_EQ(e.toJson().dump(), R"({"data0":null,"data1":null,"data2":null,"data3":null,"data4":null,)"
                                     R"("data5":null,"data6":null,"data7":null,"data8":null})");
    }
    // JSON that is not an object fails the read: the chat shows the raw text instead.
    EXPECT_THROW(PayMessageEntity::fromJson(QStringLiteral("[1,2]")), ChatJsonError);
    // A bare 12 parses as valid JSON, so it is refused for its type, not as unreadable text.
    EXPECT_THROW(PayMessageEntity::fromJson(QStringLiteral("12")), ChatJsonError);
    // Numbers take their text form.
    EXPECT_EQ(PayMessageEntity::fromJson(QStringLiteral(R"({"data3":12})")).value(3), QStringLiteral("12"));
}

} // namespace service_records_test
