// IM frames through the client's whole receive path, as they arrive on a live connection: WebSocketManager's
// receive step (decode, acknowledgement, login replies and forced log-outs), the listener, the messaging
// core's dispatch by typeu, the message store and the conversation list, the new-message notice with its
// preview, and then what a screen shows of it: the open chat's rows laid out by ChatItemType::layout and the
// conversation rows with their previews. All of it is the client's own code; the only stand-ins are the
// in-process devservice (HTTP API and IM socket) and the fixed clock.
//
// An input is lines; each line is one step:
//   {...}                        a raw text message as the connection receives it (any frame kind)
//   <typeu>|<from>|<fp>|<content> a data frame from IM session <from> with fingerprint <fp> (asking for an
//                                acknowledgement when <fp> is not empty) and dataContent <content> taken as
//                                it is. A typeu the dispatcher does not know is replaced by one it does.
//   #open <id> <chatType>        the chat with <id> opens on screen (the previous one closes)
//   #close                       the open chat closes
//   #background / #foreground    the app goes to the background or comes back
// The signed-in user is "me" (IM session desktop_me); the service's own IM identity is "0".
#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/utils/app_lifecycle_state.h"
#include "app/utils/app_state.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_model.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "devservice/im_service.h"
#include "fuzz/app/app_fuzz_env.h"
#include "fuzz/fuzz_check.h"

