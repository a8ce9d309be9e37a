#pragma once

// The audience-list benchmarks' common run: a paged list view loaded page by page, scrolled to its end and
// painted after each page, against a plain QListView over a QStringListModel that grows by the same rows.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <functional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/components/list/list_page.h"
#include "app/components/list/paged_list_model.h"
#include "app/components/list/refresh_list_view.h"
#include "bench/support/paired_runs.h"

namespace paged_list_scroll {

inline constexpr int kWidth = 400;
inline constexpr int kHeight = 560;

// Page `page` (from 1) of `size` records of `all`, as a page loader answers it.
template <class Record>
QCoro::Task<ListPage<Record>> pageOf(const std::vector<Record> &all, int page, int size)
{
    const std::size_t from = std::size_t((page - 1) * size);
    std::vector<Record> rows;
    for (std::size_t i = from; i < all.size() && i < from + std::size_t(size); ++i)
        rows.push_back(all[i]);
    co_return ListPage<Record>::of(std::move(rows));
}

// `count` records, the i-th filled in by fill(i, record).
template <class Record, class Fill> std::vector<Record> records(int count, Fill fill)
{
    std::vector<Record> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        fill(i, out[std::size_t(i)]);
    return out;
}

// The page loader over `all`, which outlives every model given it.
template <class Record> auto loaderOver(const std::vector<Record> &all)
{
    return [&all](int page, int size) { return pageOf(all, page, size); };
}

inline void paintToEnd(QListView &view, QImage &canvas)
{
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
}

inline void settle(const PagedListModel &model)
{
    while (model.isLoading())
        QApplication::processEvents();
}

// The plain list: `count` rows whose text is rowText(i), inserted `page` at a time at the end.
inline void plainListView(benchmark::State &state, int count, int page,
                          const std::function<QString(int)> &rowText)
{
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.resize(kWidth, kHeight);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        for (int i = 0; i < count; i += page) {
            model.insertRows(i, page);
            for (int j = i; j < i + page; ++j)
                model.setData(model.index(j), rowText(j));
            paintToEnd(view, canvas);
        }
        benchmark::DoNotOptimize(canvas);
    }
}

// The sheet's list: a RefreshListView with uniform rows over the model makeModel gives (owned by the view)
// and the delegate makeDelegate makes for it, refreshed, then loaded on while more may follow, painted at
// the end after each page; `count` rows are expected at the end.
inline void pagedSheet(benchmark::State &state, int count,
                       const std::function<PagedListModel *(QObject *owner)> &makeModel,
                       const std::function<QAbstractItemDelegate *(QListView *view)> &makeDelegate)
{
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        RefreshListView view;
        view.resize(kWidth, kHeight);
        PagedListModel *model = makeModel(&view);
        view.setItemDelegate(makeDelegate(&view));
        view.setUniformItemSizes(true);
        view.setModel(model);
        model->refresh();
        settle(*model);
        paintToEnd(view, canvas);
        while (model->hasMore()) {
            model->loadMore();
            settle(*model);
            paintToEnd(view, canvas);
        }
        if (model->rowCount() != count) {
            state.SkipWithError("not every page arrived");
            break;
        }
        benchmark::DoNotOptimize(canvas);
    }
}

// The program's body: runs plainListView against audienceSheet offscreen and prints both times and their
// ratio for `count` `what` in pages of `page`.
inline int runAndReport(int argc, char **argv, const char *what, int count, int page)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainListView", "audienceSheet");
    if (!runs)
        return 1;
    std::printf("%d %s in pages of %d, scrolled to the end and painted after each page: plain list view "
                "%.1f ms, audience sheet %.1f ms (ratio %.2f)\n",
                count, what, page, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}

} // namespace paged_list_scroll
