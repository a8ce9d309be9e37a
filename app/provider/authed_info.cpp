/*
 * Converts a user record between JSON and AuthedInfo, driven by one macro list of keys, so that
 * reading, writing and the key count stay in step. fromJsonText parses and hands over to fromJson,
 * which reads most keys strictly, then settles the four special ones, and returns no record once a
 * strict read fails. Writing runs over the same list. The special rules change values on the way
 * in, so a record written back can differ from the JSON it came from.
 */
#include "app/provider/authed_info.h"

#include "app/utils/utils.h"

namespace {

// The kind only picks the word used in an error message; which strict reader runs follows from the
// C++ type of the member. An entry whose kind disagrees with its member still parses by the
// member's type.
enum class FieldKind { Text, Flag, Integer };

// The service's keys in the order toJson writes them. The three members with a rule of their own
// (isStar, check, bubble) and the display name are read specially in fromJson.
#define AUTHED_INFO_FIELDS(X)                                                                                \
    X(accountNumber, Text)                                                                                   \
    X(addMethodCard, Text)                                                                                   \
    X(addMethodGroup, Text)                                                                                  \
    X(addMethodQr, Text)                                                                                     \
    X(allowNicknameSearch, Text)                                                                             \
    X(allowPhoneSearch, Text)                                                                                \
    X(automaticReplyContent, Text)                                                                           \
    X(automaticReplyStatus, Text)                                                                            \
    X(entering, Text)                                                                                        \
    X(hasPayPwd, Flag)                                                                                       \
    X(invitCode, Text)                                                                                       \
    X(latest_login_ip, Text)                                                                                 \
    X(latest_login_time, Text)                                                                               \
    X(liveStatus, Integer)                                                                                   \
    X(lockStatus, Text)                                                                                      \
    X(man, Flag)                                                                                             \
    X(maxFriend, Text)                                                                                       \
    X(messageReadStatus, Text)                                                                               \
    X(messageRoamingDuration, Text)                                                                          \
    X(messageVibrate, Text)                                                                                  \
    X(multipleDeviceLogin, Text)                                                                             \
    X(mustVersion4A, Text)                                                                                   \
    X(mustVersionDesc4A, Text)                                                                               \
    X(nickname, Text)                                                                                        \
    X(online, Flag)                                                                                          \
    X(phone, Text)                                                                                           \
    X(publicPersonalLocation, Text)                                                                          \
    X(realNameAuthenticationFlag, Flag)                                                                      \
    X(register_time, Text)                                                                                   \
    X(token, Text)                                                                                           \
    X(userAvatarFileName, Text)                                                                              \
    X(userGoodNumber, Text)                                                                                  \
    X(userPsw, Text)                                                                                         \
    X(userType, Text)                                                                                        \
    X(userVip, Text)                                                                                         \
    X(user_mail, Text)                                                                                       \
    X(user_sex, Text)                                                                                        \
    X(user_uid, Text)                                                                                        \
    X(check, Flag)                                                                                           \
    X(shopToken, Text)                                                                                       \
    X(whatsUp, Text)                                                                                         \
    X(friendRemark, Text)                                                                                    \
    X(friendMobileNum, Text)                                                                                 \
    X(friendMoreDesc, Text)                                                                                  \
    X(isBlackmail, Text)                                                                                     \
    X(oppositeBlackmail, Text)                                                                               \
    X(isStar, Text)                                                                                          \
    X(ex1, Text)                                                                                             \
    X(ex10, Text)                                                                                            \
    X(satoken, Text)                                                                                         \
    X(isEmployee, Flag)                                                                                      \
    X(birthday, Text)                                                                                        \
    X(age, Integer)                                                                                          \
    X(myBackgroundUrl, Text)                                                                                 \
    X(merId, Text)                                                                                           \
    X(shopId, Integer)                                                                                       \
    X(headFrameUrl, Text)                                                                                    \
    X(nobilityUrl, Text)                                                                                     \
    X(danUrl, Text)                                                                                          \
    X(bubble, Integer)                                                                                       \
    X(vehicle, Text)                                                                                         \
    X(vehicleGif, Text)                                                                                      \
    X(userVipEndTime, Text)

#define AUTHED_INFO_COUNT(name, kind) +1
// Each entry expands to +1, so the sum is the length of the list. Adding or removing a key without
// changing kKeyCount stops the build here.
static_assert(0 AUTHED_INFO_FIELDS(AUTHED_INFO_COUNT) == AuthedInfo::kKeyCount);
#undef AUTHED_INFO_COUNT

const char *kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
        return "text";
    case FieldKind::Flag:
        return "flag";
    case FieldKind::Integer:
        return "integer";
    }
    return "value";
}

