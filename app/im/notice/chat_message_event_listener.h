#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Receives the data frames of the IM connection. The messaging core dispatches each frame by its
// `typeu` to the message, friend, group and call handlers; a `typeu` it does not know is ignored.
// Virtual so that tests and benchmarks can count what arrives.
class ChatMessageEventListener {
public:
    ChatMessageEventListener() = default;
    virtual ~ChatMessageEventListener() = default;
    ChatMessageEventListener(const ChatMessageEventListener &) = delete;
    ChatMessageEventListener &operator=(const ChatMessageEventListener &) = delete;

    virtual void onMessageReceived(const std::optional<QString> &fingerprint,
                                   const std::optional<QString> &sender,
                                   const std::optional<QString> &dataContent,
                                   std::optional<std::int64_t> typeu);
};
