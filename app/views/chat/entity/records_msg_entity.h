#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_record.h"

// One page of chat history as the service answers it.
class RecordsMsgEntity {
public:
    std::optional<std::vector<ChatRecord>> records; // no list when the key is missing

    static RecordsMsgEntity fromJson(const Json &json); // throws ChatJsonError
    // The reply pipeline's form: none and the reason instead of throwing.
    static std::optional<RecordsMsgEntity> fromJson(const Json &json, QString *error);
    // `records` is left out when there is no list.
    Json toJson() const;

    // A list of records under `key`: none when missing or null; anything but a list of records throws.
    static std::optional<std::vector<ChatRecord>> readRecordList(const Json &obj, const char *key);
    static Json writeRecordList(const std::vector<ChatRecord> &records);
};
