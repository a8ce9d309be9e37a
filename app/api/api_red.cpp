/*
 * Turns typed calls into GET requests for the red-packet queries. Each query packs its two
 * arguments into a JSON object and passes it, with a constant endpoint description, to
 * api_call::call, whose task is returned as it is. The two operations that would move money never
 * reach api_call; they take their reply from one shared helper, so they have no endpoint
 * description here.
 */
#include "app/api/api_red.h"

#include "app/desktop/desktop_payment.h"
#include "app/http/api_call.h"

namespace {

using RedMethod = ApiEndpoint::Method;
using RedBody = ApiEndpoint::Body;

constexpr ApiEndpoint kRedQueryRedStatus{"io-user/api/redEnvelope/queryRedStatus", RedMethod::get,
                                         RedBody::plain, true, false};
constexpr ApiEndpoint kRedQueryInfo{"io-user/api/redEnvelope/queryInfo", RedMethod::get, RedBody::plain, true,
                                    true};
constexpr ApiEndpoint kRedSendQuery{"io-user/api/redEnvelope/sendRedEnvelopeQuery", RedMethod::get,
                                    RedBody::plain, true, false};
constexpr ApiEndpoint kRedReceivedQuery{"io-user/api/redEnvelopeRecord/getRedEnvelopeQuery", RedMethod::get,
                                        RedBody::plain, true, false};

// Nothing is checked here: an empty value still gets its key. The two keys must differ, or the
// second value would replace the first.
Json redParams(const char *k1, const QString &v1, const char *k2, const QString &v2)
{
    Json params = Json::object();
    params[k1] = v1;
    params[k2] = v2;
    return params;
}

// Being a coroutine, it wraps the ready response in the same task type as the queries, so callers
// await both alike.
QCoro::Task<BaseResponse> redBlocked()
{
    co_return DesktopPayment::blockedResponse();
}

} // namespace

ApiRed &ApiRed::instance()
{
    static ApiRed api;
    return api;
}

QCoro::Task<BaseResponse> ApiRed::redEnvelopeQueryRedStatus(QString id, QString uid)
{
    return api_call::call(kRedQueryRedStatus, redParams("id", id, "uid", uid));
}

QCoro::Task<BaseResponse> ApiRed::redEnvelopeQueryInfo(QString id, QString uid)
{
    return api_call::call(kRedQueryInfo, redParams("id", id, "uid", uid));
}

QCoro::Task<BaseResponse> ApiRed::redEnvelopeSendRedEnvelopeQuery(QString uid, QString year)
{
    return api_call::call(kRedSendQuery, redParams("uid", uid, "year", year));
}

QCoro::Task<BaseResponse> ApiRed::redEnvelopeRecordGetRedEnvelopeQuery(QString uid, QString year)
{
    return api_call::call(kRedReceivedQuery, redParams("uid", uid, "year", year));
}

// The parameters stay unnamed because none of them is read.
QCoro::Task<BaseResponse> ApiRed::redEnvelopeAdd(QString, QString, QString, QString, QString, QString,
                                                 QString, QString)
{
    return redBlocked();
}

QCoro::Task<BaseResponse> ApiRed::redEnvelopeGrab(QString, QString)
{
    return redBlocked();
}
