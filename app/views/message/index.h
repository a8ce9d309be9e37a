#pragma once

#include <QWidget>

#include <optional>

#include "app/views/message/session_entity.h"

class DesktopDetailNavigator;
class DesktopWorkspace;

// The message page. The home shell keeps one alive for the messages tab: `isActive` tells it whether its tab
// is the current one, `desktopSession` is the conversation it is to open in its detail pane.
//
// It is a two-pane workspace: the conversation list beside the open conversation (one-to-one, customer
// service or group chat, keyed by the conversation's cache key so that reopening it keeps its state). With
// no conversation open the pane shows the logo and a hint. Leaving the tab closes the conversation;
// becoming active, or being handed another conversation while active, opens the handed one. Handing the
// same conversation again does nothing.
class Index : public QWidget {
    Q_OBJECT
public:
    explicit Index(bool isActive = true, std::optional<SessionEntity> desktopSession = std::nullopt,
                   QWidget *parent = nullptr);

    bool isActive() const { return m_isActive; }
    const std::optional<SessionEntity> &desktopSession() const { return m_desktopSession; }

    void setActive(bool isActive);
    void setDesktopSession(std::optional<SessionEntity> session);

    // The conversation open in the detail pane.
    const std::optional<SessionEntity> &selectedSession() const { return m_selected; }
    // Opens a conversation in the pane (what choosing it in the list does); closes the open one.
    void selectSession(std::optional<SessionEntity> session);

    DesktopWorkspace *workspace() const { return m_workspace; }
    DesktopDetailNavigator *detailNavigator() const { return m_detail; }

    // The hint under the logo for a locale country ("TW" gets the traditional characters).
    static QString emptyHint(const std::optional<QString> &countryCode);

private:
    bool m_isActive = true;
    std::optional<SessionEntity> m_desktopSession;
    std::optional<SessionEntity> m_selected;
    DesktopWorkspace *m_workspace = nullptr;
    DesktopDetailNavigator *m_detail = nullptr;
};
