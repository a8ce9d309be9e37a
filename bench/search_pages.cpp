// The replies of the search results: 1,000 live-room pages (10 rooms each, enciphered as the live list
// answers them) deciphered and read into LiveHomeListEntity, against deciphering and ordered_json::parse
// alone; and 1,000 article pages (10 articles each) read into InformationHomeEntity records, against
// ordered_json::parse alone. Prints the times and ratios of one run.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/information/entity/information_home_entity.h"
#include "app/utils/aes_util.h"
#include "app/views/live/entity/live_home_list_entity.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

// Builds sample replies once, then times reading them in two pairs of benchmarks. Each pair walks
// the same stored pages: one member stops at the parsed JSON, the other goes on to entities, so
// the difference between them is the cost of the mapping. The live pair also deciphers inside the
// timed loop, with the key the pages were enciphered with. The reporter collects the time of each
// benchmark in a map under its function name, and main reads the map once the runs are over.
constexpr int kPages = 1000;
constexpr int kPerPage = 10;

// A key made for this run: the bench ciphers with it as the service does with the payload key.
const QByteArray &benchKey()
{
    // Being static, the key is drawn once per process. Pages enciphered with one key could not be
    // read back with another.
    static const QByteArray key = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        // The bytes start uninitialized, so this loop has to fill all 16. bounded(26) yields 0 to
        // 25, which gives letters from 'a' to 'z'.
        for (char &b : bytes)
            b = char('a' + QRandomGenerator::global()->bounded(26));
        return bytes;
    }();
    return key;
}

Json liveRoom(int n)
{
    // The counts wrap to stay small: room 450 has 450 % 300 = 150 users and 450 * 7 % 1000 = 150
    // likes.
    return Json{{"liveRoomCode", "live" + std::to_string(n)},
                {"liveRoomNo", std::to_string(20000 + n)},
                {"liveRoomTitle", "晚间直播第" + std::to_string(n) + "场"},
                {"liveCoverUrl", "https://img.example.invalid/cover/" + std::to_string(n) + ".jpg"},
                {"nickname", "主播" + std::to_string(n)},
                {"liveUserId", 20000 + n},
                {"liveStatus", 1},
                {"liveUserCount", n % 300},
                {"likeCount", n * 7 % 1000},
                {"createTime", "2026-12-16 19:58:00"}};
}

Json article(int n)
{
    return Json{{"id", n},
                {"cid", 3},
                {"title", "热门文章第" + std::to_string(n) + "篇：一个不短的标题"},
                {"author", "编辑部"},
                {"cover", "https://img.example.invalid/a/" + std::to_string(n) + ".jpg"},
                {"visit", n * 13},
                {"sort", 0},
                {"status", 1},
                {"isHot", 1},
                {"isBanner", 0},
                {"createTime", "2026-12-01 10:00:00"},
                {"synopsis", "摘要"}};
}

const std::vector<QString> &livePages()
{
    static const std::vector<QString> pages = [] {
        std::vector<QString> out;
        for (int p = 0; p < kPages; ++p) {
            Json lists = Json::array();
            // Room numbers run on across pages: page index 2, slot 3 gives room 23, on the page
            // whose pageNo is 3.
            for (int i = 0; i < kPerPage; ++i)
                lists.push_back(liveRoom(p * kPerPage + i));
            const Json page =
                Json{{"count", kPages * kPerPage}, {"lists", lists}, {"pageNo", p + 1}, {"pageSize", 10}};
            // dump() leaves the Chinese titles as UTF-8, and fromStdString reads UTF-8, so the
            // text survives the trip into the cipher and back through toStdString.
            out.push_back(AesUtil::encryptWithKey(QString::fromStdString(page.dump()), benchKey()));
        }
        return out;
    }();
    return pages;
}

const std::vector<std::string> &articlePages()
{
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> out;
        for (int p = 0; p < kPages; ++p) {
            Json list = Json::array();
            for (int i = 0; i < kPerPage; ++i)
                list.push_back(article(p * kPerPage + i));
            // An article page is a bare array, without the count and page fields that wrap the
            // live rooms.
            out.push_back(list.dump());
        }
        return out;
    }();
    return pages;
}

void liveDecipherAndParse(benchmark::State &state)
{
    for (auto _ : state) {
        // One iteration covers all 1,000 pages, so the reported time is for the whole set, not for
        // a page.
        for (const QString &cipher : livePages()) {
            Json parsed = Json::parse(AesUtil::decryptWithKey(cipher, benchKey()).toStdString());
            // Keeps the compiler from dropping a parse whose result is not used.
            benchmark::DoNotOptimize(parsed);
        }
    }
}

void liveRead(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &cipher : livePages()) {
            const auto page = live::LiveHomeListEntity::fromJson(
                Json::parse(AesUtil::decryptWithKey(cipher, benchKey()).toStdString()), nullptr);
            // A page that maps to nothing, or to fewer rooms than were written, would make the
            // read look faster than it is, so it ends the benchmark with an error.
            if (!page || !page->lists || page->lists->size() != size_t(kPerPage)) {
                state.SkipWithError("a live page did not read");
                // Returning leaves both loops; a break would only leave the inner one.
                return;
            }
            benchmark::DoNotOptimize(page);
        }
    }
}

void articleParse(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &text : articlePages()) {
            Json parsed = Json::parse(text);
            benchmark::DoNotOptimize(parsed);
        }
    }
}

void articleRead(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &text : articlePages()) {
            // The parse stays inside the timed loop because articleParse times it too; moving it
            // out would spoil the ratio.
            const Json parsed = Json::parse(text);
            std::vector<InformationHomeEntity> records;
            records.reserve(parsed.size());
            for (const Json &item : parsed) {
                auto record = InformationHomeEntity::fromJson(item);
                if (!record) {
                    state.SkipWithError("an article did not read");
                    return;
                }
                records.push_back(std::move(*record));
            }
            benchmark::DoNotOptimize(records);
        }
    }
}

// The function names registered here are the keys main looks up, so a rename has to be made in
// both places.
BENCHMARK(liveDecipherAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(liveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(articleParse)->Unit(benchmark::kMillisecond);
BENCHMARK(articleRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::map<std::string, double> ns;
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(ns, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name : {"liveDecipherAndParse", "liveRead", "articleParse", "articleRead"}) {
        // A run narrowed by a benchmark filter leaves names out. Checking with count() first
        // matters because operator[] below would insert a zero and the ratios would divide by it.
        if (!ns.count(name)) {
            std::printf("a benchmark did not run\n");
            return 1;
        }
    }
    std::printf(
        "%d live pages of %d rooms: decipher + parse %.1f ms; decipher + parse + LiveHomeListEntity %.1f ms "
        "(ratio %.2f)\n",
        kPages, kPerPage, ns["liveDecipherAndParse"] / 1e6, ns["liveRead"] / 1e6,
        ns["liveRead"] / ns["liveDecipherAndParse"]);
    std::printf("%d article pages of %d: parse %.1f ms; parse + InformationHomeEntity %.1f ms (ratio %.2f)\n",
                kPages, kPerPage, ns["articleParse"] / 1e6, ns["articleRead"] / 1e6,
                ns["articleRead"] / ns["articleParse"]);
    return 0;
}
