/*
 * Runs one IM link at a time. create() makes a manager current and opens a socket; once connected
 * it sends the login frame, and an accepting reply starts the heartbeat and the cleanup sync.
 * Frames pass through _receive(), which decodes them and either handles them itself or passes them
 * to the listener. A failure or close ends in _transportDown(), which plans a new attempt, while
 * disconnect() ends the manager for good. s_current, m_channel and m_channelId decide whether a
 * late callback may still act, so they are changed before a socket is closed.
 */
#include "app/im/web_socket_manager.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <exception>

#include "app/desktop/desktop_diagnostics.h"
#include "app/http/forced_logout.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_frame_error.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"

std::shared_ptr<WebSocketManager> WebSocketManager::s_current;

namespace {

// Shared by all managers and raised before use, so the first channel gets 1 and a replaced
// manager's ids are not reused; 0 in m_channelId stands for no channel.
std::uint64_t s_nextChannelId = 0;
int s_liveConnections = 0;

// The current manager ends (its sockets go with it) and the periods return to the protocol's.
PROCESS_STATE_RESET("WebSocketManager", [] {
    // The four periods repeat the initialisers in the header, so a changed default belongs in both
    // places.
    WebSocketManager::disconnectIfPresent();
    WebSocketManager::heartbeatPeriod = std::chrono::milliseconds(5000);
    WebSocketManager::reconnectDelay = std::chrono::milliseconds(3000);
    WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(200);
    WebSocketManager::closeGrace = std::chrono::milliseconds(2000);
});

QString socketErrorName(QAbstractSocket::SocketError error)
{
    // valueToKey() gives null for a number the enum does not name; 99 would then read
    // SocketError(99). The result must not be empty, because _transportDown() takes an empty name
    // for a plain close.
    const char *key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("SocketError(%1)").arg(int(error));
}

// The manager can end inside a callback of its own connection (a forced log-out drops the last
// reference); deleting it there would pull the object out from under the running member function.
void deleteLaterOnLoop(WebSocketManager *m)
{
    // With an application object the delete is queued and runs after the current callback has
    // returned; without one no queued call could be delivered, so it happens at once.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [m] { delete m; }, Qt::QueuedConnection);
    else
        delete m;
}

} // namespace

// What the connection calls in the rest of the client.
namespace {
namespace im_outside {

void reportError(const QString &reason)
{
    // The error is wrapped without being thrown, so the receiving code goes on normally after a
    // report.
    DesktopDiagnostics::instance().reportUncaughtError(std::make_exception_ptr(ImFrameError(reason)),
                                                       "WebSocketManager._receive");
}

void showToast(const QString &text)
{
    startDetached(IMToast::showToast(text), "IMToast.showToast");
}

QString signedInElsewhereText()
{
    return S::current()->kickout_prompt_comtent_duplicate_login();
}

void forcedLogout()
{
    ForcedLogout::run();
}

void startCleanupSync(bool force)
{
    WebSocketManager::cleanupSyncs().run(force);
}

bool inForeground()
{
    return app_state::lifecycleState() == AppLifecycleState::resumed;
}

void syncConversationsIfDue()
{
    WebSocketManager::foregroundSyncs().run();
}

} // namespace im_outside
} // namespace

OrderedHooks<void(bool force)> &WebSocketManager::cleanupSyncs()
{
    // A function-local static is built on first use, so hooks can be installed without depending
    // on the order of static initialisation. The three accessors below work the same way.
    static OrderedHooks<void(bool force)> hooks("WebSocketManager.cleanupSyncs");
    return hooks;
}

OrderedHooks<void()> &WebSocketManager::foregroundSyncs()
{
    static OrderedHooks<void()> hooks("WebSocketManager.foregroundSyncs");
    return hooks;
}

OrderedHooks<void(const QString &fp)> &WebSocketManager::acknowledgements()
{
    static OrderedHooks<void(const QString &fp)> hooks("WebSocketManager.acknowledgements");
    return hooks;
}

