// A page of 1,000 live rooms (every key of the room record) read from its JSON text into a
// LiveHomeListEntity (parse and strict typed read), against nlohmann::ordered_json::parse of the same text
// alone. Prints both times and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/views/live/entity/live_home_list_entity.h"
#include "bench/support/paired_runs.h"
#include "bench/support/parse_only.h"

namespace {

constexpr int kRooms = 1000;

// A room as the live lists answer it: the 27 keys of the record in the service's order.
Json benchRoom(int n)
{
    Json r = Json::object();
    r["avatar"] = "avatar_" + std::to_string(n) + ".png";
    r["createTime"] = "2026-12-16 19:58:00";
    r["delFlag"] = 0;
    r["likeCount"] = n * 7 % 1000;
    r["liveCoverUrl"] = "https://img.example.invalid/cover/" + std::to_string(n) + ".jpg";
    r["liveDescription"] = "欢迎来到直播间，文明聊天";
    r["liveId"] = 5000 + n;
    r["liveRoomCode"] = "live" + std::to_string(20000 + n);
    r["liveRoomNo"] = std::to_string(20000 + n);
    r["liveRoomTitle"] = "晚间直播第" + std::to_string(n) + "场";
    r["liveStartTime"] = "2026-12-16 20:00:00";
    r["liveStatus"] = 1;
    r["liveUserCount"] = n % 300;
    r["liveUserTotalCount"] = n % 300 + 40;
    r["liveUserId"] = 20000 + n; // a number: read as its text
    r["nickname"] = "主播" + std::to_string(n);
    r["receiveGiftCount"] = n % 50;
    r["receiveIntegral"] = n % 2 == 0 ? Json(n % 90) : Json(n * 0.5);
    r["sendGiftUserCount"] = n % 20;
    r["updateTime"] = "2026-12-16 20:30:00";
    r["userSex"] = n % 2;
    r["commodityIncome"] = "0";
    r["totalIncome"] = n * 1.25;
    r["orderCount"] = "0";
    r["fansCount"] = std::to_string(n * 3);
    r["isFollower"] = 1 + n % 2;
    r["merId"] = n % 5 == 0 ? Json(nullptr) : Json(100 + n);
    return r;
}

const std::string &pageText()
{
    static const std::string text = [] {
        Json lists = Json::array();
        for (int n = 0; n < kRooms; ++n)
            lists.push_back(benchRoom(n));
        Json page = Json{{"count", kRooms}};
        page["lists"] = std::move(lists);
        page["pageNo"] = 1;
        page["pageSize"] = kRooms;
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
    const std::string &text = pageText();
    for (auto _ : state) {
        const auto page = live::LiveHomeListEntity::fromJson(Json::parse(text), nullptr);
        if (!page || !page->lists || page->lists->size() != kRooms ||
            page->lists->back().merId != 100 + kRooms - 1) {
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
    const auto runs = runPaired(argc, argv, "parseOnly", "readPage");
    if (!runs)
        return 1;
    std::printf("a page of %d live rooms (%zu bytes of JSON): ordered_json::parse %.1f us; read into "
                "LiveHomeListEntity %.1f us (ratio %.2f)\n",
                kRooms, pageText().size(), runs->baselineNs / 1e3, runs->measuredNs / 1e3, runs->ratio());
    return 0;
}
