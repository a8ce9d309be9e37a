// The cash-bill records: text forms of any value, the list's tolerant and failing shapes, the writer's order.
#include <gtest/gtest.h>

#include "app/views/my/model/bill_bean.h"
#include "tests/chat/qstring_printer.h"

namespace bill_bean_test {

// The first entry holds numbers, texts, null and an unknown key, followed by two entries that are
// not objects.
TEST(BillBean, ReadsTextFormsAndTheListShapes)
{
    const Json page = Json::parse(R"({"in":12.5,"out":"3.00","date":null,"list":[
        {"id":7,"targetUid":"100001","title":"红包","amount":-1.5,"date":"2025-03-01","balance":"9",
         "incomeBalance":null,"priceType":2,"type":"1","fee":0,"extra":true},
        "not an object", 3]})");
    const std::optional<BillBean> bean = BillBean::fromJson(page);
    ASSERT_TRUE(bean.has_value());
    // Numbers become their JSON text, 12.5 to "12.5", and texts stay as sent, so "3.00" keeps its
    // zeros. Null reads as an empty string.
    EXPECT_EQ(bean->in, QStringLiteral("12.5"));
    EXPECT_EQ(bean->out, QStringLiteral("3.00"));
    EXPECT_EQ(bean->date, QString());
    // Nothing is dropped: entries that are not objects stay in the list as empty items, so the
    // positions match the wire.
    ASSERT_EQ(bean->list.size(), 3);
    const BillItem &first = bean->list.first();
    EXPECT_EQ(first.id, QStringLiteral("7"));
    EXPECT_EQ(first.amount, QStringLiteral("-1.5"));
    EXPECT_EQ(first.incomeBalance, QString());
    EXPECT_EQ(first.priceType, QStringLiteral("2"));
    EXPECT_EQ(first.fee, QStringLiteral("0"));
    EXPECT_EQ(bean->list.at(1), BillItem());
    EXPECT_EQ(bean->list.at(2), BillItem());

    // A missing or null list gives an empty one, and the bean still reads.
    for (const char *text : {R"({"in":"1"})", R"({"list":null})", "{}"}) {
        SCOPED_TRACE(text);
        const std::optional<BillBean> empty = BillBean::fromJson(Json::parse(text));
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->list.isEmpty());
    }
    // Any other kind in place of the list fails the whole bean and has to leave a reason in error.
    // The text "[]" is not parsed as a list.
    for (const char *text : {R"({"list":{}})", R"({"list":"[]"})", R"({"list":5})"}) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(BillBean::fromJson(Json::parse(text), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(BillBean, WritesEveryValueAsTextInOrder)
{
    // The keys arrive in a different order, and most are missing. The written form restores the
    // fixed order and fills the gaps with "".
    const std::optional<BillBean> bean =
        BillBean::fromJson(Json::parse(R"({"list":[{"fee":1,"id":2}],"date":"2025-03","out":5,"in":null})"));
    ASSERT_TRUE(bean.has_value());
    EXPECT_EQ(
        json_util::dump(bean->toJson()),
        QStringLiteral(R"({"in":"","out":"5","date":"2025-03","list":[{"id":"2","targetUid":"","title":"",)"
                       R"("amount":"","date":"","balance":"","incomeBalance":"","priceType":"","type":"",)"
                       R"("fee":"1"}]})"));
}

} // namespace bill_bean_test