OrderedHooks<void()> &WebSocketManager::linkLosses()
{
    static OrderedHooks<void()> hooks("WebSocketManager.linkLosses");
    return hooks;
}

WebSocketManager::WebSocketManager(const ImLoginInfo &loginInfo,
                                   std::shared_ptr<ChatMessageEventListener> listener)
    : m_loginInfo(loginInfo), m_listener(std::move(listener)), m_context(std::make_unique<QObject>())
{
}

WebSocketManager::~WebSocketManager()
{
    // Without an event loop left (process exit) the context takes its sockets down with it.
    if (m_channel && QCoreApplication::instance()) {
        // A channel is still here when the last reference went without disconnect(). _close()
        // takes the socket away from m_context, so its close handshake can outlast this object.
        QWebSocket *socket = m_channel;
        m_channel = nullptr;
        _close(socket);
    }
}

std::shared_ptr<WebSocketManager> WebSocketManager::create(const ImLoginInfo &loginInfo,
                                                           std::shared_ptr<ChatMessageEventListener> listener)
{
    // The same user with a new token is a different login and replaces the link; with both equal
    // the manager is kept even while it waits to reconnect.
    if (s_current && s_current->m_loginInfo.loginUserId == loginInfo.loginUserId &&
        s_current->m_loginInfo.loginToken == loginInfo.loginToken)
        return s_current;
    // The old manager must still be current here, since only then does its disconnect() set the
    // shared connected flag to false.
    if (s_current)
        s_current->disconnect();
    std::shared_ptr<WebSocketManager> manager(new WebSocketManager(loginInfo, std::move(listener)),
                                              deleteLaterOnLoop);
    // Must come before _startConnection(), which returns at once for a manager that is not
    // current.
    s_current = manager;
    manager->_startConnection();
    return manager;
}

std::shared_ptr<WebSocketManager> WebSocketManager::current()
{
    return s_current;
}

void WebSocketManager::disconnectIfPresent()
{
    // The local copy keeps the manager alive while disconnect() empties s_current.
    if (std::shared_ptr<WebSocketManager> manager = s_current)
        manager->disconnect();
}

bool WebSocketManager::isCurrent() const
{
    return s_current.get() == this;
}

bool WebSocketManager::acts(std::uint64_t channelId) const
{
    // If channel 7 fails and channel 8 replaces it, a late callback carrying 7 finds m_channelId
    // at 8 and stops.
    return !m_disposed && isCurrent() && m_channel && m_channelId == channelId;
}

bool WebSocketManager::heartbeatRunning() const
{
    return m_heartbeat != nullptr;
}

bool WebSocketManager::reconnectPending() const
{
    return m_reconnect != nullptr;
}

int WebSocketManager::liveConnections()
{
    return s_liveConnections;
}

void WebSocketManager::_startConnection()
{
    if (m_disposed || !isCurrent())
        return;

    const QUrl url(Settings::imEndpoint());
    const bool usable = url.isValid() &&
                        (url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("ws")) &&
                        Settings::isAllowedEndpoint(url);
    if (!usable) {
        qDebug().noquote() << QStringLiteral("WebSocket 连接失败: ") + QStringLiteral("InvalidEndpoint");
        // An unusable address is treated like a failed link: the next try comes after
        // reconnectDelay and asks Settings for the endpoint again.
        _scheduleReconnect();
        return;
    }

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, m_context.get());
    ++s_liveConnections;
    // Has no context object on purpose: a connection bound to m_context would already be cut when
    // m_context deletes its child sockets, and the count would stay too high.
    QObject::connect(socket, &QObject::destroyed, [] { --s_liveConnections; });
    // Qt drops the connection beyond this size; frames over Protocol::kMaxFrameBytes but under it
    // are dropped one by one while the link stays up.
    socket->setMaxAllowedIncomingMessageSize(16 * Protocol::kMaxFrameBytes);
    const std::uint64_t id = ++s_nextChannelId;
    m_channel = socket;
    m_channelId = id;

    // The handlers below are bound to m_context, so they end with the manager, and they are in
    // place before open() so that no signal is missed.
    QObject *ctx = m_context.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, ctx,
                     [this, id](const QString &message) { _receive(id, message); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, ctx, [this, id](const QByteArray &message) {
        if (acts(id))
            _reportError(QStringLiteral("IM frame: binary message of %1 bytes dropped").arg(message.size()));
    });
    // A failing link can signal both error and disconnected. Whichever comes first clears the
    // channel, and the other then stops in acts().
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), ctx,
        [this, id](QAbstractSocket::SocketError error) { _transportDown(id, socketErrorName(error)); });
    QObject::connect(socket, &QWebSocket::disconnected, ctx, [this, id] { _transportDown(id, QString()); });
    QObject::connect(socket, &QWebSocket::connected, ctx, [this, id] { _onReady(id); });
    socket->open(url);
}

