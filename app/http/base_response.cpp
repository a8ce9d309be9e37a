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

QString BaseResponse::getMsg() const
{
    return AesUtil::decrypt(textOf(msg));
}

Json BaseResponse::toJson() const
{
    Json json = Json::object();
    json["status"] = status ? Json(*status) : Json(nullptr);
    json["data"] = getData();
    json["msg"] = getMsg();
    return json;
}
