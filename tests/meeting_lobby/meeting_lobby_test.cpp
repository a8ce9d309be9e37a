/*
 * Drives the meeting lobby as a user would, with taps, pulls and dialogs, against a development
 * service whose replies a test can set, hold back or count. The usual path is to sign in, prepare
 * meetings or a reply, open the lobby, act, wait for the outcome, and then compare the rows drawn
 * with the requests sent. The request log is shared by everything in a test, so counts are taken
 * against an earlier reading or after the log is cleared. Row 0 of the list is the date heading,
 * so the first card is row 1. Replies and holds have to be in place before the action that sends
 * the request.
 */
#include <QTest>

#include "app/views/meeting/room_presence.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "tests/meeting_lobby/meeting_lobby_fixture.h"
#include "l10n/s.h"

namespace meeting_lobby_test {
namespace {

// Builds one record of the list reply as another user's meeting. The fixed times are what the
// expected "14:00-15:30" is cut from.
Json card(const char *code, const char *status, const char *name = "周会")
{
    Json c{{"roomName", name},
           {"status", status},
           {"userId", "someone"},
           {"startTime", "2026-12-16 14:00:00"},
           {"endTime", "2026-12-16 15:30:00"}};
    // An empty code leaves the key out altogether, so the lobby has to cope with an absent value,
    // not with an empty text. The first character is read directly, so a null pointer must not be
    // passed.
    if (*code)
        c["roomCode"] = code;
    return c;
}

// Feeds five records that differ in status, code and name through one list reply, compares the
// drawn texts with a table, then taps the cards to see which of them send a join.
TEST_F(LobbyTest, CardsShowTheirTextsAndOnlyJoinableOnesTakeTaps)
{
    as(bob);
    Json unnamed = card("55555555", "9");
    // Both keys go, so the "9" given above never reaches the lobby: the last row of the table
    // shows what an absent name and an absent status turn into.
    unnamed.erase("roomName");
    unnamed.erase("status");
    dev().setReply(
        kListPath,
        DevService::plainReply(
            10000, Json{{"lists", Json::array({card("11111111", "1"), card("", "1"), card("22222222", "2"),
                                               card("33333333", "3"), unnamed})}}));
    openLobby();
    // One date heading plus five cards makes six rows.
    ASSERT_EQ(lobby->listModel()->rowCount(), 6);
    EXPECT_EQ(rowLayout(0).text("date"), QStringLiteral("今天12月16日"));
    const struct {
        const char *title, *detail, *status, *badge;
    } rows[] = {
        {"周会", "14:00-15:30  11111111", "运行中", "加入"},
        {"周会", "14:00-15:30  ", "运行中", "加入"}, // the absent code counts as the empty text
        {"周会", "14:00-15:30  22222222", "已结束", "已结束"},
        {"周会", "14:00-15:30  33333333", "未开始", "未开始"},
        {"会议", "14:00-15:30  55555555", "未知", "已结束"},
    };
    // Entry i of the table belongs to list row i + 1, because the heading takes row 0.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const RowLayout l = rowLayout(i + 1);
        EXPECT_EQ(l.text("title"), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(l.text("detail"), QString::fromUtf8(rows[i].detail));
        EXPECT_EQ(l.text("status"), QString::fromUtf8(rows[i].status));
        EXPECT_EQ(l.text("badge"), QString::fromUtf8(rows[i].badge));
    }
    // The card without code, the ended, the not-started and the unknown one ignore taps.
    for (int row = 2; row <= 5; ++row) {
        // Tapped on the badge and then at the helper's default spot, since a join can start from
        // either.
        tapCard(row, QStringLiteral("badge"));
        tapCard(row);
    }
    // Pending events run before the count is read; otherwise a join that was wrongly started could
    // be sent after the check for zero.
    test_wait::drain(3);
    EXPECT_EQ(requests(kJoinPath), 0);
    // The running card joins from anywhere on it (someone else's: an empty password goes along).
    tapCard(1, QStringLiteral("detail"));
    ASSERT_TRUE(test_wait::until([&] { return requests(kJoinPath) == 1; }));
    EXPECT_EQ(lastParams(kJoinPath)["roomCode"], "11111111");
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], "");
}

