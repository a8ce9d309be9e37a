/*
 * Drives the meeting room screen against a fake media room and a scripted service, and checks what
 * its widgets show, which requests go out and which page stands on top of the navigator. Each case
 * loads the zh-CN texts, prepares the meeting record through requests made under a chosen session,
 * then opens the screen as one user; `as` sets the session for the requests that follow. Screen,
 * sheets and floating window all work on the shared LiveController, so state is read there as well
 * as from the widgets. Changes are given time with test_wait before they are checked. Where a
 * second user enters after the first, the case waits for tornDown() in between; the last case
 * overlaps two meetings on purpose.
 */
#include "tests/meeting_room/meeting_room_screen_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app/components/confirm_dialog.h"
#include "app/components/floating_room_window.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/voice_live/view/admin_dialogs.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "app/views/voice_live/view/speaking_animation.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace meeting_room_test {
namespace {

using voice_live::LiveAudioRoom;

// The owner's room: the host with the owner's name, one cell per seat reading who sits there or the seat's
// number, the muted mark, the owner's own controls.
TEST_F(LiveAudioRoomTest, TheOwnerSeesHostSeatsAndTheOwnersControls)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(cat, QStringLiteral("2"));
    annMutes(QStringLiteral("2"));
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);

    ASSERT_TRUE(controller().roomInfo());
    const QString roomName = controller().roomInfo()->roomName.value_or(QString());
    ASSERT_FALSE(roomName.isEmpty());
    EXPECT_EQ(screen->title(), roomName);
    ASSERT_NE(screen->hostAnimation(), nullptr);
    EXPECT_TRUE(screen->hostPlaceholder()->isHidden());
    EXPECT_EQ(screen->hostName()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(screen->hostAnimation()->faceSize(), 52);

    ASSERT_EQ(screen->seatCount(), 8);
    // Cells count from 0 and seats from 1: cell 0 is seat "1", which is free and reads its number,
    // and cell 1 is seat "2", where Cat sits.
    EXPECT_EQ(screen->seatCell(0)->label(), S::current()->meeting_seat_numbered(QStringLiteral("1")));
    EXPECT_EQ(screen->seatCell(1)->label(), QStringLiteral("Cat"));
    // A taken seat's face is its holder's avatar value; a free one shows icon_mic_add, as cell 2
    // does below.
    EXPECT_EQ(screen->seatCell(1)->face(), QStringLiteral("avatar:") + cat.uid);
    EXPECT_TRUE(screen->seatCell(1)->muteMarkShown());
    EXPECT_EQ(screen->seatCell(2)->label(), S::current()->meeting_seat_numbered(QStringLiteral("3")));
    EXPECT_EQ(screen->seatCell(2)->face(), QStringLiteral("icon_mic_add"));
    EXPECT_FALSE(screen->seatCell(2)->muteMarkShown());

    // isHidden() reports the widget's own state and not that of its ancestors, so this holds
    // whether or not the window is on display.
    for (QToolButton *button : {screen->settingsButton(), screen->closeButton(), screen->micButton(),
                                screen->speakerButton(), screen->moreButton(), screen->backButton()})
        EXPECT_FALSE(button->isHidden());
    // The parent is asked because isHidden() on the label would not tell that the box around it is
    // hidden.
    EXPECT_TRUE(screen->countdownLabel()->parentWidget()->isHidden())
        << "no countdown an hour before the end";
    EXPECT_TRUE(screen->reconnectLabel()->isHidden());

    // The speaking owner and seat get their rings; the cells are the same widgets as before.
    voice_live::LiveSeatCell *cell = screen->seatCell(1);
    // The record already seats Cat, but the media room learns of her only here. Speaker levels are
    // keyed by uid, which is how host and seat are both matched to them.
    room()->join(cat.uid, QStringLiteral("Cat_1"));
    room()->setSpeakers({{ann.uid, 0.5}, {cat.uid, 0.3}});
    test_wait::drain();
    EXPECT_TRUE(screen->hostAnimation()->isSpeaking());
    EXPECT_EQ(screen->seatCell(1), cell);
    EXPECT_TRUE(cell->rings()->isSpeaking());
    // Seat "1" is free and nobody in the speaker list holds it, so its rings must stay still.
    EXPECT_FALSE(screen->seatCell(0)->rings()->isSpeaking());
}

