/*
 * Reads a collected message from JSON and writes it back. fromJson settles the type first, because
 * a record without one is rejected, then fills the optional fields through helpers that turn a
 * mistyped value into an absent one. toJson writes every key, and numbers that arrived as decimal
 * text leave as plain numbers.
 */
#include "app/views/my/entity/collect_message_entity.h"

namespace {

std::optional<QString> collectText(const Json &o, const char *key)
{
    const json_util::Strict<QString> read = json_util::strictText(o, key);
    return read.ok() ? read.value : std::nullopt;
}

// A decimal integer without anything around it; a fraction, an empty text or trailing signs are none.
std::optional<std::int64_t> collectIntegerText(const QString &text)
{
    bool ok = false;
    // A value beyond 64 bits fails too: 9223372036854775808 is one too many and gives none.
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Tries a JSON number first, then text: 42 and "42" both give 42, while "1.5" gives none.
std::optional<std::int64_t> collectInteger(const Json &o, const char *key)
{
    const json_util::Strict<std::int64_t> number = json_util::strictInteger(o, key);
    if (number.ok() && number.present())
        return number.value;
    const json_util::Strict<QString> text = json_util::strictText(o, key);
    if (text.ok() && text.present())
        return collectIntegerText(*text.value);
    return std::nullopt;
}

template <class T> Json collectOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

std::optional<CollectMessageEntity> CollectMessageEntity::fromJson(const Json &json, QString *error)
{
    // `error` may be null and is written only on failure, so the caller must go by the returned
    // optional and not by old text left in `error`.
    const auto fail = [error](const char *reason) -> std::optional<CollectMessageEntity> {
        if (error)
            *error = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (!json.is_object())
        return fail("notAnObject");
    const std::optional<std::int64_t> type = collectInteger(json, "type");
    // contains() is tested before json["type"], so a missing key is not indexed. A missing or null
    // type reports typeMissing; the text "abc" reports typeNotInteger.
    if (!type)
        return fail(json.contains("type") && !json["type"].is_null() ? "typeNotInteger" : "typeMissing");
    CollectMessageEntity e;
    e.id = collectInteger(json, "id");
    e.uid = collectText(json, "uid");
    e.content = collectText(json, "content");
    e.fingerprint = collectText(json, "fingerprint");
    e.fromUid = collectText(json, "fromUid");
    e.createTime = collectText(json, "createTime");
    e.type = *type;
    e.fromName = collectText(json, "fromName");
    return e;
}

Json CollectMessageEntity::toJson() const
{
    Json j = Json::object();
    j["id"] = collectOrNull(id);
    j["uid"] = collectOrNull(uid);
    j["content"] = collectOrNull(content);
    j["fingerprint"] = collectOrNull(fingerprint);
    j["fromUid"] = collectOrNull(fromUid);
    j["createTime"] = collectOrNull(createTime);
    j["type"] = type;
    j["fromName"] = collectOrNull(fromName);
    return j;
}
