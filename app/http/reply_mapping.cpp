#include "app/http/reply_mapping.h"

namespace http_request {

bool isJsonContentType(const QString &contentType)
{
    const QString mime = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json") || mime == QLatin1String("text/json") ||
           (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
}

namespace {

MappedReply unexpected(const char *detail)
{
    MappedReply mapped;
    mapped.outcome = MappedReply::Outcome::unexpected;
    mapped.code = -101;
    mapped.detail = QString::fromLatin1(detail);
    return mapped;
}

MappedReply mapBody(const RawReply &raw, int httpStatus)
{
    std::optional<Json> body;
    if (isJsonContentType(raw.contentType)) {
        if (!raw.body.isEmpty()) {
            body = json_util::parse(raw.body);
            if (!body)
                return unexpected("reply body is not JSON");
        }
    } else {
        body = Json(raw.body.toStdString());
    }
    if (body && !body->is_object())
        return unexpected("reply body is not an object");

    MappedReply mapped;
    mapped.outcome = MappedReply::Outcome::reply;
    const Json status = (body && body->contains("status") && !(*body)["status"].is_null()) ? (*body)["status"]
                                                                                           : Json(httpStatus);
    if (!status.is_number_integer())
        return unexpected("status is not an integer");
    mapped.response.status = status.get<std::int64_t>();
    mapped.response.data = body && body->contains("data") ? (*body)["data"] : Json(nullptr);
    if (body && body->contains("msg") && !(*body)["msg"].is_null()) {
        const Json &msg = (*body)["msg"];
        if (!msg.is_string())
            return unexpected("msg is not text");
        mapped.response.msg = QString::fromStdString(msg.get_ref<const std::string &>());
    } else {
        mapped.response.msg = raw.reasonPhrase;
        mapped.response.msgIsReasonPhrase = true;
    }
    return mapped;
}

} // namespace

MappedReply mapReply(const RawReply &raw) noexcept
{
    try {
        const bool inRange = raw.httpStatus && *raw.httpStatus >= 200 && *raw.httpStatus <= 299;
        if (raw.transportError || !inRange) {
            MappedReply mapped;
            mapped.outcome = MappedReply::Outcome::transportFailure;
            // Only a reply outside 200..299 counts as "a reply"; a link that broke after a 2xx status
            // line has no usable reply and must not look like a success.
            mapped.code = (raw.httpStatus && !inRange) ? *raw.httpStatus : -1;
            mapped.detail = !raw.transportErrorText.isEmpty() ? raw.transportErrorText
                            : raw.httpStatus ? QStringLiteral("HTTP status %1").arg(*raw.httpStatus)
                                             : QStringLiteral("no reply");
            return mapped;
        }
        // The link closed before the announced body had come. Qt may end such a reply without an error
        // (it takes a close while reading a body for the end of one without a length); read as a reply, a cut
        // JSON body would fail as unreadable and a cut text would pass as whole.
        if (raw.declaredLength && raw.body.size() < *raw.declaredLength) {
            MappedReply mapped;
            mapped.outcome = MappedReply::Outcome::transportFailure;
            mapped.code = -1;
            mapped.detail = QStringLiteral("reply cut off after %1 of %2 bytes")
                                .arg(raw.body.size())
                                .arg(*raw.declaredLength);
            return mapped;
        }
        return mapBody(raw, *raw.httpStatus);
    } catch (...) {
        return unexpected("reply could not be read");
    }
}

} // namespace http_request