namespace im_receive_path {

// The kinds the dispatcher handles, and a few it lets pass (1, 2) or that carry no data (-1).
constexpr std::array<std::int64_t, 19> kTypeus{3,  45, 7,  8,  10, 17, 18, 20, 51, 52,
                                               53, 56, 60, 63, 64, 65, 1,  2,  -1};

// Enough steps for a conversation to form and change; more only slow the run down.
constexpr int kMaxSteps = 24;
// Room for a body of a few hundred kilobytes (nesting 100,000 deep and more, large texts); scripts/fuzz gives
// libFuzzer the same bound.
constexpr std::size_t kMaxInputBytes = 384 * 1024;
// A wide and a very narrow list: the narrow one forces every elision and wrap.
constexpr std::array<int, 2> kWidths{420, 40};
constexpr int kAckBoundMs = 2000;

QString session(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

std::int64_t typeuOf(QStringView field)
{
    bool ok = false;
    const qlonglong n = field.trimmed().toLongLong(&ok);
    if (ok && std::find(kTypeus.begin(), kTypeus.end(), n) != kTypeus.end())
        return n;
    std::uint64_t pick = ok ? std::uint64_t(n) : 0;
    for (QChar c : field)
        pick = pick * 31 + c.unicode();
    return kTypeus[pick % kTypeus.size()];
}

bool waitFor(const std::function<bool()> &condition, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        app_fuzz::settle(int(std::max<qint64>(1, deadline.remainingTime())));
        if (!condition())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// What the screen shows: the open chat's message list and the conversation list, both over the real models.
class Screen {
public:
    Screen() : m_sessions(SessionVm::instance()) {}

    void open(const QString &id, int chatType)
    {
        close();
        ChatVM &chat = ChatVM::instance();
        // As a chat screen opens: a fresh list, the conversation on screen, its list model, its first page.
        chat.clearMessageList(id, chatType, false);
        chat.setTargetId(id, chatType);
        m_chat = std::make_unique<ChatMessageListModel>(id, chatType);
        m_chatId = id;
        m_chatType = chatType;
        app_fuzz::runCatching(chat.getMessageList(QString(), 2));
    }

    void close()
    {
        if (!m_chat)
            return;
        m_chat.reset();
        m_chatId.clear();
        ChatVM::instance().setTargetId(QString(), 2);
    }

    // Lays out every row on screen, checking that the lists show what their stores hold.
    void layOut()
    {
        layOutChat();
        layOutConversations();
    }

private:
    void layOutChat()
    {
        if (!m_chat)
            return;
        const ChatVM::MessageList *records = ChatVM::instance().messageList(m_chatId, m_chatType);
        const int count = records ? int(records->size()) : 0;
        // The model follows the store row by row; a missed or doubled signal shows here.
        FUZZ_CHECK(m_chat->rowCount() == count);
        QFont font;
        font.setPixelSize(15);
        const ChatRowEnv env = ChatRowEnv::current(font, 1.0);
        ChatListParams params;
        params.showReadMark = true;
        for (int row = 0; row < count; ++row) {
            const ChatRecord *record = m_chat->recordAt(row);
            FUZZ_CHECK(record != nullptr);
            FUZZ_CHECK(record->itemKey == (*records)[std::size_t(count - 1 - row)].itemKey);
            for (int width : kWidths) {
                const chat_rows::RowViewModel first = ChatItemType::layout(*record, params, env, width);
                // Rows are cached by record, width and surroundings: the same inputs must give the same row.
                const chat_rows::RowViewModel again = ChatItemType::layout(*record, params, env, width);
                FUZZ_CHECK(first.height == again.height);
                FUZZ_CHECK(first.texts == again.texts);
                FUZZ_CHECK(first.contentRect == again.contentRect);
            }
        }
    }

    void layOutConversations()
    {
        const int count = m_sessions.rowCount();
        FUZZ_CHECK(count == int(SessionVm::instance().sessionList().size()));
        QStyleOptionViewItem option;
        option.font.setPixelSize(15);
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = m_sessions.index(row, 0);
            for (int role = SessionListModel::TitleRole; role <= SessionListModel::IdRole; ++role)
                m_sessions.data(index, role);
            for (int width : kWidths) {
                option.rect =
                    QRect(0, row * SessionRowDelegate::kRowHeight, width, SessionRowDelegate::kRowHeight);
                m_delegate.layoutRow(option, index);
            }
        }
    }

    SessionFilterModel m_sessions;
    SessionRowDelegate m_delegate;
    std::unique_ptr<ChatMessageListModel> m_chat;
    QString m_chatId;
    int m_chatType = 0;
};

// A data frame from its line; none when the line has fewer than four fields.
std::optional<Protocol> dataFrame(const QString &line)
{
    const qsizetype a = line.indexOf(QLatin1Char('|'));
    const qsizetype b = a < 0 ? -1 : line.indexOf(QLatin1Char('|'), a + 1);
    const qsizetype c = b < 0 ? -1 : line.indexOf(QLatin1Char('|'), b + 1);
    if (c < 0)
        return std::nullopt;
    const QString from = line.mid(a + 1, b - a - 1);
    const QString fp = line.mid(b + 1, c - b - 1);
    Protocol frame;
    frame.to = session(app_fuzz::kMe);
    if (!from.isEmpty())
        frame.from = from;
    frame.dataContent = line.mid(c + 1);
    if (!fp.isEmpty())
        frame.fp = fp;
    frame.type = Protocol::kData;
    frame.typeu = typeuOf(QStringView(line).left(a));
    frame.bridge = false;
    frame.QoS = !fp.isEmpty();
    return frame;
}

// The link is up: the manager is current, has its connection, and the service accepted the login.
bool linkUp()
{
    const std::shared_ptr<WebSocketManager> manager = WebSocketManager::current();
    return manager && manager->hasChannel() && GlobalWebSocketVm::instance().isConnected();
}

void receive(app_fuzz::Client &client, const QString &message, const std::optional<Protocol> &built)
{
    const std::shared_ptr<WebSocketManager> manager = WebSocketManager::current();
    if (!manager)
        return; // logged out by an earlier step: nothing listens any more
    const bool wasUp = linkUp();
    ImService &im = client.dev().im();
    const QString fp = built && built->fp ? *built->fp : QString();
    const int acksBefore = fp.isEmpty() ? 0 : im.acknowledgementCount(fp);
    manager->handleIncoming(message);
    app_fuzz::settle();
    // A data frame that asks for it is acknowledged before it is handled, whatever its content.
    if (built && built->QoS == true && built->typeu != Protocol::kNoData && wasUp && linkUp())
        FUZZ_CHECK(waitFor([&] { return im.acknowledgementCount(fp) > acksBefore; }, kAckBoundMs));
}

void runInput(const QString &input)
{
    app_fuzz::Client client;
    client.signIn(app_fuzz::kMe, QStringLiteral("Me"));
    app_fuzz::run(SessionVm::instance().restoreForUser(app_fuzz::kMe));

    // No heartbeat or reconnect inside one input; the login is taken at once.
    WebSocketManager::heartbeatPeriod = std::chrono::hours(1);
    WebSocketManager::reconnectDelay = std::chrono::hours(1);
    WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
    WebSocketManager::create(ImLoginInfo{session(app_fuzz::kMe), QStringLiteral("tok-me"), 0},
                             std::make_shared<ChatMessageEventListener>());
    if (!waitFor(linkUp, app_fuzz::kSettleBoundMs)) {
        std::fprintf(stderr, "im_receive_path: the IM link to the in-process devservice did not come up\n");
        std::abort();
    }
    app_fuzz::settle();

    Screen screen;
    screen.open(QStringLiteral("peer"), 0);
    screen.layOut();

    int steps = 0;
    for (const QString &line : input.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (++steps > kMaxSteps)
            break;
        if (line.startsWith(QLatin1Char('#'))) {
            const QStringList words = line.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString verb = words.value(0);
            if (verb == QLatin1String("open") && words.size() >= 2)
                screen.open(words.at(1), words.value(2).toInt());
            else if (verb == QLatin1String("close"))
                screen.close();
            else if (verb == QLatin1String("background"))
                app_state::setLifecycleState(AppLifecycleState::paused);
            else if (verb == QLatin1String("foreground"))
                app_state::setLifecycleState(AppLifecycleState::resumed);
            app_fuzz::settle();
        } else if (line.startsWith(QLatin1Char('{'))) {
            receive(client, line, std::nullopt);
        } else if (const std::optional<Protocol> frame = dataFrame(line)) {
            receive(client, frame->toText(), frame);
        } else {
            continue;
        }
        screen.layOut();
    }
    screen.close();
    WebSocketManager::disconnectIfPresent();
}

} // namespace im_receive_path

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app_fuzz::startProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > im_receive_path::kMaxInputBytes)
        return 0;
    im_receive_path::runInput(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
