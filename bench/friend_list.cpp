// Taking apart the deciphered friend-list reply of a user with 10,000 friends (filter, records, index
// letters, sort, offsets) against parsing the same JSON text alone. Prints both times and their ratio: the
// share of a reload the cache's own work adds on top of decoding the reply.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <map>
#include <random>

#include "app/utils/json_util.h"
#include "app/views/contact/friend_vm.h"
#include "bench/support/parse_only.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kFriends = 10000;

// Names in the mix a real list has: Han names (pinyin letters), Latin names, digits and symbols ("#").
QString friendListText()
{
    static const QString text = [] {
        const char *han[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周杰", "吴昊"};
        const char *latin[] = {"amy",   "Bob",   "carol", "Dave", "eve",
                               "Frank", "grace", "Heidi", "ivan", "Judy"};
        const char *other[] = {"007", "#tag", "_under", "9lives"};
        std::mt19937 random(42);
        Json list = Json::array();
        for (int i = 0; i < kFriends; ++i) {
            Json record = Json::object();
            record["user_uid"] = "u" + std::to_string(100000 + i);
            const int kind = int(random() % 10);
            std::string name = kind < 5   ? han[random() % 10]
                               : kind < 9 ? latin[random() % 10]
                                          : other[random() % 4];
            record["nickname"] = name + std::to_string(i);
            record["friendRemark"] = (i % 7 == 0) ? Json(std::string(latin[i % 10]) + "R") : Json("");
            record["phone"] = "138" + std::to_string(10000000 + i);
            record["isStar"] = (i % 13 == 0) ? "1" : "0";
            record["isBlackmail"] = "2";
            record["oppositeBlackmail"] = "2";
            record["userVip"] = "0";
            list.push_back(record);
        }
        return json_util::dump(list);
    }();
    return text;
}

std::map<std::string, double> g_nsPerReply;

void parseOnly(benchmark::State &state)
{
    bench_reply::parseOnly(state, friendListText(), kFriends, "friends");
}

void processReply(benchmark::State &state)
{
    const QString text = friendListText();
    for (auto _ : state) {
        FriendVm::FriendListReply reply = FriendVm::readFriendList(text, QStringLiteral("u1"));
        if (reply.friends.size() != kFriends) {
            state.SkipWithError("friends were lost");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.counters["friends"] = kFriends;
}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(processReply)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's time per reply for the ratio.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the letters use ICU through Qt text; no event loop is needed
    benchmark::Initialize(&argc, argv);
    // The first reload of a process also sets up the pinyin transliterator and meets every character for
    // the first time; it is shown apart, and the measured runs are the reloads after it.
    QElapsedTimer first;
    first.start();
    const auto warm = FriendVm::readFriendList(friendListText(), QStringLiteral("u1"));
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    std::printf("first processing in the process (transliterator set-up included): %.2f ms for %d friends\n",
                firstMs, int(warm.friends.size()));
    TimePerRunReporter reporter(g_nsPerReply, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto parse = g_nsPerReply.find("parseOnly");
    const auto process = g_nsPerReply.find("processReply");
    if (parse != g_nsPerReply.end() && process != g_nsPerReply.end()) {
        std::printf("friend list of %d: parse alone %.2f ms, whole processing %.2f ms, ratio %.2f\n",
                    kFriends, parse->second / 1e6, process->second / 1e6, process->second / parse->second);
    }
    return 0;
}
