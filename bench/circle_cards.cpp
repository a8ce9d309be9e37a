// 10,000 circle posts of mixed kinds (text only, 1, 4 and 12 pictures, videos, pinned posts, reposts,
// marked-up text) as circle-home cards and as feed cards in a RefreshListView with CirclePostDelegate
// (offscreen, 400 x 800, pictures served by an in-process devservice and decoded before the run): scrolled
// from the top to the end a viewport per step with a paint each, against a plain QListView over a
// QStringListModel of the same texts with as many rows scrolled the same steps. Prints the times and ratios;
// a scroll step over 16 ms is a fault (exit 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "bench/support/scroll_steps.h"
#include "bench/support/thread_cost.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"

namespace {

using bench_cost::PaintCounter;
using bench_cost::threadCpuMs;

using bench_scroll::waitExposed;

constexpr int kPosts = 10000;
constexpr int kPictures = 16;
// The budget of a single scroll step. main holds it against processor time; the wall times are
// only printed.
constexpr double kFrameMs = 16.0;

// Handed to the reporter in main and read back after the run; a name that is absent then means
// that benchmark did not run.
std::map<std::string, double> g_nsPerRun;
std::map<std::string, double> g_worstMs;
std::map<std::string, double> g_worstCpuMs;
// Steps taken, by benchmark name. listScroll sizes its rows from the cards' entry, so the cards
// must have scrolled before their list does.
std::map<std::string, int> g_steps;
// Has to be set before any post is made, because makePost writes it into the picture URLs.
QString g_base;

// The index wraps, so the 10,000 posts share 16 pictures: index 16 is picture 0 again.
QString pictureUrl(int i)
{
    return g_base + QStringLiteral("/circle/%1.png").arg(i % kPictures);
}

// Four lengths and styles in turn, so neighbouring cards differ in height. The last is the long
// one: 12 repeats of 7 characters, then the number.
QString textOf(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("第 %1 条：今天的圈子活动很热闹，大家一起拍照、聊天，分享了不少有意思的见闻。")
            .arg(i);
    case 1:
        return QStringLiteral("@{\"name\":\"小明\",\"userId\":\"1001\"} 一起来看 "
                              "#{\"name\":\"旅行\",\"id\":3,\"type\":\"1\"} "
                              "的照片吧 『微笑』 第 %1 条")
            .arg(i);
    case 2:
        return QStringLiteral("短的第 %1 条").arg(i);
    default:
        return QStringLiteral("很长的一段话，").repeated(12) + QString::number(i);
    }
}

// The fields vary by different divisors, so the kinds also combine. Post 10 is pinned (10 % 10 =
// 0), a repost (10 % 7 = 3), titled (10 % 8 = 2) and has type 2 with one file (kind 4).
DynamicsDetailEntity makePost(int i)
{
    DynamicsDetailEntity p;
    p.id = i + 1;
    p.userId = QString::number(1000 + i % 50);
    p.userNickName = QStringLiteral("作者%1号").arg(i % 50);
    p.content = textOf(i);
    p.createTime = QStringLiteral("2026-12-%1 10:00:00").arg(1 + i % 15, 2, 10, QLatin1Char('0'));
    p.likeTotal = i % 17;
    p.commentTotal = i % 5;
    p.isLike = i % 3 == 0 ? 1 : 0;
    p.vipType = i % 4;
    p.circleMasterType = i % 3;
    p.circleLevel = i % 6;
    const int kind = i % 6;
    // Indexed by kind, together with the type below: kinds 0 and 5 have no files and type 0, kinds
    // 1 to 3 have type 1, kind 4 has type 2. For i = 14, kind 2 gives four URLs, of pictures 14,
    // 15, 0 and 1.
    const int pictures[] = {0, 1, 4, 12, 1, 0};
    p.type = kind == 4 ? 2 : kind == 0 || kind == 5 ? 0 : 1;
    QStringList urls;
    for (int k = 0; k < pictures[kind]; ++k)
        urls << pictureUrl(i + k);
    p.fileUrls = urls;
    if (i % 10 == 0)
        p.isTop = 1;
    if (i % 7 == 3) {
        // Ids start at 1, so this names the post made just before: i = 3 has id 4 and points to id
        // 3.
        p.oldPostId = i;
        p.oldIsDelStatus = i % 2;
    }
    // A post has either tags and the circle id "0", or a circle with a name, but not both.
    if (i % 5 == 1) {
        p.circleId = QStringLiteral("0");
        p.tagse = QStringList{QStringLiteral("旅行"), QStringLiteral("美食")};
    } else {
        p.circleId = QString::number(10 + i % 9);
        p.circleName = QStringLiteral("圈子%1").arg(i % 9);
    }
    if (i % 8 == 2)
        p.title = QStringLiteral("标题 %1").arg(i);
    return p;
}