void WebSocketManager::_onReady(std::uint64_t channelId)
{
    if (!acts(channelId))
        return;
    // Built from m_loginInfo as it is now, so after a reconnect it starts from the firstLoginTime
    // that an earlier accepted reply stored there.
    _write(Protocol::login(m_loginInfo.loginUserId, m_loginInfo.toJson()));
    qDebug().noquote() << QStringLiteral("WebSocket 已发送登录请求");
}

void WebSocketManager::_receive(std::uint64_t channelId, const QString &message)
{
    if (!acts(channelId))
        return;
    QString error;
    // A 5 MiB message passes the socket's limit of 64 MiB (16 times 4) but fails here; it is
    // reported and dropped, and the link stays up.
    const std::optional<Protocol> frame = Protocol::decode(message, &error);
    if (!frame) {
        _reportError(error);
        return;
    }

    // An absent type equals none of these constants, so such a frame falls through to the typeu
    // check and, unless typeu is -1, reaches the listener.
    if (frame->type == Protocol::kLoginReply) {
        _handleLoginReply(channelId, *frame);
        return;
    }
    if (frame->type == Protocol::kSignedInElsewhere) {
        im_outside::showToast(im_outside::signedInElsewhereText());
        _forcedLogout();
        return;
    }
    if (frame->type == Protocol::kAck) {
        // The service has the frame of this fingerprint. An acknowledgement carries no data; whatever its
        // "typeu", it is not dispatched.
        const QString fp = frame->dataContent.value_or(QString());
        if (!fp.isEmpty())
            acknowledgements().run(fp);
        return;
    }
    if (frame->typeu == Protocol::kNoData)
        return;

    // Acknowledged before the listener runs, so a handler that throws or ends the manager does not
    // hold the acknowledgement back.
    createReceiveBack(*frame);
    // The listener may end this manager (a log-out in a handler); keep it alive until we return.
    const std::shared_ptr<ChatMessageEventListener> listener = m_listener;
    if (!listener)
        return;
    // A standard exception from a handler ends here as a report instead of travelling up into Qt's
    // event loop.
    try {
        listener->onMessageReceived(frame->fp, frame->from, frame->dataContent, frame->typeu);
    } catch (const std::exception &e) {
        _reportError(QStringLiteral("IM frame handler failed: ") + QString::fromUtf8(e.what()));
    }
}

void WebSocketManager::handleIncoming(const QString &message)
{
    if (m_channel)
        _receive(m_channelId, message);
}

