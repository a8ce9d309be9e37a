#pragma once

// Signed-in clients, each a driver process of its own (tests/e2e/client_driver), talking through one
// in-process devservice: the fixture of the tests that need several clients. What a client shows is read
// from its driver; what went over the IM link is read at the devservice.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace two_client {

inline constexpr const char *kUnsent = "消息发送失败，请点击重试";
inline constexpr const char *kRevokedQuote = "[原消息已被撤回]";

inline QString session(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

inline QString q(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The entry of the list `list` of a driver's answer whose "id" is `id`; null when there is none.
inline const Json *entryWithId(const Json &answer, const char *list, const QString &id)
{
    const auto it = answer.find(list);
    if (it == answer.end() || !it->is_array())
        return nullptr;
    for (const Json &entry : *it) {
        if (q(entry.value("id", Json())) == id)
            return &entry;
    }
    return nullptr;
}

inline const Json *findSession(const Json &state, const QString &id)
{
    return entryWithId(state, "sessions", id);
}

// The conversation (chatType, id) of a driver's state; null when it is not listed.
inline const Json *findSession(const Json &state, const QString &id, std::int64_t chatType)
{
    const auto list = state.find("sessions");
    if (list == state.end() || !list->is_array())
        return nullptr;
    for (const Json &entry : *list) {
        const Json type = entry.value("chatType", Json());
        if (q(entry.value("id", Json())) == id && (type.is_null() ? 0 : type.get<std::int64_t>()) == chatType)
            return &entry;
    }
    return nullptr;
}

inline std::int64_t unreadOf(const Json &state, const QString &id, std::int64_t chatType)
{
    const Json *s = findSession(state, id, chatType);
    return s ? s->value("unread", std::int64_t(-1)) : -1;
}

inline std::int64_t unreadOf(const Json &state, const QString &id)
{
    const Json *s = findSession(state, id);
    return s ? s->value("unread", std::int64_t(-1)) : -1;
}

inline const Json &messagesOf(const Json &state)
{
    static const Json kNone = Json::array();
    const auto it = state.find("messages");
    return it == state.end() ? kNone : *it;
}

inline const Json *messageWithFp(const Json &state, const QString &fp)
{
    for (const Json &m : messagesOf(state)) {
        if (q(m.value("fingerPrintOfProtocal", Json())) == fp)
            return &m;
    }
    return nullptr;
}

inline int countWithFp(const Json &state, const QString &fp)
{
    int n = 0;
    for (const Json &m : messagesOf(state))
        n += q(m.value("fingerPrintOfProtocal", Json())) == fp ? 1 : 0;
    return n;
}

inline bool toasted(const Json &state, const char *text)
{
    for (const Json &t : state.value("toasts", Json::array())) {
        if (q(t) == QString::fromUtf8(text))
            return true;
    }
    return false;
}

// Sends `cmd` to `c` until its answer satisfies `holds`; answers the last answer (with a test failure naming
// `what` when none did within the bound).
inline Json answerWhen(E2eClient &c, const Json &cmd, const std::function<bool(const Json &)> &holds,
                       const char *what)
{
    Json last = Json::object();
    const bool met = test_wait::until(
        [&] {
            last = c.command(cmd).value_or(Json::object());
            return holds(last);
        },
        10000);
    EXPECT_TRUE(met) << what << "; last answer: " << last.dump();
    return last;
}

class TwoClientTest : public ::testing::Test {
protected:
    static constexpr int kExpectStateBoundMs = 30000;
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_NE(m_dev.start(), 0);
    }

    void TearDown() override
    {
        // The drivers end before the service they talk to.
        m_clients.clear();
    }

    DevService &dev() { return m_dev; }
    QString folder() const { return m_folder.path(); }
    ImService &im() { return m_dev.im(); }

    // A user of the service with a client signed in as them, its IM link up. `before` runs on the driver
    // before it signs in; `signin` adds to the sign-in command.
    E2eClient &client(const QString &uid, const QString &nickname,
                      const std::function<void(E2eClient &)> &before = {},
                      const Json &signin = Json::object())
    {
        const QString token = AccountEndpoints::of(m_dev).addUser(
            uid, QStringLiteral("138%1").arg(++m_phones, 8, 10, QLatin1Char('0')),
            QStringLiteral("pw-") + uid, nickname);
        Json record{{"user_uid", uid.toStdString()}, {"nickname", nickname.toStdString()}};
        m_dev.setUserRecord(uid, record);
        m_tokens[uid] = token;
        return start(uid, nickname, before, signin);
    }

    // The user's client quits and starts again in the same folder (its preferences and caches kept) and
    // signs in again; `before` runs on the new driver before it signs in.
    E2eClient &restart(const QString &uid, const QString &nickname,
                       const std::function<void(E2eClient &)> &before = {})
    {
        if (const auto running = m_clients.find(uid); running != m_clients.end()) {
            running->second->command(Json{{"cmd", "quit"}});
            m_clients.erase(running);
        }
        return start(uid, nickname, before, Json::object());
    }

private:
    E2eClient &start(const QString &uid, const QString &nickname,
                     const std::function<void(E2eClient &)> &before, const Json &signin)
    {
        const QString token = m_tokens[uid];
        auto driver =
            std::make_unique<E2eClient>(QString::fromUtf8(TELVI_CLIENT_DRIVER), m_folder.filePath(uid),
                                        m_dev.baseUrl(), m_dev.imEndpoint(), m_dev.mediaEndpoint());
        E2eClient &c = *driver;
        m_clients[uid] = std::move(driver);
        EXPECT_TRUE(c.started());
        if (before)
            before(c);
        Json command{{"cmd", "signin"},
                     {"uid", uid.toStdString()},
                     {"nickname", nickname.toStdString()},
                     {"token", token.toStdString()},
                     {"reconnectMs", 20}};
        command.update(signin);
        c.command(command);
        bool up = false;
        c.stateWhen([](const Json &s) { return s.value("imConnected", false); }, QString(), 10000, &up);
        EXPECT_TRUE(up) << uid.toStdString() << " did not get its IM link up";
        return c;
    }

protected:
    // The open IM connection of the user's desktop session (the newest one), 0 when none.
    int connectionOf(const QString &uid)
    {
        int found = 0;
        for (int c : im().openConnections()) {
            if (im().sessionOf(c) == session(uid))
                found = std::max(found, c);
        }
        return found;
    }

    // Data frames of one kind that a user's session sent, in order.
    // The service stops taking connections and drops the open ones; A sees its link go.
    void dropTheLinks(E2eClient &a)
    {
        im().stopListening();
        im().abortAll();
        expectState(
            a, QString(), [](const Json &s) { return !s.value("imConnected", true); }, "A notices the drop");
    }

    // The service takes connections again; both clients reconnect.
    void restoreTheLinks(E2eClient &a, E2eClient &b)
    {
        im().resumeListening();
        expectState(
            a, QString(), [](const Json &s) { return s.value("imConnected", false); }, "A reconnects");
        expectState(
            b, QString(), [](const Json &s) { return s.value("imConnected", false); }, "B reconnects");
        // A client counts itself connected once its socket is; the service delivers to it live only once its
        // login is taken. Until then what is sent to it waits as an offline message.
        for (E2eClient *c : {&a, &b}) {
            const QString uid = QString::fromStdString(c->state().value("uid", std::string()));
            EXPECT_TRUE(test_wait::until([&] { return connectionOf(uid) != 0; }, kExpectStateBoundMs))
                << uid.toStdString() << " is not logged in at the service again";
        }
    }

    QList<Protocol> sentBy(const QString &uid, std::int64_t typeu)
    {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : im().framesOfType(Protocol::kData)) {
            if (f.frame && f.frame->typeu == typeu && f.frame->from == session(uid))
                out << *f.frame;
        }
        return out;
    }

    std::optional<Json> send(E2eClient &c, const QString &to, const QString &name, const QString &content,
                             std::int64_t type = 0, const QString &parentFp = QString())
    {
        return c.command(Json{{"cmd", "send"},
                              {"to", to.toStdString()},
                              {"name", name.toStdString()},
                              {"content", content.toStdString()},
                              {"type", type},
                              {"parentFp", parentFp.toStdString()}});
    }

    std::optional<Json> sendGroup(E2eClient &c, const QString &group, const QString &content)
    {
        return c.command(Json{{"cmd", "sendGroup"},
                              {"group", group.toStdString()},
                              {"name", "Team"},
                              {"content", content.toStdString()},
                              {"type", 0}});
    }

    // Waits for a state of `c` (with the messages of the chat (`chat`, `chatType`)) in which `holds` is
    // true; fails the test when none came within the bound. Two client programs, the devservice and its media
    // room share the machine with whatever else runs, so the bound is wide: it only ends a failing run.
    Json expectState(E2eClient &c, const QString &chat, const std::function<bool(const Json &)> &holds,
                     const char *what, std::optional<int> chatType = std::nullopt)
    {
        bool met = false;
        Json s = c.stateWhen(holds, chat, kExpectStateBoundMs, &met, chatType);
        EXPECT_TRUE(met) << what << "; last state: " << s.dump();
        return s;
    }

private:
    QTemporaryDir m_folder;
    DevService m_dev;
    int m_phones = 0;
    std::map<QString, std::unique_ptr<E2eClient>> m_clients;
    std::map<QString, QString> m_tokens;
};

} // namespace two_client
