/*
 * Turns bill JSON into text-only structs and back. BillBean::fromJson reads the totals and hands
 * each row to BillItem::fromJson, and both go through billText, so a missing key and a null end up
 * alike as "".
 */
#include "app/views/my/model/bill_bean.h"

#include "app/http/base_response.h"

namespace {

// The is_object test comes first because the key lookups after it need an object.
QString billText(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return QString();
    return BaseResponse::textOf(object[key]);
}

} // namespace

// Cannot report a failure: an empty object simply gives a row whose fields are all "".
BillItem BillItem::fromJson(const Json &object)
{
    BillItem item;
    item.id = billText(object, "id");
    item.targetUid = billText(object, "targetUid");
    item.title = billText(object, "title");
    item.amount = billText(object, "amount");
    item.date = billText(object, "date");
    item.balance = billText(object, "balance");
    item.incomeBalance = billText(object, "incomeBalance");
    item.priceType = billText(object, "priceType");
    item.type = billText(object, "type");
    item.fee = billText(object, "fee");
    return item;
}

Json BillItem::toJson() const
{
    return Json{{"id", id},
                {"targetUid", targetUid},
                {"title", title},
                {"amount", amount},
                {"date", date},
                {"balance", balance},
                {"incomeBalance", incomeBalance},
                {"priceType", priceType},
                {"type", type},
                {"fee", fee}};
}

std::optional<BillBean> BillBean::fromJson(const Json &object, QString *error)
{
    // The totals are read leniently, so a wrong "list" is the single reason for returning nothing.
    BillBean bean;
    bean.in = billText(object, "in");
    bean.out = billText(object, "out");
    bean.date = billText(object, "date");
    if (object.is_object() && object.contains("list") && !object["list"].is_null()) {
        const Json &list = object["list"];
        if (!list.is_array()) {
            // `error` is optional and is written on this path only; on success the caller's string
            // stays as it was.
            if (error)
                *error = QStringLiteral("list is not an array");
            return std::nullopt;
        }
        // A bad element becomes an empty row instead of being skipped, so [{..}, 5] still gives
        // two rows.
        for (const Json &element : list)
            bean.list.append(BillItem::fromJson(element.is_object() ? element : Json::object()));
    }
    return bean;
}

Json BillBean::toJson() const
{
    // Starts as an array so that a bean without rows writes [] and not null.
    Json items = Json::array();
    for (const BillItem &item : list)
        items.push_back(item.toJson());
    return Json{{"in", in}, {"out", out}, {"date", date}, {"list", items}};
}
