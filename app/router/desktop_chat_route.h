#pragma once

#include <optional>

// The conversation record belongs to the message feature; the router only names it.
struct SessionEntity;

// Implemented by pages that can be shown in the desktop detail pane. The router hands such pages to the
// detail-pane opener the app root installs (RouterManager::setDetailPaneOpener).
class DesktopChatRoute {
public:
    virtual ~DesktopChatRoute() = default;
    // The conversation to open in the pane, if any.
    virtual std::optional<SessionEntity> workspaceSession() const = 0;
};
