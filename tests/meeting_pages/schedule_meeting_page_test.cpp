/*
 * Tests the booking of a meeting for later: the start proposed by the page, the wheels of the
 * start sheet and the request that books it. The clock is moved by hand, so a start can be made to
 * pass without waiting. Values chosen on the sheet reach the page only through its confirm button,
 * and the page checks the start against the clock when the button is pressed. After a booking the
 * page closes and the lobby loads its list again.
 */
#include "app/utils/ui_clock.h"
#include "app/views/meeting/meeting_start_time_sheet.h"
#include "app/views/meeting/room_presence.h"
#include "app/views/meeting/schedule_meeting_page_new.h"
#include "tests/meeting_pages/meeting_pages_fixture.h"
#include "l10n/s.h"

namespace meeting_pages_test {
namespace {

using namespace std::chrono_literals;

class ScheduleMeetingTest : public MeetingPagesTest {
protected:
    ScheduleMeetingPageNew *openSchedule()
    {
        page = openEntry<ScheduleMeetingPageNew>(2);
        return page;
    }
    MeetingStartTimeSheet *openStartSheet()
    {
        click(page->startRow());
        return sheetOnPane<MeetingStartTimeSheet>();
    }
    // Times on 2026-12-16, the day the tests' clock stands on, so at(10, 16, 0, 2) is 10:16 on the
    // 18th.
    static QDateTime at(int hour, int minute, int second = 0, int addDays = 0)
    {
        return QDateTime(QDate(2026, 12, 16).addDays(addDays), QTime(hour, minute, second));
    }
    // A guarded pointer, because a successful booking deletes the page and the test waits for this
    // to turn null.
    QPointer<ScheduleMeetingPageNew> page;
};

TEST_F(ScheduleMeetingTest, TheStartIsFifteenMinutesAfterOpeningAndMustStillLieAhead)
{
    ASSERT_NE(openSchedule(), nullptr);
    EXPECT_EQ(page->scheduledStart(), at(10, 15));
    EXPECT_EQ(page->startLabel()->text(), QStringLiteral("12月16日 10:15"));
    EXPECT_EQ(page->durationRow()->valueLabel()->text(), QStringLiteral("30分钟"));
    // The default start lies at 10:15. The steps below move the clock to 10:15 and then to 10:16,
    // so the first press meets an equal time and the second a past one.
    dev().clearRequests();
    // Exactly at the start is not later than now either.
    for (const auto step : {15min, 1min}) {
        ui_clock::advance(step);
        click(page->doneButton());
        test_wait::drain(3);
        EXPECT_EQ(textToastOver(page), S::current()->meeting_time_must_be_later());
    }
    EXPECT_EQ(requests(kOpenPath), 0);
}

TEST_F(ScheduleMeetingTest, TheStartSheetStaysBetweenNowAndAYearAhead)
{
    ASSERT_NE(openSchedule(), nullptr);
    ui_clock::advance(16min); // the default start has passed
    MeetingStartTimeSheet *sheet = openStartSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), MeetingStartTimeSheet::kHeight);
    EXPECT_EQ(sheet->header()->titleLabel()->text(), S::current()->meeting_start_time());
    const QDateTime now = at(10, 16);
    EXPECT_EQ(sheet->value(), now) << "starts at now";
    EXPECT_EQ(sheet->minimum(), now);
    // 31,536,000 seconds are 365 days, which puts the end at 10:16 on 2027-12-16.
    EXPECT_EQ(sheet->maximum(), now.addSecs(31536000));
    EXPECT_EQ(sheet->dayWheel()->currentText(), S::current()->meeting_today());
    EXPECT_EQ(sheet->periodWheel()->currentText(), QStringLiteral("上午"));
    EXPECT_EQ(sheet->hourWheel()->currentText(), QStringLiteral("10"));
    EXPECT_EQ(sheet->minuteWheel()->currentText(), QStringLiteral("16"));
    // 365 days ahead plus today itself, since both end days can be chosen.
    EXPECT_EQ(sheet->dayWheel()->count(), 366);
    EXPECT_EQ(sheet->dayWheel()->items().at(1), QStringLiteral("12月17日 周四"));

