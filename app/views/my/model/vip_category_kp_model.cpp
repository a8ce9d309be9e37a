/*
 * Reads one VIP price entry into optional texts and picks the price and limits to show from them.
 * Parsing keeps null apart from "", and iosCoinPrice relies on that difference.
 */
#include "app/views/my/model/vip_category_kp_model.h"

#include "app/http/base_response.h"

namespace {

// Gives nullopt, not "", for a missing or null key, so callers can still tell the two apart.
VipCategoryKpModel::Text vipCategoryText(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::nullopt;
    return BaseResponse::textOf(object[key]);
}

} // namespace

VipCategoryKpModel VipCategoryKpModel::fromJson(const Json &object)
{
    VipCategoryKpModel model;
    model.id = vipCategoryText(object, "id");
    model.name = vipCategoryText(object, "name");
    model.money = vipCategoryText(object, "money");
    model.categoryId = vipCategoryText(object, "categoryId");
    model.vipPrice = vipCategoryText(object, "vipPrice");
    model.vipTimeName = vipCategoryText(object, "vipTimeName");
    model.ext1 = vipCategoryText(object, "ext1");
    model.ext2 = vipCategoryText(object, "ext2");
    model.ext3 = vipCategoryText(object, "ext3");
    return model;
}

// The text "null" counts as absent too, as a service may send the word in place of a real null.
bool VipCategoryKpModel::isPresent(const Text &value)
{
    return value && !value->isEmpty() && *value != QLatin1String("null");
}

// With ext1 "null", vipPrice "" and money "30" the answer is "", because vipPrice only has to be
// non-null; with vipPrice null it is "30".
QString VipCategoryKpModel::iosCoinPrice() const
{
    if (isPresent(ext1))
        return *ext1;
    if (vipPrice)
        return *vipPrice;
    if (money)
        return *money;
    return QStringLiteral("0");
}

QString VipCategoryKpModel::groupMemberLimit() const
{
    return isPresent(ext2) ? *ext2 : QString();
}

QString VipCategoryKpModel::friendLimit() const
{
    return isPresent(ext3) ? *ext3 : QString();
}
