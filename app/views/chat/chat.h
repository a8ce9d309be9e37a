#pragma once

#include <QVariant>

#include "app/router/desktop_chat_route.h"
#include "app/views/message/session_entity.h"

#include "app/components/placeholder_page.h"

// The one-to-one chat (a SessionEntity). It stands in until its subsystem is built.
class Chat : public PlaceholderPage, public DesktopChatRoute {
    Q_OBJECT
public:
    // `argument` is the conversation; anything else opens the page without one.
    explicit Chat(QVariant argument = QVariant(), QWidget *parent = nullptr);

    const QVariant &argument() const { return m_argument; }
    std::optional<SessionEntity> workspaceSession() const override;

private:
    QVariant m_argument;
};
