#include "app/http/base_response.h"

#include "app/utils/aes_util.h"

QString BaseResponse::textOf(const Json &value)
{
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return json_util::dump(value);
}

QString BaseResponse::getData() const
{
    return AesUtil::decrypt(textOf(data));
}

std::optional<Json> BaseResponse::decodedData() const
{
    if (data.is_object())
        return data;
    return json_util::parse(getData().trimmed());
}

QString BaseResponse::getMsg() const
{
    return AesUtil::decrypt(textOf(msg));
}

QString BaseResponse::serviceMsg() const
{
    if (msgIsReasonPhrase)
        return QString();
    const QString text = getMsg();
    // An absent message is written as "" or as the text "null" (the rule of Utils::isEmpty, spelled out here
    // so the reply records build without the utilities' widget and ICU dependencies, as the fuzzers do).
    return text.isEmpty() || text == QLatin1String("null") ? QString() : text;
}

Json BaseResponse::toJson() const
{
    Json json = Json::object();
    json["status"] = status ? Json(*status) : Json(nullptr);
    json["data"] = getData();
    json["msg"] = getMsg();
    return json;
}
