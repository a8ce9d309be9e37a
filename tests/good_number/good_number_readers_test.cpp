// The good-number readers take the service's replies in every shape it sends and never fail; the buying
// operation never reaches the network.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/generated/toolkit_locale.h"
#include "app/views/my/api_good_number.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/wait_until.h"

namespace good_number_readers_test {

namespace {

// Reduces objects to their numbers so that a whole list can be compared at once, order included.
// An object without a number would show up as "--".
QStringList numbersOf(const QList<Json> &objects)
{
    QStringList out;
    for (const Json &object : objects)
        out << GoodNumberItem::fromJson(object).number;
    return out;
}

} // namespace

TEST(GoodNumberTypeList, ShapesOfTheClassReply)
{
    struct Case {
        const char *name;
        Json data;
        int count;
    };
    // The reader unwraps `data` members and JSON text, in either order and more than once, until
    // it meets an array. Elements that are not objects are skipped, so the 5 between two classes
    // leaves a count of 2. Whatever does not lead to an array gives an empty list.
    const Case cases[] = {
        {"data member holding the JSON text of an array", Json{{"data", R"([{"classify":"7.豹子号"}])"}}, 1},
        {"array of objects with a number among them", Json::parse(R"([{"classify":"1"},5,{"classify":"2"}])"),
         2},
        {"JSON text of an array", Json(R"([{"classify":"3"},{"classify":"4"}])"), 2},
        {"JSON text of an object wrapping an array", Json(R"({"data":[{"classify":"3"}]})"), 1},
        {"nested data members", Json::parse(R"({"data":{"data":[{"classify":"9"}]}})"), 1},
        {"data member null", Json{{"data", nullptr}}, 0},
        {"data member an empty object", Json{{"data", Json::object()}}, 0},
        {"data member a number", Json{{"data", 5}}, 0},
        {"data member text that is not JSON", Json{{"data", "not json"}}, 0},
        {"JSON text of a number", Json("5"), 0},
        {"object without data", Json{{"list", Json::array({Json::object()})}}, 0},
        {"null", Json(), 0},
        {"a number", Json(12), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(good_number_reader::parseTypeListFromData(c.data).size(), c.count) << c.name;

    // Follows the first case through to the item: the object found inside the text has to be a
    // usable class, with its key "7" cut from "7.豹子号" and defaults for the members it lacks.
    const QList<Json> classes =
        good_number_reader::parseTypeListFromData(Json{{"data", R"([{"classify":"7.豹子号"}])"}});
    ASSERT_EQ(classes.size(), 1);
    const GoodNumberTypeItem item = GoodNumberTypeItem::fromJson(classes.first());
    EXPECT_EQ(item.classify, QStringLiteral("7.豹子号"));
    EXPECT_EQ(item.rawClassify, QStringLiteral("7"));
    EXPECT_TRUE(item.goodNumberList.isEmpty());
    EXPECT_EQ(item.id, 0);
}

TEST(GoodNumberTypeItem, ClassKeysPricesAndNumbers)
{
    // The default class name is a localized text, and the cases expect it in Chinese.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    struct Case {
        const char *json;
        const char *classify;
        const char *rawClassify;
    };
    // A `rawClassify` with text is kept, as "x9" is. A null or empty one is derived from
    // `classify`: "12.AABB" gives "12", and a name without a dot is taken whole. The default name
    // is for display, so a class without `classify` keeps an empty key.
    const Case cases[] = {
        {R"({})", "通用靓号", ""},
        {R"({"classify":null,"rawClassify":""})", "通用靓号", ""},
        {R"({"classify":"顺子号","rawClassify":""})", "顺子号", "顺子号"},
        {R"({"classify":"12.AABB","rawClassify":null})", "12.AABB", "12"},
        {R"({"classify":"12.AABB","rawClassify":"x9"})", "12.AABB", "x9"},
        {R"({"classify":7})", "7", "7"},
    };
    for (const Case &c : cases) {
        const GoodNumberTypeItem item = GoodNumberTypeItem::fromJson(Json::parse(c.json));
        EXPECT_EQ(item.classify, QString::fromUtf8(c.classify)) << c.json;
        EXPECT_EQ(item.rawClassify, QString::fromUtf8(c.rawClassify)) << c.json;
    }

    // One class with mixed value types. The text "3" is read as the id 3, but the fractional type
    // 2.0 is refused and becomes 0. The price 100 turns into text, and a null `iosPrice` stays
    // absent instead of becoming empty, a difference the price rules depend on. Of the three list
    // elements, "x" is dropped.
    const GoodNumberTypeItem item = GoodNumberTypeItem::fromJson(Json::parse(
        R"({"id":"3","type":2.0,"price":100,"iosPrice":null,"specialType":1,"iosProductId":"p",
            "goodNumberList":[{"number":"888"},"x",{"id":5,"number":999}]})"));
    EXPECT_EQ(item.id, 3);
    EXPECT_EQ(item.type, 0);
    EXPECT_EQ(item.price, QStringLiteral("100"));
    EXPECT_FALSE(item.iosPrice.has_value());
    EXPECT_EQ(numbersOf({Json::parse(R"({"number":"888"})"), Json::parse(R"({"number":999})")}),
              (QStringList{QStringLiteral("888"), QStringLiteral("999")}));
    ASSERT_EQ(item.goodNumberList.size(), 2);
    EXPECT_EQ(item.goodNumberList.at(1).id, QStringLiteral("5"));
    EXPECT_EQ(item.goodNumberList.at(1).number, QStringLiteral("999"));
}

TEST(GoodNumberItem, DefaultsAndIntegerType)
{
    // The members given here do not feed the checked ones, so these are the defaults. The id is
    // text with "0" as its default, and the missing prices stay absent rather than empty.
    const GoodNumberItem empty = GoodNumberItem::fromJson(Json::parse(R"({"status":1,"classify":"x"})"));
    EXPECT_EQ(empty.id, QStringLiteral("0"));
    EXPECT_EQ(empty.number, QStringLiteral("--"));
    EXPECT_FALSE(empty.price.has_value());
    EXPECT_FALSE(empty.ext1.has_value());

    struct Case {
        Json type;
        int expected;
    };
    // An integer or its text is accepted. A floating-point 2.0 is not, even though its value is
    // whole, and `true` does not count as 1.
    const Case cases[] = {{Json("2"), 2}, {Json(2), 2}, {Json(2.0), 0},
                          {Json("x"), 0}, {Json(), 0},  {Json(true), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(GoodNumberItem::fromJson(Json{{"type", c.type}}).type, c.expected) << c.type.dump();

    // Prices are kept as text whatever their JSON type, so even a boolean comes through as "true".
    const GoodNumberItem item = GoodNumberItem::fromJson(Json{{"id", 7}, {"price", true}, {"ext1", 66}});
    EXPECT_EQ(item.id, QStringLiteral("7"));
    EXPECT_EQ(item.price, QStringLiteral("true"));
    EXPECT_EQ(item.ext1, QStringLiteral("66"));
}

TEST(GoodNumberNumberList, ShapesOfAPage)
{
    const Json records = Json::parse(R"([{"number":"1"},{"number":"2"}])");
    struct Case {
        const char *name;
        Json data;
        QStringList expected;
    };
    const QStringList both{QStringLiteral("1"), QStringLiteral("2")};
    // `records` is tried before `list`. A null `records` counts as absent and lets `list` through,
    // but an empty array is an answer and ends the search with no numbers. The same rules hold
    // inside `data` and inside JSON text, and an unknown member such as `rows` is not searched.
    const Case cases[] = {
        {"records", Json{{"records", records}}, both},
        {"list", Json{{"list", records}}, both},
        {"data holding records", Json{{"data", Json{{"records", records}}}}, both},
        {"JSON text of records", Json(json_util::dump(Json{{"records", records}})), both},
        {"JSON text of list", Json(json_util::dump(Json{{"list", records}})), both},
        {"JSON text of data holding records",
         Json(json_util::dump(Json{{"data", Json{{"records", records}}}})), both},
        {"records null and a list", Json{{"records", nullptr}, {"list", records}}, both},
        {"records before list", Json{{"records", Json::array()}, {"list", records}}, {}},
        {"a number among objects", Json::parse(R"([{"number":"1"},3,{"number":"2"}])"), both},
        {"none of the three members", Json{{"rows", records}}, {}},
        {"text that is not JSON", Json("{records"), {}},
        {"null", Json(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbersOf(good_number_reader::parseNumberListFromData(c.data)), c.expected) << c.name;
}

TEST(OwnedGoodNumber, FlagsIdsAndBindNames)
{
    struct Flag {
        Json value;
        bool active;
    };
    // True, the number 1 and the texts "1" and "true" in any letter case switch the flag on. Other
    // numbers and words leave it off, so 2 is not taken as true. Here 1.0 does count, unlike a
    // fractional `type` in the items above.
    const Flag flags[] = {{Json(true), true},     {Json(1), true},      {Json(1.0), true},
                          {Json("1"), true},      {Json("TRUE"), true}, {Json("True"), true},
                          {Json(2), false},       {Json(0), false},     {Json("yes"), false},
                          {Json(nullptr), false}, {Json(false), false}};
    for (const Flag &f : flags)
        EXPECT_EQ(OwnedGoodNumber::fromJson(Json{{"active", f.value}}).active, f.active) << f.value.dump();
    EXPECT_FALSE(OwnedGoodNumber::fromJson(Json::object()).active);

    struct Id {
        Json value;
        std::int64_t id;
    };
    // A fraction is cut off rather than rounded, so 12.9 gives 12. Text that is not a number gives
    // 0.
    const Id ids[] = {{Json("12"), 12}, {Json(12.9), 12}, {Json("x"), 0}, {Json(12), 12}, {Json(nullptr), 0}};
    for (const Id &i : ids)
        EXPECT_EQ(OwnedGoodNumber::fromJson(Json{{"id", i.value}}).id, i.id) << i.value.dump();

    struct Bind {
        const char *json;
        const char *name;
    };
    // Three spellings are tried in the order `bindGroupName`, `bindgroupname`, `bind_group_name`.
    // A null one is passed over, so the second case gives "二班" and not "三班".
    const Bind binds[] = {
        {R"({"bind_group_name":"三班"})", "三班"},
        {R"({"bindGroupName":null,"bindgroupname":"二班","bind_group_name":"三班"})", "二班"},
        {R"({"bindGroupName":"一班","bindgroupname":"二班"})", "一班"},
        {R"({"number":null})", ""},
    };
    for (const Bind &b : binds)
        EXPECT_EQ(OwnedGoodNumber::fromJson(Json::parse(b.json)).bindGroupName, QString::fromUtf8(b.name))
            << b.json;
    EXPECT_EQ(OwnedGoodNumber::fromJson(Json{{"number", 8888}}).number, QStringLiteral("8888"));
    // A missing number is an empty string here, not the "--" that `GoodNumberItem` uses.
    EXPECT_EQ(OwnedGoodNumber::fromJson(Json::object()).number, QString());
}

} // namespace good_number_readers_test
