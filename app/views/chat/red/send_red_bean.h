#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The body of a red-packet message (type 12). The service writes it; the client only reads it and, after
// the first tap, writes it back into its own copy of the message with the local isClick mark. Keys the
// client does not read are carried unchanged.
class SendRedBean {
public:
    std::optional<QString> id;
    std::optional<QString> srcUid;
    std::optional<QString> srcName;
    std::optional<QString> destUid;
    std::optional<QString> destType;
    std::optional<QString> title;
    std::optional<QString> cover;
    std::optional<QString> price;
    std::optional<std::int64_t> num;
    std::optional<QString> type;   // "1" normal, "2" lucky, "3" exclusive
    std::optional<QString> status; // "1" open, "2" all taken, else expired
    std::optional<QString> createTime;
    std::optional<QString> endTime;
    std::optional<QString> exclusiveUid;
    std::optional<QString> exclusiveNames;
    bool receive = false;
    std::optional<bool> isClick;

    // Never throws: anything but an object gives the empty packet. Texts take the text form of any value
    // (7 -> "7"); "num" takes an integer or a decimal text; "receive" is true only for JSON true; an
    // "isClick" that is not a flag reads as absent.
    static SendRedBean fromJson(const Json &json);
    // The message text decoded; text that is not JSON gives the empty packet.
    static SendRedBean fromText(const QString &text);
    // The present fields in wire order; "receive" always.
    Json toJson() const;

    // 0 normal, 1 lucky, 2 exclusive.
    int subType() const;
    // 0 can be opened, 1 all taken, 2 expired.
    int statusInt() const;
};
