/*
 * Drives joining a meeting by its number through the real widgets and compares what was typed with
 * the parameters recorded for kJoinPath. A click in the lobby opens the join dialog on pane; when
 * the service refuses the password, the password dialog appears on root, so the tests look for
 * each on its own navigator. Every test lets Ann open the meeting first and calls as(bob)
 * afterwards, because annOpensMeeting itself switches to Ann. Requests run asynchronously, so
 * checks after a join follow a wait or a drain of the event loop.
 */
#include <QTest>

#include "app/views/meeting/dialog_input_room_lock_view.h"
#include "app/views/meeting/join_meeting_dialog_content.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "tests/meeting_lobby/meeting_lobby_fixture.h"
#include "l10n/s.h"

namespace meeting_lobby_test {
namespace {

class JoinByNumberTest : public LobbyTest {
protected:
    // The join dialog as the lobby's first entry opens it.
    JoinMeetingDialogContent *openJoinDialog()
    {
        QTest::mouseClick(lobby->entries().at(0), Qt::LeftButton);
        test_wait::drain(2);
        return topOf<JoinMeetingDialogContent>(pane);
    }
    // Null unless the password dialog is the topmost entry of root, so the tests use it both to
    // wait for the dialog and to prove that it has closed.
    DialogInputRoomLockView *passwordDialog() const { return topOf<DialogInputRoomLockView>(root); }
};

TEST_F(JoinByNumberTest, TheDialogTrimsTheNumberAndPasswordAndCoversOnlyThePane)
{
    annOpensMeeting(QStringLiteral("12345678"));
    as(bob);
    openLobby();
    // A null sentPassword belongs to a row that sends nothing, while an empty one expects the
    // parameter to be sent as empty text: three blanks typed as the password arrive as "".
    const struct {
        const char *number, *password;
        const char *sentCode, *sentPassword; // none: no request, the dialog stays
    } cases[] = {
        {"", "", nullptr, nullptr},
        {"   ", "12", nullptr, nullptr},
        {" 12345678 ", "   ", "12345678", ""},
        {"12345678", " 34 ", "12345678", "34"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        // Makes the expected count of zero below cover this row alone, wherever it stands in the
        // table.
        dev().clearRequests();
        auto *dialog = openJoinDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(root->kindOf(root->topWidget()), Navigator::EntryKind::page)
            << "the window stays uncovered";
        EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->numberField()->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(dialog->numberField(), QString::fromUtf8(c.number));
        QTest::keyClicks(dialog->passwordField(), QString::fromUtf8(c.password));
        dialog->join();
        // A refused number has no event to wait for, so the loop runs a little to let a wrongly
        // sent request show up.
        test_wait::drain(3);
        if (!c.sentCode) {
            EXPECT_EQ(topOf<JoinMeetingDialogContent>(pane), dialog);
            EXPECT_EQ(requests(kJoinPath), 0);
            // The dialog stayed open, so it is removed by hand to put the lobby back on top for
            // the next row.
            pane->pop();
            continue;
        }
        ASSERT_TRUE(test_wait::until([&] { return topOf<voice_live::LiveAudioRoom>(pane) != nullptr; }));
        EXPECT_EQ(lastParams(kJoinPath)["roomCode"], c.sentCode);
        EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], c.sentPassword);
        EXPECT_EQ(lastParams(kJoinPath)["userId"], bob.uid.toStdString());
        auto *room = topOf<voice_live::LiveAudioRoom>(pane);
        EXPECT_FALSE(room->isOwner());
        // A room entered by number carries the typed code but no roomNo.
        EXPECT_FALSE(room->roomNo().has_value());
        EXPECT_EQ(room->roomCode(), QStringLiteral("12345678"));
        pane->pop();
        test_wait::drain(2);
    }
}

TEST_F(JoinByNumberTest, ALockedRoomAsksForItsPasswordOverTheWholeWindow)
{
    annOpensMeeting(QStringLiteral("12345678"), QStringLiteral("12"));
    as(bob);
    openLobby();
    auto *dialog = openJoinDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->numberField(), QStringLiteral("12345678"));
    // The meeting's password is 12, so 1 is refused and the password dialog opens.
    QTest::keyClicks(dialog->passwordField(), QStringLiteral("1"));
    dialog->join();
    ASSERT_TRUE(test_wait::until([&] { return passwordDialog() != nullptr; }));
    EXPECT_FALSE(toastText().isEmpty()) << "the service's refusal is toasted too";
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], "1");
    auto *lock = passwordDialog();
    EXPECT_EQ(lock->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(lock->field()->placeholderText(), S::current()->meeting_password_hint());
    QTest::keyClicks(lock->field(), QStringLiteral("12345678901"));
    EXPECT_EQ(lock->field()->text(), QStringLiteral("1234567890")) << "an eleventh character is refused";

    // A wrong answer with blanks goes as typed; nothing more opens.
    lock->field()->clear();
    QTest::keyClicks(lock->field(), QStringLiteral(" 9 "));
    // Taken before confirm(), so that the wait below ends only when this request has been
    // answered, not merely sent: with 1 request so far it waits for answer 2.
    const int joins = requests(kJoinPath);
    lock->confirm();
    ASSERT_TRUE(test_wait::until([&] { return answered(kJoinPath) == joins + 1; }));
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], " 9 ");
    // The next checks expect nothing to open, so the answer gets time to take effect first.
    test_wait::drain(3);
    EXPECT_EQ(passwordDialog(), nullptr);
    EXPECT_EQ(pane->topWidget(), lobby.data());

    // The next attempt with the right password enters the room in the pane.
    dialog = openJoinDialog();
    QTest::keyClicks(dialog->numberField(), QStringLiteral("12345678"));
    dialog->join();
    ASSERT_TRUE(test_wait::until([&] { return passwordDialog() != nullptr; }));
    // No password was typed this time, and the join still goes out, with empty text; the refusal
    // then asks for the password.
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], "");
    QTest::keyClicks(passwordDialog()->field(), QStringLiteral("12"));
    passwordDialog()->confirm();
    ASSERT_TRUE(test_wait::until([&] { return topOf<voice_live::LiveAudioRoom>(pane) != nullptr; }));
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], "12");
    EXPECT_FALSE(topOf<voice_live::LiveAudioRoom>(pane)->isOwner());
}

