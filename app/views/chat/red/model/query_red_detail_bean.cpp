/*
 * Reads a yearly red-packet summary from decoded JSON: the bean takes the count and the total,
 * then hands each element of the list to the row reader. Input of the wrong shape leaves fields
 * empty or absent, so one malformed row does not cost the others.
 */
#include "app/views/chat/red/model/query_red_detail_bean.h"

#include "app/views/chat/red/red_json_text.h"

QueryRedDetailListDto QueryRedDetailListDto::fromJson(const Json &json)
{
    QueryRedDetailListDto d;
    const auto text = [&json](const char *key) { return red_json::textForm(json, key).value_or(QString()); };
    d.uid = text("uid");
    d.uname = text("uname");
    d.head = text("head");
    d.createTime = text("createTime");
    d.price = text("price");
    d.totalNum = text("totalNum");
    d.useNum = text("useNum");
    d.redId = text("redId");
    return d;
}

QueryRedDetailBean QueryRedDetailBean::fromJson(const Json &json)
{
    QueryRedDetailBean b;
    if (!json.is_object())
        return b;
    // The text must convert whole: "12" gives 12, while "12.5" or an empty text leaves num absent
    // instead of turning it into 0.
    if (const auto it = json.find("num"); it != json.end() && it->is_number_integer()) {
        b.num = it->get<std::int64_t>();
    } else if (const std::optional<QString> text = red_json::textForm(json, "num")) {
        bool ok = false;
        const qlonglong n = text->toLongLong(&ok);
        if (ok)
            b.num = n;
    }
    b.totalPrice = red_json::textForm(json, "totalPrice").value_or(QString());
    if (const auto it = json.find("list"); it != json.end() && it->is_array()) {
        for (const Json &element : *it)
            b.list << QueryRedDetailListDto::fromJson(element);
    }
    return b;
}
