// The live room's audience sheet as a viewer scrolls it: 1,000 people ranked by their gifts arrive in pages
// of 20 (load-more at the end of the list), and after each page the list is scrolled to its end and painted
// (rank, avatar, name, gift value). Against a plain QListView over a QStringListModel that grows by the same
// rows and is scrolled and painted the same way. Offscreen; prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/views/live/view/live_audience_sheet.h"
#include "bench/support/paged_list_scroll.h"

namespace {

using live::AudienceDetailEntity;

constexpr int kPeople = 1000;
constexpr int kPage = 20;

const std::vector<AudienceDetailEntity> &people()
{
    static const std::vector<AudienceDetailEntity> all =
        paged_list_scroll::records<AudienceDetailEntity>(kPeople, [](int i, AudienceDetailEntity &person) {
            person.userId = QStringLiteral("u%1").arg(i);
            person.nickname = QStringLiteral("观众%1").arg(i);
            person.liveGiftIncome = QString::number(double(kPeople - i) / 2, 'f', 1);
        });
    return all;
}

void plainListView(benchmark::State &state)
{
    paged_list_scroll::plainListView(state, kPeople, kPage, [](int i) {
        const AudienceDetailEntity &person = people()[std::size_t(i)];
        return QString::number(i + 1) + QLatin1Char(' ') + person.nickname.value_or(QString()) +
               QLatin1Char(' ') + person.liveGiftIncome;
    });
}

void audienceSheet(benchmark::State &state)
{
    paged_list_scroll::pagedSheet(
        state, kPeople,
        [](QObject *owner) -> PagedListModel * {
            auto *model = new live::AudienceRankModel(QStringLiteral("code"), QStringLiteral("no"), owner);
            model->setLoader(paged_list_scroll::loaderOver(people()));
            return model;
        },
        [](QListView *view) -> QAbstractItemDelegate * { return new live::AudienceRankDelegate(view); });
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(audienceSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return paged_list_scroll::runAndReport(argc, argv, "viewers", kPeople, kPage);
}