// A participant without a seat while the owner is away: the placeholder, no microphone and none of the
// owner's controls; the head count counts the audience only.
TEST_F(LiveAudioRoomTest, AnUnseatedParticipantWithTheOwnerAway)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(cat, QStringLiteral("1"));
    as(ann);
    // leaveRoom names no user: as(ann) above decides who leaves. The meeting itself stays open, so
    // Bob can still join it and finds the host's place empty.
    ASSERT_TRUE(run(api().leaveRoom(roomNo, kCode)).isSuccess());
    joins(bob);
    const QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    // Cat holds a seat in the record, while Dan is known to the media room alone. Both have to be
    // present there before the audience can be told from the seated.
    room()->join(cat.uid, QStringLiteral("Cat_1"));
    room()->join(QStringLiteral("d1"), QStringLiteral("Dan_1"));
    test_wait::drain();

    // With the owner away hostAnimation() is null, not a hidden widget, so code that reads the
    // host's face must test it first.
    EXPECT_EQ(screen->hostAnimation(), nullptr);
    EXPECT_FALSE(screen->hostPlaceholder()->isHidden());
    EXPECT_TRUE(screen->micButton()->isHidden());
    EXPECT_FALSE(screen->speakerButton()->isHidden());
    EXPECT_TRUE(screen->settingsButton()->isHidden());
    EXPECT_TRUE(screen->closeButton()->isHidden());
    // Bob and Dan are audience; Cat sits.
    ASSERT_EQ(controller().audienceList().size(), 2u);
    EXPECT_EQ(screen->audienceStrip()->countText(), S::current()->meeting_people(2));
    EXPECT_EQ(screen->audienceStrip()->avatarCount(), 2);
    EXPECT_EQ(screen->seatCell(0)->label(), QStringLiteral("Cat"));
}

// Seat count, title and labels come from the room record. Without one the screen falls back to
// defaults; with seatCount "5" it builds five cells.
TEST_F(LiveAudioRoomTest, SeatsFollowTheRecordAndNoRecordGivesTheDefaults)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    as(bob);
    {
        // No record yet: the default title and background, every seat a bare "麦".
        LiveAudioRoom screen(false, QStringLiteral("000"), QStringLiteral("99999999"));
        // No meeting was opened under this number and code, so the title is made from the name of
        // the session user, Bob.
        EXPECT_EQ(screen.title(), S::current()->voice_live_tip_1(QStringLiteral("Bob")));
        EXPECT_TRUE(screen.backgroundUrl().isEmpty());
        // Guards the reads of cell 0 below; how many seats the default has is left open here.
        ASSERT_GT(screen.seatCount(), 0);
        // Without a record the label is the bare word; with one, as in the first test, a free seat
        // also carries its number.
        EXPECT_EQ(screen.seatCell(0)->label(), S::current()->meeting_seat());
        EXPECT_EQ(screen.seatCell(0)->face(), QStringLiteral("icon_mic_add"));
    }
    // The screen died at the end of its block. The wait lets whatever it started finish before the
    // second half opens a meeting.
    ASSERT_TRUE(tornDown());

    annOpens();
    // The record is changed before the screen opens, so its first load already reads five seats.
    ASSERT_TRUE(meetings().changeRoom(kCode, Json{{"seatCount", "5"}}));
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->seatCount(), 5);
}

// Three rounds of minimising and restoring: each destroys one screen and builds another, while the
// controller, the media room and the chat lines carry over.
TEST_F(LiveAudioRoomTest, MinimisingAndRestoringKeepsTheOneRoom)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    FakeMediaRoom *media = room();
    // Taken before the rounds and compared at the end: a restore that entered the meeting anew or
    // repeated its messages would change the count.
    const std::size_t lines = controller().chatList().size();
    for (int i = 0; i < 3; ++i) {
        screen->minimize();
        test_wait::drain();
        // A QPointer turns null when its object is destroyed, so this shows that the screen was
        // deleted and not merely hidden.
        EXPECT_FALSE(screen) << "the screen leaves";
        ASSERT_TRUE(controller().isMinimized());
        FloatingRoomWindow *window = LiveAudioRoom::floatingWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->text(), LiveAudioRoom::floatingText());
        EXPECT_TRUE(window->isVisible());

        // The signal is raised directly, without mouse events; real presses and moves on the
        // window belong to the dragging test.
        emit window->clicked();
        test_wait::drain();
        EXPECT_FALSE(controller().isMinimized());
        EXPECT_EQ(LiveAudioRoom::floatingWindow(), nullptr);
        // The restored screen is another object, so the pointer is fetched afresh; the next round
        // minimises this one.
        screen = top();
        ASSERT_TRUE(screen) << "a new screen of the same meeting";
    }
    // The first screen and three restored ones shared one media room and a single connect.
    EXPECT_EQ(room(), media);
    EXPECT_EQ(media->connectCount(), 1);
    // Each screen keeps the display awake while it is up, the floating window does not.
    EXPECT_EQ(wakeLock->heldCount(), 1);
    // One entry for the first screen and one for each of the three restores make 4, while
    // heldCount is 1: the earlier locks went with their screens.
    EXPECT_EQ(wakeLock->reasons, QStringList(4, LiveAudioRoom::wakeLockReason()));
    screen->minimize();
    test_wait::drain();
    EXPECT_EQ(wakeLock->heldCount(), 0);
    // Minimising for good releases the display but not the meeting: the hub still has its one
    // room.
    EXPECT_EQ(hub->rooms().size(), 1);
    EXPECT_EQ(controller().chatList().size(), lines);
}

