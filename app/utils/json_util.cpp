/*
 * Reads and writes JSON on top of the nlohmann library. parse() scans a text for its nesting
 * before it builds the tree, and a text too deep goes to the refusal handler, which all threads
 * share. parseFlatObject() builds no tree: it tries the hand-written quick() and, when that gives
 * up, the library's event reader; both store members through put(). The strict reads of either
 * form end in the same four converters, and most tolerant reads rest on the strict ones. Writing
 * goes through dumpUtf8(), or appendString() for a single string.
 */
#include "app/utils/json_util.h"

#include "app/utils/json_flat.h"

#include <atomic>

namespace json_util {

namespace {

std::atomic<DepthRefusalHandler> depthRefusalHandler{nullptr};

// Strings are skipped whole (an escaped quote does not end one), so brackets inside texts never count.
template <class Char> bool nestingWithinBound(const Char *at, const Char *end, int bound)
{
    // Counts openings minus closings without matching their kinds: with a bound of 2, `[[[` fails
    // at the third bracket. A stray closing bracket at depth 0 is ignored, so `]][[` counts as 2
    // deep, not 0.
    int depth = 0;
    bool inString = false;
    for (; at != end; ++at) {
        const auto c = *at;
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character. Without the break at the end, the loop's own
                // ++at would go past `end` and never meet it.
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
    // The pointer given back reaches into `obj`. ordered_json keeps its members in a vector, so
    // adding or removing a key may invalidate it.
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
    // Loaded once, so the null test and the call use the same handler even if another thread swaps
    // it in between. A replaced handler may therefore still be running after
    // setDepthRefusalHandler() has returned.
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
    // With exceptions off, a failed parse gives a discarded value. That differs from JSON null:
    // the text `null` comes back as an engaged optional holding a null.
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
    // No indent gives a single line, `false` leaves non-ASCII unescaped, and `replace` is needed
    // because the default handler throws on invalid UTF-8.
    const std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void appendString(QString &out, QStringView text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.append(QLatin1Char('"'));
    // Start of the run not yet written; plain characters are copied a run at a time. For `a"b` the
    // quote at index 1 flushes `a`, its escape is appended, the run restarts at 2, and the last
    // flush writes `b`.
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
    // Unsigned has to be tested first, since is_number_integer() is true for unsigned values as
    // well and the conversion would then wrap. 9223372036854775808, one above INT64_MAX, is an
    // error here. So is 7.0 further down, because it is stored as a fraction.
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
    // Integers are converted too, and beyond 2^53 they may be rounded: 9007199254740993 reads as
    // 9007199254740992.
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
    // A linear search is enough: put() keeps the names unique and their number within
    // kMaxFlatMembers. The pointer is valid only as long as this object.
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

    // The scalar events pass their value to add(). A false from an event stops the library's
    // reader and makes sax_parse() return false, which is how an unsuitable text ends the read
    // early.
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
        // Held until the value's event arrives, when add() moves it into the object. The library
        // lets a handler take over the string it passes.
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

    // The common text read without the library's reader: keys and texts, integers of up to 18 digits, flags
    // and null. At anything else (a fraction, an exponent, a longer number, a nested value, a text that is no
    // JSON) it gives up and the library's reader answers; so it only ever answers what that reader would.
    static std::optional<FlatObject> quick(const char *at, const char *end);

private:
    // A key given again keeps its last value.
    static bool put(FlatObject &object, std::string &&key, Json &&value)
    {
        // Looked up before the limit is checked, so a repeated key is accepted even when the
        // object is full. A repeat keeps its first place: `{"a":1,"b":2,"a":3}` gives a=3, then
        // b=2.
        for (auto &[name, kept] : object.m_members) {
            if (name == key) {
                kept = std::move(value);
                return true;
            }
        }
        if (int(object.m_members.size()) >= kMaxFlatMembers)
            return false;
        object.m_members.emplace_back(std::move(key), std::move(value));
        return true;
    }

    bool add(Json value)
    {
        // A text that is a single value is no object.
        if (!m_opened || m_closed)
            return false;
        return put(m_object, std::move(m_key), std::move(value));
    }

    FlatObject m_object;
    std::string m_key;
    bool m_opened = false;
    bool m_closed = false;
};

namespace {

bool isSpace(char c)
{
    // Just the four characters JSON allows between tokens; std::isspace would also accept vertical
    // tab and form feed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char *skipSpace(const char *at, const char *end)
{
    while (at != end && isSpace(*at))
        ++at;
    return at;
}

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return c >= low && c <= high;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at `at`; -1 when they are not there.
int escapedUnit(const char *at, const char *end)
{
    if (end - at < 4)
        return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(at[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Appends `code` as one to four UTF-8 bytes, six bits in each byte after the first: 0x20AC becomes
// E2 82 AC. The callers have already ruled out lone surrogates, which this would encode without
// complaint.
void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// After the backslash at `at`: the escape's text appended to `out`, the position after it; nullptr when it is
// no escape the library takes (an unknown letter, bad hex digits, a surrogate without its pair).
const char *readEscape(const char *at, const char *end, std::string &out)
{
    if (at == end)
        return nullptr;
    switch (*at) {
    case '"':
    case '\\':
    case '/':
        out += *at;
        return at + 1;
    case 'b':
        out += '\b';
        return at + 1;
    case 'f':
        out += '\f';
        return at + 1;
    case 'n':
        out += '\n';
        return at + 1;
    case 'r':
        out += '\r';
        return at + 1;
    case 't':
        out += '\t';
        return at + 1;
    case 'u':
        break;
    default:
        return nullptr;
    }
    // `at` still stands on the `u`, so the digits start one further on, and the later step of 5
    // covers the letter with its four digits.
    const int unit = escapedUnit(at + 1, end);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
        return nullptr;
    at += 5;
    if (unit < 0xD800 || unit > 0xDBFF) {
        appendUtf8(out, std::uint32_t(unit));
        return at;
    }
    // A high surrogate takes the low one of the escape that follows it.
    if (end - at < 2 || at[0] != '\\' || at[1] != 'u')
        return nullptr;
    // Bad or missing digits give -1, which the range test below refuses as well.
    const int low = escapedUnit(at + 2, end);
    if (low < 0xDC00 || low > 0xDFFF)
        return nullptr;
    appendUtf8(out, 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00));
    return at + 6;
}

// The text that starts after its opening quote at `at`, unescaped into `out`; the position after its closing
// quote, or nullptr when it holds a control character, an escape or a byte sequence the library would refuse
// (well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF), or is not closed.
const char *readText(const char *at, const char *end, std::string &out)
{
    // Start of the bytes not yet copied. They are appended in one go at an escape or the closing
    // quote, and the run restarts after the escape, whose text readEscape() has already added.
    // After a nullptr, `out` may hold part of the text and must be dropped.
    const char *run = at;
    while (at != end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            out.append(run, at);
            return at + 1;
        }
        if (c == '\\') {
            out.append(run, at);
            at = readEscape(at + 1, end, out);
            if (!at)
                return nullptr;
            run = at;
            continue;
        }
        if (c < 0x20)
            return nullptr;
        if (c < 0x80) {
            ++at;
            continue;
        }
        // The lead byte sets the length and the range of the second byte. E0 and F0 raise its
        // lower limit to bar overlong forms, ED lowers the upper one to bar surrogates, and F4
        // does so to stop at U+10FFFF. C0, C1 and F5 upwards are refused as lead bytes.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return nullptr;
        }
        // The length is checked first, so a sequence cut off by the end is refused before at[1] or
        // a later byte is read.
        if (end - at < length || !continuation(static_cast<unsigned char>(at[1]), low, high))
            return nullptr;
        for (int i = 2; i < length; ++i) {
            if (!continuation(static_cast<unsigned char>(at[i])))
                return nullptr;
        }
        at += length;
    }
    return nullptr;
}

bool startsWith(const char *at, const char *end, std::string_view word)
{
    // The size test must come first: the view built after it would otherwise reach past `end`.
    return std::size_t(end - at) >= word.size() && std::string_view(at, word.size()) == word;
}

} // namespace

std::optional<FlatObject> FlatObjectReader::quick(const char *at, const char *end)
{
    at = skipSpace(at, end);
    if (at == end || *at != '{')
        return std::nullopt;
    at = skipSpace(at + 1, end);
    FlatObject object;
    object.m_members.reserve(12);
    // The empty object is handled apart because the loop demands a key. It gives a FlatObject
    // without members, not none.
    if (at != end && *at == '}') {
        ++at;
    } else {
        for (;;) {
            if (at == end || *at != '"')
                return std::nullopt;
            std::string key;
            at = readText(at + 1, end, key);
            if (!at)
                return std::nullopt;
            at = skipSpace(at, end);
            if (at == end || *at != ':')
                return std::nullopt;
            at = skipSpace(at + 1, end);
            if (at == end)
                return std::nullopt;
            Json value;
            if (*at == '"') {
                std::string text;
                at = readText(at + 1, end, text);
                if (!at)
                    return std::nullopt;
                value = std::move(text);
            } else if (*at == '-' || (*at >= '0' && *at <= '9')) {
                const bool negative = *at == '-';
                const char *digits = negative ? at + 1 : at;
                const char *digitsEnd = digits;
                while (digitsEnd != end && *digitsEnd >= '0' && *digitsEnd <= '9')
                    ++digitsEnd;
                // The sign is not counted: `-12` has 2 digits. `0` passes with one, while `007`
                // and `1.5` go to the library's reader.
                const auto count = digitsEnd - digits;
                // A leading zero, a fraction, an exponent or more digits than any int64 holds: the library's.
                if (count == 0 || count > 18 || (*digits == '0' && count > 1) ||
                    (digitsEnd != end && (*digitsEnd == '.' || *digitsEnd == 'e' || *digitsEnd == 'E')))
                    return std::nullopt;
                // At most 18 digits get here, so the value stays below 10^18, well under INT64_MAX
                // (about 9.2 * 10^18). Neither the sum nor the negation can overflow.
                std::uint64_t magnitude = 0;
                for (const char *d = digits; d != digitsEnd; ++d)
                    magnitude = magnitude * 10 + std::uint64_t(*d - '0');
                // The library reads a number with a minus as a signed integer, one without as unsigned.
                if (negative)
                    value = -static_cast<std::int64_t>(magnitude);
                else
                    value = magnitude;
                at = digitsEnd;
            } else if (startsWith(at, end, "true")) {
                // What follows the word is not looked at here: `truex` matches, then fails below,
                // where only a comma or closing brace may come next.
                value = true;
                at += 4;
            } else if (startsWith(at, end, "false")) {
                value = false;
                at += 5;
            } else if (startsWith(at, end, "null")) {
                // Nothing to assign: a default-constructed Json is already null.
                at += 4;
            } else {
                return std::nullopt;
            }
            // A 65th different key gives up here, and the library's reader then stops at the same
            // member, so the answer is none either way.
            if (!put(object, std::move(key), std::move(value)))
                return std::nullopt;
            at = skipSpace(at, end);
            if (at == end)
                return std::nullopt;
            if (*at == '}') {
                ++at;
                break;
            }
            if (*at != ',')
                return std::nullopt;
            // Back at the top a quote is required, so a trailing comma as in `{"a":1,}` is
            // refused.
            at = skipSpace(at + 1, end);
        }
    }
    if (skipSpace(at, end) != end)
        return std::nullopt;
    return object;
}

std::optional<FlatObject> parseFlatObject(QByteArrayView utf8)
{
    const char *begin = utf8.data();
    if (std::optional<FlatObject> object = FlatObjectReader::quick(begin, begin + utf8.size()))
        return object;
    FlatObjectReader reader;
    // No nestingWithin() pass is needed before this: the reader refuses an array or second object
    // as it opens. Broken JSON ends in parse_error(), which returns false instead of throwing.
    if (!Json::sax_parse(begin, begin + utf8.size(), &reader))
        return std::nullopt;
    return reader.take();
}

QString text(const Json &obj, const char *key, const QString &fallback)
{
    // A mistyped value carries no value, just like a missing one, so valueOr() covers both. The
    // same holds for the three reads below: integer() on 1.5 gives the fallback.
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
    // Texts are taken out before dump(), which would put quotes around them and escape their
    // contents.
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
    // The digits come from the library's dump, not through int64, so an unsigned id above
    // INT64_MAX such as 9223372036854775808 survives where integer() would fall back. Fractions,
    // even 7.0, flags and nested values give the fallback.
    if (v->is_number_integer() || v->is_number_unsigned())
        return QString::fromStdString(v->dump());
    return fallback;
}

} // namespace json_util