void WebSocketManager::_handleLoginReply(std::uint64_t channelId, const Protocol &frame)
{
    // An absent dataContent is read as an empty object. That has no code, so it counts as a
    // rejected login and not as a malformed reply.
    const std::optional<Json> reply = json_util::parse(frame.dataContent.value_or(QStringLiteral("{}")));
    if (!reply || !reply->is_object()) {
        _reportError(QStringLiteral("IM login reply: dataContent is not a JSON object"));
        return;
    }

    // Only the integer 0 accepts; "0" as a text or 0.0 are rejections like any other code.
    const json_util::Strict<std::int64_t> code = json_util::strictInteger(*reply, "code");
    if (code.ok() && code.value == 0) {
        // The channel is checked again when the timer fires: if the link drops 100 ms after the
        // acceptance, the flag stays false when the 200 ms are up.
        QTimer::singleShot(loginAcceptanceDelay, Qt::PreciseTimer, m_context.get(), [this, channelId] {
            if (acts(channelId))
                GlobalWebSocketVm::instance().setIsConnected(true);
        });
        const json_util::Strict<std::int64_t> first = json_util::strictInteger(*reply, "firstLoginTime");
        if (!first.ok() || !first.present()) {
            _reportError(QStringLiteral("IM login reply: firstLoginTime is missing or not an integer"));
            return;
        }
        m_loginInfo.firstLoginTime = *first.value;
        _restartHeartbeat();
        im_outside::startCleanupSync(true);
        return;
    }

    GlobalWebSocketVm::instance().setIsConnected(false);
    if (code.ok() && (code.value == 1025 || code.value == 1027))
        _forcedLogout();
    // Any other code leaves the link open without heartbeat until the service closes it.
}

void WebSocketManager::_forcedLogout()
{
    // Comes first so that no reconnect can start while the log-out runs.
    disconnect();
    im_outside::forcedLogout();
}

void WebSocketManager::_transportDown(std::uint64_t channelId, const QString &errorName)
{
    if (!acts(channelId))
        return;
    // The fields are cleared before anything else is called, so a signal or hook that leads back
    // here finds no channel and the loss is handled once.
    QWebSocket *socket = m_channel;
    m_channel = nullptr;
    m_channelId = 0;
    _stopHeartbeat();
    if (errorName.isEmpty())
        qDebug().noquote() << QStringLiteral("WebSocket 连接已关闭");
    else
        qDebug().noquote() << QStringLiteral("WebSocket 连接失败: ") + errorName;
    _scheduleReconnect();
    _abort(socket);
    // Runs last, when the channel is gone, the retry is pending and the connected flag is false,
    // so the hooks see a settled state.
    linkLosses().run();
}

void WebSocketManager::_scheduleReconnect()
{
    // A retry that is already pending stays as it is; a second request does not restart the wait.
    if (m_disposed || !isCurrent() || m_reconnect)
        return;
    m_reconnect = new QTimer(m_context.get());
    m_reconnect->setSingleShot(true);
    // Qt's default for 2 s and more is a coarse timer (up to 5 % early or late); the delays here are
    // promises the user sees in the link state.
    m_reconnect->setTimerType(Qt::PreciseTimer);
    m_reconnect->setInterval(reconnectDelay);
    QObject::connect(m_reconnect, &QTimer::timeout, m_context.get(), [this] {
        // The timer is inside its own timeout, so it is deleted later. The field must be null
        // before _startConnection(): an unusable endpoint calls _scheduleReconnect() again, which
        // returns early while a timer is set, and the retries would end there.
        m_reconnect->deleteLater();
        m_reconnect = nullptr;
        if (m_disposed || !isCurrent())
            return;
        qDebug().noquote() << QStringLiteral("WebSocket 正在重新连接");
        _startConnection();
    });
    m_reconnect->start();
    GlobalWebSocketVm::instance().setIsConnected(false);
}

void WebSocketManager::_restartHeartbeat()
{
    // A second accepting reply on the same channel would otherwise leave two timers ticking.
    _stopHeartbeat();
    m_heartbeat = new QTimer(m_context.get());
    m_heartbeat->setTimerType(Qt::PreciseTimer);
    m_heartbeat->setInterval(heartbeatPeriod);
    QObject::connect(m_heartbeat, &QTimer::timeout, m_context.get(), [this] { sendHeartbeat(); });
    m_heartbeat->start();
}

void WebSocketManager::_stopHeartbeat()
{
    if (!m_heartbeat)
        return;
    m_heartbeat->stop();
    // A sync started by a tick may end the manager, so this can run inside the timer's own
    // timeout, where deleting it at once is not allowed.
    m_heartbeat->deleteLater();
    m_heartbeat = nullptr;
}

