// Untrusted text frames through the IM receive path as WebSocketManager runs it on each text message:
// decode the frame, then by its kind parse a login reply's content, or build the acknowledgement of a data
// frame. The socket, timers and the app around the manager are left out; these are the functions it calls.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "app/im/protocol.h"
#include "app/utils/json_flat.h"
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

// A text that the flat reader takes reads as its document reads: every strict read of `keys` alike.
void checkFlatReadOf(const QByteArray &utf8, std::initializer_list<const char *> keys)
{
    const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(utf8);
    if (!flat)
        return;
    const std::optional<Json> document = json_util::parse(utf8);
    FUZZ_CHECK(document && document->is_object());
    for (const char *key : keys) {
        FUZZ_CHECK(json_util::strictText(*flat, key).value == json_util::strictText(*document, key).value);
        FUZZ_CHECK(json_util::strictText(*flat, key).error == json_util::strictText(*document, key).error);
        FUZZ_CHECK(json_util::strictInteger(*flat, key).value ==
                   json_util::strictInteger(*document, key).value);
        FUZZ_CHECK(json_util::strictInteger(*flat, key).error ==
                   json_util::strictInteger(*document, key).error);
        FUZZ_CHECK(json_util::strictFlag(*flat, key).value == json_util::strictFlag(*document, key).value);
        FUZZ_CHECK(json_util::strictFlag(*flat, key).error == json_util::strictFlag(*document, key).error);
        const Json *value = flat->member(key);
        const auto inDocument = document->find(key);
        FUZZ_CHECK((value != nullptr) == (inDocument != document->end() && !inDocument->is_null()));
        if (value)
            FUZZ_CHECK(json_util::dump(*value) == json_util::dump(*inDocument));
    }
}

// The flat reader against the document reader on the raw bytes (invalid UTF-8 included): it takes exactly
// the objects of texts, numbers, flags and nulls, up to kMaxFlatMembers of them, with every member alike.
void checkFlatObjectOf(const QByteArray &utf8)
{
    const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(utf8);
    const std::optional<Json> document = json_util::parse(utf8);
    const bool flatDocument = document && document->is_object() &&
                              document->size() <= std::size_t(json_util::kMaxFlatMembers) &&
                              std::none_of(document->begin(), document->end(),
                                           [](const Json &value) { return value.is_structured(); });
    FUZZ_CHECK(flat.has_value() == flatDocument);
    if (!flat)
        return;
    for (const auto &[key, value] : document->items()) {
        const Json *read = flat->member(key);
        FUZZ_CHECK((read != nullptr) == !value.is_null());
        if (read) {
            FUZZ_CHECK(read->type() == value.type());
            FUZZ_CHECK(json_util::dump(*read) == json_util::dump(value));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size <= std::size_t(Protocol::kMaxFrameBytes))
        checkFlatObjectOf(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // A text message arrives as a QString; invalid UTF-8 has become U+FFFD by then.
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<Protocol> frame = Protocol::decode(message, &error);
    // decode() reads a flat frame without building its document: the same frame, or the same reason.
    const QByteArray utf8 = message.toUtf8();
    if (utf8.size() <= Protocol::kMaxFrameBytes) {
        const std::optional<Json> document = json_util::parse(utf8);
        QString documentError;
        const std::optional<Protocol> read =
            document ? Protocol::fromJson(*document, &documentError) : std::nullopt;
        if (!document)
            documentError = QStringLiteral("IM frame: not JSON");
        FUZZ_CHECK(frame.has_value() == read.has_value());
        FUZZ_CHECK(!frame || *frame == *read);
        FUZZ_CHECK(error == documentError);
        checkFlatReadOf(utf8, {"to", "from", "dataContent", "fp", "type", "typeu", "bridge", "QoS"});
    }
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
    // A chat body is read the same way.
    checkFlatReadOf(frame->dataContent.value_or(QString()).toUtf8(),
                    {"f", "t", "m", "m2", "m3", "cy", "ty", "nickName", "parentFp", "airbubblesType"});
    if (frame->QoS.value_or(false)) {
        const Protocol ack = Protocol::acknowledgementOf(*frame);
        const std::optional<Protocol> sent = Protocol::decode(ack.toText());
        FUZZ_CHECK(sent.has_value());
        FUZZ_CHECK(*sent == ack);
        FUZZ_CHECK(sent->dataContent == frame->fp);
    }
    return 0;
}
