/*
 * Reads and writes the five goods fields one by one, so a field that fails its strict read is
 * dropped without losing the others; as the type is an alias, these definitions serve
 * OrderMsgEntity too.
 */
#include "app/views/shop/entity/select_goods_entity.h"

namespace {

template <class T> std::optional<T> tolerant(const json_util::Strict<T> &read)
{
    return read.ok() ? read.value : std::nullopt;
}

template <class T> Json orNull(const std::optional<T> &value)
{
    // An absent value is written as an explicit null, so toJson() gives all five keys even for an
    // empty entity.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

SelectGoodsEntity SelectGoodsEntity::fromJson(const Json &json)
{
    SelectGoodsEntity goods;
    goods.productId = tolerant(json_util::strictInteger(json, "productId"));
    goods.image = tolerant(json_util::strictText(json, "image"));
    goods.name = tolerant(json_util::strictText(json, "name"));
    goods.price = tolerant(json_util::strictText(json, "price"));
    goods.orderNo = tolerant(json_util::strictText(json, "orderNo"));
    return goods;
}

Json SelectGoodsEntity::toJson() const
{
    Json j = Json::object();
    j["productId"] = orNull(productId);
    j["image"] = orNull(image);
    j["name"] = orNull(name);
    j["price"] = orNull(price);
    j["orderNo"] = orNull(orderNo);
    return j;
}
