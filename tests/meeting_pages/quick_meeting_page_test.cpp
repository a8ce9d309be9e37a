/*
 * Drives the quick meeting page through its controls and checks what reaches the service and what
 * the user sees. The tests press the real buttons and sheets, then read the recorded request to
 * kOpenPath, the toast and the widget on top of the pane. A refusal or an unusable reply leaves
 * the page where it is, while an accepted opening replaces it with the room. Replies are set or
 * held before the press that needs them, because the request leaves with that press.
 */
#include <QSet>

#include "app/views/meeting/quick_meeting_page.h"
#include "app/views/meeting/room_presence.h"
#include "app/views/meeting/schedule_meeting_page_new.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "tests/meeting_pages/meeting_pages_fixture.h"
#include "l10n/s.h"

namespace meeting_pages_test {
namespace {

using meeting_form::DurationSheet;

TEST_F(MeetingPagesTest, MeetingNumbersAreEightDigitsAndSpreadOverEveryFirstDigit)
{
    // Eight digits with no leading zero, so 10000000 is the lowest number that fits.
    static const QRegularExpression form(QStringLiteral("^[1-9][0-9]{7}$"));
    QSet<QChar> firstDigits;
    for (int i = 0; i < 1000; ++i) {
        // A new page draws a new number, so each pass needs a page of its own.
        QuickMeetingPage page;
        ASSERT_TRUE(form.match(page.meetingNumber()).hasMatch()) << page.meetingNumber().toStdString();
        ASSERT_EQ(page.numberRow()->numberLabel()->text(), page.meetingNumber());
        firstDigits.insert(page.meetingNumber().front());
    }
    // 1,000 uniform draws miss a first digit with a chance of about 1e-50.
    EXPECT_EQ(firstDigits.size(), 9);
    ScheduleMeetingPageNew scheduled;
    EXPECT_TRUE(form.match(scheduled.meetingNumber()).hasMatch());
}

TEST_F(MeetingPagesTest, CopyPutsTheBareDigitsOnTheClipboardWithItsToast)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    click(page->numberRow()->copyButton());
    EXPECT_EQ(clipboardText(), page->meetingNumber());
    EXPECT_EQ(textToastOver(page), S::current()->meeting_number_copied());

    // Blanks are dropped wherever they stand: in front, between the digits and, as the tab shows,
    // at the end.
    const struct {
        const char *shown, *copied;
    } cases[] = {{"12345678", "12345678"}, {" 1234 5678\t", "12345678"}, {"1 2 3 4 5 6 7 8", "12345678"}};
    for (const auto &c : cases) {
        // The cases expect the same digits, so without clearing, a copy that did nothing would
        // pass on the text left by the case before.
        QGuiApplication::clipboard()->clear();
        meeting_form::copyMeetingId(page, QString::fromUtf8(c.shown));
        EXPECT_EQ(clipboardText(), QString::fromUtf8(c.copied)) << c.shown;
    }
}

TEST_F(MeetingPagesTest, ThePasswordFieldShowsOnlyWhileSwitchedOnAndComesBackEmpty)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    meeting_form::PasswordRow *row = page->passwordRow();
    EXPECT_FALSE(row->passwordEnabled());
    EXPECT_FALSE(row->field()->isVisible());
    // typePassword() also turns the switch on: the field was hidden before this call and is
    // visible after it.
    typePassword(row, QStringLiteral("secret"));
    EXPECT_TRUE(row->field()->isVisible());
    EXPECT_EQ(row->field()->placeholderText(), S::current()->meeting_password_hint());
    EXPECT_EQ(row->field()->echoMode(), QLineEdit::Password);
    // "secret" has six letters, so six bullets are drawn in place of the text.
    EXPECT_EQ(row->field()->displayText(), QString(6, QChar(0x2022)));
    // 32767 is the length QLineEdit allows by default.
    EXPECT_EQ(row->field()->maxLength(), 32767) << "no limit of its own";
    click(row->passwordSwitch());
    EXPECT_FALSE(row->field()->isVisible());
    // Switching off hides the field and switching on again shows it without "secret", so a
    // password does not outlive its switch.
    click(row->passwordSwitch());
    EXPECT_TRUE(row->passwordEnabled());
    EXPECT_EQ(row->field()->text(), QString());
}

