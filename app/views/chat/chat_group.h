#pragma once

#include <QVariant>

#include <functional>

#include "app/router/desktop_chat_route.h"
#include "app/views/message/session_entity.h"

#include "app/components/placeholder_page.h"

// The group chat (a SessionEntity). It stands in until its subsystem is built.
class ChatGroup : public PlaceholderPage, public DesktopChatRoute {
    Q_OBJECT
public:
    // `argument` is the conversation; anything else opens the page without one.
    // `onClose` is given in the desktop pane only: leaving the screen calls it instead of popping a route.
    explicit ChatGroup(QVariant argument = QVariant(), std::function<void()> onClose = {},
                       QWidget *parent = nullptr);

    const QVariant &argument() const { return m_argument; }
    std::optional<SessionEntity> workspaceSession() const override;
    const std::function<void()> &onClose() const { return m_onClose; }

private:
    QVariant m_argument;
    std::function<void()> m_onClose;
};
