// The meeting room's audience list as a manager scrolls it: 1,000 people arrive in pages of 20 (load-more at
// the end of the list), and after each page the list is scrolled to its end and painted, in management mode
// (every row with its kick button). Against a plain QListView over a QStringListModel that grows by the same
// rows and is scrolled and painted the same way. Offscreen; prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "bench/support/paired_runs.h"

namespace {

using voice_live::AudienceDetailEntity;

constexpr int kPeople = 1000;
constexpr int kPage = 20;

const std::vector<AudienceDetailEntity> &people()
{
    static const std::vector<AudienceDetailEntity> all = [] {
        std::vector<AudienceDetailEntity> out;
        for (int i = 0; i < kPeople; ++i) {
            AudienceDetailEntity person;
            person.userId = QStringLiteral("u%1").arg(i);
            person.nickname = QStringLiteral("参会者%1").arg(i);
            person.accountNumber = QStringLiteral("%1").arg(80000000 + i);
            out.push_back(std::move(person));
        }
        return out;
    }();
    return all;
}

QCoro::Task<ListPage<AudienceDetailEntity>> pageOf(int page, int size)
{
    const std::vector<AudienceDetailEntity> &all = people();
    const std::size_t from = std::size_t((page - 1) * size);
    std::vector<AudienceDetailEntity> rows;
    for (std::size_t i = from; i < all.size() && i < from + std::size_t(size); ++i)
        rows.push_back(all[i]);
    co_return ListPage<AudienceDetailEntity>::of(std::move(rows));
}

void paintToEnd(QListView &view, QImage &canvas)
{
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
}

void settle(const PagedListModel &model)
{
    while (model.isLoading())
        QApplication::processEvents();
}

void plainListView(benchmark::State &state)
{
    QImage canvas(400, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.resize(400, 560);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        // The rows of each page are inserted at the end, as the paged model does.
        for (int i = 0; i < kPeople; i += kPage) {
            model.insertRows(i, kPage);
            for (int j = i; j < i + kPage; ++j) {
                const AudienceDetailEntity &person = people()[std::size_t(j)];
                model.setData(model.index(j), person.nickname.value_or(QString()) + QStringLiteral("  ID:") +
                                                  person.accountNumber.value_or(QString()));
            }
            paintToEnd(view, canvas);
        }
        benchmark::DoNotOptimize(canvas);
    }
}

void audienceSheet(benchmark::State &state)
{
    QImage canvas(400, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        voice_live::AudienceRowModel model(QString(), QString(), QStringLiteral("owner"));
        model.setLoader(pageOf);
        RefreshListView view;
        view.resize(400, 560);
        auto *delegate =
            new voice_live::AudienceRowDelegate(voice_live::DialogAudienceListView::management, &view);
        view.setItemDelegate(delegate);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        model.refresh();
        settle(model);
        paintToEnd(view, canvas);
        while (model.hasMore()) {
            model.loadMore();
            settle(model);
            paintToEnd(view, canvas);
        }
        if (model.size() != kPeople) {
            state.SkipWithError("not every page arrived");
            break;
        }
        benchmark::DoNotOptimize(canvas);
    }
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(audienceSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainListView", "audienceSheet");
    if (!runs)
        return 1;
    std::printf("%d people in pages of %d, scrolled to the end and painted after each page: plain list view "
                "%.1f ms, audience sheet %.1f ms (ratio %.2f)\n",
                kPeople, kPage, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