// Escape minimises the meeting and pops the screen; the floating window is dragged past the edges and kept
// inside, at least 164 above the bottom.
TEST_F(LiveAudioRoomTest, EscapeMinimisesAndTheFloatingWindowStaysInside)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    // The key goes to the navigator, not to the screen itself, so this also covers the way from
    // one to the other.
    QTest::keyClick(&host(), Qt::Key_Escape);
    test_wait::drain();
    EXPECT_FALSE(screen);
    EXPECT_EQ(top(), nullptr);
    ASSERT_TRUE(controller().isMinimized());
    FloatingRoomWindow *window = LiveAudioRoom::floatingWindow();
    ASSERT_NE(window, nullptr);
    // The window's parent is the overlay, so the positions below are in overlay coordinates and
    // the limits come from its size.
    QWidget *layer = window->parentWidget();
    ASSERT_TRUE(qobject_cast<OverlayHost *>(layer)) << "above every page";

    // Each drop is where the pointer ends. The box is held at (32, 32), so its corner would land
    // 32 less each way before the limits apply: (-300, 100) gives (-332, 68), kept at (0, 68). In
    // the last row x stays free at 68, while y would be height - 42 and is held at height - 164.
    const struct {
        QPoint drop;
        QPointF expected;
    } drags[] = {
        {QPoint(-300, 100), QPointF(0, 100 - 32)},
        {QPoint(5000, 5000), QPointF(layer->width() - 64, layer->height() - 164)},
        {QPoint(100, layer->height() - 10), QPointF(100 - 32, layer->height() - 164)},
    };
    for (const auto &drag : drags) {
        const QPoint grab(32, 32);
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        // The pointer keeps the point of the box it took.
        QTest::mouseMove(window, window->mapFromParent(drag.drop / 2));
        // mapFromParent() is worked out again for each event: the window moves under the pointer,
        // so the same overlay point has new local coordinates after every move.
        QTest::mouseMove(window, window->mapFromParent(drag.drop));
        QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromParent(drag.drop));
        test_wait::drain();
        // The limited place must be stored in the controller as well as applied to the window;
        // toPoint() is needed because widgets stand on whole pixels.
        EXPECT_EQ(controller().floatingOffset(), drag.expected) << drag.drop.x() << "," << drag.drop.y();
        EXPECT_EQ(window->pos(), drag.expected.toPoint());
    }
}

// One dialog with two outcomes: Bob's confirmation sends the leave request and Ann's the close
// request, each without the other. Cancelling sends neither and keeps the screen.
TEST_F(LiveAudioRoomTest, TheLeaveDialogLeavesForAParticipantAndEndsForTheOwner)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);

    screen->openMorePanel();
    ASSERT_NE(screen->morePanel(), nullptr);
    screen->chooseLeave();
    test_wait::drain();
    // Choosing to leave closes the panel first, so the dialog does not stand over an open panel.
    EXPECT_EQ(screen->morePanel(), nullptr);
    ConfirmDialog *dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), S::current()->meeting_leave_ask());
    dialog->cancelButton()->click();
    test_wait::drain();
    EXPECT_EQ(leaveDialog(), nullptr);
    EXPECT_EQ(answered(kLeavePath), 0);
    EXPECT_EQ(requests(kClosePath), 0);
    EXPECT_TRUE(screen);

    screen->showLeaveDialog();
    test_wait::drain();
    dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->meeting_quit());
    dialog->confirmButton()->click();
    EXPECT_EQ(answered(kLeavePath), 1);
    EXPECT_EQ(requests(kClosePath), 0) << "a participant never ends the meeting";
    // Bob's side has to finish before Ann's screen opens, and by then his screen must be gone too.
    ASSERT_TRUE(tornDown());
    EXPECT_FALSE(screen);

    screen = open(ann, true);
    ASSERT_TRUE(screen);
    screen->closeButton()->click();
    test_wait::drain();
    dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), S::current()->meeting_end_ask());
    dialog->confirmButton()->click();
    EXPECT_EQ(answered(kClosePath), 1);
    // Still 1, which is Bob's own: ending the meeting sends no leave request on top of the close.
    EXPECT_EQ(requests(kLeavePath), 1);
    ASSERT_TRUE(tornDown());
}