    // The turns build on each other, so their order matters. Seven o'clock today would lie before
    // the minimum and falls back to 10:16. Later, 12:05 on the last day would lie past the maximum
    // and is cut to 10:16, and that time carried back to today is exactly the minimum.
    const struct {
        const char *turn;
        std::function<void()> apply;
        QDateTime expected;
    } turns[] = {
        {"an earlier hour today", [&] { key(sheet->hourWheel(), Qt::Key_Up, 3); }, now},
        {"the afternoon", [&] { key(sheet->periodWheel(), Qt::Key_Down); }, at(22, 16)},
        {"the next day", [&] { key(sheet->dayWheel(), Qt::Key_Down); }, at(22, 16, 0, 1)},
        {"minute 05", [&] { sheet->minuteWheel()->setCurrentIndex(5); }, at(22, 5, 0, 1)},
        {"12 at noon", [&] { key(sheet->hourWheel(), Qt::Key_Home); }, at(12, 5, 0, 1)},
        {"the last day, late", [&] { key(sheet->dayWheel(), Qt::Key_End); }, now.addSecs(31536000)},
        {"the morning of today", [&] { key(sheet->dayWheel(), Qt::Key_Home); }, now},
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.turn);
        t.apply();
        EXPECT_EQ(sheet->value(), t.expected);
        // The wheels show the value kept.
        const QTime time = sheet->value().time();
        // A value that was cut back must also turn the wheels back, or they would show a time the
        // sheet does not hold.
        EXPECT_EQ(sheet->dayWheel()->currentIndex(), int(now.date().daysTo(sheet->value().date())));
        EXPECT_EQ(sheet->periodWheel()->currentIndex(), time.hour() / 12);
        // Row 0 of this wheel is 12 o'clock: 22:16 gives period 1 and hour row 10, while 12:05
        // gives period 1 and hour row 0.
        EXPECT_EQ(sheet->hourWheel()->currentIndex(), time.hour() % 12);
        EXPECT_EQ(sheet->minuteWheel()->currentIndex(), time.minute());
    }
    key(sheet->dayWheel(), Qt::Key_Down, 2);
    const QDateTime chosen = sheet->value();
    EXPECT_EQ(chosen, at(10, 16, 0, 2));
    click(sheet->header()->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return page->scheduledStart() == chosen; }));
    EXPECT_EQ(page->startLabel()->text(), QStringLiteral("12月18日 10:16"));

    sheet = openStartSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->value(), chosen) << "a start still ahead is where the sheet starts";
    // Moves the sheet a day on, so that cancelling has a change to drop.
    key(sheet->dayWheel(), Qt::Key_Down);
    click(sheet->header()->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return topOf<MeetingStartTimeSheet>(pane) == nullptr; }));
    test_wait::drain(2);
    EXPECT_EQ(page->scheduledStart(), chosen);
}

TEST_F(ScheduleMeetingTest, BookingSendsTheStartWithYearAndSecondsThenClosesWithTrue)
{
    // Half a minute past ten, because a start at a full minute could not show whether the seconds
    // survive.
    app_clock::fix(at(10, 0, 30));
    ASSERT_NE(openSchedule(), nullptr);
    // Confirmed untouched, the sheet hands back its starting value, seconds and all.
    MeetingStartTimeSheet *sheet = openStartSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->header()->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return topOf<MeetingStartTimeSheet>(pane) == nullptr; }));
    EXPECT_EQ(page->scheduledStart(), at(10, 15, 30));
    const QString number = page->meetingNumber();
    const int lists = answered(meeting_lobby_test::kListPath);
    // With the reply held, the second press meets a booking already under way and must send
    // nothing more.
    dev().holdPath(kOpenPath);
    click(page->doneButton());
    click(page->doneButton());
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->doneButton()->text(), S::current()->meeting_scheduling());
    dev().unholdPath(kOpenPath);
    // The list is held before the booking is let go, since the lobby asks for it as soon as the
    // page closes. Otherwise its loading state could be over before the checks below.
    dev().holdPath(meeting_lobby_test::kListPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return page.isNull(); }));
    EXPECT_EQ(requests(kOpenPath), 1);
    EXPECT_EQ(toastText(), S::current()->meeting_scheduled());
    // The lobby reloads with its indicator and shows the booked meeting.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_TRUE(lobby->loading());
    EXPECT_EQ(lobby->currentListArea(), lobby->indicator());
    dev().unholdPath(meeting_lobby_test::kListPath);
    dev().releaseHeld();
    const Json params = openParams();
    EXPECT_EQ(params["meetingType"], Json(1));
    EXPECT_EQ(params["roomCode"], Json(number.toStdString()));
    EXPECT_EQ(params["startTime"], Json("2026-12-16 10:15:30"));
    EXPECT_EQ(params["roomLock"], Json(2));
    EXPECT_EQ(params["maxDuration"], Json(30));
    EXPECT_FALSE(params.contains("roomPassword"));
    ASSERT_TRUE(test_wait::until([&] { return !lobby->loading(); }));
    // One more answer than before the booking, so the lobby loaded its list exactly once.
    EXPECT_EQ(answered(meeting_lobby_test::kListPath), lists + 1);
    ASSERT_EQ(lobby->meetings().size(), 1u);
    EXPECT_EQ(lobby->meetings()[0].roomCode, std::optional<QString>(number));
}

TEST_F(ScheduleMeetingTest, ABlankPasswordOrARefusalKeepsThePage)
{
    ASSERT_NE(openSchedule(), nullptr);
    dev().clearRequests();
    typePassword(page->passwordRow(), QStringLiteral("  "));
    click(page->doneButton());
    test_wait::drain(3);
    EXPECT_EQ(textToastOver(page), S::current()->meeting_password_hint());
    EXPECT_EQ(requests(kOpenPath), 0);

    // Only the outer blanks are cut: " 8 8 " travels as "8 8".
    page->passwordRow()->field()->setText(QStringLiteral(" 8 8 "));
    dev().setReply(kOpenPath, DevService::plainReply(10001, Json(), QStringLiteral("会议号已存在")));
    // A meeting can be booked while a room is held.
    RoomPresence minimised;
    // The quick meeting page refuses this same press while a room is held. Here the request goes
    // out, and the page stays only because the service refuses the number.
    click(page->doneButton());
    ASSERT_TRUE(test_wait::until([&] { return answered(kOpenPath) == 1 && !page->creating(); }));
    test_wait::drain(3);
    EXPECT_EQ(pane->topWidget(), page.data());
    EXPECT_EQ(openParams()["roomPassword"], Json("8 8"));
    EXPECT_EQ(openParams()["roomLock"], Json(1));
    EXPECT_EQ(page->doneButton()->text(), S::current()->complete());
}

} // namespace
} // namespace meeting_pages_test
