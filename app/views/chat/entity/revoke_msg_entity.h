#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The body of a revoke notice (type 91): who revoked which message.
class RevokeMsgEntity {
public:
    std::optional<std::int64_t> identity; // the revoker's role: 1 group owner, 2 group admin, else 0
    std::optional<QString> operatorUserId;
    std::optional<QString> operatorName;
    std::optional<std::int64_t> operatorMsgType; // type of the revoked message
    std::optional<QString> operatorContent;      // its content
    std::optional<QString> operatorMsgSendUserId;
    std::optional<QString> operatorMsgSendName;
    std::optional<QString> operatorFp;    // its fingerprint
    std::optional<std::int64_t> chatType; // 2 in a group; empty in one-to-one chats
    std::optional<QString> gId;           // empty in one-to-one chats
    // The service revoked it. Read as true for the flag true or the text "true" (both are sent), else false.
    std::optional<bool> systemRevoke;
    std::optional<QString> reason; // why the service revoked it

    static RevokeMsgEntity fromJson(const Json &json); // throws ChatJsonError
    // The twelve keys in their wire order.
    Json toJson() const;
};
