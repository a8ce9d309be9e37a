#include "app/im/protocol.h"

#include "app/utils/json_flat.h"

namespace {

template <class T> Json jsonOrNull(const std::optional<T> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

template <class T>
bool take(const json_util::Strict<T> &read, const char *key, std::optional<T> &out, QString *error)
{
    if (read.error) {
        if (error)
            *error = QStringLiteral("IM frame: \"%1\" has the wrong kind").arg(QLatin1String(key));
        return false;
    }
    out = read.value;
    return true;
}

// The fields of a frame from a document or a flat object (the strict reads answer alike for both).
template <class Object> std::optional<Protocol> readFields(const Object &obj, QString *error)
{
    Protocol p;
    using namespace json_util;
    if (!take(strictText(obj, "to"), "to", p.to, error) ||
        !take(strictText(obj, "from"), "from", p.from, error) ||
        !take(strictText(obj, "dataContent"), "dataContent", p.dataContent, error) ||
        !take(strictText(obj, "fp"), "fp", p.fp, error) ||
        !take(strictInteger(obj, "type"), "type", p.type, error) ||
        !take(strictInteger(obj, "typeu"), "typeu", p.typeu, error) ||
        !take(strictFlag(obj, "bridge"), "bridge", p.bridge, error) ||
        !take(strictFlag(obj, "QoS"), "QoS", p.QoS, error))
        return std::nullopt;
    return p;
}

} // namespace

Json Protocol::toJson() const
{
    // Every frame sent passes here (an acknowledgement for each message received): the eight keys are
    // distinct and in their fixed order, so they go straight into the object's storage.
    Json j = Json::object();
    auto &fields = j.get_ref<Json::object_t &>();
    fields.reserve(8);
    fields.emplace_back("to", jsonOrNull(to));
    fields.emplace_back("from", jsonOrNull(from));
    fields.emplace_back("dataContent", jsonOrNull(dataContent));
    fields.emplace_back("fp", jsonOrNull(fp));
    fields.emplace_back("type", jsonOrNull(type));
    fields.emplace_back("typeu", jsonOrNull(typeu));
    fields.emplace_back("bridge", jsonOrNull(bridge));
    fields.emplace_back("QoS", jsonOrNull(QoS));
    return j;
}

namespace {

void appendProtocolText(QString &out, const std::optional<QString> &value)
{
    if (value)
        json_util::appendString(out, *value);
    else
        out.append(QLatin1String("null"));
}

void appendProtocolInteger(QString &out, std::optional<std::int64_t> value)
{
    if (value)
        out.append(QString::number(*value));
    else
        out.append(QLatin1String("null"));
}

void appendProtocolFlag(QString &out, std::optional<bool> value)
{
    out.append(!value ? QLatin1String("null") : *value ? QLatin1String("true") : QLatin1String("false"));
}

} // namespace

QString Protocol::toText() const
{
    // The text of dump(toJson()), written straight: an acknowledgement goes out for every message received,
    // and building the object only to write it costs several times this.
    QString out;
    out.reserve(112 + (to ? to->size() : 0) + (from ? from->size() : 0) +
                (dataContent ? dataContent->size() : 0) + (fp ? fp->size() : 0));
    out.append(QLatin1String("{\"to\":"));
    appendProtocolText(out, to);
    out.append(QLatin1String(",\"from\":"));
    appendProtocolText(out, from);
    out.append(QLatin1String(",\"dataContent\":"));
    appendProtocolText(out, dataContent);
    out.append(QLatin1String(",\"fp\":"));
    appendProtocolText(out, fp);
    out.append(QLatin1String(",\"type\":"));
    appendProtocolInteger(out, type);
    out.append(QLatin1String(",\"typeu\":"));
    appendProtocolInteger(out, typeu);
    out.append(QLatin1String(",\"bridge\":"));
    appendProtocolFlag(out, bridge);
    out.append(QLatin1String(",\"QoS\":"));
    appendProtocolFlag(out, QoS);
    out.append(QLatin1Char('}'));
    return out;
}

std::optional<Protocol> Protocol::fromJson(const Json &obj, QString *error)
{
    if (!obj.is_object()) {
        if (error)
            *error = QStringLiteral("IM frame: not a JSON object");
        return std::nullopt;
    }
    return readFields(obj, error);
}

std::optional<Protocol> Protocol::decode(const QString &text, QString *error)
{
    // A QString holds at least one byte per character of its UTF-8 form.
    if (text.size() > kMaxFrameBytes) {
        if (error)
            *error = QStringLiteral("IM frame: %1 characters exceed the limit").arg(text.size());
        return std::nullopt;
    }
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxFrameBytes) {
        if (error)
            *error = QStringLiteral("IM frame: %1 bytes exceed the limit").arg(utf8.size());
        return std::nullopt;
    }
    // A frame is a flat object: read without building a document. Anything else takes the full reader.
    if (const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(utf8))
        return readFields(*flat, error);
    const std::optional<Json> parsed = json_util::parse(utf8);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("IM frame: not JSON");
        return std::nullopt;
    }
    return fromJson(*parsed, error);
}

Protocol Protocol::login(const QString &loginUserId, const Json &loginInfo)
{
    Protocol p;
    p.to = QStringLiteral("0");
    p.from = loginUserId;
    p.dataContent = json_util::dump(loginInfo);
    p.type = kLogin;
    p.typeu = kNoData;
    p.QoS = false;
    return p;
}

Protocol Protocol::keepAlive(const QString &loginUserId)
{
    Protocol p;
    p.to = QStringLiteral("0");
    p.from = loginUserId;
    p.dataContent = QStringLiteral("{}");
    p.type = kKeepAlive;
    p.typeu = kNoData;
    p.QoS = false;
    return p;
}

Protocol Protocol::acknowledgementOf(const Protocol &received)
{
    // "to" and "from" are copied as received, not exchanged: the server routes the
    // acknowledgement by the original addressing.
    Protocol p;
    p.to = received.to;
    p.from = received.from;
    p.dataContent = received.fp;
    p.type = kAck;
    p.typeu = kNoData;
    p.QoS = false;
    return p;
}

Protocol Protocol::data(const QString &to, const QString &fromSessionId, const QString &fp,
                        std::int64_t typeu, const QString &dataContent, bool qos)
{
    Protocol p;
    p.to = to;
    p.from = fromSessionId;
    p.dataContent = dataContent;
    p.fp = fp;
    p.type = kData;
    p.typeu = typeu;
    p.QoS = qos;
    return p;
}
