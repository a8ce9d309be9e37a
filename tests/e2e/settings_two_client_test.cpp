// The settings hub between two clients: what one user's settings change in what another user's messages
// bring them.
#include <gtest/gtest.h>

#include "tests/e2e/two_client_fixture.h"

namespace settings_two_client_test {

using two_client::TwoClientTest;

using two_client::findSession;
using two_client::q;
using two_client::unreadOf;

// The client's screen ("screen" of the page commands) once `holds` is true for it; the last one seen
// (with a test failure) when it never was within the bound.
Json settingsScreenWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
{
    return two_client::answerWhen(c, Json{{"cmd", "screen"}}, holds, what);
}

bool settingsShows(const Json &screen, const char *text)
{
    for (const Json &t : screen.value("texts", Json::array())) {
        if (q(t) == QString::fromUtf8(text))
            return true;
    }
    return false;
}

std::size_t settingsNotifications(const Json &state)
{
    return state.value("notifications", Json::array()).size();
}

int settingsSounds(const Json &state)
{
    return state.value("sounds", -1);
}

TEST_F(TwoClientTest, WithNotificationsSwitchedOffAMessageUpdatesTheConversationSilentlyAndOnAgainRings)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));

    // B opens the settings: the switch is on while nothing is stored.
    std::optional<Json> hub = b.command(Json{{"cmd", "openSettings"}});
    ASSERT_TRUE(hub);
    EXPECT_TRUE(hub->value("open", false));
    EXPECT_TRUE(hub->value("switchOn", false));
    EXPECT_TRUE(hub->value("stored", false));

    // Off asks first; "确定" turns it off and stores it.
    hub = b.command(Json{{"cmd", "clickNoticeSwitch"}});
    ASSERT_TRUE(hub);
    EXPECT_TRUE(hub->value("switchOn", false)) << "stays on until confirmed";
    Json screen = settingsScreenWhen(
        b, [](const Json &s) { return q(s.value("top", Json())) == QStringLiteral("ConfirmDialog"); },
        "the dialog asks");
    EXPECT_TRUE(settingsShows(screen, "关闭消息通知")) << screen.dump();
    EXPECT_TRUE(settingsShows(screen, "关闭后，您将不会接任何新消息通知提醒")) << screen.dump();
    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "确定"}}));
    settingsScreenWhen(
        b, [](const Json &s) { return q(s.value("top", Json())) == QStringLiteral("Setting"); },
        "the dialog closes");
    hub = b.command(Json{{"cmd", "settings"}});
    ASSERT_TRUE(hub);
    EXPECT_FALSE(hub->value("switchOn", true));
    EXPECT_FALSE(hub->value("noticeOn", true));
    EXPECT_FALSE(hub->value("stored", true));

    // A's text: B's conversation takes it, without a sound or a notification.
    ASSERT_TRUE(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("quiet one")));
    Json s = expectState(
        b, QString(),
        [](const Json &st) {
            const Json *conversation = findSession(st, QStringLiteral("ua"));
            return conversation && q(conversation->value("message", Json())) == QStringLiteral("quiet one") &&
                   unreadOf(st, QStringLiteral("ua")) == 1;
        },
        "B's conversation takes the first text");
    EXPECT_EQ(s.value("unreadTotal", -1), 1);
    EXPECT_EQ(settingsNotifications(s), 0u) << s.dump();
    EXPECT_EQ(settingsSounds(s), 0) << s.dump();

    // On again: no dialog, stored at once.
    hub = b.command(Json{{"cmd", "clickNoticeSwitch"}});
    ASSERT_TRUE(hub);
    EXPECT_EQ(q(hub->value("top", Json())), QStringLiteral("Setting")) << "no dialog";
    EXPECT_TRUE(hub->value("switchOn", false));
    EXPECT_TRUE(hub->value("stored", false));

    // A's next text brings one sound and one notification; had the first one been noticed late, there
    // would be two of each.
    ASSERT_TRUE(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("loud one")));
    s = expectState(
        b, QString(),
        [](const Json &st) {
            return unreadOf(st, QStringLiteral("ua")) == 2 && settingsNotifications(st) >= 1 &&
                   settingsSounds(st) >= 1;
        },
        "B is told of the next text");
    EXPECT_EQ(q(findSession(s, QStringLiteral("ua"))->value("message", Json())), QStringLiteral("loud one"));
    EXPECT_EQ(settingsNotifications(s), 1u) << s.dump();
    EXPECT_EQ(settingsSounds(s), 1) << s.dump();
    const Json notification = s["notifications"][0];
    EXPECT_EQ(q(notification.value("body", Json())), QStringLiteral("loud one"));
    EXPECT_EQ(q(notification.value("title", Json())), QStringLiteral("Ann"));
}

} // namespace settings_two_client_test
