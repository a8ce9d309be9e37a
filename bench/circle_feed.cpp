// A page of 15 circle posts (three of them already listed) joining a feed of 10,000 posts: the feed's
// de-duplication and append into its model, against a plain std::vector append of the same 15 records.
// Prints both times and the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kListed = 10000;
constexpr int kPage = 15;

// The record depends on the id alone, so a repeated id gives the same post as the listed one.
DynamicsDetailEntity post(std::int64_t id)
{
    DynamicsDetailEntity p;
    p.id = id;
    p.type = 0;
    p.userId = QString::number(1000 + id % 50);
    p.content = QStringLiteral("第 %1 条：今天的圈子活动很热闹").arg(id);
    p.createTime = QStringLiteral("2026-12-16 10:00:00");
    return p;
}

std::vector<DynamicsDetailEntity> listed()
{
    std::vector<DynamicsDetailEntity> posts;
    posts.reserve(kListed);
    for (int i = 1; i <= kListed; ++i)
        posts.push_back(post(i));
    return posts;
}

// Ids 10000, 9999 and 9998 repeat the end of the list; 10001 to 10012 are new, 15 in all.
QList<DynamicsDetailEntity> page()
{
    QList<DynamicsDetailEntity> out;
    // Three repeats of listed posts, then new ones.
    for (std::int64_t id : {std::int64_t(kListed), std::int64_t(kListed - 1), std::int64_t(kListed - 2)})
        out << post(id);
    for (int i = 1; i <= kPage - 3; ++i)
        out << post(kListed + i);
    return out;
}

// Appending changes the view-model, so each iteration builds a new one, with the clock paused
// while it is filled. `next` is only read and serves all iterations.
void feedJoin(benchmark::State &state)
{
    const QList<DynamicsDetailEntity> next = page();
    std::size_t joined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CircleVm vm(2);
        vm.setRecords(listed());
        state.ResumeTiming();
        // The repeats are sought against the records as they stand before the append. The counter
        // `joined` shows how many posts came through: 12 when just the three repeats are dropped.
        std::vector<DynamicsDetailEntity> joining = CircleVm::joining(vm.records(), next);
        joined = joining.size();
        vm.append(std::move(joining));
        benchmark::DoNotOptimize(vm.size());
    }
    state.counters["joined"] = double(joined);
}

void vectorAppend(benchmark::State &state)
{
    const QList<DynamicsDetailEntity> next = page();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<DynamicsDetailEntity> posts = listed();
        state.ResumeTiming();
        // Takes all 15 records, repeats included. listed() reserves room for 10,000 only, so the
        // insert normally has to reallocate and move the whole list, and that is part of the
        // baseline.
        posts.insert(posts.end(), next.begin(), next.end());
        benchmark::DoNotOptimize(posts.data());
    }
}

// A fixed count, because the library would otherwise choose one from the short timed part alone,
// and every iteration also rebuilds 10,000 records off the clock.
BENCHMARK(feedJoin)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(vectorAppend)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names must be those of the registered functions, baseline first. No result means there
    // is nothing to compare, and the program ends with 1.
    const auto runs = runPaired(argc, argv, "vectorAppend", "feedJoin");
    if (!runs)
        return 1;
    std::printf("a page of %d (3 repeated) joining %d posts:\n", kPage, kListed);
    std::printf("  CircleVm join + append %9.2f us  baseline std::vector append %.2f us  ratio %.1f\n",
                runs->measuredNs / 1e3, runs->baselineNs / 1e3, runs->ratio());
    return 0;
}