// Unlike the leave button, the back arrow sends the leave request at once, and unlike Escape it
// does not minimise: the screen goes and no dialog appears.
TEST_F(LiveAudioRoomTest, TheBackArrowLeavesWithoutAsking)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    screen->backButton()->click();
    EXPECT_EQ(answered(kLeavePath), 1);
    ASSERT_TRUE(tornDown());
    EXPECT_FALSE(screen);
    EXPECT_EQ(leaveDialog(), nullptr);
}

// Switching the speaker changes both the controller's flag and the button's picture, and a hidden
// screen ignores its buttons.
TEST_F(LiveAudioRoomTest, TheSpeakerButtonSwitchesTheRoomsAudio)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(cat, QStringLiteral("1"));
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    room()->join(cat.uid, QStringLiteral("Cat_1"));
    // Cat publishes so that somebody else's audio is in the room when the speaker is switched.
    room()->publishAudio(cat.uid);
    test_wait::drain();
    ASSERT_TRUE(controller().speakerOn());
    screen->speakerButton()->click();
    test_wait::drain();
    EXPECT_FALSE(controller().speakerOn());
    EXPECT_EQ(screen->speakerButton()->property("picture").toString(), QStringLiteral("icon_ys_close"));

    // Not shown, the buttons do nothing.
    screen->hide();
    // click() needs a button to be enabled, not visible, so the refusal has to come from the
    // screen's side. The speaker stays off from the step above and the microphone stays on.
    screen->speakerButton()->click();
    screen->micButton()->click();
    test_wait::drain();
    EXPECT_FALSE(controller().speakerOn());
    EXPECT_TRUE(controller().micOn());
}

} // namespace
// A seat tap by role and seat: the request it makes, the toast it shows or the sheet it opens.
TEST_F(LiveAudioRoomTest, ASeatTapDependsOnRoleAndSeat)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString seatPath = QStringLiteral("io-live/api/voice/chat/room/update/seat");
    annOpens();
    joins(bob, QStringLiteral("2"));
    joins(cat, QStringLiteral("3"));
    as(ann);
    // Locks seat "6", which is cell 5, for Bob's refused tap at the end of the test.
    ASSERT_TRUE(run(api().setLiveUserSeatLock(roomNo, kCode, 1, QStringLiteral("6"))).isSuccess());

    // Before the first load every seat is a placeholder: locked, for the owner too.
    as(ann);
    // Pushed by hand with no wait after it, so the first tap reaches the screen before the record
    // has loaded.
    auto *early = new LiveAudioRoom(true, roomNo, kCode);
    host().pushPage(early, Navigator::Transition::none);
    ASSERT_GT(early->seatCount(), 0);
    ASSERT_FALSE(controller().roomInfo());
    // The controller is sender and context at once, so this connection ends with it; Bob's part
    // below has to connect again.
    QObject::connect(&controller(), &LiveController::toastShown, &controller(),
                     [this](const QString &text) { toasts << text; });
    // Seat "5" is not locked in the record, yet its placeholder refuses as if it were. The same
    // tap after the load opens the seat sheet.
    early->tapSeat(4);
    EXPECT_EQ(toastCount("该麦已上锁"), 1);
    EXPECT_EQ(host().topWidget(), early);
    ASSERT_TRUE(test_wait::until([&] { return room() && room()->state() == MediaRoom::State::connected; }));
    test_wait::drain();
    oneSecond();
    answered(kInfoPath);
    ASSERT_TRUE(controller().roomInfo());

    // The owner on a free seat: the seat sheet, nothing asked.
    const int before = answered(seatPath);
    early->tapSeat(4);
    test_wait::drain();
    auto *sheet = qobject_cast<voice_live::DialogMicSetView *>(host().topWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->labels(), (QStringList{"锁麦", "闭麦", "下麦", "邀请"})) << "上麦 is for admins only";
    // tap() is true even though the action is refused, so the outcome is judged by the toast and
    // by the sheet staying on top.
    EXPECT_TRUE(sheet->tap(QStringLiteral("下麦")));
    EXPECT_EQ(toastCount("麦上无人"), 1);
    EXPECT_EQ(host().topWidget(), sheet) << "a refusal keeps the sheet";
    host().pop();
    test_wait::drain();
    // An occupied seat opens its holder's person sheet, not the seat sheet.
    early->tapSeat(1);
    test_wait::drain();
    auto *person = qobject_cast<voice_live::DialogRoomPeopleAdminView *>(host().topWidget());
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->nicknameLabel()->text(), QStringLiteral("Bob"));
    host().pop();
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), early);
    // `before` already holds any seat requests from the set-up, so an equal count means that the
    // sheets and the refused 下麦 asked for nothing.
    EXPECT_EQ(answered(seatPath), before);
    // Ann's connection is closed and her page popped before Bob enters, so that his screen does
    // not run on her controller.
    run(controller().disconnect());
    ASSERT_TRUE(tornDown());
    host().pop();
    test_wait::drain();

    // Bob, a participant on seat 2: a free unlocked seat moves him, a locked one does not.
    const QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    QObject::connect(&controller(), &LiveController::toastShown, &controller(),
                     [this](const QString &text) { toasts << text; });
    // Ann's early tap already logged 该麦已上锁 once; cleared here, the count of 1 below can only be
    // Bob's.
    toasts.clear();
    screen->tapSeat(4);
    answered(kInfoPath);
    const auto asked = dev().requestsFor(seatPath);
    ASSERT_EQ(asked.size(), before + 1);
    ASSERT_TRUE(asked.back().json);
    // Bob already sits on seat "2", and the tap sends isUpSeat 3; in the invitation test, where he
    // has no seat, 1 is expected. Cell 4 goes out as roomSeat "5".
    EXPECT_EQ(asked.back().json->value("isUpSeat", 0), 3);
    EXPECT_EQ(asked.back().json->value("roomSeat", std::string()), "5");
    EXPECT_EQ(asked.back().json->value("proactive", 0), 1);
    ASSERT_TRUE(controller().myMic());
    EXPECT_EQ(controller().myMic()->micId, QStringLiteral("5"));
    // Cell 5 is the locked seat "6": the refusal is a toast and no request, so the count stays at
    // before + 1.
    screen->tapSeat(5);
    answered(kInfoPath);
    EXPECT_EQ(toastCount("该麦已上锁"), 1);
    EXPECT_EQ(answered(seatPath), before + 1);
}

