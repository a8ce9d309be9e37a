// Untrusted HTTP replies through the pipeline's reply mapping: any status, content type and body must map
// to exactly one outcome without throwing, and a failure's description never quotes the body.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/http/reply_mapping.h"
#include "fuzz/fuzz_check.h"

namespace {

const char *const kContentTypes[] = {
    "application/json",
    "application/json; charset=utf-8",
    "text/plain",
    "",
    "application/problem+json",
    "TEXT/JSON",
    "application/octet-stream",
    "application/+json",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    http_request::RawReply raw;
    raw.transportError = (data[0] & 1) != 0;
    if (data[0] & 2)
        raw.httpStatus = int(data[1]) * 4 + (data[2] & 3); // 0..1023 covers every class of status
    raw.contentType =
        QString::fromLatin1(kContentTypes[data[3] % (sizeof kContentTypes / sizeof *kContentTypes)]);
    raw.reasonPhrase = QStringLiteral("Reason");
    raw.body = QByteArray(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    const http_request::MappedReply mapped = http_request::mapReply(raw);
    using Outcome = http_request::MappedReply::Outcome;
    switch (mapped.outcome) {
    case Outcome::reply:
        FUZZ_CHECK(!raw.transportError);
        FUZZ_CHECK(mapped.response.status.has_value());
        break;
    case Outcome::transportFailure:
        FUZZ_CHECK(mapped.code == -1 || (raw.httpStatus && mapped.code == *raw.httpStatus));
        break;
    case Outcome::unexpected:
        break;
    }
    if (raw.body.size() >= 12)
        FUZZ_CHECK(!mapped.detail.toUtf8().contains(raw.body));
    return 0;
}
