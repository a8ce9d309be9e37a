// One signed-in client in a process of its own, for tests that need several clients talking through one
// devservice (the view-models are process-wide, so two clients cannot share a process).
//
// Commanded over stdin with one JSON object per line; each command is answered with one JSON line on stdout
// carrying the command's "id". Diagnostics go to stderr. The process ends on "quit" or when stdin closes.
//
//   {"cmd":"signin","uid","nickname","token","reconnectMs","heartbeatMs"} (optional "phone", "userVip")
//                                                  the stored language's texts, user record, request
//                                                  headers, conversation list, IM link
//   {"cmd":"platform","notifications","busAddress","audio","audioOutput"}
//                                                  the platform services the client uses (before the first
//                                                  message): "notifications" "fake" (the default) or "dbus",
//                                                  the real notification plugin on the session bus, found at
//                                                  "busAddress" (one that cannot be reached when empty; the
//                                                  bus is opened here, so this comes first); "audio" "fake"
//                                                  or "real", the real playback plugin, told that the machine
//                                                  has an audio output or not by "audioOutput" (the media
//                                                  backend is asked when it is missing)
//   {"cmd":"lifecycle","state"}                    the state the app root reports for its window
//                                                  ("resumed", "inactive", "hidden", "paused")
//   {"cmd":"manualClock"}                          timers of the UI clock run only when moved forward
//   {"cmd":"advance","ms"}                         moves the manual clock -> {"now"} (ms since it was set)
//   {"cmd":"send","to","name","content","type","parentFp"}      -> {"written","fp"}
//   {"cmd":"sendGroup","group","name","content","type","parentFp"} -> {"written","fp"}
//   {"cmd":"open","chat","chatType","fp"}          the opening steps of a chat screen
//   {"cmd":"close","chat","chatType"}              the closing steps (the chat's loaded messages go)
//   {"cmd":"revoke","chat","chatType","fp","name"} revokes a message the way the message menu does
//   {"cmd":"retry","chat","chatType","fp"}         the failed row's retry -> {"written"}
//   {"cmd":"state","chat","chatType"}              what the client shows and what its platform fakes saw
//   {"cmd":"rows","chat","chatType"}               each message of the chat as its row shows it
//                                                  -> {"rows":[{"fp","type","texts","areas","bubble"}]}
//                                                  (bubble: the picture of the row's bubble, "" for none)
//   {"cmd":"tapRow","chat","chatType","fp","area"} taps an area of a row -> {"calls"} (what it opened;
//                                                  a retry mark resends for real)
//   {"cmd":"burst","to","name","count","prefix","intervalMs"}
//                                                  starts sending `count` texts "<prefix><i>" one by one,
//                                                  `intervalMs` apart -> {"started"}
//   {"cmd":"delivery","chat","chatType"}           the burst's progress and what became of each message:
//                                                  {"burstDone","burst":[fp],"awaiting":[fp],"failed":[fp],
//                                                   "counts":{...}}
//   {"cmd":"retryFailed","chat","chatType"}        the retry of every failed message of the chat ->
//   {"retried"}
//   {"cmd":"loadAll","chat","chatType"}            pages the open chat back to its first message -> {"pages"}
//   {"cmd":"window","records"}                     how many records a chat read far back holds besides its
//                                                  newest ones (the message store's window)
//   {"cmd":"quit"}
//
// A chat is its id and chat type: where a command names a chat without "chatType", it means the open
// conversation's chat type when the chat is the open one, else 0 (one-to-one).
//
// The commands of other areas (groups, settings, ...) live in files of their own beside this one and
// register themselves (driver_commands.h); each file lists its commands at its top.
//
// "state" also answers "friends" (the cached friends' uids), "pages" (the class names of the pages the
// driver's page stack holds, bottom to top) and "debugLines", each debug line the client
// wrote with how often ({text: count}), and "synced" / "syncRunning": whether a conversation sync was
// started, and whether one runs now.

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/api/api_chat.h"
#include "app/api/api_message.h"
#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/authed_info.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/json_util.h"
#include "app/utils/locale_tool.h"
#include "app/utils/memory_return.h"
#include "app/utils/sp_util.h"
#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "engine/services/media_room.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/chat/rows/chat_row_model.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/contact_view_model.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"
#include "plugins/audio_playback_plugin.h"
#include "plugins/desktop_notification_plugin.h"
#include "tests/e2e/client_driver/driver_commands.h"
#include "tests/message/notice_fakes.h"
#include "tests/render/rows_test_support.h"

