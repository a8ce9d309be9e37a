#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a red-packet-claimed notice (type 16): who sent the packet and who claimed it. Only the
// service writes it.
class RedNoticeBean {
public:
    std::optional<QString> fromId;
    std::optional<QString> fromName;
    std::optional<QString> toId;
    std::optional<QString> toName;

    // Absent input (none): every field absent. Otherwise each field the text form of its value, the empty
    // text for a missing or null key; a value that is no object reads as an empty object.
    static RedNoticeBean fromJson(const std::optional<Json> &json);
    // The message text decoded; text that is not JSON reads as an empty object.
    static RedNoticeBean fromText(const QString &text);
};
