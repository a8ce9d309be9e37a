#pragma once

#include <optional>

#include "app/components/placeholder_page.h"
#include "app/views/message/session_entity.h"

// The message page. The home shell keeps one alive for the messages tab: `isActive` tells it whether its tab
// is the current one, `desktopSession` is the conversation it is to open in its detail pane.
class Index : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Index(bool isActive = true, std::optional<SessionEntity> desktopSession = std::nullopt,
                   QWidget *parent = nullptr);

    bool isActive() const { return m_isActive; }
    const std::optional<SessionEntity> &desktopSession() const { return m_desktopSession; }

    void setActive(bool isActive);
    void setDesktopSession(std::optional<SessionEntity> session);

private:
    bool m_isActive = true;
    std::optional<SessionEntity> m_desktopSession;
};