// The seat sheet follows the record it opened with; the admin's own take keeps it open.
TEST_F(LiveAudioRoomTest, TheSeatSheetFollowsTheSeatAndTheRole)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob, QStringLiteral("2"));
    as(ann);
    // Cat is made an admin before she joins and before her screen opens; the isAdmin() check below
    // depends on it.
    ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, cat.uid)).isSuccess());
    joins(cat);
    annMutes(QStringLiteral("2"));
    as(ann);
    ASSERT_TRUE(run(api().setLiveUserSeatLock(roomNo, kCode, 1, QStringLiteral("2"))).isSuccess());
    const QPointer<LiveAudioRoom> screen = open(cat, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    ASSERT_TRUE(controller().isAdmin());
    QObject::connect(&controller(), &LiveController::toastShown, &controller(),
                     [this](const QString &text) { toasts << text; });

    // A copy by value, so the sheet keeps the record it opened with even when a reload changes
    // micList().
    const voice_live::MicInformation held = controller().micList()[1];
    voice_live::DialogMicSetView occupied(held, &controller(), false);
    // Seat "2" is locked and muted, so the first two labels offer the reverse, 解锁 and 开麦. 上麦 is
    // there because Cat is an admin; the owner's sheet in the test above has no such label.
    EXPECT_EQ(occupied.labels(), (QStringList{"解锁", "开麦", "下麦", "上麦", "邀请"}));
    // Counted before the two taps: both are refused with a toast of their own, and neither may
    // send anything to the media room.
    const qsizetype sent = room()->sentData().size();
    EXPECT_TRUE(occupied.tap(S::current()->voice_live_take_seat()));
    EXPECT_TRUE(occupied.tap(QStringLiteral("邀请")));
    EXPECT_EQ(toastCount("麦上有人"), 1);
    EXPECT_EQ(toastCount("麦上已有人"), 1);
    EXPECT_EQ(room()->sentData().size(), sent);

    // Index 3 is seat "4", which is free. With the last argument true the sheet takes its low
    // form, 65 high.
    voice_live::DialogMicSetView compact(controller().micList()[3], &controller(), true);
    EXPECT_EQ(compact.height(), 65);
    int closed = 0;
    // This sheet is no page of the navigator, so its wish to close is seen only through the
    // signal.
    QObject::connect(&compact, &voice_live::DialogMicSetView::closeRequested, [&] { ++closed; });
    EXPECT_TRUE(compact.tap(S::current()->voice_live_take_seat()));
    answered(kInfoPath);
    EXPECT_EQ(closed, 0) << "taking a seat keeps the sheet";
    ASSERT_TRUE(controller().myMic());
    EXPECT_EQ(controller().myMic()->micId, QStringLiteral("4"));
    EXPECT_TRUE(compact.tap(QStringLiteral("锁麦")));
    answered(kInfoPath);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(controller().micList()[3].isLock, true);
    // Locking a seat that is held leaves its holder on it: Cat still sits on seat "4".
    EXPECT_EQ(controller().micList()[3].userId, cat.uid);
}

