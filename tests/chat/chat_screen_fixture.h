#pragma once

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/router/navigator.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/message_help.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

// The chat screens against an in-process devservice: a navigator shown offscreen holds them (a page below,
// so they can be popped), "me" is signed in, time on ui_clock moves only by hand, and what the screens
// asked for is read at the service.
class ChatScreenTest : public HttpTestBase {
protected:
    static constexpr const char *kPagePath = "io-im/api/cloudMessages/getPage";
    static constexpr const char *kCheckSessionPath = "io-im/api/cloudMessagesRecord/createCloudMessage";
    static constexpr const char *kClearUnreadPath = "io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum";

    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        Navigator::setTransitionDurationMs(0);
        signIn(QStringLiteral("me"), QStringLiteral("Me"));
        // "me" is a user of the contact store too: opening a chat asks for the black list, and an unknown
        // user would put up the service's "用户不存在" at a moment of its own, over the toasts tests read.
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
        m_host = std::make_unique<Navigator>();
        m_host->resize(480, 720);
        m_host->pushPage(new QWidget, Navigator::Transition::none);
        m_host->show();
    }

    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        m_host.reset();
        test_wait::drain();
        HttpTestBase::TearDown();
    }

    Navigator &host() { return *m_host; }

    static SessionEntity session(int chatType, const QString &id, const QString &nickName = QString(),
                                 const std::optional<QString> &fp = std::nullopt)
    {
        SessionEntity s;
        s.chatType = chatType;
        if (!id.isNull())
            s.id = id;
        if (!nickName.isEmpty())
            s.nickName = nickName;
        s.fp = fp;
        return s;
    }

    // A screen pushed as a route (no close callback), after its queued start-up steps ran.
    template <class Screen> Screen *openRoute(const SessionEntity &s)
    {
        auto *screen = new Screen(QVariant::fromValue(s));
        m_host->pushPage(screen, Navigator::Transition::none);
        test_wait::drain();
        return screen;
    }

    // A screen in pane mode: `onClose` is set; it sits in the navigator as the pane's page would.
    template <class Screen> Screen *openPane(const SessionEntity &s, std::function<void()> onClose)
    {
        auto *screen = new Screen(QVariant::fromValue(s), std::move(onClose));
        m_host->pushPage(screen, Navigator::Transition::none);
        test_wait::drain();
        return screen;
    }

    QList<DevService::Request> pageRequests() const { return m_devRequests(kPagePath); }
    QList<DevService::Request> checkSessionRequests() const { return m_devRequests(kCheckSessionPath); }
    QList<DevService::Request> clearUnreadRequests() const { return m_devRequests(kClearUnreadPath); }

    // Waits for `count` requests of `path` (requests travel asynchronously).
    bool waitForRequests(const char *path, int count)
    {
        return test_wait::until([&] { return m_devRequests(path).size() >= count; }, 5000);
    }

    static std::string param(const DevService::Request &request, const char *key)
    {
        const Json params = request.params();
        if (!params.contains(key))
            return "<none>";
        const Json &value = params[key];
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    // `count` one-to-one messages between "me" and `peer` in the service's history, oldest first, with
    // fingerprints prefix0, prefix1, ...; `later` minutes after the first stored ones.
    void storeHistory(const QString &peer, int count, const QString &prefix = QStringLiteral("m"),
                      int later = 0)
    {
        QList<MessageEndpoints::Message> messages;
        for (int i = 0; i < count; ++i) {
            MessageEndpoints::Message m;
            m.fp = prefix + QString::number(i);
            m.chatType = 0;
            m.senderId = i % 2 ? QStringLiteral("me") : peer;
            m.targetId = i % 2 ? peer : QStringLiteral("me");
            m.text = QStringLiteral("消息 %1").arg(i);
            m.date = 1'700'000'000'000 + (later + i) * 60'000;
            messages << m;
        }
        ASSERT_EQ(MessageEndpoints::of(dev()).storeMessages(messages), count);
    }

    // Logs "me" in on the service's IM side and waits until the client counts as connected.
    void connectIm()
    {
        WebSocketManager::create(ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(QStringLiteral("me")),
                                             QStringLiteral("tok-me"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }, 5000));
    }

    // The read receipts the service received, their bodies in order.
    QStringList receipts()
    {
        QStringList bodies;
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            if (recorded.frame && recorded.frame->typeu == MessageHelp::kReadReceiptTypeu)
                bodies << recorded.frame->dataContent.value_or(QString());
        }
        return bodies;
    }

    static void advance(int ms)
    {
        ui_clock::advance(std::chrono::milliseconds(ms));
        test_wait::drain();
    }

private:
    QList<DevService::Request> m_devRequests(const char *path) const
    {
        return const_cast<ChatScreenTest *>(this)->dev().requestsFor(QString::fromLatin1(path));
    }

    std::unique_ptr<Navigator> m_host;
};
