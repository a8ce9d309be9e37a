#include "app/utils/json_util.h"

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

Strict<QString> strictText(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_string())
        return {std::nullopt, true};
    return {QString::fromStdString(v->get_ref<const std::string &>()), false};
}

Strict<bool> strictFlag(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_boolean())
        return {std::nullopt, true};
    return {v->get<bool>(), false};
}

Strict<std::int64_t> strictInteger(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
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

Strict<double> strictFraction(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_number())
        return {std::nullopt, true};
    return {v->get<double>(), false};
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
