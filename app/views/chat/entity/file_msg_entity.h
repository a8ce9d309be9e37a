#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a file message (type 5).
class FileMsgEntity {
public:
    std::optional<QString> fileName;
    // The size as text. Senders differ in writing a number or a text, so reading takes the text form of
    // whatever is there: 1024 gives "1024", and a missing key gives "null".
    std::optional<QString> fileLength;
    std::optional<QString> fileUrl;
    std::optional<QString> md5;

    static FileMsgEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