// An invitation opens the dialog over the room; accepting takes the offered seat, the barrier declines.
TEST_F(LiveAudioRoomTest, AnInvitationIsAnsweredFromItsDialog)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    const QString seatPath = QStringLiteral("io-live/api/voice/chat/room/update/seat");
    const int before = answered(seatPath);

    // The signal is emitted by hand with the inviter's name and the offered seat, so nobody has to
    // send an invitation through the room.
    emit controller().seatInvitation(QStringLiteral("Ann"), QStringLiteral("5"));
    test_wait::drain();
    auto *dialog = qobject_cast<voice_live::DialogInviteMicView *>(host().topWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Ann邀请您上麦"));
    dialog->decline();
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), screen.data());
    EXPECT_EQ(answered(seatPath), before);

    emit controller().seatInvitation(QStringLiteral("Ann"), QStringLiteral("5"));
    test_wait::drain();
    dialog = qobject_cast<voice_live::DialogInviteMicView *>(host().topWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    answered(kInfoPath);
    EXPECT_EQ(host().topWidget(), screen.data());
    const auto asked = dev().requestsFor(seatPath);
    ASSERT_EQ(asked.size(), before + 1);
    // An accepted offer sends proactive 2, where a seat tapped by the user sends 1. isUpSeat is 1
    // because Bob had no seat yet.
    EXPECT_EQ(asked.back().json->value("proactive", 0), 2);
    EXPECT_EQ(asked.back().json->value("isUpSeat", 0), 1);
    ASSERT_TRUE(controller().myMic());
    EXPECT_EQ(controller().myMic()->micId, QStringLiteral("5"));
}

// The owner's admin list and picker: picks in order, an empty save refused, removal without confirmation.
TEST_F(LiveAudioRoomTest, TheOwnerAppointsAndRemovesAdminsFromTheSheets)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString setPath = QStringLiteral("io-live/api/voice/chat/room/set/admin");
    annOpens();
    joins(bob, QStringLiteral("1"));
    joins(cat, QStringLiteral("3"));
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    QObject::connect(&controller(), &LiveController::toastShown, &controller(),
                     [this](const QString &text) { toasts << text; });

    auto *list = new voice_live::DialogAdminListView(&controller());
    // Started without waiting for its end, because the test has to work on the sheet while it is
    // open.
    startDetached(Navigator::showBottomSheet(screen, list), "test.adminList");
    answered(kInfoPath);
    EXPECT_TRUE(list->admins().empty());
    list->openPicker();
    test_wait::drain();
    auto *picker = qobject_cast<voice_live::DialogAdminAddView *>(host().topWidget());
    ASSERT_NE(picker, nullptr);
    // Nothing is picked yet, so saving must stop at the toast and leave setPath unasked.
    picker->save();
    EXPECT_EQ(toastCount("选择麦上用户"), 1);
    EXPECT_EQ(answered(setPath), 0);
    picker->tapSeat(1);
    EXPECT_EQ(toastCount("麦上无人"), 1);
    // Cat on cell 2 is picked before Bob on cell 0, against the order of the seats, so the result
    // shows that picks keep the order of the taps: c1, then b1.
    picker->tapSeat(2);
    picker->tapSeat(0);
    EXPECT_EQ(picker->picks(), (QStringList{cat.uid, bob.uid}));

    // Refused by the service (the request goes out under a participant's session): the picker stays with
    // its picks.
    as(bob);
    picker->save();
    answered(kInfoPath);
    as(ann);
    EXPECT_EQ(host().topWidget(), picker);
    EXPECT_EQ(picker->picks(), (QStringList{cat.uid, bob.uid}));

    // The number sent so far is also the index of the first message that the accepted save adds,
    // which at(sent) reads below.
    const qsizetype sent = room()->sentData().size();
    picker->save();
    answered(kInfoPath);
    answered(kInfoPath);
    EXPECT_EQ(host().topWidget(), list);
    EXPECT_EQ(dev().requestsFor(setPath).back().json->value("adminUserIds", std::string()), "c1,b1");
    ASSERT_GT(room()->sentData().size(), sent);
    // The room is told as well as the service: the message carries the same ids in the same order
    // as the request.
    EXPECT_EQ(json_util::parse(room()->sentData().at(sent).payload)->value("content", std::string()),
              "c1,b1");
    ASSERT_EQ(list->admins().size(), 2u);

    list->remove(0);
    answered(kInfoPath);
    answered(kInfoPath);
    const Json removal = *dev().requestsFor(setPath).back().json;
    // Appointing and removing share one path and differ by key, so a removal must not carry
    // adminUserIds at all.
    EXPECT_FALSE(removal.contains("adminUserIds"));
    EXPECT_TRUE(removal.contains("noAdminUserIds"));
    EXPECT_EQ(list->admins().size(), 1u);
}

