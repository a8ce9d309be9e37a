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
//
// A publication the host refuses (an error reply) or cannot take (no handler for the channel, or no
// messenger at all) forgets the value sent last, provided no newer value has been sent since, so the next
// change notification publishes again even when the count stayed the same. Nothing is shown to the user
// and nothing is retried on a timer.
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

    // `messenger` defaults to the one the host handed to the app entry; without any, every publication
    // fails (and so is retried at the next change notification).
    explicit DesktopTray(SessionVm &sessionVm, BinaryMessenger *messenger = nullptr);
    explicit DesktopTray(UnreadSource source, BinaryMessenger *messenger = nullptr);
    ~DesktopTray();
    DesktopTray(const DesktopTray &) = delete;
    DesktopTray &operator=(const DesktopTray &) = delete;

    // Stops listening and sends 0 unless 0 was the value sent last. Idempotent.
    void dispose();

    // The value sent last; none before the first publication and after a failed one was forgotten.
    std::optional<int> lastPublished() const;

private:
    struct Published;

    void updateUnreadCount();
    void publish(int count);

    UnreadSource m_source;
    std::unique_ptr<MethodChannel> m_channel;
    QMetaObject::Connection m_connection;
    // Shared with the reply callbacks, which may arrive after the tray is gone.
    std::shared_ptr<Published> m_published;
    bool m_disposed = false;
};
