#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One claim of a red packet, as the detail query lists it.
class RedGrabListModel {
public:
    std::optional<QString> receiverId;       // also "uid"
    std::optional<QString> receiverNickname; // also "uname"
    std::optional<QString> receiverAvatar;
    std::optional<bool> lucky;     // also "best": the best-luck mark
    std::optional<QString> amount; // also "price"
    std::optional<QString> createTime;

    // Ids and amounts take the text form of any value; the other keys must hold their kind or be absent,
    // else ChatJsonError. A value that is no object throws too.
    static RedGrabListModel fromJson(const Json &json);
    // The six keys under their first names, absent values as null.
    Json toJson() const;

    bool operator==(const RedGrabListModel &) const = default;
};