// Opens a new lobby for each reply in the table and compares the names it holds with the expected
// ones. An empty list of names also means that the empty state must be visible.
TEST_F(LobbyTest, ReplyShapesGiveTheirRecordsOrTheEmptyState)
{
    const Json one = Json::array({card("11111111", "1", "甲")});
    // The table fixes how a reply is read: an empty "lists" falls back to "list", and data may be
    // a text that holds the JSON. A "count" given as text voids the whole reply, even though its
    // "lists" has a good record.
    const struct {
        const char *name;
        DevService::Reply reply;
        QStringList titles;
    } cases[] = {
        {"lists", DevService::plainReply(10000, Json{{"lists", one}}), {"甲"}},
        {"lists empty, list full",
         DevService::plainReply(10000, Json{{"lists", Json::array()}, {"list", one}}),
         {"甲"}},
        {"list alone", DevService::plainReply(10000, Json{{"list", one}}), {"甲"}},
        {"data as JSON text", DevService::plainReply(10000, Json(Json{{"lists", one}}.dump())), {"甲"}},
        {"count as text", DevService::plainReply(10000, Json{{"count", "1"}, {"lists", one}}), {}},
        {"refused", DevService::plainReply(10001, Json{{"lists", one}}, QStringLiteral("不行")), {}},
        {"no data", DevService::plainReply(10000, Json()), {}},
        {"data a number", DevService::plainReply(10000, Json(5)), {}},
        {"data text that is no JSON", DevService::plainReply(10000, Json("{")), {}},
        {"neither key", DevService::plainReply(10000, Json{{"count", 0}}), {}},
    };
    as(bob);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dev().setReply(kListPath, c.reply);
        openLobby();
        QStringList titles;
        // The name is optional; a missing one becomes an empty text, so it shows up as a mismatch
        // in the comparison.
        for (const auto &m : lobby->meetings())
            titles << m.roomName.value_or(QString());
        EXPECT_EQ(titles, c.titles);
        // The list view is the current area for failed replies too: a refused load ends in the
        // empty state and does not stay in a loading view.
        EXPECT_EQ(lobby->currentListArea(), lobby->listView());
        EXPECT_EQ(lobby->emptyState()->isVisible(), c.titles.isEmpty());
        EXPECT_EQ(toastText(), QString()) << "the list request toasts nothing";
        // The lobby is closed and pending events are run, so the next case starts from a newly
        // opened one with its own load.
        pane->pop();
        test_wait::drain(2);
    }
}

TEST_F(LobbyTest, AsksForTodayByTheClockAndNothingWhenSignedOut)
{
    // Fixed before the lobby opens, because the heading and the requested day both follow this
    // clock: 2025-03-05 is sent with its zeros and drawn as 3月5日 without them.
    app_clock::fix(QDateTime(QDate(2025, 3, 5), QTime(9, 30)));
    annOpensMeeting(QStringLiteral("12345678"));
    openLobby();
    ASSERT_EQ(lobby->meetings().size(), 1u);
    EXPECT_EQ(rowLayout(0).text("date"), QStringLiteral("今天3月5日"));
    const Json params = lastParams(kListPath);
    EXPECT_EQ(params["startTime"], "2025-03-05");
    EXPECT_EQ(DevService::paramText(params, "pageNo"), QStringLiteral("1"));
    EXPECT_EQ(DevService::paramText(params, "pageSize"), QStringLiteral("100"));
    EXPECT_EQ(params["userId"], ann.uid.toStdString());
    pane->pop();

    UserInfoVm::instance().logout();
    // The first opening has already asked for the list, so the log is emptied to let the zero
    // below speak for the signed-out opening alone.
    dev().clearRequests();
    openLobby();
    EXPECT_TRUE(lobby->meetings().empty());
    EXPECT_TRUE(lobby->emptyState()->isVisible());
    EXPECT_EQ(requests(kListPath), 0);
}

// Holds the reply to a pull so that the state in the middle of the refresh can be looked at, then
// lets it go and checks that the refresh ends.
TEST_F(LobbyTest, APullKeepsTheCardsAndEndsItsOwnRefresh)
{
    annOpensMeeting(QStringLiteral("12345678"));
    openLobby();
    ASSERT_EQ(lobby->meetings().size(), 1u);
    // Held only after the first load has arrived; held earlier, it would catch the load of the
    // opening lobby instead of the pull.
    dev().holdPath(kListPath);
    ASSERT_TRUE(lobby->listView()->startRefresh());
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    // A pull is kept apart from loading(): the list view shows its own refresh while the heading
    // and the one card, two rows, stay in place.
    EXPECT_FALSE(lobby->loading());
    EXPECT_EQ(lobby->currentListArea(), lobby->listView());
    EXPECT_EQ(lobby->listModel()->rowCount(), 2);
    EXPECT_TRUE(lobby->listView()->isRefreshing());
    // The hold is lifted before the held reply is released, so requests that follow are answered
    // at once.
    dev().unholdPath(kListPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return !lobby->listView()->isRefreshing(); }));
    EXPECT_EQ(lobby->meetings().size(), 1u);
    EXPECT_FALSE(lobby->loading());
    // One request came from opening the lobby and one from the pull.
    EXPECT_EQ(requests(kListPath), 2);
}

