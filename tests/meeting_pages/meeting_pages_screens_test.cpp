/*
 * Walks the meeting pages through two rounds, one in the light theme and one in the dark, and
 * takes a picture at five stops in each round. One window serves both rounds, so a round starts at
 * the lobby and has to end there again before the theme changes. The pictures gather in one hash
 * under names that end in the theme, and they are compared only after the loop, when both pictures
 * of a stop exist.
 */
#include <QHash>

#include "app/views/meeting/history_meeting_list_model.h"
#include "app/views/meeting/history_meeting_page.h"
#include "app/views/meeting/meeting_both.h"
#include "app/views/meeting/meeting_start_time_sheet.h"
#include "app/views/meeting/quick_meeting_page.h"
#include "app/views/meeting/schedule_meeting_page_new.h"
#include "tests/meeting_lobby/theme_shots.h"
#include "tests/meeting_pages/meeting_pages_fixture.h"

// The meeting pages in both themes: the quick meeting with its password on, the duration sheet, the start
// sheet of a scheduled meeting, the history with a minutes button and the minutes page.
namespace meeting_pages_test {
namespace {

using meeting_lobby_test::ThemeShots;

class MeetingPagesScreensTest : public MeetingPagesTest {
protected:
    void SetUp() override
    {
        MeetingPagesTest::SetUp();
        shots = std::make_unique<ThemeShots>();
    }
    void TearDown() override
    {
        // The window that shoot() and useTheme() worked on goes first, then the ThemeShots object,
        // and the base fixture is torn down last.
        window.reset();
        shots.reset();
        MeetingPagesTest::TearDown();
    }
    // The same picture gets two names: shoot("quick", "dark") hands "meeting-quick-dark" to
    // ThemeShots but stores the image under "quick-dark", which is the stop's name plus the theme.
    void shoot(const QString &name, const QString &theme)
    {
        images.insert(
            name + QLatin1Char('-') + theme,
            shots->shoot(window.get(), QStringLiteral("meeting-") + name + QLatin1Char('-') + theme));
    }

    std::unique_ptr<ThemeShots> shots;
    QHash<QString, QImage> images;
};

TEST_F(MeetingPagesScreensTest, EveryPageFollowsTheTheme)
{
    ASSERT_TRUE(shots->valid());
    // This entry has to stay first in the list, because openSummary(0) below opens row 0 and the
    // second entry carries no summary.
    Json minutes{{"roomCode", "12345678"},
                 {"roomName", "产品评审会"},
                 {"updateTime", "2026-12-15 18:00:00"},
                 {"initiator", "Ann"},
                 {"summary", "一、评审结论：方案通过。\n二、待办：周五前补充接口说明。"}};
    Json plain{{"roomCode", "23456789"},
               {"roomName", "周例会"},
               {"updateTime", "2026-12-14 09:30:00"},
               {"initiator", "Bob"}};
    dev().setReply(meeting_lobby_test::kListPath,
                   DevService::plainReply(10000, Json{{"lists", Json::array({minutes, plain})}}));
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());
        shots->useTheme(window.get(), dark);

        auto *quick = openEntry<QuickMeetingPage>(1);
        ASSERT_NE(quick, nullptr);
        typePassword(quick->passwordRow(), QStringLiteral("1234"));
        shoot(QStringLiteral("quick"), theme);
        click(quick->durationRow());
        auto *duration = sheetOnPane<meeting_form::DurationSheet>();
        ASSERT_NE(duration, nullptr);
        key(duration->wheel(), Qt::Key_Down);
        shoot(QStringLiteral("duration"), theme);
        duration->cancel();
        // pop() takes off whatever lies on top, so the sheet must be gone before the page is
        // popped.
        ASSERT_TRUE(test_wait::until([&] { return topOf<QuickMeetingPage>(pane) == quick; }));
        pane->pop();

        auto *scheduled = openEntry<ScheduleMeetingPageNew>(2);
        ASSERT_NE(scheduled, nullptr);
        click(scheduled->startRow());
        auto *start = sheetOnPane<MeetingStartTimeSheet>();
        ASSERT_NE(start, nullptr);
        shoot(QStringLiteral("start"), theme);
        start->cancel();
        ASSERT_TRUE(test_wait::until([&] { return topOf<ScheduleMeetingPageNew>(pane) == scheduled; }));
        pane->pop();

        auto *history = openEntry<HistoryMeetingPage>(3);
        ASSERT_NE(history, nullptr);
        // The rows arrive with the list reply, so row 0 can be opened only once both are there.
        ASSERT_TRUE(test_wait::until([&] { return history->listModel()->size() == 2; }));
        shoot(QStringLiteral("history"), theme);
        history->openSummary(0);
        ASSERT_TRUE(test_wait::until([&] { return topOf<MeetingBoth>(pane) != nullptr; }));
        shoot(QStringLiteral("minutes"), theme);
        // The first pop closes the minutes page, the second the history below it.
        pane->pop();
        pane->pop();
        ASSERT_TRUE(test_wait::until([&] { return pane->topWidget() == lobby.data(); }));
    }
    ThemeShots::expectDarkerInTheDark(images, {"quick", "duration", "start", "history", "minutes"});
}

} // namespace
} // namespace meeting_pages_test
