/*
 * Converts one claim between JSON and the model, accepting two spellings for four of its keys on
 * input and writing one spelling on output.
 */
#include "app/views/chat/red/model/red_grab_list_model.h"

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/red/red_json_text.h"

RedGrabListModel RedGrabListModel::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "RedGrabListModel");
    using red_json::firstPresent;
    RedGrabListModel m;
    // The key is chosen before its value is read, so {"receiverId": null, "uid": 7} yields "7".
    // When both keys hold a value, the one named first wins.
    m.receiverId = red_json::textForm(obj, firstPresent(obj, {"receiverId", "uid"}));
    m.receiverNickname = chat_json::text(obj, firstPresent(obj, {"receiverNickname", "uname"}));
    m.receiverAvatar = chat_json::text(obj, "receiverAvatar");
    m.lucky = chat_json::flag(obj, firstPresent(obj, {"lucky", "best"}));
    m.amount = red_json::textForm(obj, firstPresent(obj, {"amount", "price"}));
    m.createTime = chat_json::text(obj, "createTime");
    return m;
}

Json RedGrabListModel::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["receiverId"] = orNull(receiverId);
    j["receiverNickname"] = orNull(receiverNickname);
    j["receiverAvatar"] = orNull(receiverAvatar);
    j["lucky"] = orNull(lucky);
    j["amount"] = orNull(amount);
    j["createTime"] = orNull(createTime);
    return j;
}
