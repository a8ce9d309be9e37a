// The cash bills at scale: 500 pages of 20 movements (every kind of row: red packets, transfers, income with
// fees) loaded through the bills model page by page as the list reaches its end, and scrolled to the end a
// viewport per step with a paint each (375 x 667, offscreen); against a QListView over a QStringListModel
// of the same titles in rows as tall as the bills' (so both show the same rows a step and take the same
// steps) scrolled the same way. A page that arrives while the list stands at its end lands below the
// viewport and is not painted as a step of its own. Avatars point at a refused loopback port, so the rows
// paint their grey tiles and no network time is measured; the rows name as many counterparts as a screen
// shows rows, each fetched (and refused) once. Prints both times, the paints each got and their
// ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <cstdio>
#include <ctime>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/views/my/bill_rows.h"
#include "bench/support/paired_runs.h"
#include "bench/support/scroll_steps.h"
#include "bench/support/thread_cost.h"

namespace {

using bench_cost::PaintCounter;
using bench_cost::threadCpuMs;

constexpr int kPages = 500;
constexpr int kPageSize = 20;
constexpr int kScreenRows = 9;

const std::vector<BillItem> &movements()
{
    static const std::vector<BillItem> rows = [] {
        std::vector<BillItem> out;
        out.reserve(kPages * kPageSize);
        for (int i = 0; i < kPages * kPageSize; ++i) {
            BillItem r;
            r.id = QString::number(i);
            r.type = QString::number(1 + i % 6);
            // As many counterparts as a screen shows rows (667 / 78): the avatars of one screen are distinct,
            // and a wallet's movements come back to the same few people as a real one's do.
            const int who = i % kScreenRows;
            r.targetUid = who % 3 == 0 ? QStringLiteral("5%1").arg(who, 5, 10, QLatin1Char('0'))
                                       : QStringLiteral("2025%1").arg(who, 4, 10, QLatin1Char('0'));
            r.title = QStringLiteral("第%1笔 转账给一位名字相当长的朋友以便标题需要省略").arg(i);
            r.amount = i % 2 ? QStringLiteral("-%1.%2").arg(i % 500).arg(i % 100, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1.50").arg(i % 800);
            r.date = QStringLiteral("2025-03-%1 12:%2")
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'));
            r.balance = QStringLiteral("%1.3").arg(10000 - i % 9000);
            r.incomeBalance = i % 4 == 0 ? QStringLiteral("%1").arg(i % 300) : QString();
            r.priceType = i % 5 == 0 ? QStringLiteral("2") : QStringLiteral("1");
            r.fee = i % 7 == 0 ? QStringLiteral("0.06") : QStringLiteral("0");
            out.push_back(std::move(r));
        }
        return out;
    }();
    return rows;
}

QCoro::Task<ListPage<BillItem>> memoryPage(int page, int pageSize)
{
    const std::vector<BillItem> &all = movements();
    const std::size_t from = std::size_t(page - 1) * std::size_t(pageSize);
    std::vector<BillItem> rows;
    for (std::size_t i = from; i < all.size() && i < from + std::size_t(pageSize); ++i)
        rows.push_back(all[i]);
    co_return ListPage<BillItem>::of(std::move(rows));
}

int g_plainPaints = 0;
double g_plainCpuMs = 0;
double g_billsCpuMs = 0;

int g_billsPaints = 0;

// Scrolls `view` a viewport per step with a paint each; at the end `more` may append rows (answering
// whether it did) and the scroll goes on.
template <typename More> void scrollThrough(QListView &view, More &&more)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    view.viewport()->repaint();
    for (;;) {
        if (bar->value() >= bar->maximum()) {
            if (!more())
                break;
            // The view lays the new rows out itself (its delayed layout runs with the events).
            QCoreApplication::processEvents();
            continue;
        }
        bar->setValue(bar->value() + view.viewport()->height());
        view.viewport()->repaint();
    }
}

// Rows of the plain list as tall as the bills' rows.
class BillHighRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), BillRowDelegate::kRowHeight};
    }
};

void plainList(benchmark::State &state)
{
    QStringList titles;
    for (const BillItem &r : movements())
        titles << r.title;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        QStringListModel model;
        model.setStringList(titles);
        QListView view;
        view.resize(375, 667);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(new BillHighRows(&view));
        view.setModel(&model);
        view.show();
        bench_scroll::waitExposed(&view);
        view.doItemsLayout();
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        scrollThrough(view, [] { return false; });
        g_plainCpuMs = threadCpuMs() - cpu;
        g_plainPaints = counter.paints;
    }
}

void billsList(benchmark::State &state)
{
    int shown = 0;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        BillRowsModel model(memoryPage);
        model.setPageSize(kPageSize);
        RefreshListView view;
        view.resize(375, 667);
        view.setUniformItemSizes(true);
        view.setLoadMoreEnabled(false);
        view.setItemDelegate(new BillRowDelegate(&view));
        view.setModel(&model);
        view.show();
        bench_scroll::waitExposed(&view);
        model.refresh();
        QCoreApplication::processEvents();
        view.doItemsLayout();
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        scrollThrough(view, [&model] { return model.loadMore(); });
        g_billsCpuMs = threadCpuMs() - cpu;
        g_billsPaints = counter.paints;
        shown = model.size();
    }
    state.counters["rows"] = shown;
}

BENCHMARK(plainList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(billsList)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The avatars' host is this machine's discard port: a fetch is refused at once and nothing leaves it.
    qputenv("TELVI_IMAGE_CDN_HOST", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainList", "billsList");
    if (!runs)
        return 1;
    std::printf(
        "%d pages of %d movements loaded and scrolled a viewport per step: plain list %.1f ms (%d paints); "
        "bills list %.1f ms (%d paints; ratio %.2f); processor time of this thread: plain list %.1f ms, "
        "bills "
        "list %.1f ms (ratio %.2f)\n",
        kPages, kPageSize, runs->baselineNs / 1e6, g_plainPaints, runs->measuredNs / 1e6, g_billsPaints,
        runs->ratio(), g_plainCpuMs, g_billsCpuMs, g_billsCpuMs / g_plainCpuMs);
    return 0;
}
