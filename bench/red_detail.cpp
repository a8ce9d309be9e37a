// A red packet's detail with 2,000 claims: the reply's text parsed, read into records, the best luck marked,
// the rows handed to the detail's list (400 x 800, offscreen) and scrolled to the end a page at a time with
// a paint per page. Baseline: the same text parsed with ordered_json and the nicknames shown in a plain
// QListView over a QStringListModel, scrolled the same way. Prints both times per run and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <map>
#include <string>

#include "app/views/chat/red/controller/red_detail_controller.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/view/red_grab_rows.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kClaims = 2000;

std::map<std::string, int> g_pages;

const std::string &replyText()
{
    static const std::string text = [] {
        Json list = Json::array();
        for (int i = 0; i < kClaims; ++i) {
            list.push_back(Json{{"receiverId", "u" + std::to_string(i)},
                                {"receiverNickname", "领取人" + std::to_string(i)},
                                {"amount", std::to_string(i % 97) + "." + std::to_string(10 + i % 90)},
                                {"lucky", false},
                                {"createTime", "2026-12-16 09:30:00"}});
        }
        Json reply{{"senderId", "s1"},          {"totalCount", kClaims},     {"remainingCount", 0},
                   {"remainingAmount", "0.00"}, {"totalAmount", "99999.00"}, {"list", list}};
        return reply.dump();
    }();
    return text;
}

// To the end a page at a time, one synchronous paint per page.
int scrollToEnd(QListView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    int pages = 0;
    while (true) {
        view.viewport()->repaint();
        ++pages;
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + view.viewport()->height());
    }
    return pages;
}

void plainListView(benchmark::State &state)
{
    QStringListModel model;
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    int pages = 0;
    for (auto _ : state) {
        const Json reply = Json::parse(replyText());
        QStringList names;
        for (const Json &claim : reply["list"])
            names << QString::fromStdString(claim["receiverNickname"].get<std::string>());
        model.setStringList(names);
        view.doItemsLayout();
        pages = scrollToEnd(view);
    }
    state.counters["pages"] = pages;
    g_pages["plainListView"] = pages;
}

void redDetail(benchmark::State &state)
{
    RedGrabRowsModel model;
    RedGrabRowDelegate delegate;
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setUniformItemSizes(true);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    int pages = 0;
    for (auto _ : state) {
        RedDetailController controller(RedPacketArguments{QStringLiteral("s1"), QStringLiteral("n"),
                                                          QStringLiteral("r1"), std::nullopt});
        const Json reply = Json::parse(replyText());
        controller.takeDetail(reply, QStringLiteral("u1500"));
        model.setRows(controller.records());
        view.doItemsLayout();
        pages = scrollToEnd(view);
    }
    state.counters["pages"] = pages;
    g_pages["redDetail"] = pages;
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(redDetail)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainListView", "redDetail");
    if (!runs)
        return 1;
    std::printf("a reply of %d claims read, marked and scrolled to the end, a paint per page (400 x 800):\n",
                kClaims);
    std::printf(
        "  red detail  %9.2f ms  baseline ordered_json + QListView of nicknames %.2f ms  ratio %.1f\n",
        runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    // The claim rows are taller than the plain list's, so the same rows take more pages.
    std::printf("  per page    %9.2f ms (%d pages)  baseline %.2f ms (%d pages)\n",
                runs->measuredNs / 1e6 / g_pages["redDetail"], g_pages["redDetail"],
                runs->baselineNs / 1e6 / g_pages["plainListView"], g_pages["plainListView"]);
    return 0;
}
