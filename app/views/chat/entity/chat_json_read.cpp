/*
 * Turns JSON values into optionals, with ChatJsonError for a value of the wrong kind. The plain
 * reads hand the work to json_util's strict reads and pass the answer through take(), while the
 * list and text-form reads find their value with member(). The templates over the object type hold
 * the logic shared by the Json and FlatObject overloads, which keeps their answers alike.
 */
#include "app/views/chat/entity/chat_json_read.h"

#include "app/utils/json_flat.h"

#include <cmath>
#include <limits>

namespace chat_json {

namespace {

[[noreturn]] void wrongKind(const char *key)
{
    throw ChatJsonError(QStringLiteral("\"%1\" holds a value of another kind").arg(QLatin1String(key)));
}

template <class T> std::optional<T> take(const json_util::Strict<T> &read, const char *key)
{
    // The error is looked at first, so a value of the wrong kind can't pass for an absent one.
    if (read.error)
        wrongKind(key);
    return read.value;
}

// A value that is no object, a missing key and a null all give nullptr. The pointer leads into
// `obj` and lasts only as long as that value stays unchanged.
const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json *member(const json_util::FlatObject &obj, const char *key)
{
    return obj.member(key);
}

template <class Object> QString textFormOf(const Object &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return QStringLiteral("null");
    // Returned before the dump below, which would put quotes around the text.
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    return json_util::dump(*v);
}

// The text "2" gives 2, while "2.5", an empty text or a number beyond 64 bits throws. A value that
// is not a text, or is absent, goes on to the plain integer read.
template <class Object> std::optional<std::int64_t> integerOrDecimalTextOf(const Object &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (v && v->is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(v->get_ref<const std::string &>()).toLongLong(&ok, 10);
        if (!ok)
            throw ChatJsonError(
                QStringLiteral("\"%1\" holds a text that is not a decimal integer").arg(QLatin1String(key)));
        return parsed;
    }
    return integer(obj, key);
}

} // namespace

// Hands back the same reference it was given, so the argument must outlive the use of the result.
const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw ChatJsonError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(what)));
    return value;
}

std::optional<QString> text(const Json &obj, const char *key)
{
    return take(json_util::strictText(obj, key), key);
}

std::optional<std::int64_t> integer(const Json &obj, const char *key)
{
    return take(json_util::strictInteger(obj, key), key);
}

std::optional<bool> flag(const Json &obj, const char *key)
{
    return take(json_util::strictFlag(obj, key), key);
}

std::optional<double> number(const Json &obj, const char *key)
{
    return take(json_util::strictFraction(obj, key), key);
}

std::optional<QStringList> textList(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    // An empty array gives an empty list, which differs from the nullopt of an absent key.
    if (!v->is_array())
        wrongKind(key);
    QStringList list;
    list.reserve(static_cast<qsizetype>(v->size()));
    for (const Json &element : *v) {
        // One element of another kind, null included, fails the whole list, so no shortened list
        // is returned.
        if (!element.is_string())
            wrongKind(key);
        list.append(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return list;
}

QString textForm(const Json &obj, const char *key)
{
    return textFormOf(obj, key);
}

std::optional<std::int64_t> integerOrDecimalText(const Json &obj, const char *key)
{
    return integerOrDecimalTextOf(obj, key);
}

std::optional<QString> text(const json_util::FlatObject &obj, const char *key)
{
    return take(json_util::strictText(obj, key), key);
}

std::optional<std::int64_t> integer(const json_util::FlatObject &obj, const char *key)
{
    return take(json_util::strictInteger(obj, key), key);
}

QString textForm(const json_util::FlatObject &obj, const char *key)
{
    return textFormOf(obj, key);
}

std::optional<std::int64_t> integerOrDecimalText(const json_util::FlatObject &obj, const char *key)
{
    return integerOrDecimalTextOf(obj, key);
}

Json parseObject(const QString &text, const char *what)
{
    std::optional<Json> parsed = json_util::parse(text);
    if (!parsed)
        throw ChatJsonError(QStringLiteral("%1 is not JSON").arg(QLatin1String(what)));
    requireObject(*parsed, what);
    // Without the move the whole JSON tree would be copied, since a dereferenced optional is not
    // moved implicitly.
    return std::move(*parsed);
}

Json orNull(const std::optional<double> &value)
{
    if (!value)
        return nullptr;
    const double v = *value;
    // Within 9.0e15, just below 2^53, a double holds every integer exactly and the cast can't
    // overflow. So 1.0 becomes 1, while 0.5 and 1.0e16 stay doubles.
    if (std::isfinite(v) && std::trunc(v) == v && v >= -9.0e15 && v <= 9.0e15)
        return static_cast<std::int64_t>(v);
    return v;
}

} // namespace chat_json
