#pragma once

#include <functional>

#include "app/components/placeholder_page.h"
#include "app/views/message/session_entity.h"

// The contact list. It stands in until its subsystem is built.
class Contact : public PlaceholderPage {
    Q_OBJECT
public:
    // Opens a conversation; the home shell hands its own opener so that a chat started from the contacts
    // lands in the messages pane. Empty where the page is opened on its own (the "/contact" route).
    using OpenChatHandler = std::function<void(const SessionEntity &session)>;

    explicit Contact(OpenChatHandler onOpenChat = {}, QWidget *parent = nullptr);

    const OpenChatHandler &onOpenChat() const { return m_onOpenChat; }

private:
    OpenChatHandler m_onOpenChat;
};
