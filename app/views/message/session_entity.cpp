/*
 * Turns conversation records into JSON and back. Reading goes member by member through field(),
 * where a missing key looks like a null one, and then through one of the tolerant readers, which
 * answers an unreadable value with an empty optional instead of an error. Only a chatType or
 * deleted that is present but unreadable, or a value that is no object, makes fromJson throw.
 * toJson writes the stored members back without timeText, which fromJson rebuilds from msgTime2.
 */
#include "app/views/message/session_entity.h"

#include <cmath>
#include <limits>

#include "app/views/chat/message_date_utils.h"

namespace session_json {

namespace {
constexpr std::int64_t kMaxTimestamp = 8640000000000000LL;
} // namespace

std::optional<std::int64_t> asInt(const Json &value)
{
    if (value.is_number_integer()) {
        // is_number_integer() also holds for unsigned numbers, so these are range-checked first:
        // 9223372036854775808 gives none instead of wrapping to a negative value.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    // " 42 " reads as 42; "4.0", "12a" and an empty text give none, since toLongLong accepts
    // nothing but an integer.
    if (value.is_string()) {
        bool ok = false;
        const qlonglong parsed =
            QString::fromStdString(value.get_ref<const std::string &>()).trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
    }
    // 3.0 reads as 3 and 2.5 as none. The range test has to come before the cast, because casting
    // a double that does not fit is undefined.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself does not fit; everything below it with no fraction does.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<QString> asString(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    // A numeric id 42 and the text "42" end up as the same string, and so under the same cache
    // key.
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return std::nullopt;
}

std::optional<std::int64_t> asTimestamp(const Json &value)
{
    const auto n = asInt(value);
    if (!n || *n < 0 || *n > kMaxTimestamp)
        return std::nullopt;
    return n;
}

std::optional<bool> asFlag(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const QString t = QString::fromStdString(value.get_ref<const std::string &>()).trimmed().toLower();
        if (t == QLatin1String("true"))
            return true;
        if (t == QLatin1String("false"))
            return false;
    }
    // Texts such as "1" and numbers such as 1.0 are settled here; 2 gives none. An empty n equals
    // neither 1 nor 0, so it needs no test of its own.
    const auto n = asInt(value);
    if (n == 1)
        return true;
    if (n == 0)
        return false;
    return std::nullopt;
}

} // namespace session_json

namespace {

// The result refers into `object` or to the shared null, so it must not outlive the object it was
// taken from.
const Json &field(const Json &object, const char *key)
{
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

template <class T> Json jsonOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

SessionEntity SessionEntity::fromJson(const Json &value)
{
    using namespace session_json;
    SessionEntity s;
    s.deleted = false;
    if (!value.is_object())
        throw SessionFormatError("Conversation must be an object");
    // Missing or null leaves the type empty, but an unreadable one has to fail: cacheKey() writes
    // an empty type as 0, so a damaged group record with id 7 would take the key "0:7" of a
    // one-to-one conversation.
    const Json &chatType = field(value, "chatType");
    s.chatType = asInt(chatType);
    if (!chatType.is_null() && !s.chatType)
        throw SessionFormatError("Invalid conversation type");
    s.cloudId = asInt(field(value, "cloudId"));
    s.id = asString(field(value, "id"));
    s.lastNickName = asString(field(value, "lastNickName"));
    s.message = asString(field(value, "message"));
    s.msgTime2 = asTimestamp(field(value, "msgTime2"));
    s.msgType = asInt(field(value, "msgType"));
    s.nickName = asString(field(value, "nickName"));
    s.recordId = asInt(field(value, "recordId"));
    // Missing and unreadable flags both fall to "0", so topping is never empty after a parse;
    // nodisturb below follows the same rule with numbers.
    s.topping = asFlag(field(value, "topping")) == true ? QStringLiteral("1") : QStringLiteral("0");
    s.unreadEntries = asInt(field(value, "unreadEntries"));
    s.joinVerifyCount = asInt(field(value, "joinVerifyCount"));
    s.nodisturb = asFlag(field(value, "nodisturb")) == true ? 1 : 0;
    // Needs msgTime2, so it has to stay after that member is read.
    s.refreshTimeText();
    s.lastUid = asString(field(value, "lastUid"));
    s.at = asInt(field(value, "at"));
    // Missing or null means not deleted; a value such as 2 throws rather than being taken for
    // either state.
    const Json &deleted = field(value, "deleted");
    const auto flag = asFlag(deleted);
    if (!deleted.is_null() && !flag)
        throw SessionFormatError("Invalid conversation deletion flag");
    s.deleted = flag.value_or(false);
    s.clearTime2 = asTimestamp(field(value, "clearTime2"));
    s.fp = asString(field(value, "fp"));
    return s;
}

Json SessionEntity::toJson() const
{
    Json out = Json::object();
    // Every conversation written to the cache passes here: the 18 keys are distinct and in their fixed
    // order, so they go straight into the object's storage without a lookup each.
    auto &fields = out.get_ref<Json::object_t &>();
    fields.reserve(18);
    fields.emplace_back("chatType", jsonOrNull(chatType));
    fields.emplace_back("cloudId", jsonOrNull(cloudId));
    fields.emplace_back("id", jsonOrNull(id));
    fields.emplace_back("lastNickName", jsonOrNull(lastNickName));
    fields.emplace_back("message", jsonOrNull(message));
    fields.emplace_back("msgTime2", jsonOrNull(msgTime2));
    fields.emplace_back("msgType", jsonOrNull(msgType));
    fields.emplace_back("nickName", jsonOrNull(nickName));
    fields.emplace_back("recordId", jsonOrNull(recordId));
    fields.emplace_back("topping", jsonOrNull(topping));
    fields.emplace_back("unreadEntries", jsonOrNull(unreadEntries));
    fields.emplace_back("nodisturb", jsonOrNull(nodisturb));
    fields.emplace_back("joinVerifyCount", jsonOrNull(joinVerifyCount));
    fields.emplace_back("at", jsonOrNull(at));
    fields.emplace_back("fp", jsonOrNull(fp));
    fields.emplace_back("lastUid", jsonOrNull(lastUid));
    fields.emplace_back("deleted", Json(deleted));
    fields.emplace_back("clearTime2", jsonOrNull(clearTime2));
    return out;
}

// Type 2 with id "15" gives "2:15", and a record with neither gives "0:null". A missing type and
// type 0 share a key when their ids match.
QString SessionEntity::cacheKey() const
{
    return QString::number(chatType.value_or(0)) + QLatin1Char(':') + id.value_or(QStringLiteral("null"));
}

// The label takes part in operator==, so a record whose msgTime2 changed without this call can
// differ from a freshly parsed one.
void SessionEntity::refreshTimeText()
{
    timeText = MessageDateUtils::timeUtils(QString(), msgTime2);
}
