#pragma once

#include <QMetaObject>

#include <memory>
#include <optional>

class BinaryMessenger;
class MethodChannel;
class SessionVm;

// Publishes the total unread count of the conversation list to the host's tray icon over the tray
// channel: once at construction, then whenever the count differs from the value sent last.
class DesktopTray {
public:
    static inline const char kChannelName[] = "marvo.desktop/tray";
    static inline const char kSetUnreadCount[] = "setUnreadCount";

    // `messenger` defaults to the one the host handed to the app entry; without any, nothing is sent.
    explicit DesktopTray(SessionVm &sessionVm, BinaryMessenger *messenger = nullptr);
    ~DesktopTray();
    DesktopTray(const DesktopTray &) = delete;
    DesktopTray &operator=(const DesktopTray &) = delete;

    // Stops listening and sends 0 unless 0 was the value sent last. Idempotent.
    void dispose();

    std::optional<int> lastPublished() const { return m_lastPublished; }

private:
    void publish();

    SessionVm &m_sessionVm;
    std::unique_ptr<MethodChannel> m_channel;
    QMetaObject::Connection m_connection;
    std::optional<int> m_lastPublished;
    bool m_disposed = false;
};
