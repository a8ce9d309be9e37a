/*
 * Decodes the body of a claimed notice, with fromText parsing the message and passing the result
 * to fromJson.
 */
#include "app/views/chat/red/red_notice_bean.h"

#include "app/views/chat/red/red_json_text.h"

RedNoticeBean RedNoticeBean::fromJson(const std::optional<Json> &json)
{
    RedNoticeBean b;
    if (!json)
        return b;
    const Json &obj = *json;
    b.fromId = red_json::textForm(obj, "fromId").value_or(QString());
    b.fromName = red_json::textForm(obj, "fromName").value_or(QString());
    b.toId = red_json::textForm(obj, "toId").value_or(QString());
    b.toName = red_json::textForm(obj, "toName").value_or(QString());
    return b;
}

RedNoticeBean RedNoticeBean::fromText(const QString &text)
{
    const std::optional<Json> json = json_util::parse(text);
    // Failed parsing passes an empty object, not none, so the four fields become empty texts
    // instead of staying absent.
    return fromJson(json ? *json : Json::object());
}