TEST_F(MeetingPagesTest, APasswordOfBlanksOrARunningRoomSendsNothing)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    // Cleared here so that the count of zero at the end covers the two presses below.
    dev().clearRequests();
    // Three blanks count as no password: the press answers with the hint as a toast and never
    // enters the creating state.
    typePassword(page->passwordRow(), QStringLiteral("   "));
    click(page->doneButton());
    // Nothing is expected to happen here, so there is no condition to wait for. Draining gives a
    // wrongly sent request the time to show up.
    test_wait::drain(3);
    EXPECT_EQ(textToastOver(page), S::current()->meeting_password_hint());
    EXPECT_FALSE(page->creating());

    // A meeting minimised to its window holds the room.
    page->passwordRow()->field()->setText(QStringLiteral("12"));
    {
        // The room counts as held for as long as this object lives, which the block limits to one
        // press.
        RoomPresence minimised;
        click(page->doneButton());
        test_wait::drain(3);
        EXPECT_EQ(textToastOver(page), S::current()->meeting_already_in());
    }
    EXPECT_EQ(requests(kOpenPath), 0);
    EXPECT_EQ(pane->topWidget(), page);
}

TEST_F(MeetingPagesTest, TheDurationSheetKeepsItsLengthOnCancelAndStartsAtTheChosenOne)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    click(page->durationRow());
    auto *sheet = sheetOnPane<DurationSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), DurationSheet::kHeight);
    EXPECT_EQ(sheet->header()->titleLabel()->text(), S::current()->meeting_duration());
    EXPECT_EQ(sheet->header()->cancelButton()->text(), S::current()->cancel());
    EXPECT_EQ(sheet->header()->confirmButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(sheet->wheel()->items(),
              QStringList({QStringLiteral("30分钟"), QStringLiteral("60分钟"), QStringLiteral("90分钟"),
                           QStringLiteral("120分钟"), QStringLiteral("180分钟"), QStringLiteral("240分钟")}));
    EXPECT_EQ(sheet->wheel()->rowHeight(), 36);
    EXPECT_EQ(sheet->wheel()->currentIndex(), 0);
    // Two rows down from index 0 is index 2, the 90 minutes.
    key(sheet->wheel(), Qt::Key_Down, 2);
    click(sheet->header()->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return page->durationMinutes() == 90; }));
    EXPECT_EQ(page->durationRow()->valueLabel()->text(), QStringLiteral("90分钟"));

    // "取消", then the barrier: the length stays, and each opening starts at it.
    for (const bool viaCancel : {true, false}) {
        click(page->durationRow());
        sheet = sheetOnPane<DurationSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->wheel()->currentIndex(), 2);
        // Turns the wheel to 240 minutes first, so that there is a different length to throw away.
        key(sheet->wheel(), Qt::Key_End);
        if (viaCancel)
            click(sheet->header()->cancelButton());
        else
            pane->pop();
        ASSERT_TRUE(test_wait::until([&] { return topOf<DurationSheet>(pane) == nullptr; }));
        // A result that came in late would change the length after the sheet is gone, so the check
        // waits a little longer.
        test_wait::drain(2);
        EXPECT_EQ(page->durationMinutes(), 90);
    }

    // A refusal keeps the page open, which makes it possible to look at both the request and the
    // page afterwards.
    dev().setReply(kOpenPath, DevService::plainReply(10001, Json(), QStringLiteral("会议号已存在")));
    click(page->doneButton());
    ASSERT_TRUE(test_wait::until([&] { return answered(kOpenPath) == 1 && !page->creating(); }));
    EXPECT_EQ(openParams()["maxDuration"], Json(90));
    EXPECT_FALSE(openParams().contains("roomPassword")) << "switched off, no password travels";
    // The lock follows the password: 2 goes out without one, and 1 goes out with one, as the test
    // of a successful opening checks.
    EXPECT_EQ(openParams()["roomLock"], Json(2));
}

TEST_F(MeetingPagesTest, ARefusedNumberKeepsThePageAndIsSentAgain)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    const QString number = page->meetingNumber();
    // Bob holds the number already.
    as(bob);
    // Sent straight through the API as Bob, so the number is taken before Ann's page, which drew
    // it earlier, asks for it.
    ASSERT_TRUE(run(api().openLive(1, number, 2, QStringLiteral("2026-12-17 09:00:00"), 30)).isSuccess());
    as(ann);
    // The answers are counted from here, so that the first press below is answer 1 and the second
    // is answer 2.
    dev().clearRequests();
    typePassword(page->passwordRow(), QStringLiteral("77"));
    click(page->durationRow());
    auto *sheet = sheetOnPane<DurationSheet>();
    ASSERT_NE(sheet, nullptr);
    // One row down from 30 minutes gives the 60 checked in both rounds.
    key(sheet->wheel(), Qt::Key_Down);
    click(sheet->header()->confirmButton());
    test_wait::drain(3);
    // The second round shows that a refusal changes nothing on the page: the same number, password
    // and length go out again.
    for (int round = 1; round <= 2; ++round) {
        click(page->doneButton());
        ASSERT_TRUE(test_wait::until([&] { return answered(kOpenPath) == round && !page->creating(); }));
        ASSERT_TRUE(test_wait::until([&] { return !toastText().isEmpty(); }));
        EXPECT_EQ(toastText(), QStringLiteral("会议号已存在"));
        EXPECT_EQ(pane->topWidget(), page);
        EXPECT_EQ(page->doneButton()->text(), S::current()->complete());
        EXPECT_EQ(page->meetingNumber(), number);
        EXPECT_EQ(page->passwordRow()->field()->text(), QStringLiteral("77"));
        EXPECT_EQ(page->durationMinutes(), 60);
        EXPECT_EQ(openParams()["roomCode"], Json(number.toStdString()));
    }
}