// Follows one code through joiningCodes(): it is entered by the first tap, stays while the room
// page is open, and leaves once that page has closed.
TEST_F(LobbyTest, OwnCardJoinsOnceAndReloadsWhenTheRoomCloses)
{
    annOpensMeeting(QStringLiteral("12345678"));
    openLobby();
    ASSERT_EQ(lobby->meetings().size(), 1u);
    const int lists = requests(kListPath);
    // With the reply held, the second tap falls while the first join is still under way, which is
    // the moment when a double join could happen.
    dev().holdPath(kJoinPath);
    tapCard(1);
    tapCard(1);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(rowLayout(1).text("badge"), S::current()->meeting_joining());
    dev().unholdPath(kJoinPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return topOf<voice_live::LiveAudioRoom>(pane) != nullptr; }));
    test_wait::drain(3);
    EXPECT_EQ(requests(kJoinPath), 1);
    // The owner's join sends a null password, whereas a join from someone else's card sends an
    // empty text.
    EXPECT_TRUE(lastParams(kJoinPath)["roomPassword"].is_null());
    auto *room = topOf<voice_live::LiveAudioRoom>(pane);
    EXPECT_TRUE(room->isOwner());
    EXPECT_EQ(room->roomCode(), QStringLiteral("12345678"));
    // The fixture's room number is used when it has one, otherwise the number the card carries.
    EXPECT_EQ(room->roomNo(),
              std::optional<QString>(roomNo.isEmpty() ? lobby->meetings()[0].roomNo : roomNo));
    EXPECT_TRUE(lobby->joiningCodes().contains(QStringLiteral("12345678")));
    // Entering the room does not reload the list; the reload belongs to leaving it.
    EXPECT_EQ(requests(kListPath), lists);

    pane->pop();
    // Waits for the end of loading as well as for the request, since the badge read below depends
    // on the reloaded list.
    ASSERT_TRUE(test_wait::until([&] { return requests(kListPath) == lists + 1 && !lobby->loading(); }));
    EXPECT_TRUE(lobby->joiningCodes().isEmpty());
    EXPECT_EQ(rowLayout(1).text("badge"), QStringLiteral("加入"));
}

// Opens the lobby's entries in turn, closes each page with a given result and counts the reloads.
// Of these cases, the one that reloads is the schedule page closed with true.
TEST_F(LobbyTest, OnlyAScheduledMeetingReloadsTheListWhenItsPageCloses)
{
    annOpensMeeting(QStringLiteral("12345678"));
    openLobby();
    const struct {
        int entry;
        const char *page;
        // What the page is closed with; nullopt stands for closing without a result, which is a
        // different case from closing with false.
        std::optional<QVariant> result;
        int reloads;
    } cases[] = {
        {1, "QuickMeetingPage", QVariant(true), 0},        {2, "ScheduleMeetingPageNew", std::nullopt, 0},
        {2, "ScheduleMeetingPageNew", QVariant(false), 0}, {2, "ScheduleMeetingPageNew", QVariant(true), 1},
        {3, "HistoryMeetingPage", QVariant(true), 0},
    };
    // The lobby's loads are those of a day; the history page lists without one.
    const auto lobbyLists = [this] {
        answered(kListPath);
        int n = 0;
        for (const DevService::Request &r : dev().requestsFor(kListPath))
            n += r.params().contains("startTime") ? 1 : 0;
        return n;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // Read anew for each case, because the reload after a scheduled meeting raises the count
        // for the cases after it.
        const int lists = lobbyLists();
        QTest::mouseClick(lobby->entries().at(c.entry), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return pane->topWidget() != lobby.data(); }));
        EXPECT_EQ(pane->topWidget()->metaObject()->className(), QByteArray(c.page));
        pane->pop(c.result);
        test_wait::drain(3);
        EXPECT_EQ(lobbyLists(), lists + c.reloads);
        EXPECT_FALSE(lobby->loading());
    }
}

