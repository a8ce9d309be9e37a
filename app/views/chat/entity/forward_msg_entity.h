#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_record.h"

// Messages forwarded together: in memory for a one-by-one forward, and as the body of a merged
// forward (type 11).
class ForwardMsgEntity {
public:
    static constexpr double kOneByOne = 1;
    static constexpr double kMerged = 2;

    std::optional<double> type;
    std::optional<QString> fromName;      // the forwarding user's nickname (merged only)
    std::optional<QString> toName;        // the conversation the messages come from (merged only)
    std::optional<std::int64_t> chatType; // that conversation's chat type (merged only)
    // Oldest first in a merged body; no list when the key is missing.
    std::optional<std::vector<ChatRecord>> message;

    // Every element of `message` is read as a ChatRecord; one that does not read fails the whole body.
    static ForwardMsgEntity fromJson(const Json &json); // throws ChatJsonError
    // `message` is left out when there is no list.
    Json toJson() const;
};

// Route arguments carry it in a QVariant (the forward picker, the merged-forward page).
Q_DECLARE_METATYPE(ForwardMsgEntity)
