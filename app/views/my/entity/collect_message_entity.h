#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One collected message as the collection service lists it. Everything but the message type is optional;
// the type decides how the message is shown, so a record without a readable one is not a collected message.
class CollectMessageEntity {
public:
    std::optional<std::int64_t> id; // the collection record's id: what a delete names
    std::optional<QString> uid;     // the collecting user
    // The body as the chat message carried it: plain text, an image URL, or the JSON text of a video or
    // file body.
    std::optional<QString> content;
    std::optional<QString> fingerprint;
    std::optional<QString> fromUid;
    std::optional<QString> createTime; // shown as the service formats it
    std::int64_t type = 0;             // the chat message type: 0 text, 1 image, 5 file, 6 video, ...
    std::optional<QString> fromName;

    // Optional keys read tolerantly (a missing or mistyped value is absent; an id may come as decimal
    // text). "type" is required: an integer or the decimal text of one. None, with the reason in `error`,
    // when the value is no object or the type is missing or not an integer.
    static std::optional<CollectMessageEntity> fromJson(const Json &json, QString *error = nullptr);
    // id, uid, content, fingerprint, fromUid, createTime, type (an integer), fromName; absent ones as null.
    Json toJson() const;
};
