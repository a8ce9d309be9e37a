/*
 * Walks the lobby through its screens once in the light theme and once in the dark one, taking a
 * picture at each stop and comparing the pairs at the end. The lists are scripted replies, whereas
 * the refused password comes from the meeting Ann really opened. Each pass has to leave the pane
 * without a lobby, because the next one opens a new lobby there.
 */
#include "app/views/meeting/dialog_input_room_lock_view.h"
#include "tests/meeting_lobby/meeting_lobby_fixture.h"
#include "tests/meeting_lobby/theme_shots.h"

// The lobby's screens in both themes: one card of each status, the empty lobby, the join dialog and the
// room-password dialog. The pictures go to $TELVI_SHOT_DIR when it is set (for looking at them under a
// real X server), else to a directory of the test's own.
namespace meeting_lobby_test {
namespace {

class LobbyScreensTest : public LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        shots = std::make_unique<ThemeShots>();
    }
    void TearDown() override
    {
        // The widgets go before shots, which has been switching their theme. The base TearDown
        // resets window again, which does nothing on an empty pointer.
        window.reset();
        shots.reset();
        LobbyTest::TearDown();
    }
    void useTheme(bool dark) { shots->useTheme(window.get(), dark); }
    QImage shoot(const QString &name) { return shots->shoot(window.get(), name); }

    std::unique_ptr<ThemeShots> shots;
};

TEST_F(LobbyScreensTest, EveryScreenFollowsTheTheme)
{
    ASSERT_TRUE(shots->valid());
    annOpensMeeting(QStringLiteral("12345678"), QStringLiteral("12"));
    as(bob);
    // One card for each status 1, 2 and 3. The first has the code of Ann's meeting.
    const Json lists = Json::array({
        {{"roomName", "产品评审会"},
         {"roomCode", "12345678"},
         {"status", "1"},
         {"userId", "a1"},
         {"startTime", "2026-12-16 09:30:00"},
         {"endTime", "2026-12-16 10:30:00"}},
        {{"roomName", "周例会"},
         {"roomCode", "23456789"},
         {"status", "2"},
         {"userId", "a1"},
         {"startTime", "2026-12-16 08:00:00"},
         {"endTime", "2026-12-16 09:00:00"}},
        {{"roomName", "季度总结"},
         {"roomCode", "34567890"},
         {"status", "3"},
         {"userId", "a1"},
         {"startTime", "2026-12-16 15:00:00"},
         {"endTime", "2026-12-16 16:30:00"}},
    });
    QHash<QString, QImage> images;
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        useTheme(dark);
        // Set before openLobby(), which waits for the first list to load; a later reply would miss
        // it.
        dev().setReply(kListPath, DevService::plainReply(10000, Json{{"lists", lists}}));
        openLobby();
        ASSERT_EQ(lobby->meetings().size(), 3u);
        images.insert(QStringLiteral("lobby-") + theme, shoot(QStringLiteral("lobby-") + theme));
        lobby->_showJoinMeetingDialog(lobby);
        auto *join = topOf<JoinMeetingDialogContent>(pane);
        ASSERT_NE(join, nullptr);
        QTest::keyClicks(join->numberField(), QStringLiteral("12345678"));
        QTest::keyClicks(join->passwordField(), QStringLiteral("1"));
        images.insert(QStringLiteral("join-") + theme, shoot(QStringLiteral("join-dialog-") + theme));
        // Drops the scripted list, so the devservice answers by itself from here on. It refuses
        // password 1 for a meeting locked with 12, which brings up the password dialog.
        dev().clearScripts();
        join->join();
        ASSERT_TRUE(test_wait::until([&] { return topOf<DialogInputRoomLockView>(root) != nullptr; }));
        QTest::keyClicks(topOf<DialogInputRoomLockView>(root)->field(), QStringLiteral("12"));
        images.insert(QStringLiteral("password-") + theme, shoot(QStringLiteral("password-dialog-") + theme));
        // The password dialog lies on root and the lobby on pane, so each navigator is popped
        // once.
        root->pop();
        pane->pop();
        dev().setReply(kListPath, DevService::plainReply(10000, Json{{"lists", Json::array()}}));
        openLobby();
        ASSERT_TRUE(lobby->emptyState()->isVisible());
        images.insert(QStringLiteral("empty-") + theme, shoot(QStringLiteral("lobby-empty-") + theme));
        pane->pop();
    }
    // The names are prefixes of the keys in images, such as join-light and join-dark. The shot
    // names differ from these keys in places, for example join-dialog-light.
    ThemeShots::expectDarkerInTheDark(images, {"lobby", "join", "password", "empty"});
}

} // namespace
} // namespace meeting_lobby_test
