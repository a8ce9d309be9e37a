// Handling the deciphered member list of a group of 10,000 (records, index letters, admins, preview tiles,
// muted members, own standing) against parsing the same JSON text alone. Prints both times and their ratio:
// what the group cache's own work adds on top of decoding the reply.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <map>
#include <random>

#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "bench/support/parse_only.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kMembers = 10000;
const QString kGroup = QStringLiteral("g1");

// Names in the mix a real group has: Han names (pinyin letters), Latin names, digits and symbols ("#"); a few
// admins and muted members.
QString memberListText()
{
    static const QString text = [] {
        const char *han[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周杰", "吴昊"};
        const char *latin[] = {"amy",   "Bob",   "carol", "Dave", "eve",
                               "Frank", "grace", "Heidi", "ivan", "Judy"};
        const char *other[] = {"007", "#tag", "_under", "9lives"};
        std::mt19937 random(42);
        Json list = Json::array();
        for (int i = 0; i < kMembers; ++i) {
            const int kind = int(random() % 10);
            const std::string name = kind < 5   ? han[random() % 10]
                                     : kind < 9 ? latin[random() % 10]
                                                : other[random() % 4];
            Json member = Json::object();
            member["user_uid"] = "u" + std::to_string(100000 + i);
            member["g_id"] = kGroup.toStdString();
            member["nickname"] = name + std::to_string(i);
            member["userAvatarFileName"] = "avatar/u" + std::to_string(100000 + i) + ".png";
            member["isAdmin"] = i < 4 ? "1" : "0";
            member["prohibitMsg"] = i % 50 == 0 ? "1" : "2";
            member["msgTimeEnd"] = 0;
            list.push_back(member);
        }
        return json_util::dump(list);
    }();
    return text;
}

std::map<std::string, double> g_nsPerReply;

void parseOnly(benchmark::State &state)
{
    bench_reply::parseOnly(state, memberListText(), kMembers, "members");
}

void handleReply(benchmark::State &state)
{
    const QString text = memberListText();
    GroupVm &vm = GroupVm::instance();
    for (auto _ : state) {
        if (!vm.applyMemberListReply(kGroup, text) || vm.memberList().size() != kMembers) {
            state.SkipWithError("members were lost");
            break;
        }
        benchmark::DoNotOptimize(vm.previewList());
    }
    state.counters["members"] = kMembers;
}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(handleReply)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's time per reply for the ratio.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ChatVM::instance().setTargetId(kGroup, 2);
    // The first handling also sets up the pinyin transliterator; it is shown apart.
    QElapsedTimer first;
    first.start();
    const bool applied = GroupVm::instance().applyMemberListReply(kGroup, memberListText()).has_value();
    std::printf(
        "first handling in the process (transliterator set-up included): %.2f ms for %d members (%s)\n",
        double(first.nsecsElapsed()) / 1e6, int(GroupVm::instance().memberList().size()),
        applied ? "applied" : "NOT applied");
    TimePerRunReporter reporter(g_nsPerReply, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto parse = g_nsPerReply.find("parseOnly");
    const auto handle = g_nsPerReply.find("handleReply");
    if (parse != g_nsPerReply.end() && handle != g_nsPerReply.end()) {
        std::printf("member list of %d: parse alone %.2f ms, whole handling %.2f ms, ratio %.2f\n", kMembers,
                    parse->second / 1e6, handle->second / 1e6, handle->second / parse->second);
    }
    return 0;
}
