#include "app/views/my/api_good_number.h"

#include <QRegularExpression>

#include <cmath>

#include "app/desktop/desktop_payment.h"
#include "app/http/api_call.h"
#include "l10n/s.h"

namespace {

constexpr ApiEndpoint kGoodNumbers{"io-user/api/goodnumber/selectGoodNumbers", ApiEndpoint::Method::get,
                                   ApiEndpoint::Body::plain, false, false};
constexpr ApiEndpoint kGoodNumbersPage{"io-user/api/goodnumber/selectGoodNumbersWithPage",
                                       ApiEndpoint::Method::post, ApiEndpoint::Body::plain, false, true};
constexpr ApiEndpoint kMyGoodNumbers{"io-user/api/goodnumber/selectMyGoodNumbers", ApiEndpoint::Method::get,
                                     ApiEndpoint::Body::plain, false, false};
constexpr ApiEndpoint kEquipGoodNumber{"io-user/api/goodnumber/equipGoodNumber", ApiEndpoint::Method::post,
                                       ApiEndpoint::Body::plain, true, true};

QList<Json> goodNumberObjectsOf(const Json &array)
{
    QList<Json> out;
    for (const Json &member : array) {
        if (member.is_object())
            out.append(member);
    }
    return out;
}

const Json *goodNumberMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> goodNumberText(const Json &object, const char *key)
{
    const Json *member = goodNumberMember(object, key);
    return member ? good_number_reader::textOf(*member) : std::nullopt;
}

std::int64_t goodNumberInteger(const Json &object, const char *key)
{
    const Json *member = goodNumberMember(object, key);
    return member ? good_number_reader::integerOf(*member) : 0;
}

// The owned-number converters are more forgiving than the catalogue's: a fraction is truncated and a
// flag may come as 1, "1" or "true".
std::int64_t ownedInteger(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::int64_t(std::trunc(d)) : 0;
    }
    return good_number_reader::integerOf(value);
}

bool ownedFlag(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<std::int64_t>() == 1;
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) && std::trunc(d) == 1.0;
    }
    const QString text = good_number_reader::textOf(value).value_or(QString());
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace good_number_reader {

std::optional<QString> textOf(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return BaseResponse::textOf(value);
}

std::int64_t integerOf(const Json &value)
{
    if (value.is_null())
        return 0;
    bool ok = false;
    const qlonglong parsed = BaseResponse::textOf(value).toLongLong(&ok);
    return ok ? parsed : 0;
}

QList<Json> parseTypeListFromData(const Json &data)
{
    if (data.is_object()) {
        const Json *inner = goodNumberMember(data, "data");
        return inner ? parseTypeListFromData(*inner) : QList<Json>();
    }
    if (data.is_string()) {
        const std::optional<Json> decoded = json_util::parse(BaseResponse::textOf(data));
        if (!decoded)
            return {};
        if (decoded->is_array())
            return goodNumberObjectsOf(*decoded);
        if (decoded->is_object()) {
            const Json *inner = goodNumberMember(*decoded, "data");
            return inner ? parseTypeListFromData(*inner) : QList<Json>();
        }
        return {};
    }
    if (data.is_array())
        return goodNumberObjectsOf(data);
    return {};
}

QList<Json> parseNumberListFromData(const Json &data)
{
    if (data.is_object()) {
        for (const char *key : {"records", "list", "data"}) {
            if (const Json *inner = goodNumberMember(data, key))
                return parseNumberListFromData(*inner);
        }
        return {};
    }
    if (data.is_string()) {
        const std::optional<Json> decoded = json_util::parse(BaseResponse::textOf(data));
        return decoded ? parseNumberListFromData(*decoded) : QList<Json>();
    }
    if (data.is_array())
        return goodNumberObjectsOf(data);
    return {};
}

} // namespace good_number_reader

