#pragma once

#include <QWidget>

#include <vector>

#include "app/router/desktop_chat_route.h"
#include "app/router/router_manager.h"
#include "app/views/message/session_entity.h"

// Conversations opened from a page under test, caught where the desktop detail pane would take them. This
// replaces the app root's pane opener; the test sets an empty one back when it ends.
inline void catchChatsInDetailPane(std::vector<SessionEntity> &chats)
{
    RouterManager::setDetailPaneOpener([&chats](QWidget *, QWidget *page) {
        auto *route = dynamic_cast<DesktopChatRoute *>(page);
        if (!route)
            return false;
        if (const auto session = route->workspaceSession())
            chats.push_back(*session);
        return true;
    });
}