std::vector<DynamicsDetailEntity> makePosts()
{
    std::vector<DynamicsDetailEntity> posts;
    posts.reserve(kPosts);
    for (int i = 0; i < kPosts; ++i)
        posts.push_back(makePost(i));
    return posts;
}

// A view with its own delegate and model over the full set of posts. The view takes ownership of
// neither; being declared after it, they are destroyed before it.
struct Cards {
    RefreshListView view;
    CirclePostDelegate delegate;
    CirclePostModel model;

    explicit Cards(CirclePostDelegate::Variant variant) : delegate(variant)
    {
        view.resize(400, 800);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        // A picture that arrives only repaints the viewport; this handler does not lay the rows
        // out again.
        QObject::connect(&delegate, &CirclePostDelegate::picturesChanged, &view,
                         [this] { view.viewport()->update(); });
        model.setRecords(makePosts());
        view.show();
        // Lays the rows out here rather than in a later event, so the time main takes around the
        // constructor includes it.
        view.doItemsLayout();
    }

    // Asks for every picture and runs the event loop until all are decoded (or a bound passes).
    bool loadPictures()
    {
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 20000) {
            bool all = true;
            // The request stands left of the &&, so a picture still missing does not stop the
            // later ones from being asked for in the same round.
            for (int i = 0; i < kPictures; ++i)
                all = !delegate.pictures()->picture(pictureUrl(i)).isNull() && all;
            if (all)
                return true;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // After 20 seconds the wait is given up, and main ends with exit code 1 instead of
        // measuring cards without their pictures.
        return false;
    }
};

// Benchmark functions receive only the state, so they reach the cards in main through these
// pointers, which are set before the run.
Cards *g_home = nullptr;
Cards *g_feed = nullptr;

// Scrolls from the top until the end or `maxSteps`, and answers the steps taken. The bar clamps
// its value, so the last step may be shorter: a range of 9,200 with a viewport of 800 takes 12
// steps. The worst times are only ever raised, so the caller starts them at 0.
int scrollThrough(QAbstractScrollArea &view, int maxSteps, double *worstMs, double *worstCpuMs)
{
    QWidget *viewport = view.viewport();
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    // The paint at the top belongs to the run's total time but is not a step, so it cannot become
    // the worst one.
    viewport->repaint();
    int steps = 0;
    QElapsedTimer step;
    while (bar->value() < bar->maximum() && steps < maxSteps) {
        step.start();
        const double cpu = threadCpuMs();
        bar->setValue(bar->value() + viewport->height());
        // repaint() paints before it returns; update() would leave the paint to the event loop,
        // outside the step's time.
        viewport->repaint();
        *worstMs = std::max(*worstMs, step.nsecsElapsed() / 1e6);
        *worstCpuMs = std::max(*worstCpuMs, threadCpuMs() - cpu);
        ++steps;
    }
    return steps;
}

void cardsScroll(benchmark::State &state, Cards *cards, const char *name)
{
    PaintCounter counter;
    cards->view.viewport()->installEventFilter(&counter);
    double worst = 0;
    double worstCpu = 0;
    int steps = 0;
    // The limit 1 << 30 is there to be out of reach: the cards scroll to their end, and their
    // count then limits the list.
    for (auto _ : state)
        steps = scrollThrough(cards->view, 1 << 30, &worst, &worstCpu);
    cards->view.viewport()->removeEventFilter(&counter);
    g_steps[name] = steps;
    g_worstMs[name] = worst;
    g_worstCpuMs[name] = worstCpu;
    state.counters["steps"] = steps;
    state.counters["paints"] = counter.paints;
    state.counters["worst_step_ms"] = worst;
}

void homeScroll(benchmark::State &state)
{
    cardsScroll(state, g_home, "homeScroll");
}

void feedScroll(benchmark::State &state)
{
    cardsScroll(state, g_feed, "feedScroll");
}

