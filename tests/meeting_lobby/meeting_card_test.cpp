/*
 * Checks the texts and the join rule of a meeting card as plain functions, without building a
 * widget. Each table row is JSON as the service would send it, turned into a RoomInfoEntity by
 * room(), so missing, empty and numeric fields are tested through the real parsing. The locale is
 * loaded at the start of each test because the expected texts depend on it.
 */
#include <gtest/gtest.h>

#include "app/views/meeting/meeting_card.h"
#include "app/views/voice_live/entity/room_info_entity.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace {

voice_live::RoomInfoEntity room(const Json &fields)
{
    return voice_live::RoomInfoEntity::fromJson(fields);
}

TEST(MeetingCardText, TimeRangeAndDetailLine)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // A start of at least 16 characters is cut to its hour and minute: "2025-03-05 14:00" gives
    // 14:00. A shorter one stays as it is and the end is ignored, even a full one. After a full
    // start, an end too short to cut, such as 15:30, is dropped, and lastEndTime wins over
    // endTime. The number 1741183200 is read as text of ten characters, so it counts as short. The
    // detail line puts two blanks between range and code, and leaves them out when either is
    // empty.
    const struct {
        const char *name;
        Json fields;
        const char *range;
        const char *detail;
    } cases[] = {
        {"start and end",
         {{"roomCode", "12345678"}, {"startTime", "2025-03-05 14:00:00"}, {"endTime", "2025-03-05 15:30:00"}},
         "14:00-15:30",
         "14:00-15:30  12345678"},
        {"lastEndTime before endTime",
         {{"roomCode", "1"},
          {"startTime", "2025-03-05 14:00:00"},
          {"endTime", "2025-03-05 15:30:00"},
          {"lastEndTime", "2025-03-05 16:10:00"}},
         "14:00-16:10",
         "14:00-16:10  1"},
        {"a 16-character start alone",
         {{"roomCode", "1"}, {"startTime", "2025-03-05 14:00"}},
         "14:00",
         "14:00  1"},
        {"a short end after a full start",
         {{"roomCode", "1"}, {"startTime", "2025-03-05 14:00:00"}, {"endTime", "15:30"}},
         "14:00",
         "14:00  1"},
        {"a short start unchanged",
         {{"roomCode", "1"}, {"startTime", "14:00"}, {"endTime", "2025-03-05 15:30:00"}},
         "14:00",
         "14:00  1"},
        {"an empty start gives the end unchanged",
         {{"roomCode", "1"}, {"startTime", ""}, {"endTime", "2025-03-05 15:30:00"}},
         "2025-03-05 15:30:00",
         "2025-03-05 15:30:00  1"},
        {"neither", {{"roomCode", "12345678"}}, "", "12345678"},
        {"both empty", {{"roomCode", "12345678"}, {"startTime", ""}, {"endTime", ""}}, "", "12345678"},
        {"no code either", Json::object(), "", ""},
        {"a number as start", {{"roomCode", "1"}, {"startTime", 1741183200}}, "1741183200", "1741183200  1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = room(c.fields);
        EXPECT_EQ(meeting_card::timeRange(r), QString::fromUtf8(c.range));
        EXPECT_EQ(meeting_card::detailLine(r), QString::fromUtf8(c.detail));
    }
}

TEST(MeetingCardText, StatusBadgeAndJoinable)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The label depends on the status alone. A missing or empty status is labelled unknown, yet
    // its badge reads as ended. Joining changes only the badge, so the second row is still
    // joinable. A card without a code keeps the join badge but is not joinable: that takes both
    // status 1 and a code that is not empty. A numeric 1 counts as "1".
    const struct {
        Json fields;
        bool joining;
        const char *label;
        const char *badge;
        bool joinable;
    } cases[] = {
        {{{"status", "1"}, {"roomCode", "1"}}, false, "运行中", "加入", true},
        {{{"status", "1"}, {"roomCode", "1"}}, true, "运行中", "加入中…", true},
        {{{"status", "1"}}, false, "运行中", "加入", false},
        {{{"status", "1"}, {"roomCode", ""}}, false, "运行中", "加入", false},
        {{{"status", "2"}, {"roomCode", "1"}}, false, "已结束", "已结束", false},
        {{{"status", "3"}, {"roomCode", "1"}}, false, "未开始", "未开始", false},
        {{{"roomCode", "1"}}, false, "未知", "已结束", false},
        {{{"status", ""}, {"roomCode", "1"}}, false, "未知", "已结束", false},
        {{{"status", 1}, {"roomCode", "1"}}, false, "运行中", "加入", true},
    };
    for (const auto &c : cases) {
        // The rows have no name, so the JSON itself identifies a failing one.
        SCOPED_TRACE(c.fields.dump());
        const auto r = room(c.fields);
        EXPECT_EQ(meeting_card::statusLabel(r.status), QString::fromUtf8(c.label));
        EXPECT_EQ(meeting_card::badgeText(r, c.joining), QString::fromUtf8(c.badge));
        EXPECT_EQ(meeting_card::joinable(r), c.joinable);
    }
}

TEST(MeetingCardText, DateLineHasNoLeadingZeros)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Both dates get the word for today, though they differ: the function does not compare the
    // date with a clock, so the caller has to pass the current day.
    EXPECT_EQ(meeting_card::dateLine(QDate(2025, 3, 5)), QStringLiteral("今天3月5日"));
    EXPECT_EQ(meeting_card::dateLine(QDate(2026, 12, 16)), QStringLiteral("今天12月16日"));
}

} // namespace
