#pragma once

#include <optional>

#include "app/views/message/session_entity.h"

// Implemented by pages that can be shown in the desktop detail pane.
class DesktopChatRoute
{
public:
    virtual ~DesktopChatRoute() = default;
    // The conversation to open in the pane, if any.
    virtual std::optional<SessionEntity> workspaceSession() const = 0;
};