// The baseline for `cards`: rows sharing out the cards' height, so both take the same steps.
void listScroll(benchmark::State &state, const char *of)
{
    QStringList texts;
    texts.reserve(kPosts);
    for (int i = 0; i < kPosts; ++i)
        texts << textOf(i);
    QStringListModel model(texts);
    QListView view;
    view.resize(400, 800);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Stays 0 if the cards have not run; the list then takes no step.
    const int steps = g_steps[of];
    // n steps show n + 1 viewports, and that height is divided among the rows: 2,499 steps give
    // 2,500 * 800 / 10,000 = 200 pixels a row. Below 12 steps the division gives 0, so the height
    // is held at 1.
    view.setGridSize(QSize(380, std::max(1, (steps + 1) * 800 / kPosts)));
    view.setModel(&model);
    view.show();
    waitExposed(&view);
    view.doItemsLayout();
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    double worst = 0;
    double worstCpu = 0;
    int taken = 0;
    for (auto _ : state)
        taken = scrollThrough(view, steps, &worst, &worstCpu);
    // main builds the same key to find the baseline's worst times; change both together.
    const std::string name = std::string("list_") + of;
    g_worstMs[name] = worst;
    g_worstCpuMs[name] = worstCpu;
    g_steps[name] = taken;
    state.counters["steps"] = taken;
    state.counters["paints"] = counter.paints;
    state.counters["worst_step_ms"] = worst;
}

void listForHome(benchmark::State &state)
{
    listScroll(state, "homeScroll");
}

void listForFeed(benchmark::State &state)
{
    listScroll(state, "feedScroll");
}

// Benchmarks run in the order they are registered, and each list needs the step count its cards
// leave behind, so the pairs must stay in this order.
BENCHMARK(homeScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(listForHome)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(feedScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(listForFeed)->Unit(benchmark::kMillisecond)->Iterations(1);

QByteArray picturePng(int i)
{
    QImage image(480, 640, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    // The remainder keeps the hue within the 0 to 359 that fromHsv accepts: picture 9 runs from
    // hue 333 to (333 + 60) % 360 = 33.
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 120, 250));
    painter.fillRect(image.rect(), gradient);
    // Painting has to be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // The image cache keeps its files in a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    // Qt picks its platform when the application object is built, so this must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DevService dev;
    if (!home.isValid() || dev.start() == 0) {
        std::printf("no devservice\n");
        return 1;
    }
    g_base = dev.baseUrl();
    // The keys match the paths pictureUrl builds. The pictures are stored before the cards exist,
    // so the first request can already find them.
    for (int i = 0; i < kPictures; ++i)
        OssBucket::of(dev).putObject(QStringLiteral("circle/%1.png").arg(i),
                                     {"image/png", picturePng(i), "", ""});
    QElapsedTimer built;
    built.start();
    // The time printed as the first layout covers the whole constructor, including the making of
    // the 10,000 posts.
    Cards homeCards(CirclePostDelegate::Variant::home);
    const double homeLayoutMs = built.nsecsElapsed() / 1e6;
    built.restart();
    Cards feedCards(CirclePostDelegate::Variant::feed);
    const double feedLayoutMs = built.nsecsElapsed() / 1e6;
    g_home = &homeCards;
    g_feed = &feedCards;
    waitExposed(&homeCards.view);
    waitExposed(&feedCards.view);
    // Both sets of pictures are loaded before the benchmarks start, which keeps fetching and
    // decoding out of the scroll times.
    if (!homeCards.loadPictures() || !feedCards.loadPictures()) {
        std::printf("the pictures did not arrive\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Answers -1 for a benchmark that did not run, for example one left out by a filter on the
    // command line.
    const auto at = [](const char *name) {
        const auto it = g_nsPerRun.find(name);
        return it == g_nsPerRun.end() ? -1.0 : it->second;
    };
    bool fault = false;
    std::printf("%d posts, 400 x 800, a viewport per step:\n", kPosts);
    for (const auto &[cards, list, layoutMs] : {std::tuple{"homeScroll", "listForHome", homeLayoutMs},
                                                std::tuple{"feedScroll", "listForFeed", feedLayoutMs}}) {
        const double c = at(cards), l = at(list);
        if (c < 0 || l < 0) {
            std::printf("a benchmark did not run\n");
            return 1;
        }
        // At least 1, because the time per step divides by it.
        const int steps = std::max(1, g_steps[cards]);
        const std::string base = std::string("list_") + cards;
        std::printf(
            "  %s (first layout %.0f ms): %d steps %9.1f ms (%.3f ms a step; worst step %.2f ms, of it "
            "processor %.2f ms)  baseline QListView %.1f ms (worst %.2f ms, processor %.2f ms)  ratio %.1f\n",
            cards, layoutMs, steps, c / 1e6, c / 1e6 / steps, g_worstMs[cards], g_worstCpuMs[cards], l / 1e6,
            g_worstMs[base], g_worstCpuMs[base], c / l);
        // Only the cards are judged, not the baseline. The loop goes on after a fault, so the
        // feed's line is still printed when the home cards fail.
        if (g_worstCpuMs[cards] > kFrameMs) {
            std::printf("FAULT: a %s step took %.2f ms of processor time (over %.0f ms)\n", cards,
                        g_worstCpuMs[cards], kFrameMs);
            fault = true;
        }
    }
    return fault ? 1 : 0;
}
