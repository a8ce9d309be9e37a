#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/ordered_hooks.h"

// Receives the data frames of the IM connection. The frame's content goes to the debug output and nowhere
// else; the messaging core then dispatches it by its `typeu` to the message, friend, group and call
// handlers. That core sits above the foundation, so it reaches the frames through `processors()`, which
// the app root fills. A handler's error ends that frame only: it is reported to the diagnostics error
// handler (which records kinds and places, never the content) and the next frame is handled normally.
// Virtual so that tests and benchmarks can count what arrives.
class ChatMessageEventListener {
public:
    // One received data frame as the connection decoded it.
    struct Frame {
        std::optional<QString> fingerprint;
        std::optional<QString> sender; // the frame's `from`: an IM session id
        std::optional<QString> dataContent;
        std::optional<std::int64_t> typeu;
    };
    using Processor = void(const Frame &frame);
    static OrderedHooks<Processor> &processors();

    ChatMessageEventListener() = default;
    virtual ~ChatMessageEventListener() = default;
    ChatMessageEventListener(const ChatMessageEventListener &) = delete;
    ChatMessageEventListener &operator=(const ChatMessageEventListener &) = delete;

    virtual void onMessageReceived(const std::optional<QString> &fingerprint,
                                   const std::optional<QString> &sender,
                                   const std::optional<QString> &dataContent,
                                   std::optional<std::int64_t> typeu);
};
