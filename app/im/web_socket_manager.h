#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/im/im_login_info.h"
#include "app/im/protocol.h"
#include "app/utils/ordered_hooks.h"

class ChatMessageEventListener;
class QObject;
class QTimer;
class QWebSocket;

// The one IM connection of the signed-in user: logs in, keeps the link alive, acknowledges frames
// that ask for it, hands data frames to the messaging core, reconnects after failures and logs
// the user out by force when the service says so.
//
// At most one manager is current and only the current one acts. Every callback of a connection
// carries the id of the connection it belongs to and does nothing unless its manager is still
// current, not disposed, and that connection is still the manager's channel; this is what keeps
// late callbacks of replaced or dropped connections harmless (all on the UI thread, no locks).
class WebSocketManager {
public:
    // Periods the service's protocol fixes; tests shorten them before creating a manager (the test harness
    // puts them back).
    static inline std::chrono::milliseconds heartbeatPeriod{5000};
    static inline std::chrono::milliseconds reconnectDelay{3000};
    static inline std::chrono::milliseconds loginAcceptanceDelay{200};
    // How long a connection this client closes may take to finish its close handshake before it is freed.
    static inline std::chrono::milliseconds closeGrace{2000};

    // The syncs the connection starts in the rest of the client, installed by the app root in the order
    // they run. cleanupSyncs run after an accepted login (force true) and on every heartbeat tick (force
    // false); foregroundSyncs run after them on a tick while the app is in the foreground.
    static OrderedHooks<void(bool force)> &cleanupSyncs();
    static OrderedHooks<void()> &foregroundSyncs();
    // Delivery of frames sent with QoS: `acknowledgements` run for each acknowledgement (type 4) the service
    // sends on the current channel, with the acknowledged fingerprint; `linkLosses` run when the channel of
    // the current manager goes (dropped, closed, disconnected), after which no acknowledgement of a frame
    // written on it can come.
    static OrderedHooks<void(const QString &fp)> &acknowledgements();
    static OrderedHooks<void()> &linkLosses();

    // Returns the current manager when it has the same loginUserId and loginToken (the new listener
    // is then not used); otherwise disconnects the current one, makes a new manager current and
    // starts connecting.
    static std::shared_ptr<WebSocketManager> create(const ImLoginInfo &loginInfo,
                                                    std::shared_ptr<ChatMessageEventListener> listener);
    static std::shared_ptr<WebSocketManager> current();
    static void disconnectIfPresent();

    ~WebSocketManager();
    WebSocketManager(const WebSocketManager &) = delete;
    WebSocketManager &operator=(const WebSocketManager &) = delete;

    // Sends one data frame from the desktop session of `senderUserId`. Answers whether the frame was
    // written to an open connection; nothing is queued or resent when it was not. With `qos` the frame asks
    // the service for an acknowledgement, which reaches acknowledgements().
    bool sendMessage(const QString &to, const QString &senderUserId, const QString &fp, std::int64_t typeu,
                     const QString &dataContent, bool qos = false);
    // Acknowledges `received` when its "QoS" is true and a connection is open.
    void createReceiveBack(const Protocol &received);
    // One heartbeat tick: cleanup sync, conversation sync in the foreground, keep-alive while connected.
    void sendHeartbeat();
    // Ends this manager for good; later calls do nothing. No logout frame is sent.
    void disconnect();

    // Runs one message through the receive path of the open channel as if it had arrived on it;
    // ignored without a channel. For measuring the receive path without the socket in between.
    void handleIncoming(const QString &message);

    const ImLoginInfo &loginInfo() const { return m_loginInfo; }
    bool isDisposed() const { return m_disposed; }
    bool hasChannel() const { return m_channel != nullptr; }
    bool heartbeatRunning() const;
    bool reconnectPending() const;
    // Sockets of every manager that exist now, also those closing after their manager let them go.
    static int liveConnections();

private:
    WebSocketManager(const ImLoginInfo &loginInfo, std::shared_ptr<ChatMessageEventListener> listener);

    bool isCurrent() const;
    bool acts(std::uint64_t channelId) const;
    void _startConnection();
    void _onReady(std::uint64_t channelId);
    void _receive(std::uint64_t channelId, const QString &message);
    void _handleLoginReply(std::uint64_t channelId, const Protocol &frame);
    void _forcedLogout();
    void _transportDown(std::uint64_t channelId, const QString &errorName);
    void _scheduleReconnect();
    void _restartHeartbeat();
    void _stopHeartbeat();
    bool _write(const Protocol &frame);
    // Closes a connection this client ends: a close handshake on an open link, an abort otherwise.
    static void _close(QWebSocket *socket);
    // Frees a connection that is already dead (dropped, failed or still connecting) without a handshake.
    static void _abort(QWebSocket *socket);
    static void _release(QWebSocket *socket);
    static void _reportError(const QString &what);

    ImLoginInfo m_loginInfo;
    std::shared_ptr<ChatMessageEventListener> m_listener;
    bool m_disposed = false;
    // Parent of the timers and the context of every connection; dies with the manager so that
    // nothing fires into a destroyed manager.
    std::unique_ptr<QObject> m_context;
    QWebSocket *m_channel = nullptr;
    std::uint64_t m_channelId = 0;
    QTimer *m_heartbeat = nullptr;
    QTimer *m_reconnect = nullptr;

    static std::shared_ptr<WebSocketManager> s_current;
};
