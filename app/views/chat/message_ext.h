#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The one-line preview of a message: conversation rows, desktop notifications and quoted messages.
// Texts come from the current catalogue.
class MessageExt {
public:
    // Never fails: content that cannot be read gives "[消息]"; no content gives a single space.
    static QString parseMessageContentPreview(const std::optional<QString> &content, std::int64_t type);

    // The conversation-row preview. Group rows name the sender ("你" for the signed-in user) before the
    // preview, except for the service's notices; a group row without content is empty.
    static QString sessionContent(std::optional<std::int64_t> chatType, std::int64_t type,
                                  const std::optional<QString> &content,
                                  const std::optional<QString> &senderName,
                                  const std::optional<QString> &senderId);
};
