#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "app/utils/json_util.h"

// A conversation record that cannot be read: the JSON value or a cached row is malformed.
class SessionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One conversation of the list, and the argument that opens a chat screen. Every field may be missing except
// `deleted`; a missing chatType is not the same as 0 (the merge renames only records that say 0).
struct SessionEntity {
    std::optional<std::int64_t> chatType; // 0 one-to-one, 2 group, 3 customer service
    std::optional<std::int64_t> cloudId;
    std::optional<QString> id;
    std::optional<QString> lastNickName;
    std::optional<QString> lastUid;
    std::optional<QString> message;
    std::optional<std::int64_t> msgTime2; // epoch ms
    std::optional<std::int64_t> msgType;
    std::optional<QString> nickName;
    std::optional<std::int64_t> recordId;
    std::optional<QString> topping; // "1" pinned, "0" not
    std::optional<std::int64_t> unreadEntries;
    std::optional<std::int64_t> nodisturb; // 1 muted
    std::optional<QString> timeText;       // the row's time label; derived, never serialised
    std::optional<std::int64_t> joinVerifyCount;
    std::optional<std::int64_t> at; // 1 or 2: the row shows the mention marker
    std::optional<QString> fp;
    bool deleted = false;
    std::optional<std::int64_t> clearTime2; // epoch ms

    // Reads a decoded JSON value tolerantly; throws SessionFormatError for a value that is not an object
    // or whose chatType or deleted cannot be read.
    static SessionEntity fromJson(const Json &value);
    // The 18 stored keys in their fixed order, missing values as null.
    Json toJson() const;

    // "chatType:id" (0 for a missing chat type, "null" for a missing id): the key the conversation is
    // cached, merged and selected by.
    QString cacheKey() const;
    // The id, empty when missing.
    QString idText() const { return id.value_or(QString()); }
    bool isPinned() const { return topping == QStringLiteral("1"); }
    bool isMuted() const { return nodisturb == 1; }
    // The row's time label from msgTime2; every parse and update calls it.
    void refreshTimeText();

    friend bool operator==(const SessionEntity &, const SessionEntity &) = default;
};

Q_DECLARE_METATYPE(SessionEntity)
// Its members hold no pointers into themselves, so lists move records by memory copy (a reorder of a long
// list is one block move).
Q_DECLARE_TYPEINFO(SessionEntity, Q_RELOCATABLE_TYPE);

// The tolerant readers of the wire and cache forms, one per kind of field.
namespace session_json {

// An integer; a text trimmed and read as a decimal integer; a float without fraction. Else none.
std::optional<std::int64_t> asInt(const Json &value);
// A text, or the text form of a number. Else none.
std::optional<QString> asString(const Json &value);
// asInt within 0 ... 8640000000000000 (the largest millisecond count of a date).
std::optional<std::int64_t> asTimestamp(const Json &value);
// A flag; "true"/"false" in any case and spacing; asInt 1 or 0. Else none.
std::optional<bool> asFlag(const Json &value);

} // namespace session_json
