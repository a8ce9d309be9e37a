// A page of 100 meeting rooms (every key of the room record, eight seats each) read from its JSON text into
// a RoomListEntity (parse and strict typed read), against nlohmann::ordered_json::parse of the same text
// alone. Prints both times and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/views/voice_live/entity/room_list_entity.h"
#include "bench/support/paired_runs.h"
#include "bench/support/parse_only.h"

namespace {

// The same cached JSON text feeds both benchmarks: one only parses it, the other parses it and
// then reads the result into typed entities. Since the parse is part of both times, the part of
// the ratio above 1 is the cost of the typed read. The text is built from rooms and their seats on
// first use, before either timed loop starts, and main reports its size next to the times.
constexpr int kRooms = 100;
constexpr int kSeats = 8;

Json benchSeat(int room, int seat)
{
    // A third of the seats are taken, shifted by room: room 0 has seats 0, 3 and 6, room 1 has
    // seats 2 and 5. Free seats carry empty strings, not null, for the user's id and name.
    const bool taken = (room + seat) % 3 == 0;
    Json s = Json::object();
    s["micId"] = std::to_string(seat + 1);
    // Ids do not repeat within the page, because each room spans kSeats numbers: room 1, seat 2
    // gives 9000 + 8 + 2 = 9010.
    s["userId"] = taken ? Json(std::to_string(9000 + room * kSeats + seat)) : Json("");
    s["nickName"] = taken ? Json("用户" + std::to_string(seat)) : Json("");
    s["isSomeoneOnMic"] = taken;
    s["isMute"] = seat == 7;
    s["isLock"] = seat == 6;
    s["userVip"] = nullptr;
    s["headFrameUrl"] = nullptr;
    return s;
}

// A room as the room list answers it: the 44 keys of the record in the service's order.
Json benchRoom(int n)
{
    Json seats = Json::array();
    for (int s = 0; s < kSeats; ++s)
        seats.push_back(benchSeat(n, s));
    // An ordered_json object keeps insertion order, so the order of these assignments is the key
    // order in the text. The mix of kinds is part of the input: userCount is a string while
    // userTotalCount is a number, and several keys are null.
    Json r = Json::object();
    r["nickname"] = "会议发起人";
    r["avatar"] = nullptr;
    r["userSex"] = 1;
    r["id"] = 700 + n;
    r["userId"] = "90001";
    r["roomNo"] = "M" + std::to_string(n + 1);
    // Stays at eight digits and differs for each room: n = 99 gives 10000000 + 783981 = 10783981.
    r["roomCode"] = std::to_string(10000000 + n * 7919);
    r["roomName"] = "产品周会第" + std::to_string(n) + "期";
    r["roomNotice"] = "请准时参加";
    r["roomType"] = "2";
    r["roomCoverUrl"] = nullptr;
    r["status"] = std::to_string(1 + n % 3);
    r["startTime"] = "2026-12-16 10:00:00";
    r["endTime"] = "2026-12-16 11:00:00";
    r["duration"] = 60;
    r["userCount"] = std::to_string(n % 20);
    r["userTotalCount"] = 30;
    r["receiveIntegral"] = 0;
    r["receiveGiftCount"] = 0;
    r["sendGiftUserCount"] = 0;
    r["totalIncome"] = 0;
    r["createTime"] = "2026-12-16 09:58:00";
    r["updateTime"] = "2026-12-16 09:59:00";
    r["delFlag"] = 0;
    r["isFollower"] = "0";
    r["identity"] = "3";
    r["roomSeatLock"] = nullptr;
    r["roomSeatMute"] = nullptr;
    r["roomLock"] = 1 + n % 2;
    r["roomPassword"] = nullptr;
    r["backgroundImage"] = "";
    r["screenSpeech"] = 1;
    r["joinRoomNotice"] = 1;
    r["giftNotic"] = 1;
    // Moved to avoid copying eight seat objects; seats must not be used after this.
    r["roomSeat"] = std::move(seats);
    r["borderColor"] = nullptr;
    r["userVip"] = nullptr;
    r["headFrameUrl"] = nullptr;
    r["inRoom"] = 1;
    r["lastEndTime"] = "2026-12-16 11:00:00";
    r["banSpeech"] = "0";
    r["initiator"] = "会议发起人";
    r["summary"] = nullptr;
    r["meetingType"] = 2;
    return r;
}

const std::string &pageText()
{
    // A static local, so the page is built and dumped once, and later calls return the same
    // string.
    static const std::string text = [] {
        Json lists = Json::array();
        for (int n = 0; n < kRooms; ++n)
            lists.push_back(benchRoom(n));
        Json page = Json{{"count", kRooms}, {"pageNo", 1}, {"pageSize", kRooms}};
        page["lists"] = std::move(lists);
        return page.dump();
    }();
    return text;
}

void parseOnly(benchmark::State &state)
{
    bench_reply::parseOnly(state, pageText());
}

void readPage(benchmark::State &state)
{
    // Taken before the loop so that building the text is never timed, even when this benchmark is
    // the first to ask for it.
    const std::string &text = pageText();
    for (auto _ : state) {
        // The parse sits inside the loop on purpose, matching the work parseOnly does.
        const auto page = voice_live::RoomListEntity::fromJson(Json::parse(text), nullptr);
        // The order of the tests matters: the size is compared before back() is called, which
        // would be undefined on an empty list. Looking at the last room's seats shows that the
        // read got to the end of the page, nested arrays included.
        if (!page || !page->lists || page->lists->size() != kRooms || !page->lists->back().roomSeat ||
            page->lists->back().roomSeat->size() != kSeats) {
            state.SkipWithError("the page did not read");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
}

BENCHMARK(parseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(readPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The names must match the functions registered above; the first is the baseline that the
    // ratio divides by.
    const auto runs = runPaired(argc, argv, "parseOnly", "readPage");
    if (!runs)
        return 1;
    // Times are held in nanoseconds, so dividing by 1e3 prints microseconds.
    std::printf(
        "a page of %d meeting rooms with %d seats each (%zu bytes of JSON): ordered_json::parse %.1f us; "
        "read into RoomListEntity %.1f us (ratio %.2f)\n",
        kRooms, kSeats, pageText().size(), runs->baselineNs / 1e3, runs->measuredNs / 1e3, runs->ratio());
    return 0;
}