// The owner's tap on their own avatar opens their person page; anyone else gets the sheet about the owner.
TEST_F(LiveAudioRoomTest, TheHostAvatarOpensTheOwnersPageForTheOwnerAndTheSheetForOthers)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    QPointer<LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    ASSERT_NE(screen->hostAnimation(), nullptr);
    QTest::mouseClick(screen->hostAnimation(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(qobject_cast<OtherDynamicsPeopleInfo *>(host().topWidget()), nullptr);
    // findChild() searches everything under the navigator, so the sheet is found however deep it
    // is wrapped.
    EXPECT_NE(host().findChild<voice_live::DialogRoomPeopleAdminView *>(), nullptr)
        << "a guest gets the sheet";
    host().pop();
    test_wait::drain();
    ASSERT_EQ(top(), screen.data());
    screen->backButton()->click();
    ASSERT_TRUE(tornDown());

    screen = open(ann, true);
    ASSERT_TRUE(screen);
    ASSERT_NE(screen->hostAnimation(), nullptr);
    QTest::mouseClick(screen->hostAnimation(), Qt::LeftButton);
    OtherDynamicsPeopleInfo *person = nullptr;
    // The page need not be up after one drain, so the condition is polled; the assignment inside
    // it keeps the page that was found.
    ASSERT_TRUE(test_wait::until(
        [&] { return (person = qobject_cast<OtherDynamicsPeopleInfo *>(host().topWidget())) != nullptr; }));
    EXPECT_EQ(person->userId(), ann.uid);
    EXPECT_EQ(host().findChildren<voice_live::DialogRoomPeopleAdminView *>().size(), 0)
        << "the owner gets no sheet about themselves";
}

// Thirty people in the audience: the avatars scroll sideways inside the strip, and the count stays whole at
// its right end.
TEST_F(LiveAudioRoomTest, ManyAttendeesScrollInTheStripAndTheCountStaysInView)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    // p0 to p29 join without seats, and the owner does not count as audience, so avatars and head
    // count are both 30.
    for (int i = 0; i < 30; ++i)
        room()->join(QStringLiteral("p%1").arg(i), QStringLiteral("P%1_1").arg(i));
    test_wait::drain();
    screen->layout();
    test_wait::drain();
    voice_live::LiveAudienceStrip *strip = screen->audienceStrip();
    ASSERT_EQ(strip->avatarCount(), 30);
    EXPECT_EQ(strip->countText(), S::current()->meeting_people(30));
    EXPECT_LE(strip->width(), screen->width()) << "the strip stays inside the screen";
    const QLabel *count = strip->countLabel();
    EXPECT_TRUE(count->isVisible());
    EXPECT_GE(count->width(), count->sizeHint().width()) << "the count is not cut";
    // The label's rectangle is carried into the strip's coordinates: a label at full width but
    // pushed past the right edge would fail here.
    EXPECT_TRUE(strip->rect().contains(QRect(count->mapTo(strip, QPoint(0, 0)), count->size())));

    QScrollBar *bar = strip->scrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the avatars overflow and scroll";
    EXPECT_EQ(bar->value(), 0);
    QWidget *viewport = strip->findChild<QScrollArea *>()->viewport();
    // No pixel delta and an angle delta of -120 in y, which is one notch of a common wheel (15
    // degrees in eighths). The strip scrolls sideways, yet this vertical turn must move it.
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0) << "the wheel scrolls the avatars";
}