void WebSocketManager::sendHeartbeat()
{
    im_outside::startCleanupSync(false);
    if (im_outside::inForeground())
        im_outside::syncConversationsIfDue();
    // Tested after the syncs, because one of them may have ended the manager and cleared
    // m_channel.
    if (GlobalWebSocketVm::instance().isConnected() && m_channel)
        _write(Protocol::keepAlive(m_loginInfo.loginUserId));
}

bool WebSocketManager::sendMessage(const QString &to, const QString &senderUserId, const QString &fp,
                                   std::int64_t typeu, const QString &dataContent, bool qos)
{
    if (!m_channel)
        return false;
    return _write(Protocol::data(to, ImClientPlatform::desktop.sessionIdFor(senderUserId), fp, typeu,
                                 dataContent, qos));
}

void WebSocketManager::createReceiveBack(const Protocol &received)
{
    // QoS is optional: an absent value differs from true just as false does, so only an explicit
    // true is acknowledged.
    if (received.QoS != true || !m_channel)
        return;
    _write(Protocol::acknowledgementOf(received));
}

bool WebSocketManager::_write(const Protocol &frame)
{
    // m_channel is set as soon as the socket is made, so the state check keeps frames out of a
    // link that is still connecting or already closing.
    if (!m_channel || m_channel->state() != QAbstractSocket::ConnectedState)
        return false;
    const QString text = frame.toText();
    // The result is the number of bytes sent; more than 0 means the socket took the frame, not
    // that the service has it.
    return m_channel->sendTextMessage(text) > 0;
}

void WebSocketManager::disconnect()
{
    if (m_disposed)
        return;
    // Set first, so a nested call from one of the steps below returns at once.
    m_disposed = true;
    if (m_reconnect) {
        m_reconnect->stop();
        m_reconnect->deleteLater();
        m_reconnect = nullptr;
    }
    _stopHeartbeat();
    QWebSocket *socket = m_channel;
    m_channel = nullptr;
    m_channelId = 0;
    // A manager that is no longer current leaves the shared connected flag alone, as it then
    // speaks for the successor.
    if (isCurrent()) {
        // Released on the loop: this call may come from inside a callback of this manager.
        std::shared_ptr<WebSocketManager> released = std::move(s_current);
        s_current.reset();
        GlobalWebSocketVm::instance().setIsConnected(false);
    }
    _close(socket);
    // Without a socket there was no channel, or _transportDown() has already announced its loss,
    // so the hooks run once for each lost channel.
    if (socket)
        linkLosses().run();
}

void WebSocketManager::_close(QWebSocket *socket)
{
    if (!socket)
        return;
    // Only an open link has a close handshake; closing one that is connecting or already failing writes
    // the close frame into a socket that is not open.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        _abort(socket);
        return;
    }
    // Detach from the manager so the close handshake can finish on its own, then let the socket go.
    _release(socket);
    // Must follow _release(), which cuts all signals. The socket is freed on disconnected or after
    // closeGrace, whichever comes first; the timer is bound to the socket and lapses with it.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeGrace, socket, &QObject::deleteLater);
    socket->close();
}

void WebSocketManager::_abort(QWebSocket *socket)
{
    if (!socket)
        return;
    // Comes before abort(), which can emit disconnected straight away.
    _release(socket);
    socket->abort();
    socket->deleteLater();
}

void WebSocketManager::_release(QWebSocket *socket)
{
    // Cuts every connection to the manager; the count of live sockets keeps following this one.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // The call above also removed the counter set up in _startConnection(); without this line the
    // live count would not fall for this socket.
    QObject::connect(socket, &QObject::destroyed, [] { --s_liveConnections; });
    // Without a parent the socket no longer dies with m_context, so from here on the caller has to
    // free it.
    socket->setParent(nullptr);
}

void WebSocketManager::_reportError(const QString &what)
{
    im_outside::reportError(what);
}
