#include "app/utils/json_util.h"

#include "app/utils/json_flat.h"

#include <atomic>

namespace json_util {

namespace {

std::atomic<DepthRefusalHandler> depthRefusalHandler{nullptr};

// Strings are skipped whole (an escaped quote does not end one), so brackets inside texts never count.
template <class Char> bool nestingWithinBound(const Char *at, const Char *end, int bound)
{
    int depth = 0;
    bool inString = false;
    for (; at != end; ++at) {
        const auto c = *at;
        if (inString) {
            if (c == '\\') {
                if (++at == end)
                    break;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > bound)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

bool nestingWithin(QByteArrayView utf8, int bound)
{
    return nestingWithinBound(utf8.data(), utf8.data() + utf8.size(), bound);
}

bool nestingWithin(QStringView text, int bound)
{
    return nestingWithinBound(text.utf16(), text.utf16() + text.size(), bound);
}

DepthRefusalHandler setDepthRefusalHandler(DepthRefusalHandler handler)
{
    return depthRefusalHandler.exchange(handler);
}

namespace {
void reportTooDeep(QByteArrayView utf8)
{
    if (const DepthRefusalHandler handler = depthRefusalHandler.load())
        handler(utf8);
}
} // namespace

bool nestingAccepted(const QString &text)
{
    if (nestingWithin(QStringView(text)))
        return true;
    // The handler sees the bytes parse() would have been given, so both report one text alike.
    reportTooDeep(text.toUtf8());
    return false;
}

std::optional<Json> parse(const QByteArray &utf8)
{
    if (!nestingWithin(utf8)) {
        reportTooDeep(utf8);
        return std::nullopt;
    }
    Json result = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (result.is_discarded())
        return std::nullopt;
    return result;
}

std::optional<Json> parse(const QString &text)
{
    return parse(text.toUtf8());
}

QString dump(const Json &value)
{
    return QString::fromUtf8(dumpUtf8(value));
}

QByteArray dumpUtf8(const Json &value)
{
    const std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void appendString(QString &out, QStringView text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.append(QLatin1Char('"'));
    qsizetype plainFrom = 0;
    const auto flushPlain = [&](qsizetype end) {
        if (end > plainFrom)
            out.append(text.mid(plainFrom, end - plainFrom));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a whole pair is written as it is
            continue;
        }
        flushPlain(i);
        plainFrom = i + 1;
        switch (c) {
        case u'"':
            out.append(QStringView(u"\\\""));
            break;
        case u'\\':
            out.append(QStringView(u"\\\\"));
            break;
        case u'\b':
            out.append(QStringView(u"\\b"));
            break;
        case u'\t':
            out.append(QStringView(u"\\t"));
            break;
        case u'\n':
            out.append(QStringView(u"\\n"));
            break;
        case u'\f':
            out.append(QStringView(u"\\f"));
            break;
        case u'\r':
            out.append(QStringView(u"\\r"));
            break;
        default:
            if (c < 0x20) {
                const char16_t escaped[] = {u'\\', u'u', u'0', u'0', kHex[c >> 4], kHex[c & 0xf]};
                out.append(QStringView(escaped, 6));
            } else {
                // A lone surrogate: dump() gets the string through its UTF-8 form, which has the
                // replacement for it.
                out.append(QString::fromUtf8(text.mid(i, 1).toUtf8()));
            }
            break;
        }
    }
    flushPlain(text.size());
    out.append(QLatin1Char('"'));
}

namespace {

// The strict reads of a member's value, `v` being nullptr when the member is missing or JSON null.
Strict<QString> textOf(const Json *v)
{
    if (!v)
        return {};
    if (!v->is_string())
        return {std::nullopt, true};
    return {QString::fromStdString(v->get_ref<const std::string &>()), false};
}

Strict<bool> flagOf(const Json *v)
{
    if (!v)
        return {};
    if (!v->is_boolean())
        return {std::nullopt, true};
    return {v->get<bool>(), false};
}

Strict<std::int64_t> integerOf(const Json *v)
{
    if (!v)
        return {};
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return {std::nullopt, true};
        return {static_cast<std::int64_t>(u), false};
    }
    if (!v->is_number_integer())
        return {std::nullopt, true};
    return {v->get<std::int64_t>(), false};
}

Strict<double> fractionOf(const Json *v)
{
    if (!v)
        return {};
    if (!v->is_number())
        return {std::nullopt, true};
    return {v->get<double>(), false};
}

} // namespace

Strict<QString> strictText(const Json &obj, const char *key)
{
    return textOf(member(obj, key));
}

Strict<bool> strictFlag(const Json &obj, const char *key)
{
    return flagOf(member(obj, key));
}

Strict<std::int64_t> strictInteger(const Json &obj, const char *key)
{
    return integerOf(member(obj, key));
}

Strict<double> strictFraction(const Json &obj, const char *key)
{
    return fractionOf(member(obj, key));
}

Strict<QString> strictText(const FlatObject &obj, const char *key)
{
    return textOf(obj.member(key));
}

Strict<bool> strictFlag(const FlatObject &obj, const char *key)
{
    return flagOf(obj.member(key));
}

Strict<std::int64_t> strictInteger(const FlatObject &obj, const char *key)
{
    return integerOf(obj.member(key));
}

Strict<double> strictFraction(const FlatObject &obj, const char *key)
{
    return fractionOf(obj.member(key));
}

const Json *FlatObject::member(std::string_view key) const
{
    for (const auto &[name, value] : m_members) {
        if (name == key)
            return value.is_null() ? nullptr : &value;
    }
    return nullptr;
}

// Events of the JSON library's reader, kept while they describe a flat object; any other event ends the read.
class FlatObjectReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return add(Json(value)); }
    bool string(string_t &value) { return add(Json(value)); }
    bool binary(binary_t &) { return false; }
    bool start_object(std::size_t)
    {
        // Only the outermost object: a value that is an object is for the full reader.
        if (m_opened)
            return false;
        m_opened = true;
        m_object.m_members.reserve(12);
        return true;
    }
    bool key(string_t &name)
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object()
    {
        m_closed = true;
        return true;
    }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    std::optional<FlatObject> take()
    {
        return m_closed ? std::optional<FlatObject>(std::move(m_object)) : std::nullopt;
    }

private:
    bool add(Json value)
    {
        // A text that is a single value is no object.
        if (!m_opened || m_closed)
            return false;
        for (auto &[name, kept] : m_object.m_members) {
            if (name == m_key) {
                kept = std::move(value);
                return true;
            }
        }
        if (int(m_object.m_members.size()) >= kMaxFlatMembers)
            return false;
        m_object.m_members.emplace_back(std::move(m_key), std::move(value));
        return true;
    }

    FlatObject m_object;
    std::string m_key;
    bool m_opened = false;
    bool m_closed = false;
};

std::optional<FlatObject> parseFlatObject(QByteArrayView utf8)
{
    FlatObjectReader reader;
    const char *begin = utf8.data();
    if (!Json::sax_parse(begin, begin + utf8.size(), &reader))
        return std::nullopt;
    return reader.take();
}

QString text(const Json &obj, const char *key, const QString &fallback)
{
    return strictText(obj, key).valueOr(fallback);
}

bool flag(const Json &obj, const char *key, bool fallback)
{
    return strictFlag(obj, key).valueOr(fallback);
}

std::int64_t integer(const Json &obj, const char *key, std::int64_t fallback)
{
    return strictInteger(obj, key).valueOr(fallback);
}

double fraction(const Json &obj, const char *key, double fallback)
{
    return strictFraction(obj, key).valueOr(fallback);
}

std::optional<QString> textForm(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    return dump(*v);
}

QString idText(const Json &obj, const char *key, const QString &fallback)
{
    const Json *v = member(obj, key);
    if (!v)
        return fallback;
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    if (v->is_number_integer() || v->is_number_unsigned())
        return QString::fromStdString(v->dump());
    return fallback;
}

} // namespace json_util
