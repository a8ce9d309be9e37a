/*
 * Feeds hand-built raw replies to http_request::mapReply and checks which outcome comes back: a
 * reply, an unexpected body or a transport failure. Small builders fill a RawReply and can be
 * nested, so a table row reads as one expression. One table carries the expected outcome, code and
 * content of each case; a separate test checks that the failure text leaves the body out.
 */
#include <gtest/gtest.h>

#include "app/http/reply_mapping.h"

namespace reply_mapping_test {

using http_request::MappedReply;
using http_request::RawReply;

namespace {

// Leaves transportError and declaredLength at their defaults, so the row stands for an exchange
// that ended normally. The default phrase "OK" is what rows without a "msg" expect back as their
// message.
RawReply reply(int status, QByteArray body, QString type = QStringLiteral("application/json"),
               QString reason = QStringLiteral("OK"))
{
    RawReply raw;
    raw.httpStatus = status;
    raw.body = std::move(body);
    raw.contentType = std::move(type);
    raw.reasonPhrase = std::move(reason);
    return raw;
}

// A reply whose Content-Length header announced `declared` bytes.
RawReply announced(RawReply raw, qint64 declared)
{
    raw.declaredLength = declared;
    return raw;
}

// The status is optional because a connection can break before or after the status line; the table
// has rows for both.
RawReply transport(std::optional<int> status, QString text)
{
    RawReply raw;
    raw.transportError = true;
    raw.httpStatus = status;
    raw.transportErrorText = std::move(text);
    return raw;
}

} // namespace

TEST(ReplyMapping, MapsEachShapeOfReplyToItsOutcome)
{
    using O = MappedReply::Outcome;
    struct Row {
        const char *name;
        RawReply raw;
        O outcome;
        std::int64_t status; // reply: status; failures: code
        std::optional<QString> msg;
        const char *data; // JSON text of data (reply only)
    };
    // The cut-off rows show that length is judged before content: {"status": has 10 of 100
    // announced bytes and would not parse either, yet the outcome is transportFailure with -1, not
    // unexpected with -101. The last row is the boundary, with 12 bytes announced and 12 present.
    const std::vector<Row> rows = {
        {"success", reply(200, R"({"status":10000,"data":"abc","msg":""})"), O::reply, 10000, QString(),
         R"("abc")"},
        {"no status takes HTTP",
         reply(201, R"({"data":{"a":1}})", QStringLiteral("application/json"), QStringLiteral("Created")),
         O::reply, 201, QStringLiteral("Created"), R"({"a":1})"},
        {"null status takes HTTP", reply(200, R"({"status":null,"msg":"m"})"), O::reply, 200,
         QStringLiteral("m"), "null"},
        {"empty JSON body", reply(200, ""), O::reply, 200, QStringLiteral("OK"), "null"},
        {"vendor JSON type",
         reply(200, R"({"status":1})", QStringLiteral("application/problem+json; charset=utf-8")), O::reply,
         1, QStringLiteral("OK"), "null"},
        {"status as text", reply(200, R"({"status":"10000"})"), O::unexpected, -101, std::nullopt, ""},
        {"status as fraction", reply(200, R"({"status":1.5})"), O::unexpected, -101, std::nullopt, ""},
        {"msg not text", reply(200, R"({"status":1,"msg":[1]})"), O::unexpected, -101, std::nullopt, ""},
        {"body a list", reply(200, "[1,2]"), O::unexpected, -101, std::nullopt, ""},
        {"body not JSON", reply(200, "{oops"), O::unexpected, -101, std::nullopt, ""},
        {"JSON under text type", reply(200, R"({"status":10000})", QStringLiteral("text/plain")),
         O::unexpected, -101, std::nullopt, ""},
        {"HTTP 500 with body", reply(500, R"({"status":10000})"), O::transportFailure, 500, std::nullopt, ""},
        {"HTTP 302", reply(302, ""), O::transportFailure, 302, std::nullopt, ""},
        {"no status line", transport(std::nullopt, QStringLiteral("refused")), O::transportFailure, -1,
         std::nullopt, ""},
        {"broken after 200", transport(200, QStringLiteral("reset")), O::transportFailure, -1, std::nullopt,
         ""},
        {"error with 404", transport(404, QStringLiteral("not found")), O::transportFailure, 404,
         std::nullopt, ""},
        {"JSON cut off before its announced end", announced(reply(200, R"({"status":)"), 100),
         O::transportFailure, -1, std::nullopt, ""},
        {"text cut off before its announced end",
         announced(reply(200, "partial", QStringLiteral("text/plain")), 20), O::transportFailure, -1,
         std::nullopt, ""},
        {"body as long as announced", announced(reply(200, R"({"status":1})"), 12), O::reply, 1,
         QStringLiteral("OK"), "null"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const MappedReply mapped = http_request::mapReply(row.raw);
        // Ends the test at the first wrong outcome, because the branch below picks the fields to
        // read by the expected one.
        ASSERT_EQ(mapped.outcome, row.outcome);
        if (row.outcome == O::reply) {
            EXPECT_EQ(mapped.response.status, row.status);
            EXPECT_EQ(mapped.response.msg, row.msg);
            // Only a body without "msg" leaves the reason phrase in its place, which says nothing.
            const bool bodyHasMsg = row.raw.body.contains("\"msg\"");
            // An empty "msg" still counts as present: the first row expects an empty text, not
            // "OK".
            EXPECT_EQ(mapped.response.msgIsReasonPhrase, !bodyHasMsg);
            if (!bodyHasMsg)
                EXPECT_EQ(mapped.response.serviceMsg(), QString());
            // Compared as dumped text, so data missing from the body shows as null.
            EXPECT_EQ(json_util::dump(mapped.response.data), QString::fromLatin1(row.data));
            EXPECT_FALSE(mapped.response.error);
        } else {
            // An HTTP error keeps its own code, such as 404, but a connection broken after a 200
            // gives -1, since 200 would read as success.
            EXPECT_EQ(mapped.code, row.status);
            EXPECT_FALSE(mapped.detail.isEmpty());
        }
    }
}

// The cause of a failure never quotes the reply body (it may carry user data).
TEST(ReplyMapping, FailureCausesNeverQuoteTheBody)
{
    // The status is text, so mapping fails on the very value that must stay out of the detail.
    const MappedReply mapped = http_request::mapReply(reply(200, R"({"status":"secret-value"})"));
    EXPECT_EQ(mapped.outcome, MappedReply::Outcome::unexpected);
    EXPECT_FALSE(mapped.detail.contains(QStringLiteral("secret")));
}

} // namespace reply_mapping_test
