#pragma once

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/desktop/desktop_diagnostics.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/utils/app_clock.h"
#include "app/utils/app_state.h"
#include "app/utils/json_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/session_vm.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/fake_media_room_hub.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

// The receiving side of one signed-in client ("me"): the real wiring, the real view-models, the
// devservice for the requests they make, fakes for the prompt sound and the desktop notification, and
// frames fed straight into the IM listener as the connection hands them over.
namespace receive_test {

inline const QString kMe = QStringLiteral("me");
// The service's IM identity in these tests (not the default, so the setting is seen to be read).
inline const QString kService = QStringLiteral("svc9");

// The IM session id of `uid` on the desktop platform.
inline QString session(const QString &uid)
{
    return QStringLiteral("desktop_") + uid;
}

// The JSON text of a chat body.
inline QString body(const QString &from, const QString &to, const QString &content, std::int64_t type = 0,
                    const QString &nickName = QStringLiteral("Peer"), const QString &parentFp = QString(),
                    std::int64_t chatType = 0)
{
    return json_util::dump(
        MsgBodyRoot::outgoing(from, to, content, chatType, type, nickName, parentFp, 3).toJson());
}

inline QString groupBody(const QString &from, const QString &groupId, const QString &content,
                         const QString &parentFp, std::int64_t type = 0,
                         const QString &nickName = QStringLiteral("Peer"))
{
    return body(from, groupId, content, type, nickName, parentFp, 2);
}

// The waiting record as the service keeps it: the plain fields and the record's JSON text.
inline Json waitingRecord(const CallEntity &call)
{
    Json record = Json::object();
    record["chanId"] = call.chanId.value_or(QString()).toStdString();
    record["fromUserId"] = call.fromUserId.value_or(QString()).toStdString();
    record["fromUserName"] = call.fromUserName.value_or(QString()).toStdString();
    record["toUserId"] = call.toUserId.value_or(QString()).toStdString();
    record["toUserName"] = call.toUserName.value_or(QString()).toStdString();
    record["mode"] = call.mode ? Json(*call.mode) : Json(nullptr);
    record["callData"] = call.toJsonText().toStdString();
    return record;
}

class ReceiveTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        m_savedService = qgetenv("TELVI_IM_SERVICE_ID");
        m_hadService = qEnvironmentVariableIsSet("TELVI_IM_SERVICE_ID");
        qputenv("TELVI_IM_SERVICE_ID", kService.toUtf8());
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        app_state::setLifecycleState(AppLifecycleState::resumed);
        signIn(kMe, QStringLiteral("Me"));
        run(SessionVm::instance().restoreForUser(kMe));
        fakes.registrar.registerService<MediaRoomService>(rooms);
        chat().setReadReceiptSender([this](const QString &to, const QString &group) {
            receipts.push_back({to, group});
            return true;
        });
    }

    void TearDown() override
    {
        if (m_hadService)
            qputenv("TELVI_IM_SERVICE_ID", m_savedService);
        else
            qunsetenv("TELVI_IM_SERVICE_ID");
        HttpTestBase::TearDown();
    }

public:
    // Public so that the case tables' lambdas, which get the fixture as an argument, can use them.
    using HttpTestBase::dev;
    static ChatVM &chat() { return ChatVM::instance(); }
    static SessionVm &sessions() { return SessionVm::instance(); }

    // One frame as the connection hands it over, then whatever it started runs to rest.
    void receive(std::int64_t typeu, const QString &from, const QString &dataContent,
                 const QString &fingerprint = QStringLiteral("fp-1"))
    {
        listener.onMessageReceived(fingerprint, from, dataContent, typeu);
        test_wait::drain();
    }

    // Opens conversation `id` on screen as a chat screen does.
    ChatVM::Attachment openChat(const QString &id, int chatType)
    {
        chat().clearMessageList(id, chatType, false);
        chat().setTargetId(id, chatType);
        return chat().attach();
    }

    int recordCount(const QString &id, int chatType = 0) const
    {
        const ChatVM::MessageList *list = chat().messageList(id, chatType);
        return list ? int(list->size()) : 0;
    }
    const ChatRecord *newest(const QString &id, int chatType = 0) const
    {
        const ChatVM::MessageList *list = chat().messageList(id, chatType);
        return list && !list->empty() ? &list->front() : nullptr;
    }
    // The row of (id, chatType); without a chat type, the one row listed under the id (a test that lists
    // an id under two chat types names the one it reads).
    std::optional<SessionEntity> conversation(const QString &id,
                                              std::optional<int> chatType = std::nullopt) const
    {
        if (chatType)
            return sessions().getSessionByToUid(id, *chatType);
        std::optional<SessionEntity> found;
        for (const SessionEntity &row : sessions().sessionList()) {
            if (row.idText() != id)
                continue;
            if (found)
                ADD_FAILURE() << "two conversations listed under " << id.toStdString();
            found = row;
        }
        return found;
    }
    std::int64_t unread(const QString &id, std::optional<int> chatType = std::nullopt) const
    {
        const auto record = conversation(id, chatType);
        return record ? record->unreadEntries.value_or(0) : -1;
    }

    int sounds() const
    {
        int plays = 0;
        for (const auto &player : fakes.players->made)
            plays += player ? int(player->played.size()) : 0;
        return plays;
    }
    int notifications() const { return int(fakes.notifications->shown.size()); }

    // A call runs as its screen starts it: the line marked busy, then the call view-model's init (a caller
    // starts placing it in the fake media rooms).
    static void startCall(const CallEntity &call, bool isCaller)
    {
        VideoChatVM &vm = VideoChatVM::instance();
        vm.setCallInProgress(true);
        vm.init(nullptr, call, isCaller);
    }
    // Ends whatever call runs and frees the line, also one marked busy without a call.
    static void endCall()
    {
        VideoChatVM &vm = VideoChatVM::instance();
        auto ending = vm.disposeVideo();
        EXPECT_TRUE(test_wait::until([&] { return vm.idle(); }));
        vm.setCallInProgress(false);
    }

    int requestsTo(const char *path) { return int(dev().requestsFor(QString::fromLatin1(path)).size()); }

    // The diagnostics log as written so far.
    static QString diagnosticsLog()
    {
        DesktopDiagnostics &diagnostics = DesktopDiagnostics::instance();
        std::optional<QString> folder;
        auto fetch = [&]() -> QCoro::Task<void> { folder = co_await diagnostics._diagnosticsDirectory(); };
        auto running = fetch();
        EXPECT_TRUE(test_wait::until([&] { return folder.has_value(); }));
        EXPECT_TRUE(test_wait::until([&] { return !diagnostics.isWriteInFlight(); }));
        diagnostics.flushNow();
        if (!folder)
            return {};
        QFile log(QDir(*folder).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll());
    }

    struct Receipt {
        QString to;
        QString group;
        bool operator==(const Receipt &) const = default;
    };
    std::vector<Receipt> receipts;
    ChatMessageEventListener listener;
    notice_test::PlatformFakes fakes;
    // Where calls get their media rooms.
    std::shared_ptr<FakeMediaRoomHub> rooms = std::make_shared<FakeMediaRoomHub>();

private:
    QByteArray m_savedService;
    bool m_hadService = false;
};

} // namespace receive_test