namespace {

using driver_commands::integer;
using driver_commands::text;

Json jsonText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json();
}

Json jsonInteger(const std::optional<std::int64_t> &value)
{
    return value ? Json(*value) : Json();
}

// Every debug line the client writes, counted by its text, and passed on to where it went before (the
// driver's log). A few hundred distinct lines are kept; later new ones are only passed on.
class DebugRecorder {
public:
    static void install() { s_previous = qInstallMessageHandler(&DebugRecorder::handle); }

    static Json counts()
    {
        const QMutexLocker lock(&s_mutex);
        Json out = Json::object();
        for (auto it = s_counts.cbegin(); it != s_counts.cend(); ++it)
            out[it.key().toStdString()] = it.value();
        return out;
    }

private:
    static constexpr qsizetype kMaxDistinct = 300;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg) {
            // Qt's own threads (the D-Bus one) write lines too.
            const QMutexLocker lock(&s_mutex);
            if (s_counts.size() < kMaxDistinct || s_counts.contains(message))
                ++s_counts[message];
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QMap<QString, int> s_counts;
};

std::optional<AppLifecycleState> lifecycleNamed(const QString &name)
{
    for (const AppLifecycleState state : {AppLifecycleState::resumed, AppLifecycleState::inactive,
                                          AppLifecycleState::hidden, AppLifecycleState::paused}) {
        if (appLifecycleStateName(state) == name)
            return state;
    }
    return std::nullopt;
}

