/*
 * Reads and writes a goods record. Both directions use the same five keys, and a value that is
 * absent stays absent through a write and a read.
 */
#include "app/views/chat/entity/order_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

OrderMsgEntity OrderMsgEntity::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "OrderMsgEntity");
    OrderMsgEntity e;
    // The only integer among the fields; the price stays a text, so no rounding can change it.
    e.productId = chat_json::integer(obj, "productId");
    e.image = chat_json::text(obj, "image");
    e.name = chat_json::text(obj, "name");
    e.price = chat_json::text(obj, "price");
    e.orderNo = chat_json::text(obj, "orderNo");
    return e;
}

Json OrderMsgEntity::toJson() const
{
    Json j = Json::object();
    j["productId"] = chat_json::orNull(productId);
    j["image"] = chat_json::orNull(image);
    j["name"] = chat_json::orNull(name);
    j["price"] = chat_json::orNull(price);
    j["orderNo"] = chat_json::orNull(orderNo);
    return j;
}
