// The goods record: the body of an order message and the entry the shop page hands back, read strictly.
#include <gtest/gtest.h>

#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/shop/entity/select_goods_entity.h"
#include "tests/chat/qstring_printer.h"

namespace goods_record_test {

TEST(GoodsRecord, ReadsTheFiveKeysAndTellsWrongKindsApart)
{
    const OrderMsgEntity full = OrderMsgEntity::fromJson(Json::parse(
        R"({"orderNo":"N1","price":"9.90","name":"茶叶","image":"https://cdn.example/p.jpg","productId":55})"));
    EXPECT_EQ(full.productId, 55);
    EXPECT_EQ(full.image, QStringLiteral("https://cdn.example/p.jpg"));
    EXPECT_EQ(full.name, QStringLiteral("茶叶"));
    EXPECT_EQ(full.price, QStringLiteral("9.90"));
    EXPECT_EQ(full.orderNo, QStringLiteral("N1"));

    // Null and missing keys are absent.
    const SelectGoodsEntity sparse =
        SelectGoodsEntity::fromJson(Json::parse(R"({"productId":null,"name":"茶"})"));
    EXPECT_EQ(sparse, (SelectGoodsEntity{std::nullopt, std::nullopt, QStringLiteral("茶"), std::nullopt,
                                         std::nullopt}));

    // A key of another kind, or a value that is no object, does not read.
    for (const char *text :
         {R"({"productId":"55"})", R"({"productId":5.5})", R"({"name":5})", R"({"image":["a"]})",
          R"({"orderNo":true})", R"([{"productId":55}])", R"("goods")"}) {
        EXPECT_THROW(SelectGoodsEntity::fromJson(Json::parse(text)), ChatJsonError) << text;
    }
}

TEST(GoodsRecord, WritesAllFiveKeysInOrderAndReadsBackTheSame)
{
    SelectGoodsEntity goods;
    goods.name = QStringLiteral("茶叶");
    EXPECT_EQ(goods.toJson().dump(),
              R"({"productId":null,"image":null,"name":"茶叶","price":null,"orderNo":null})");
    goods.productId = 55;
    goods.price = QStringLiteral("9.90");
    EXPECT_EQ(OrderMsgEntity::fromJson(goods.toJson()), goods);
}

} // namespace goods_record_test
