#include "app/im/notice/chat_message_event_listener.h"

void ChatMessageEventListener::onMessageReceived(const std::optional<QString> &,
                                                 const std::optional<QString> &,
                                                 const std::optional<QString> &, std::optional<std::int64_t>)
{
    // The handlers of the messaging core hook in here; until then received frames end here.
}
