// A feed page of 1,000 posts read from its JSON text into a DynamicsListEntity (parse and typed read, every
// key of every post), against nlohmann::ordered_json::parse of the same text alone. Prints both times and
// the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/dynamics/entity/dynamics_list_entity.h"
#include "bench/support/parse_only.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

// Sets the number of posts built, the pageSize in the text and the count readPage insists on, so
// the three stay in step.
constexpr int kPosts = 1000;

// Time per run in nanoseconds under each benchmark's name, filled by the reporter and read back in
// main.
std::map<std::string, double> g_nsPerPage;

// A post as the feed answers it: every key of the record, markup in the content, two picture URLs.
Json benchPost(int n)
{
    Json p = Json::object();
    p["id"] = 100000 + n;
    p["type"] = 1;
    p["title"] = nullptr;
    // The mention and the topic are JSON inside a string, so their quotes are escaped in the page
    // text and must be unescaped by the parser. The last digit varies the user: post 123 mentions
    // 90033.
    p["content"] = "今天天气不错 @{\"name\":\"Ann\",\"userId\":\"9003" + std::to_string(n % 10) +
                   "\"} #{\"name\":\"散步\",\"id\":12,\"type\":1} 一起出去走走吧";
    p["fileUrls"] = Json::array({"https://img.example/post/" + std::to_string(n) + "a.jpg",
                                 "https://img.example/post/" + std::to_string(n) + "b.jpg"});
    p["categoryId"] = 3;
    // Fifty authors take turns, and the avatar and nickname below use the same remainder so that
    // they agree: post 123 has user 90023, avatar 23.jpg and a nickname ending in 23.
    p["userId"] = 90000 + n % 50;
    p["topicId"] = "12";
    p["location"] = "120.1,30.2";
    p["locationStr"] = "杭州市西湖区";
    p["showType"] = 1;
    p["showUserIds"] = nullptr;
    p["excludeUserIds"] = nullptr;
    p["createTime"] = "2024-05-15 09:30:00";
    p["updateTime"] = "2024-05-15 09:31:00";
    p["categoryStr"] = "生活";
    p["likeTotal"] = n % 97;
    p["commentTotal"] = n % 13;
    p["collectTotal"] = n % 7;
    p["isLike"] = n % 2;
    p["isCollect"] = 0;
    p["isFollowerAuthor"] = 1;
    p["userAvatar"] = "https://img.example/avatar/" + std::to_string(n % 50) + ".jpg";
    p["userNickName"] = "用户" + std::to_string(n % 50);
    p["topicList"] = Json::array({Json{{"id", 12}, {"name", "散步"}}});
    // A string that holds JSON, not a nested object, so the parser returns it as text.
    p["size"] = R"({"width":1080,"height":1440})";
    p["productId"] = nullptr;
    p["productName"] = nullptr;
    p["productImg"] = nullptr;
    p["groupId"] = nullptr;
    p["groupName"] = nullptr;
    p["groupAvatarUpdateTime"] = nullptr;
    p["userSex"] = 1;
    p["distanceStr"] = "1.2km";
    p["age"] = 28;
    p["isShow"] = 1;
    p["isOpenComment"] = 1;
    p["excludeNames"] = nullptr;
    p["showNames"] = nullptr;
    p["circleName"] = nullptr;
    p["circleId"] = nullptr;
    p["auditStatus"] = 1;
    p["vipType"] = 0;
    p["tagsCount"] = 0;
    p["isTop"] = 0;
    p["isSub"] = 0;
    p["circleLevel"] = nullptr;
    p["shareCount"] = 4;
    p["dataType"] = 1;
    p["circleMasterType"] = nullptr;
    p["impressionDivide"] = nullptr;
    p["oldPostId"] = 0;
    p["oldIsDelStatus"] = 1;
    p["tagse"] = Json::array({"日常"});
    return p;
}

const std::string &pageText()
{
    // Built and dumped once, so both benchmarks read identical bytes and main can print their size
    // without building the page again.
    static const std::string text = [] {
        Json lists = Json::array();
        for (int n = 0; n < kPosts; ++n)
            lists.push_back(benchPost(n));
        // The count of 5000 is the page's own field and is not compared with the 1,000 posts in
        // the list.
        Json page = Json{{"count", 5000}, {"pageNo", 1}, {"pageSize", kPosts}, {"extend", nullptr}};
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
    // Fetched before the loop, which keeps the building of the text out of the timing.
    const std::string &text = pageText();
    for (auto _ : state) {
        // The parse is part of this figure as well, so the ratio in main compares parse plus typed
        // read with parse alone.
        const auto page = DynamicsListEntity::fromJson(Json::parse(text));
        // The order matters: the page and then its list must exist before the size can be read.
        if (!page || !page->lists || page->lists->size() != kPosts) {
            state.SkipWithError("the page did not read");
            break;
        }
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(page);
    }
}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(readPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerPage, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerPage.find("parseOnly");
    const auto read = g_nsPerPage.find("readPage");
    // A benchmark filter on the command line can leave either one out; the ratio needs both, and
    // an end iterator must not be dereferenced.
    if (plain == g_nsPerPage.end() || read == g_nsPerPage.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    // Nanoseconds over 1e6 give milliseconds. With 10 ms for the parse and 15 ms for the read the
    // ratio is 1.50, so the typed read adds half the cost of the parse.
    std::printf("a page of %d posts (%zu bytes of JSON): ordered_json::parse %.2f ms; read into "
                "DynamicsListEntity %.2f ms (ratio %.2f)\n",
                kPosts, pageText().size(), plain->second / 1e6, read->second / 1e6,
                read->second / plain->second);
    return 0;
}
