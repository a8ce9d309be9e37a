#pragma once

#include <QMetaObject>

#include <functional>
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

    // Where the count comes from: its current value, and a way to be told when it may have changed
    // (answers the connection, which the tray drops when disposed).
    struct UnreadSource {
        std::function<int()> total;
        std::function<QMetaObject::Connection(std::function<void()> changed)> onChange;
    };
    // The conversation list's total unread count.
    static UnreadSource sessionUnread(SessionVm &sessionVm);

    // `messenger` defaults to the one the host handed to the app entry; without any, nothing is sent.
    explicit DesktopTray(SessionVm &sessionVm, BinaryMessenger *messenger = nullptr);
    explicit DesktopTray(UnreadSource source, BinaryMessenger *messenger = nullptr);
    ~DesktopTray();
    DesktopTray(const DesktopTray &) = delete;
    DesktopTray &operator=(const DesktopTray &) = delete;

    // Stops listening and sends 0 unless 0 was the value sent last. Idempotent.
    void dispose();

    std::optional<int> lastPublished() const { return m_lastPublished; }

private:
    void publish();

    UnreadSource m_source;
    std::unique_ptr<MethodChannel> m_channel;
    QMetaObject::Connection m_connection;
    std::optional<int> m_lastPublished;
    bool m_disposed = false;
};