TEST_F(LobbyTest, OwnCardRefusedByTheServiceGoesBackToJoin)
{
    annOpensMeeting(QStringLiteral("12345678"));
    openLobby();
    dev().setReply(kJoinPath, DevService::plainReply(10001, Json(), QStringLiteral("会议不存在")));
    tapCard(1);
    ASSERT_TRUE(test_wait::until([&] { return toastText() == QStringLiteral("会议不存在"); }));
    // Waited for separately from the toast, so the test does not depend on which of the two comes
    // first.
    ASSERT_TRUE(test_wait::until([&] { return lobby->joiningCodes().isEmpty(); }));
    EXPECT_EQ(rowLayout(1).text("badge"), QStringLiteral("加入"));
    EXPECT_EQ(pane->topWidget(), lobby.data());
}

// Tries two ways into a room while another one is already present. Both must end in the same
// toast, with no join request sent and the lobby on top.
TEST_F(LobbyTest, EveryJoinPathRefusesASecondRoomWithoutARequest)
{
    annOpensMeeting(QStringLiteral("12345678"));
    annOpensMeeting(QStringLiteral("87654321"));
    as(bob);
    // Bob's join succeeds, which shows that this room can be joined, so the refusal of the same
    // number below is not down to the room.
    ASSERT_TRUE(run(api().joinRoom(QStringLiteral("87654321"), bob.uid)).isSuccess());
    as(ann);
    openLobby();
    ASSERT_EQ(lobby->meetings().size(), 2u);
    // Stands for a room already entered. It lives until the end of the test, so it covers both
    // attempts.
    RoomPresence minimised;
    dev().clearRequests();
    // Ann's own card, then the join dialog.
    int own = 1;
    // The order of the two cards is not assumed: meetings()[0] is row 1, so the wanted card is in
    // row 1 or, failing that, row 2.
    if (lobby->meetings()[0].roomCode != QStringLiteral("12345678"))
        own = 2;
    tapCard(own);
    ASSERT_TRUE(test_wait::until([&] { return textToastOver(lobby) == S::current()->meeting_in_room_already(); }));
    EXPECT_TRUE(lobby->joiningCodes().isEmpty());
    lobby->_showJoinMeetingDialog(lobby);
    auto *dialog = topOf<JoinMeetingDialogContent>(pane);
    ASSERT_NE(dialog, nullptr);
    dialog->numberField()->setText(QStringLiteral("87654321"));
    dialog->join();
    test_wait::drain(5);
    EXPECT_EQ(textToastOver(lobby), S::current()->meeting_in_room_already());
    EXPECT_EQ(requests(kJoinPath), 0);
    EXPECT_EQ(pane->topWidget(), lobby.data());
}

// Youth mode is switched on before the lobby opens; a join from the card and one from the join
// dialog must then both bring up its dialog in place of a request.
TEST_F(LobbyTest, YouthModeStopsEveryJoinWithItsDialog)
{
    annOpensMeeting(QStringLiteral("12345678"));
    run(YouthModeService::instance().enable(QStringLiteral("1234")));
    openLobby();
    dev().clearRequests();
    tapCard(1);
    ASSERT_TRUE(
        test_wait::until([&] { return pane->kindOf(pane->topWidget()) == Navigator::EntryKind::dialog; }));
    EXPECT_EQ(pane->topWidget()->metaObject()->className(), QByteArray("YouthModeDialog"));
    pane->pop();
    test_wait::drain(3);
    // Closing the youth dialog has to give the code back, or the card would stay marked as
    // joining.
    ASSERT_TRUE(test_wait::until([&] { return lobby->joiningCodes().isEmpty(); }));
    EXPECT_EQ(requests(kJoinPath), 0);

    lobby->_showJoinMeetingDialog(lobby);
    auto *dialog = topOf<JoinMeetingDialogContent>(pane);
    ASSERT_NE(dialog, nullptr);
    dialog->numberField()->setText(QStringLiteral("12345678"));
    dialog->join();
    ASSERT_TRUE(
        test_wait::until([&] { return pane->kindOf(pane->topWidget()) == Navigator::EntryKind::dialog; }));
    EXPECT_EQ(pane->topWidget()->metaObject()->className(), QByteArray("YouthModeDialog"));
    EXPECT_EQ(requests(kJoinPath), 0);
}

} // namespace
} // namespace meeting_lobby_test
