#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

// The one JSON layer of the client. Records keep the key order of the wire (ordered_json) and tell
// integers, fractions, texts and flags apart. Nothing here throws on bad input.
using Json = nlohmann::ordered_json;

namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
    static void from_json(const ordered_json &j, QString &s)
    {
        s = j.is_string() ? QString::fromStdString(j.get_ref<const std::string &>()) : QString();
    }
};
} // namespace nlohmann

namespace json_util {

// The deepest nesting of arrays and objects that parse() reads. Every tree it builds is therefore shallow
// enough for the recursive copies, dumps and destruction of the JSON library: a text from outside nested
// 100,000 deep would otherwise end the process on a stack overflow.
inline constexpr int kMaxDepth = 256;

// Whether the arrays and objects of `text` nest at most `bound` deep (brackets inside strings do not count).
// One pass over the text, nothing allocated; the text need not be valid JSON.
bool nestingWithin(QByteArrayView utf8, int bound = kMaxDepth);
bool nestingWithin(QStringView text, int bound = kMaxDepth);

// Parses JSON text; none when the text is not JSON or nests deeper than kMaxDepth (never throws). A text
// refused for its depth is refused before any tree is built, and the refusal handler is told.
std::optional<Json> parse(const QByteArray &utf8);
std::optional<Json> parse(const QString &text);

// Whether parse() would read `text` as far as its nesting goes; a refusal is reported as parse() reports it.
// For the places that only need to know whether a text is readable before they show it.
bool nestingAccepted(const QString &text);

// Told of every text parse() refuses for its depth (from whichever thread parsed it); none by default.
// Answers the handler it replaces.
using DepthRefusalHandler = void (*)(QByteArrayView utf8);
DepthRefusalHandler setDepthRefusalHandler(DepthRefusalHandler handler);

// Compact JSON text with non-ASCII characters kept as UTF-8; invalid UTF-8 in strings is replaced.
QString dump(const Json &value);
QByteArray dumpUtf8(const Json &value);
// Appends the JSON text of the string `text` to `out`, exactly as dump() writes Json(text), without building
// the value (the frames written for every message received go through here).
void appendString(QString &out, QStringView text);

// Result of a strict read: absent (missing or null), a value, or an error (present with another kind).
template <class T> struct Strict {
    std::optional<T> value;
    bool error = false;

    bool ok() const { return !error; }
    bool present() const { return value.has_value(); }
    T valueOr(T fallback) const { return value.value_or(std::move(fallback)); }
};

// Strict reads by kind. `obj` that is not an object gives absent for every key.
Strict<QString> strictText(const Json &obj, const char *key);
Strict<bool> strictFlag(const Json &obj, const char *key);
Strict<std::int64_t> strictInteger(const Json &obj, const char *key); // integral numbers only
Strict<double> strictFraction(const Json &obj, const char *key);      // any number

// Tolerant reads: a missing, null or mistyped value gives the fallback.
QString text(const Json &obj, const char *key, const QString &fallback = QString());
bool flag(const Json &obj, const char *key, bool fallback = false);
std::int64_t integer(const Json &obj, const char *key, std::int64_t fallback = 0);
double fraction(const Json &obj, const char *key, double fallback = 0.0);
// The text form of the key's value: a text as it is, any other value as its JSON text (7 -> "7");
// absent for a missing key, JSON null or an `obj` that is no object.
std::optional<QString> textForm(const Json &obj, const char *key);
// Ids are texts on the wire but some endpoints send numbers: either kind becomes text.
QString idText(const Json &obj, const char *key, const QString &fallback = QString());

} // namespace json_util