// Every toast the client puts up, in order: each is a child the toast helper adds to the overlay host.
class ToastRecorder : public QObject {
public:
    explicit ToastRecorder(QWidget *host) { host->installEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The child is still being built when it is added; its text is read once it is up.
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            QMetaObject::invokeMethod(
                this,
                [this, child] {
                    if (auto *toast = qobject_cast<ToastBubble *>(child.data()))
                        shown << toast->text();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

class Driver : public DriverContext {
public:
    Driver() : m_toasts(&m_toastHost)
    {
        m_toastHost.resize(400, 600);
        IMToast::setOverlayHost(&m_toastHost);
    }

    void handleLine(const QByteArray &line)
    {
        const std::optional<Json> parsed = json_util::parse(line);
        if (!parsed || !parsed->is_object()) {
            answer(Json{{"ok", false}, {"error", "not a JSON object"}});
            return;
        }
        const Json command = *parsed;
        const Json id = command.contains("id") ? command["id"] : Json();
        startDetached(run(command, id), "client driver command");
    }

private:
    QCoro::Task<void> run(Json command, Json id)
    {
        const std::string cmd = command.value("cmd", std::string());
        Json reply = Json::object();
        try {
            if (cmd == "signin") {
                auto signingIn = signIn(command);
                co_await std::move(signingIn);
            } else if (cmd == "send" || cmd == "sendGroup") {
                const bool group = cmd == "sendGroup";
                const QString target = text(command, group ? "group" : "to");
                auto sending =
                    group ? MessageHelp::sendGroupMessage(target, text(command, "name"),
                                                          text(command, "content"), integer(command, "type"),
                                                          text(command, "parentFp"))
                          : MessageHelp::sendMessage(target, text(command, "name"), text(command, "content"),
                                                     integer(command, "type"), text(command, "parentFp"));
                const bool written = co_await std::move(sending);
                reply["written"] = written;
                const ChatVM::MessageList *list = ChatVM::instance().messageList(target, group ? 2 : 0);
                if (list && !list->empty() && list->front().isSelf())
                    reply["fp"] = jsonText(list->front().fingerPrintOfProtocal);
            } else if (cmd == "open") {
                auto opening =
                    open(text(command, "chat"), int(integer(command, "chatType")), text(command, "fp"));
                const bool loaded = co_await std::move(opening);
                reply["historyLoaded"] = loaded;
            } else if (cmd == "close") {
                close(text(command, "chat"), chatTypeOf(command));
            } else if (cmd == "revoke") {
                auto revoking = revoke(text(command, "chat"), int(integer(command, "chatType")),
                                       text(command, "fp"), text(command, "name"));
                const std::int64_t status = co_await std::move(revoking);
                reply["status"] = status;
            } else if (cmd == "retry") {
                const QString chat = text(command, "chat");
                const ChatRecord *held =
                    ChatVM::instance().getMessageByFp(chat, chatTypeOf(command), text(command, "fp"));
                if (!held) {
                    reply["ok"] = false;
                    reply["error"] = "no such message";
                } else {
                    auto resending =
                        MessageHelp::resendMessage(*held, chat, int(integer(command, "chatType")));
                    const bool written = co_await std::move(resending);
                    reply["written"] = written;
                }
            } else if (cmd == "burst") {
                m_burstDone = false;
                m_burst.clear();
                startDetached(burst(text(command, "to"), text(command, "name"),
                                    int(integer(command, "count")), text(command, "prefix"),
                                    int(integer(command, "intervalMs"))),
                              "driver: burst");
                reply["started"] = true;
            } else if (cmd == "delivery") {
                reply = delivery(text(command, "chat"), chatTypeOf(command));
            } else if (cmd == "retryFailed") {
                auto retrying = retryFailed(text(command, "chat"), int(integer(command, "chatType")));
                reply["retried"] = co_await std::move(retrying);
            } else if (cmd == "loadAll") {
                auto loading = loadAll(text(command, "chat"), chatTypeOf(command));
                reply["pages"] = co_await std::move(loading);
            } else if (cmd == "window") {
                ChatVM::instance().setWindowCapacity(int(integer(command, "records")));
            } else if (cmd == "platform") {
                usePlatform(command);
            } else if (cmd == "lifecycle") {
                const std::optional<AppLifecycleState> state = lifecycleNamed(text(command, "state"));
                if (!state)
                    throw std::runtime_error("unknown lifecycle state");
                app_state::setLifecycleState(*state);
            } else if (cmd == "manualClock") {
                ui_clock::setManual(true);
            } else if (cmd == "advance") {
                if (!ui_clock::isManual())
                    throw std::runtime_error("the clock is not manual");
                ui_clock::advance(std::chrono::milliseconds(integer(command, "ms")));
                reply["now"] = std::int64_t(ui_clock::manualNow().count());
            } else if (cmd == "state") {
                reply = state(text(command, "chat"), chatTypeOf(command));
            } else if (cmd == "rows") {
                reply["rows"] = rows(text(command, "chat"), int(integer(command, "chatType")));
            } else if (cmd == "tapRow") {
                reply = tapRow(text(command, "chat"), int(integer(command, "chatType")), text(command, "fp"),
                               text(command, "area"));
            } else if (cmd == "quit") {
                // As the app's quit does: the conversation cache's last rows are written before the end.
                SessionVm::instance().cache().flushNow();
                reply["ok"] = true;
                reply["id"] = id;
                answer(reply);
                WebSocketManager::disconnectIfPresent();
                QCoreApplication::exit(0);
                co_return;
            } else if (const DriverCommand *own = driver_commands::find(cmd)) {
                auto running = (*own)(command, *this);
                reply = co_await std::move(running);
                if (!reply.is_object())
                    reply = Json::object();
            } else {
                reply["ok"] = false;
                reply["error"] = "unknown command";
            }
        } catch (const std::exception &e) {
            reply["ok"] = false;
            reply["error"] = e.what();
        }
        if (!reply.contains("ok"))
            reply["ok"] = true;
        reply["id"] = id;
        answer(reply);
    }

    // Signed in directly, without the sign-in pages: what a successful sign-in leaves behind.
    QCoro::Task<void> signIn(const Json &command)
    {
        // The pages speak the stored language (simplified Chinese when none), as the app root loads it.
        auto applying = LocaleTool::instance().applyStoredLanguage();
        co_await std::move(applying);
        S::load(LocaleTool::instance().locale());
        const QString uid = text(command, "uid");
        const QString token = text(command, "token");
        // The test shortens the link's waits so that nothing in it waits real seconds.
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(
            integer(command, "reconnectMs", WebSocketManager::reconnectDelay.count()));
        WebSocketManager::heartbeatPeriod = std::chrono::milliseconds(
            integer(command, "heartbeatMs", WebSocketManager::heartbeatPeriod.count()));
        // Joins through the devservice's media room answer in well under a second on an idle machine; beside
        // builds and other tests' clients they can take longer than the product's ten seconds.
        MediaRoom::RoomOptions::defaultConnectTimeoutMs = 60000;
        Json record = Json::object();
        record["user_uid"] = uid.toStdString();
        record["nickname"] = text(command, "nickname").toStdString();
        if (!text(command, "phone").isEmpty())
            record["phone"] = text(command, "phone").toStdString();
        if (!text(command, "userVip").isEmpty())
            record["userVip"] = text(command, "userVip").toStdString();
        record["token"] = token.toStdString();
        const std::optional<AuthedInfo> info = AuthedInfo::fromJson(record);
        if (!info)
            throw std::runtime_error("unreadable user record");
        AppInitConfig::instance().updateBaseMap(uid, token);
        UserInfoVm::instance().updateUserInfo(*info);
        auto restoring = SessionVm::instance().restoreForUser(uid);
        co_await std::move(restoring);
        WebSocketManager::create(ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(uid), token, 0},
                                 std::make_shared<ChatMessageEventListener>());
    }

    // The notification and playback services of the platform, as the host registers them, in place of the
    // fakes. The notification service is looked up with the first notification, so this comes first.
    void usePlatform(const Json &command)
    {
        const QString notifications = text(command, "notifications");
        if (notifications == QLatin1String("dbus")) {
            QString address = text(command, "busAddress");
            // A socket that does not exist: the connection never comes up, as on a desktop without a
            // session bus.
            if (address.isEmpty())
                address = QStringLiteral("unix:path=") + QDir::temp().filePath(QStringLiteral("no-such-bus"));
            // The session bus as the host reaches it: through the environment, on its first use.
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
            m_fakes.registrar.registerService<NotificationService>(
                std::make_shared<DesktopNotificationPlugin>(QDBusConnection::sessionBus()));
        } else if (notifications.isEmpty() || notifications == QLatin1String("fake")) {
            m_fakes.registrar.registerService<NotificationService>(m_fakes.notifications);
        } else {
            throw std::runtime_error("unknown notification service");
        }

        const QString audio = text(command, "audio");
        if (audio == QLatin1String("real")) {
            AudioPlaybackPlugin::registerWith(m_fakes.registrar);
            const auto output = command.find("audioOutput");
            if (output != command.end() && output->is_boolean()) {
                const bool present = output->get<bool>();
                AudioPlaybackPlugin::outputProbe() = [present] { return present; };
            } else {
                AudioPlaybackPlugin::outputProbe() = nullptr;
            }
        } else if (audio.isEmpty() || audio == QLatin1String("fake")) {
            m_fakes.registrar.registerService<AudioPlayerFactory>(m_fakes.players);
        } else {
            throw std::runtime_error("unknown audio service");
        }
    }

    // The opening steps of a chat screen, without the screen: the store's open conversation, an attached
    // message list, the unread reset, the first history page and the read receipt.
    QCoro::Task<bool> open(QString chat, int chatType, QString fp)
    {
        ChatVM &vm = ChatVM::instance();
        const bool group = chatType == 2;
        if (group) {
            vm.setTargetId(chat, chatType);
            startDetached(GroupVm::instance().prepareCurrentGroupState(chat), "driver: group state");
            vm.clearMessageList(chat, chatType, false);
        } else {
            vm.clearMessageList(chat, chatType, false);
            vm.setTargetId(chat, chatType);
            vm.getBlackStatus(chat);
        }
        m_attachment = vm.attach();
        m_open = chat;
        SessionVm::instance().resetUnReadCount(chat, chatType);
        startDetached(ApiMessage::instance().checkSessionId(chat, chatType), "driver: checkSessionId");
        if (GlobalWebSocketVm::instance().isConnected())
            vm.sendReadMessage(chatType);
        bool loaded = false;
        try {
            auto loading = vm.getMessageList(fp, fp.isEmpty() ? 2 : 1);
            loaded = co_await std::move(loading);
        } catch (const std::exception &) {
            loaded = false;
        }
        co_return loaded;
    }

    // The chat type a command means for its chat (see the list of commands).
    static int chatTypeOf(const Json &command)
    {
        const ChatVM &vm = ChatVM::instance();
        const bool open = !vm.targetId().isEmpty() && vm.targetId() == text(command, "chat");
        return int(integer(command, "chatType", open ? vm.targetChatType() : 0));
    }

    void close(const QString &chat, int chatType)
    {
        m_attachment.release();
        ChatVM &vm = ChatVM::instance();
        if (vm.targetId() == chat && vm.targetChatType() == chatType)
            vm.setTargetId(QString(), 2);
        // As the chat's last screen going does.
        vm.releaseMessageList(chat, chatType);
        m_open.clear();
    }

    // The message menu's revoke: the service first; on its consent the revoke notice, then the local lists.
    QCoro::Task<std::int64_t> revoke(QString chat, int chatType, QString fp, QString name)
    {
        const ChatRecord *held = ChatVM::instance().getMessageByFp(chat, chatType, fp);
        if (!held)
            throw std::runtime_error("no such message");
        const ChatRecord message = *held;
        const bool group = chatType == 2;
        auto asking = group ? ApiChat::instance().revokeMessage(fp, chat, std::nullopt)
                            : ApiChat::instance().revokeMessage(fp, std::nullopt, chat);
        const BaseResponse response = co_await std::move(asking);
        const std::int64_t status = response.status.value_or(-1);
        if (!response.isSuccess())
            co_return status;

        const AuthedInfo &me = UserInfoVm::instance().currentUser();
        RevokeMsgEntity body;
        body.identity = 0;
        if (group) {
            if (GroupVm::instance().isGroupOwner(chat))
                body.identity = 1;
            else if (GroupVm::instance().amAdmin())
                body.identity = 2;
            body.chatType = 2;
            body.gId = chat;
        }
        body.operatorUserId = me.uid();
        body.operatorName = me.nickname;
        body.operatorMsgType = message.msgType;
        body.operatorContent = message.text;
        body.operatorMsgSendUserId = message.senderId;
        body.operatorMsgSendName = message.senderDisplayName;
        body.operatorFp = message.fingerPrintOfProtocal;
        const QString notice = json_util::dump(body.toJson());
        auto announcing = group ? MessageHelp::sendGroupMessage(chat, name, notice, 91)
                                : MessageHelp::sendMessage(chat, name, notice, 91);
        co_await std::move(announcing);
        auto removing = ChatVM::instance().revokeMessage(chat, chatType, fp);
        co_await std::move(removing);
        co_return status;
    }

    // Messages sent one after another at a steady pace, whatever the link does meanwhile.
    QCoro::Task<void> burst(QString to, QString name, int count, QString prefix, int intervalMs)
    {
        for (int i = 0; i < count; ++i) {
            auto sending = MessageHelp::sendMessage(to, name, prefix + QString::number(i), 0);
            co_await std::move(sending);
            const ChatVM::MessageList *list = ChatVM::instance().messageList(to, 0);
            if (list && !list->empty() && list->front().isSelf())
                m_burst << list->front().fingerPrintOfProtocal.value_or(QString());
            auto pause = ui_clock::sleep(std::chrono::milliseconds(intervalMs));
            co_await std::move(pause);
        }
        m_burstDone = true;
    }

    Json delivery(const QString &chat, int chatType) const
    {
        const MessageDelivery &d = MessageDelivery::instance();
        Json burst = Json::array();
        Json awaiting = Json::array();
        Json failed = Json::array();
        for (const QString &fp : m_burst)
            burst.push_back(fp.toStdString());
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(chat, chatType)) {
            for (const ChatRecord &record : *list) {
                const QString fp = record.fingerPrintOfProtocal.value_or(QString());
                if (!record.isSelf() || fp.isEmpty())
                    continue;
                if (record.sendStatus == MessageDelivery::kAwaitingAck)
                    awaiting.push_back(fp.toStdString());
                else if (record.sendStatus == MessageDelivery::kFailed)
                    failed.push_back(fp.toStdString());
            }
        }
        const MessageDelivery::Counts c = d.counts();
        return Json{{"burstDone", m_burstDone},
                    {"burst", burst},
                    {"awaiting", awaiting},
                    {"failed", failed},
                    {"counts",
                     {{"written", c.written},
                      {"acknowledged", c.acknowledged},
                      {"failed", c.failed},
                      {"lateAcknowledged", c.lateAcknowledged}}}};
    }

    QCoro::Task<int> retryFailed(QString chat, int chatType)
    {
        std::vector<ChatRecord> failed;
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(chat, chatType)) {
            for (const ChatRecord &record : *list) {
                if (record.isSelf() && record.sendStatus == MessageDelivery::kFailed)
                    failed.push_back(record);
            }
        }
        int retried = 0;
        for (const ChatRecord &record : failed) {
            auto resending = MessageHelp::resendMessage(record, chat, chatType);
            retried += co_await std::move(resending) ? 1 : 0;
        }
        co_return retried;
    }

    QCoro::Task<int> loadAll(QString chat, int chatType)
    {
        ChatVM &vm = ChatVM::instance();
        int pages = 0;
        while (pages < 10000) {
            const ChatHistoryWindow *window = vm.historyWindow(chat, chatType);
            if (vm.targetId() != chat || vm.targetChatType() != chatType || !window ||
                window->reachedOldest || window->oldestFp.isEmpty())
                break;
            if (window->loading) {
                // Another page (a catch-up) is under way: the next older one follows it.
                auto pause = ui_clock::sleep(std::chrono::milliseconds(5));
                co_await std::move(pause);
                continue;
            }
            auto loading = vm.loadHistoryPage(2);
            co_await std::move(loading);
            ++pages;
        }
        co_return pages;
    }

    // The rows of a chat screen's list: laid out as the list's delegate lays them out, at one width.
    static constexpr int kRowWidth = 600;

    static ChatListParams rowParams(const QString &chat, int chatType)
    {
        ChatListParams params;
        params.onRetrySend = ChatListParams::resendIn(chat, chatType);
        return params;
    }

    Json rows(const QString &chat, int chatType) const
    {
        Json out = Json::array();
        const ChatVM::MessageList *list = ChatVM::instance().messageList(chat, chatType);
        if (!list)
            return out;
        const ChatRowEnv env = ChatRowEnv::current(QFont(), 1.0);
        for (const ChatRecord &record : *list) {
            const chat_rows::RowViewModel vm =
                ChatItemType::layout(record, rowParams(chat, chatType), env, kRowWidth);
            Json texts = Json::array();
            for (const QString &t : vm.texts)
                texts.push_back(t.toStdString());
            Json areas = Json::array();
            for (const chat_rows::HitArea &h : vm.hits)
                areas.push_back(h.name.toStdString());
            out.push_back(Json{{"fp", jsonText(record.fingerPrintOfProtocal)},
                               {"type", jsonInteger(record.msgType)},
                               {"texts", texts},
                               {"areas", areas},
                               {"bubble", bubbleSource(vm)}});
        }
        return out;
    }

    // The picture a row's bubble is drawn with; "" for the plain box.
    static std::string bubbleSource(const chat_rows::RowViewModel &vm)
    {
        const chat_rows::Element *bubble = vm.element(QStringLiteral("bubble"));
        return bubble ? bubble->source.toStdString() : std::string();
    }

    Json tapRow(const QString &chat, int chatType, const QString &fp, const QString &area)
    {
        const ChatRecord *record = ChatVM::instance().getMessageByFp(chat, chatType, fp);
        if (!record)
            return Json{{"ok", false}, {"error", "no such message"}};
        const ChatRecord held = *record;
        const ChatListParams params = rowParams(chat, chatType);
        const chat_rows::RowViewModel vm =
            ChatItemType::layout(held, params, ChatRowEnv::current(QFont(), 1.0), kRowWidth);
        const chat_rows::HitArea *hit = vm.hit(area);
        if (!hit)
            return Json{{"ok", false}, {"error", "no such area"}};
        rows_test::RecordingActions actions;
        ChatItemType::perform(*hit, held, params, std::make_shared<ChatRowState>(), &m_toastHost, actions);
        Json calls = Json::array();
        for (const QString &c : actions.calls)
            calls.push_back(c.toStdString());
        return Json{{"calls", calls}};
    }

    Json state(const QString &chat, int chatType) const
    {
        Json out = Json::object();
        const AuthedInfo &me = UserInfoVm::instance().currentUser();
        out["uid"] = me.uid().toStdString();
        out["signedIn"] = !me.uid().isEmpty();
        out["imConnected"] = GlobalWebSocketVm::instance().isConnected();
        out["target"] = ChatVM::instance().targetId().toStdString();
        Json sessions = Json::array();
        for (const SessionEntity &s : SessionVm::instance().sessionList()) {
            sessions.push_back(Json{{"id", jsonText(s.id)},
                                    {"chatType", jsonInteger(s.chatType)},
                                    {"nickName", jsonText(s.nickName)},
                                    {"message", jsonText(s.message)},
                                    {"msgType", jsonInteger(s.msgType)},
                                    {"lastNickName", jsonText(s.lastNickName)},
                                    {"unread", s.unreadEntries.value_or(0)}});
        }
        out["sessions"] = sessions;
        out["unreadTotal"] = SessionVm::instance().totalFlagNum();
        out["syncRunning"] = SessionVm::instance().isSyncRunning();
        out["synced"] = SessionVm::instance().lastSyncStartedAt().has_value();
        Json messages = Json::array();
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(chat, chatType)) {
            for (const ChatRecord &record : *list)
                messages.push_back(record.toJson());
        }
        out["messages"] = messages;
        Json toasts = Json::array();
        for (const QString &t : m_toasts.shown)
            toasts.push_back(t.toStdString());
        out["toasts"] = toasts;
        Json friends = Json::array();
        for (const FriendRecord &f : FriendVm::instance().friendList())
            friends.push_back(f->uid().toStdString());
        out["friends"] = friends;
        Json shownPages = Json::array();
        if (m_pages) {
            for (QWidget *w : m_pages->widgets())
                shownPages.push_back(w->metaObject()->className());
        }
        out["pages"] = shownPages;
        Json notifications = Json::array();
        for (const auto &n : m_fakes.notifications->shown)
            notifications.push_back(
                Json{{"id", n.id}, {"title", n.title.toStdString()}, {"body", n.body.toStdString()}});
        out["notifications"] = notifications;
        int sounds = 0;
        for (const auto &player : m_fakes.players->made)
            sounds += player ? int(player->played.size()) : 0;
        out["sounds"] = sounds;
        out["players"] = m_fakes.players->madeCount();
        out["debugLines"] = DebugRecorder::counts();
        driver_commands::fillState(out, chat, const_cast<Driver &>(*this));
        return out;
    }

