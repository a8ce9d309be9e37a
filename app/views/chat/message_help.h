#pragma once

#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

// Rules for messages that leave this client.
class MessageHelp {
public:
    // Nesting of replies and merged forwards beyond which content is refused unchecked.
    static constexpr int kMaxLocationCheckDepth = 32;
    // The IM typeu of a read receipt.
    static constexpr std::int64_t kReadReceiptTypeu = 59;

    // False when the message is a location message or contains one: a reply quoting one, or a merged
    // forward holding one, at any depth. The desktop client shows locations but never sends them.
    static bool canSendContent(std::int64_t type, const QString &content);
    // The same with the type as the JSON gives it: a number or its decimal text.
    static bool canSendContent(const Json &type, const Json &content);

    // Whether (type, content) is or holds a location message; content of replies and merged forwards is
    // decoded and searched. Content that is not JSON of the expected shape holds none; nesting of
    // kMaxLocationCheckDepth or more counts as holding one.
    static bool _containsLocation(const Json &type, const Json &content, int depth);

    // The read receipt of a conversation: toUid for a one-to-one chat, groupId for a group (the other one
    // empty). One frame to the service ("0") under a new fingerprint; answers whether the IM connection
    // wrote it. Best effort: nothing is kept for a resend.
    static bool sendReadMessage(const QString &toUid, const QString &groupId);
};
