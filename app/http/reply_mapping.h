#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "app/http/base_response.h"

// The mapping of one HTTP exchange's outcome onto the pipeline's result. It is a pure function of the
// reply's parts: no network, no UI, no settings, so it can be tested with a table and fuzzed alone.
namespace http_request {

struct RawReply {
    // The transport reported an error (no connection, time-out, reset, a status outside 200..299).
    bool transportError = false;
    // The HTTP status of the reply; none when no status line was read.
    std::optional<int> httpStatus;
    QByteArray body;
    QString contentType;
    QString reasonPhrase;
    // The transport's own text for its error (kept as the cause; never shown to users).
    QString transportErrorText;
    // The length the reply's Content-Length header announced; none without one (or when the transport
    // unpacked a compressed body and dropped the header).
    std::optional<qint64> declaredLength;
};

struct MappedReply {
    enum class Outcome {
        reply,            // `response` holds status, data and msg of the reply
        transportFailure, // ApiNetworkException with `code` (the HTTP status, or -1 without a usable reply)
        unexpected,       // HttpApiException -101 with `detail` as the cause
    };
    Outcome outcome = Outcome::unexpected;
    BaseResponse response;
    int code = -1;
    // The cause of a failure in words; it never quotes the reply body.
    QString detail;
};

bool isJsonContentType(const QString &contentType);

// Never throws.
MappedReply mapReply(const RawReply &raw) noexcept;

} // namespace http_request
