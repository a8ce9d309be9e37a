// Untrusted text frames through the IM receive path as WebSocketManager runs it on each text message:
// decode the frame, then by its kind parse a login reply's content, or build the acknowledgement of a data
// frame. The socket, timers and the app around the manager are left out; these are the functions it calls.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/im/protocol.h"
#include "app/utils/json_util.h"
#include "fuzz/fuzz_check.h"

namespace {

void handleLoginReply(const Protocol &frame)
{
    const std::optional<Json> reply = json_util::parse(frame.dataContent.value_or(QStringLiteral("{}")));
    if (!reply || !reply->is_object())
        return;
    const json_util::Strict<std::int64_t> code = json_util::strictInteger(*reply, "code");
    const json_util::Strict<std::int64_t> first = json_util::strictInteger(*reply, "firstLoginTime");
    FUZZ_CHECK(!code.error || !code.value);
    FUZZ_CHECK(!first.error || !first.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A text message arrives as a QString; invalid UTF-8 has become U+FFFD by then.
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<Protocol> frame = Protocol::decode(message, &error);
    if (!frame) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // Every frame that decodes is written back as a frame that decodes to itself.
    const std::optional<Protocol> again = Protocol::decode(frame->toText());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *frame);

    if (frame->type == Protocol::kLoginReply) {
        handleLoginReply(*frame);
        return 0;
    }
    if (frame->type == Protocol::kSignedInElsewhere || frame->typeu == Protocol::kNoData)
        return 0;
    if (frame->QoS.value_or(false)) {
        const Protocol ack = Protocol::acknowledgementOf(*frame);
        const std::optional<Protocol> sent = Protocol::decode(ack.toText());
        FUZZ_CHECK(sent.has_value());
        FUZZ_CHECK(*sent == ack);
        FUZZ_CHECK(sent->dataContent == frame->fp);
    }
    return 0;
}