TEST_F(MeetingPagesTest, OpeningReplacesThePageWithTheOwnersRoomOnceForTwoPresses)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    // Turns null when the page is deleted, which a plain pointer could not tell.
    const QPointer<QuickMeetingPage> guard(page);
    const QString number = page->meetingNumber();
    // Remembered before the room opens, to prove at the end that the lobby asked for no new list.
    const int lists = answered(meeting_lobby_test::kListPath);
    typePassword(page->passwordRow(), QStringLiteral(" 12 "));
    // Holding the reply keeps the page in its creating state, so the second press falls while the
    // first request is still open.
    dev().holdPath(kOpenPath);
    click(page->doneButton());
    click(page->doneButton());
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->doneButton()->text(), S::current()->meeting_creating());
    // Ends the holding for later requests and then lets the one held go through, which opens the
    // room.
    dev().unholdPath(kOpenPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return topOf<voice_live::LiveAudioRoom>(pane) != nullptr; }));
    test_wait::drain(3);
    EXPECT_EQ(requests(kOpenPath), 1);

    const Json params = openParams();
    EXPECT_EQ(params["meetingType"], Json(2));
    EXPECT_EQ(params["roomCode"], Json(number.toStdString()));
    EXPECT_EQ(params["roomLock"], Json(1));
    // Typed as " 12 ", the password is sent without the blanks around it.
    EXPECT_EQ(params["roomPassword"], Json("12"));
    EXPECT_EQ(params["roomName"], Json("Ann的会议"));
    EXPECT_EQ(params["maxDuration"], Json(30));
    EXPECT_EQ(params["startTime"], Json("2026-12-16 10:00:00"));
    EXPECT_TRUE(isStartTimeText(params["startTime"]));

    auto *room = topOf<voice_live::LiveAudioRoom>(pane);
    EXPECT_TRUE(room->isOwner());
    EXPECT_EQ(room->roomCode(), number);
    EXPECT_TRUE(room->roomNo().has_value() && room->roomNo()->startsWith(QLatin1Char('M')));
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); })) << "the page was replaced, not kept";
    // The second widget from the top must be the lobby. If the room had been pushed over the page
    // instead of replacing it, the page would be there.
    const QList<QWidget *> stack = pane->widgets();
    ASSERT_GE(stack.size(), 2);
    EXPECT_EQ(stack[stack.size() - 2], lobby.data()) << "the room lies right above the lobby";

    pane->pop();
    ASSERT_TRUE(test_wait::until([&] { return pane->topWidget() == lobby.data(); }));
    test_wait::drain(5);
    EXPECT_EQ(answered(meeting_lobby_test::kListPath), lists)
        << "back from the room, the lobby does not reload";
}

TEST_F(MeetingPagesTest, AnOpenReplyIsReadStrictlyAndMissingCodesOpenTheRoomWithEmptyTexts)
{
    auto *page = openEntry<QuickMeetingPage>(1);
    ASSERT_NE(page, nullptr);
    // The case that opens the room stands last, because it replaces the page that the other cases
    // press again.
    const struct {
        const char *name;
        Json data;
        bool opens;
    } cases[] = {
        {"a code of the wrong type", Json{{"roomCode", 12345678}}, false},
        {"data that is no object", Json("12345678"), false},
        {"no data", Json(), false},
        {"an object without codes", Json::object(), true},
    };
    // Answers add up over the cases, so each case waits for its own: the third one for answer 3.
    int sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dev().setReply(kOpenPath, DevService::plainReply(10000, c.data));
        click(page->doneButton());
        ++sent;
        ASSERT_TRUE(test_wait::until([&] { return answered(kOpenPath) == sent; }));
        if (!c.opens) {
            // The button works again only after creating() has ended, so the next case must not
            // start before that.
            ASSERT_TRUE(test_wait::until([&] { return !page->creating(); }));
            test_wait::drain(3);
            EXPECT_EQ(pane->topWidget(), page);
            continue;
        }
        ASSERT_TRUE(test_wait::until([&] { return topOf<voice_live::LiveAudioRoom>(pane) != nullptr; }));
        auto *room = topOf<voice_live::LiveAudioRoom>(pane);
        EXPECT_EQ(room->roomCode(), QString());
        // The room number is present but empty, which is not the same as std::nullopt.
        EXPECT_EQ(room->roomNo(), std::optional<QString>(QString()));
    }
}

} // namespace
} // namespace meeting_pages_test
