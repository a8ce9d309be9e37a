/*
 * Builds the query for one page of hot articles and passes it to the shared API call, whose task
 * the caller awaits.
 */
#include "app/information/api_information.h"

#include "app/http/api_call.h"

namespace {

constexpr ApiEndpoint kInformationHotList{"io-mall-front/api/front/article/hot/list",
                                          ApiEndpoint::Method::get, ApiEndpoint::Body::plain, true, true};

} // namespace

ApiInformation &ApiInformation::instance()
{
    static ApiInformation api;
    return api;
}

QCoro::Task<BaseResponse> ApiInformation::getInformationList(int pageNum, QString keyword)
{
    Json p = Json::object();
    p["pageNum"] = pageNum;
    p["pageSize"] = kPageSize;
    // A null string is swapped for an empty one, so the key goes out as text.
    p["keyword"] = keyword.isNull() ? QString(QLatin1String("")) : keyword;
    return api_call::call(kInformationHotList, p);
}