// The chat sheet opens with the typing in its field, whether it slides in or stands at once.
TEST_F(LiveAudioRoomTest, TheInputSheetOpensWithFocusInItsField)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    QWidget *window = screen->window();
    // Keyboard focus belongs to the active window; without this step focusWidget() could stay null
    // and the wait for the field would fail.
    window->activateWindow();
    ASSERT_TRUE(test_wait::until([&] { return window->isActiveWindow(); }));
    // The duration is a static setting that outlasts the test, so its old value is kept and put
    // back at the end.
    const int saved = Navigator::transitionDurationMs();
    // At 0 the sheet stands in place at once; at 150 ms it can still be moving after drain(),
    // hence the waits for focus and for its removal.
    for (const int duration : {0, 150}) {
        SCOPED_TRACE(duration);
        Navigator::setTransitionDurationMs(duration);
        QTest::mouseClick(screen->inputPill(), Qt::LeftButton);
        test_wait::drain();
        QPointer<voice_live::LiveChatInputSheet> sheet = screen->inputSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(test_wait::until([&] { return QApplication::focusWidget() == sheet->field(); }));
        // The keys go to whatever holds the focus, not to the field by name, so the text proves
        // where typing lands.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi"));
        EXPECT_EQ(sheet->field()->text(), QStringLiteral("hi"));
        // Emptied so that text kept over from the first round could not turn the second round's
        // "hi" into "hihi".
        sheet->field()->setText(QString());
        sheet->dismiss();
        ASSERT_TRUE(test_wait::until([&] { return sheet.isNull(); }));
    }
    Navigator::setTransitionDurationMs(saved);
}

// Leaving a meeting whose media room is slow to close and opening another at once: the new screen gets a
// controller of its own, which keeps its room when the old one finishes closing.
TEST_F(LiveAudioRoomTest, AMeetingOpenedWhileTheLastOneClosesGetsAControllerOfItsOwn)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<LiveAudioRoom> first = open(bob, false);
    ASSERT_TRUE(first);
    const QPointer<LiveController> old = LiveController::instance();
    FakeMediaRoom *oldRoom = room();
    // The next disconnect hangs until releaseHeldDisconnect(), which keeps the old controller
    // closing for as long as the test needs.
    oldRoom->holdNextDisconnect();
    first->backButton()->click();
    answered(kLeavePath);
    // The overlap exists only once the close is really held; going on earlier could test an
    // ordinary leave.
    ASSERT_TRUE(test_wait::until([&] { return oldRoom->disconnectHeld(); }));
    ASSERT_TRUE(old) << "still shutting down";
    EXPECT_TRUE(LiveController::anyRetiring());

    // Cat's meeting, entered by Bob right away.
    const QString otherCode = QStringLiteral("23456789");
    // openLive names no user, so the session decides that this meeting is Cat's; it goes back to
    // Bob before he joins.
    as(cat);
    const QString now = MeetingEndpoints::timeText(app_clock::nowMs());
    const BaseResponse opened = run(api().openLive(2, otherCode, 2, now, 60));
    ASSERT_TRUE(opened.isSuccess());
    // The meeting code is chosen above, but the room number is known only from the reply, and the
    // screen needs both.
    const auto entity = opened.read<voice_live::OpenLiveEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(entity);
    as(bob);
    ASSERT_TRUE(run(api().joinRoom(otherCode, bob.uid)).isSuccess());
    // No tornDown() here: the second screen has to open while the first meeting's controller is
    // still alive.
    auto *second = new LiveAudioRoom(false, entity->roomNo, otherCode);
    host().pushPage(second, Navigator::Transition::none);
    LiveController *fresh = LiveController::instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.data()) << "never the controller that is closing";
    ASSERT_TRUE(test_wait::until([&] {
        // The hub finds rooms by meeting code, which tells the new room from the one still held.
        return hub->room(otherCode) && hub->room(otherCode)->state() == MediaRoom::State::connected;
    }));

    // Now the old close runs to its end. `old` turns null when that controller is deleted, and the
    // checks after it show that the deletion left instance(), the top page and the new connection
    // alone.
    oldRoom->releaseHeldDisconnect();
    ASSERT_TRUE(test_wait::until([&] { return !old; }));
    test_wait::drain();
    EXPECT_FALSE(LiveController::anyRetiring());
    EXPECT_EQ(LiveController::instance(), fresh) << "the new meeting keeps its controller";
    EXPECT_EQ(top(), second);
    EXPECT_EQ(fresh->room(), hub->room(otherCode));
    EXPECT_EQ(hub->room(otherCode)->state(), MediaRoom::State::connected);
}

} // namespace meeting_room_test
