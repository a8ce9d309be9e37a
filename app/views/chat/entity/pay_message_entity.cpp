/*
 * Turns the body text of a pay notice into nine optional texts and back, and picks the heading
 * shown for it. Reading and writing share one key table, so index i of `data` belongs to the same
 * key in both directions. The heading depends on data0 first, then on data2, and last on a general
 * catalogue text.
 */
#include "app/views/chat/entity/pay_message_entity.h"

#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/red/red_json_text.h"
#include "l10n/s.h"

namespace {

const char *const kPayMessageKeys[9] = {"data0", "data1", "data2", "data3", "data4",
                                        "data5", "data6", "data7", "data8"};

} // namespace

PayMessageEntity PayMessageEntity::fromJson(const std::optional<QString> &text)
{
    PayMessageEntity e;
    if (!text || text->isEmpty())
        return e;
    const std::optional<Json> json = json_util::parse(*text);
    if (!json)
        return e;
    if (!json->is_object())
        throw ChatJsonError(QStringLiteral("PayMessageEntity: the body is not an object"));
    for (int i = 0; i < 9; ++i)
        e.data[std::size_t(i)] = red_json::textForm(*json, kPayMessageKeys[i]);
    return e;
}

Json PayMessageEntity::toJson() const
{
    Json j = Json::object();
    for (int i = 0; i < 9; ++i)
        j[kPayMessageKeys[i]] = at(i) ? Json(*at(i)) : Json(nullptr);
    return j;
}

QString PayMessageEntity::title() const
{
    const QString kind = value(0);
    if (kind == QLatin1String("3"))
        return S::current()->pay_notice_red_refund();
    if (kind == QLatin1String("5"))
        return S::current()->pay_notice_withdraw_started();
    if (kind == QLatin1String("6"))
        return S::current()->pay_notice_buy_vip();
    if (kind == QLatin1String("7"))
        return S::current()->pay_notice_buy_good_number();
    // Any other kind, or none, ends here: data0 "9" with data2 "Paid" gives "Paid", while an
    // absent or empty data2 gives the general text.
    if (!value(2).isEmpty())
        return value(2);
    return S::current()->general_pay_desc();
}
