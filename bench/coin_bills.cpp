// The coin bills of a heavy user: 10,000 records (5,000 purchases, 5,000 payments) as the two replies' JSON
// texts, read tolerantly into rows, merged, sorted newest first and filtered to one month. Baseline: the same
// two texts parsed with ordered_json and their creation-time texts sorted with std::sort. Prints both times
// per run and the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/http/base_response.h"
#include "app/views/my/coin_bill_details.h"
#include "bench/support/paired_runs.h"

namespace {

// Measures what reading bills into typed rows costs over a bare parse and sort of the same input.
// rechargeText and consumeText each build their JSON once and keep it; timeOf supplies the times
// of both. baseline pulls just the time texts out of the parsed trees, while coinBills wraps the
// texts as replies and passes them through _parseRecordList and mergeRows before counting one
// month's rows. main runs the two as a pair and prints the result.
constexpr int kPerList = 5000;

// Zero padding gives every text the same width with the largest unit first, so text order is time
// order, which baseline's sort relies on. i = 100 gives 2024-05-17 04:40:00. Days stop at 28 to be
// valid in every month, and times repeat every 840 values of i, so each list holds equal times.
std::string timeOf(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "2024-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
    return text;
}

const std::string &rechargeText()
{
    static const std::string text = [] {
        Json list = Json::array();
        // Amounts are texts, not numbers: i = 3 gives "240.0" coins at a price of "24".
        for (int i = 0; i < kPerList; ++i)
            list.push_back(Json{{"create_time", timeOf(i)},
                                {"coin_amount", std::to_string(60 * (1 + i % 5)) + ".0"},
                                {"price_yuan", std::to_string(6 * (1 + i % 5))},
                                {"order_no", "R" + std::to_string(i)},
                                {"product_id", "jb" + std::to_string(6 * (1 + i % 5))}});
        return Json{{"list", list}}.dump();
    }();
    return text;
}

const std::string &consumeText()
{
    static const std::string text = [] {
        Json list = Json::array();
        // The shift by 7 gives payment i the time of purchase i + 7, so ties also occur across the
        // two lists.
        for (int i = 0; i < kPerList; ++i)
            list.push_back(Json{{"createTime", timeOf(i + 7)},
                                {"coinAmount", std::to_string(10 + i % 90)},
                                {"bizType", i % 3 == 0 ? "vip" : (i % 3 == 1 ? "good_number" : "gift")},
                                {"bizName", "消费" + std::to_string(i % 10)},
                                {"orderNo", "C" + std::to_string(i)},
                                {"afterBalance", std::to_string(1000 + i)}});
        return Json{{"data", list}}.dump();
    }();
    return text;
}

// The data is one JSON string holding the whole text, not a parsed tree, so decoding it falls
// inside coinBills' timed loop.
BaseResponse textReply(const std::string &text)
{
    BaseResponse reply(10000, QString());
    reply.data = Json(text);
    return reply;
}

void baseline(benchmark::State &state)
{
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<std::string> times;
        times.reserve(2 * kPerList);
        const Json recharges = Json::parse(rechargeText());
        for (const Json &r : recharges["list"])
            times.push_back(r["create_time"].get<std::string>());
        const Json consumes = Json::parse(consumeText());
        for (const Json &r : consumes["data"])
            times.push_back(r["createTime"].get<std::string>());
        std::sort(times.begin(), times.end(), std::greater<>());
        kept = times.size();
        benchmark::DoNotOptimize(times.data());
    }
    state.counters["records"] = double(kept);
}

void coinBills(benchmark::State &state)
{
    std::size_t shown = 0;
    const BaseResponse recharges = textReply(rechargeText());
    const BaseResponse consumes = textReply(consumeText());
    for (auto _ : state) {
        const QList<CoinBillItem> rows = CoinBillDetails::mergeRows(
            CoinBillDetails::_parseRecordList(recharges), CoinBillDetails::_parseRecordList(consumes));
        // Reset for each pass, so the counter reports one pass and not the sum.
        shown = 0;
        for (const CoinBillItem &row : rows) {
            // May comes from i % 12 == 4 for purchases (417 of them) and i % 12 == 9 for payments
            // (416), so at most 833 rows are counted.
            const QDate date = row.time.date();
            if (date.year() == 2024 && date.month() == 5 && row.passes(QString()))
                ++shown;
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}

BENCHMARK(baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(coinBills)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "baseline", "coinBills");
    if (!runs)
        return 1;
    std::printf("%d coin records read, merged, sorted and filtered to a month:\n", 2 * kPerList);
    std::printf(
        "  coin bills %9.2f ms  baseline ordered_json + std::sort of the time texts %.2f ms  ratio %.1f\n",
        runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    return 0;
}