TEST_F(JoinByNumberTest, AnEmptyRoomPasswordIsSentAsTheEmptyTextAndAGoneLobbyOpensNothing)
{
    annOpensMeeting(QStringLiteral("12345678"), QStringLiteral("12"));
    as(bob);
    openLobby();
    auto *dialog = openJoinDialog();
    QTest::keyClicks(dialog->numberField(), QStringLiteral("12345678"));
    dialog->join();
    ASSERT_TRUE(test_wait::until([&] { return passwordDialog() != nullptr; }));
    // The lobby closes while the password dialog is up: the answer still goes, no room opens.
    pane->pop();
    test_wait::drain(2);
    // lobby is a QPointer, so null means the page object is destroyed, not just off the pane. The
    // rest of the test depends on that.
    ASSERT_TRUE(lobby.isNull());
    const int joins = requests(kJoinPath);
    // Nothing was typed into the field, hence the empty roomPassword expected below.
    passwordDialog()->confirm();
    ASSERT_TRUE(test_wait::until([&] { return answered(kJoinPath) == joins + 1; }));
    EXPECT_EQ(lastParams(kJoinPath)["roomPassword"], "");
    test_wait::drain(3);
    // Both navigators are checked, since a room opened without its lobby could land on either.
    EXPECT_EQ(topOf<voice_live::LiveAudioRoom>(pane), nullptr);
    EXPECT_EQ(topOf<voice_live::LiveAudioRoom>(root), nullptr);
}

} // namespace
} // namespace meeting_lobby_test