// Reads one key strictly into `out`; false (with `error` set) when the value has another kind.
template <class T>
bool readAsIs(const Json &json, const char *key, FieldKind kind, std::optional<T> &out, QString &error)
{
    // T is deduced from the member passed as `out`: QString and bool have their own readers and
    // any other type falls to the integer one, so a member of a new type needs its own branch.
    json_util::Strict<T> read;
    if constexpr (std::is_same_v<T, QString>)
        read = json_util::strictText(json, key);
    else if constexpr (std::is_same_v<T, bool>)
        read = json_util::strictFlag(json, key);
    else
        read = json_util::strictInteger(json, key);
    if (read.error) {
        // A failed read of online, for example, reports that "online" must be a flag or null.
        // `out` keeps its earlier value on this path.
        error = QStringLiteral("format error: \"%1\" must be a %2 or null")
                    .arg(QLatin1String(key), QLatin1String(kindName(kind)));
        return false;
    }
    out = read.value;
    return true;
}

// The text form of any JSON value, as the star switch is sent in several kinds.
QString anyToText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    // A missing key and an explicit null both become the word null as text, so isStar holds a
    // value after every successful read.
    if (it == json.end() || it->is_null())
        return QStringLiteral("null");
    // A JSON string is returned without the quotes that a dump would add; other kinds take their
    // JSON form, so true becomes the text "true".
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    return json_util::dump(*it);
}

template <class T> Json toJsonValue(const std::optional<T> &value)
{
    // Both branches are wrapped in Json to give the conditional one type. An empty optional
    // becomes JSON null, which keeps its key in the written object.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

std::optional<AuthedInfo> AuthedInfo::fromJson(const Json &json, QString *error)
{
    QString err;
    // Messages gather in `err` because readAsIs needs a real string to write to, while the caller
    // may pass a null `error`. Failing paths return through here, which copies the message only if
    // it is wanted; on success the caller's string is left untouched.
    auto fail = [&]() -> std::optional<AuthedInfo> {
        if (error)
            *error = err;
        return std::nullopt;
    };
    if (!json.is_object()) {
        err = QStringLiteral("format error: a user record must be a JSON object");
        return fail();
    }

    AuthedInfo info;
// #name is the JSON key and the bare name is the member, so the two must be spelled alike: X(age,
// Integer) reads "age" into info.age. The name test is a run-time if, so the body is compiled for
// the four skipped keys too, and their members must also be std::optional.
#define AUTHED_INFO_READ(name, kind)                                                                         \
    if (std::string_view(#name) != "nickname" && std::string_view(#name) != "isStar" &&                      \
        std::string_view(#name) != "check" && std::string_view(#name) != "bubble") {                         \
        if (!readAsIs(json, #name, FieldKind::kind, info.name, err))                                         \
            return fail();                                                                                   \
    }
    // Keys are read in list order, so with several bad values the error names the first in the
    // list. This pass must come before the name choice below, which needs friendRemark.
    AUTHED_INFO_FIELDS(AUTHED_INFO_READ)
#undef AUTHED_INFO_READ

    // Display name: the remark when set, else the user's own nickname (which must then be present).
    const bool hasRemark = !Utils::isEmpty(info.friendRemark);
    if (hasRemark) {
        // The JSON nickname is not looked at in this case, so neither its absence nor its kind
        // matters. With nickname "Ann" and friendRemark "Boss" the member holds "Boss", and toJson
        // writes "Boss" under both keys.
        info.nickname = info.friendRemark;
    } else {
        if (!readAsIs(json, "nickname", FieldKind::Text, info.nickname, err))
            return fail();
        if (!info.nickname) {
            err = QStringLiteral("format error: \"nickname\" is missing and no remark is set");
            return fail();
        }
    }
    // The dereference needs a value from either branch: the second has just checked for one, and
    // the first relies on Utils::isEmpty counting an absent remark as empty. The letter follows
    // the display name chosen above; it is not in the key list, so toJson leaves it out.
    info.firstLetter = Utils::getFirstLetter(*info.nickname);

    info.isStar = anyToText(json, "isStar");

    std::optional<bool> check;
    if (!readAsIs(json, "check", FieldKind::Flag, check, err))
        return fail();
    // Null counts as false, so toJson then writes false and not null.
    info.check = check.value_or(false);

    std::optional<std::int64_t> bubble;
    if (!readAsIs(json, "bubble", FieldKind::Integer, bubble, err))
        return fail();
    // A record without a bubble gets -1, while an explicit 0 stays 0.
    info.bubble = bubble.value_or(-1);

    return info;
}

std::optional<AuthedInfo> AuthedInfo::fromJsonText(const QString &text, QString *error)
{
    const auto json = json_util::parse(text);
    // Text that does not parse gets its own message; parsed JSON that is not an object is refused
    // in fromJson.
    if (!json) {
        if (error)
            *error = QStringLiteral("format error: not JSON");
        return std::nullopt;
    }
    return fromJson(*json, error);
}

Json AuthedInfo::toJson() const
{
    Json json = Json::object();
// The kind is ignored here, as the member's type picks the toJsonValue instance. Every listed key
// is written, with null for an empty member.
#define AUTHED_INFO_WRITE(name, kind) json[#name] = toJsonValue(name);
    AUTHED_INFO_FIELDS(AUTHED_INFO_WRITE)
#undef AUTHED_INFO_WRITE
    return json;
}

// The text can be read back only if the record has a nickname or a remark: with neither, nickname
// is written as null, which fromJson refuses.
QString AuthedInfo::toJsonText() const
{
    return json_util::dump(toJson());
}

#undef AUTHED_INFO_FIELDS
