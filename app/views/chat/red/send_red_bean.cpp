/*
 * Translates the body of a red-packet message between its JSON text and a typed packet. fromText
 * parses and delegates to fromJson, which leaves fields absent when it cannot read them. toJson is
 * the way back, used to store the packet with its tapped mark. subType and statusInt reduce the
 * service's text codes to small integers.
 */
#include "app/views/chat/red/send_red_bean.h"

#include "app/views/chat/red/red_json_text.h"

SendRedBean SendRedBean::fromJson(const Json &json)
{
    SendRedBean b;
    if (!json.is_object())
        return b;
    using red_json::textForm;
    b.id = textForm(json, "id");
    b.srcUid = textForm(json, "srcUid");
    b.srcName = textForm(json, "srcName");
    b.destUid = textForm(json, "destUid");
    b.destType = textForm(json, "destType");
    b.title = textForm(json, "title");
    b.cover = textForm(json, "cover");
    b.price = textForm(json, "price");
    // A decimal text is accepted too: "5" gives 5, while "5.0" does not convert and leaves num
    // absent.
    if (const auto it = json.find("num"); it != json.end() && !it->is_null()) {
        if (it->is_number_integer()) {
            b.num = it->get<std::int64_t>();
        } else {
            bool ok = false;
            const qlonglong n = red_json::textForm(json, "num").value_or(QString()).toLongLong(&ok);
            if (ok)
                b.num = n;
        }
    }
    b.type = textForm(json, "type");
    b.status = textForm(json, "status");
    b.createTime = textForm(json, "createTime");
    b.endTime = textForm(json, "endTime");
    b.exclusiveUid = textForm(json, "exclusiveUid");
    b.exclusiveNames = textForm(json, "exclusiveNames");
    if (const auto it = json.find("receive"); it != json.end())
        b.receive = it->is_boolean() && it->get<bool>();
    // Absent and false stay distinct here, because a tap rewrites the message only when the mark
    // is explicitly false.
    if (const auto it = json.find("isClick"); it != json.end() && it->is_boolean())
        b.isClick = it->get<bool>();
    return b;
}

SendRedBean SendRedBean::fromText(const QString &text)
{
    const std::optional<Json> json = json_util::parse(text);
    // Json() is null, not an object, so fromJson returns the empty packet for text that does not
    // parse.
    return fromJson(json ? *json : Json());
}

Json SendRedBean::toJson() const
{
    Json j = Json::object();
    // Absent fields are left out instead of written as null, so reading the result back finds them
    // absent again.
    auto put = [&j](const char *key, const std::optional<QString> &value) {
        if (value)
            j[key] = *value;
    };
    put("id", id);
    put("srcUid", srcUid);
    put("srcName", srcName);
    put("destUid", destUid);
    put("destType", destType);
    put("title", title);
    put("cover", cover);
    put("price", price);
    if (num)
        j["num"] = *num;
    put("type", type);
    put("status", status);
    put("createTime", createTime);
    put("endTime", endTime);
    put("exclusiveUid", exclusiveUid);
    put("exclusiveNames", exclusiveNames);
    j["receive"] = receive;
    if (isClick)
        j["isClick"] = *isClick;
    return j;
}

// The result is one less than the code: "3" gives 2. An absent or unknown type falls back to 0,
// the same as "1".
int SendRedBean::subType() const
{
    const QString t = type.value_or(QString());
    if (t == QLatin1String("2"))
        return 1;
    if (t == QLatin1String("3"))
        return 2;
    return 0;
}

// Here the fallback is the closed state: "1" gives 0 and "2" gives 1, but an absent or unknown
// status gives 2, so a packet without a status does not count as open.
int SendRedBean::statusInt() const
{
    const QString s = status.value_or(QString());
    if (s == QLatin1String("1"))
        return 0;
    if (s == QLatin1String("2"))
        return 1;
    return 2;
}