GoodNumberItem GoodNumberItem::fromJson(const Json &json)
{
    GoodNumberItem item;
    if (!json.is_object())
        return item;
    item.id = goodNumberText(json, "id").value_or(QStringLiteral("0"));
    item.number = goodNumberText(json, "number").value_or(QStringLiteral("--"));
    item.price = goodNumberText(json, "price");
    item.type = int(goodNumberInteger(json, "type"));
    item.ext1 = goodNumberText(json, "ext1");
    return item;
}

GoodNumberTypeItem GoodNumberTypeItem::fromJson(const Json &json)
{
    GoodNumberTypeItem item;
    if (!json.is_object()) {
        item.classify = S::current()->good_number_general();
        return item;
    }
    const QString classify = goodNumberText(json, "classify").value_or(QString());
    const QString raw = goodNumberText(json, "rawClassify").value_or(QString());
    if (!raw.isEmpty()) {
        item.rawClassify = raw;
    } else {
        static const QRegularExpression leadingDigits(QStringLiteral("^[0-9]+"));
        const QRegularExpressionMatch match = leadingDigits.match(classify);
        item.rawClassify = match.hasMatch() ? match.captured(0) : classify;
    }
    if (const Json *list = goodNumberMember(json, "goodNumberList"); list && list->is_array()) {
        for (const Json &member : *list) {
            if (member.is_object())
                item.goodNumberList.append(GoodNumberItem::fromJson(member));
        }
    }
    item.id = goodNumberInteger(json, "id");
    item.type = int(goodNumberInteger(json, "type"));
    item.iosPrice = goodNumberText(json, "iosPrice");
    item.price = goodNumberText(json, "price");
    item.classify = classify.isEmpty() ? S::current()->good_number_general() : classify;
    return item;
}

OwnedGoodNumber OwnedGoodNumber::fromJson(const Json &json)
{
    OwnedGoodNumber owned;
    if (!json.is_object())
        return owned;
    const auto valueOf = [&json](const char *key) {
        const Json *member = goodNumberMember(json, key);
        return member ? *member : Json();
    };
    owned.id = ownedInteger(valueOf("id"));
    owned.number = good_number_reader::textOf(valueOf("number")).value_or(QString());
    owned.active = ownedFlag(valueOf("active"));
    for (const char *key : {"bindGroupName", "bindgroupname", "bind_group_name"}) {
        if (const Json *name = goodNumberMember(json, key)) {
            owned.bindGroupName = good_number_reader::textOf(*name).value_or(QString());
            break;
        }
    }
    return owned;
}

ApiGoodNumber &ApiGoodNumber::instance()
{
    static ApiGoodNumber api;
    return api;
}

QCoro::Task<BaseResponse> ApiGoodNumber::selectGoodNumbers(int kind)
{
    return api_call::call(kGoodNumbers, Json{{"type", kind}});
}

QCoro::Task<BaseResponse> ApiGoodNumber::selectGoodNumbersWithPage(QString rawClassify, int page, int kind)
{
    Json params = Json::object();
    params["number"] = "";
    params["type"] = kind;
    params["classify"] = rawClassify;
    params["pageNum"] = page;
    params["pageSize"] = kPageSize;
    return api_call::call(kGoodNumbersPage, params);
}

QCoro::Task<BaseResponse> ApiGoodNumber::selectMyGoodNumbers(int kind, QString userId)
{
    Json params = Json::object();
    params["userId"] = userId;
    params["type"] = kind;
    return api_call::call(kMyGoodNumbers, params);
}

QCoro::Task<BaseResponse> ApiGoodNumber::equipGoodNumber(QString gId, std::int64_t id, QString userId)
{
    Json params = Json::object();
    params["userId"] = userId;
    params["gId"] = gId;
    params["id"] = id;
    return api_call::call(kEquipGoodNumber, params);
}

QCoro::Task<BaseResponse> ApiGoodNumber::saveGoodNumberByIosCoin(QString, QString, QString)
{
    co_return DesktopPayment::blockedResponse();
}