    static void answer(const Json &reply)
    {
        const QByteArray line = QByteArray::fromStdString(reply.dump()) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }

    QWidget &toastHost() override { return m_toastHost; }
    notice_test::PlatformFakes &fakes() override { return m_fakes; }
    QStringList toasts() const override { return m_toasts.shown; }

    // The root navigator the page commands open their pages on, made at the first of them.
    Navigator &pages() override
    {
        if (!m_pages) {
            m_pages = std::make_unique<Navigator>();
            m_pages->setRoot(true);
            m_pages->resize(480, 760);
            m_pages->pushPage(new QWidget, Navigator::Transition::none);
        }
        return *m_pages;
    }

    std::unique_ptr<Navigator> m_pages;
    notice_test::PlatformFakes m_fakes;
    QWidget m_toastHost;
    ToastRecorder m_toasts;
    ChatVM::Attachment m_attachment;
    QString m_open;
    QStringList m_burst;
    bool m_burstDone = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DebugRecorder::install();
    // As the host does at its start (memory benches measure through this driver).
    memory_return::limitArenas();
    // Fresh preferences of this process alone, no keychain.
    const QString prefs = qEnvironmentVariable("TELVI_DRIVER_PREFS");
    SpUtil::resetForTest(prefs.isEmpty() ? QStringLiteral("driver-prefs.ini") : prefs,
                         std::make_unique<InMemorySecureStore>());
    app_wiring::install();
    AppInitConfig::instance().initDio();

    auto driver = std::make_unique<Driver>();
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            WebSocketManager::disconnectIfPresent();
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                driver->handleLine(line);
        }
    });
    const int code = QApplication::exec();
    driver.reset();
    return code;
}
