// The meeting room's audience list as a manager scrolls it: 1,000 people arrive in pages of 20 (load-more at
// the end of the list), and after each page the list is scrolled to its end and painted, in management mode
// (every row with its kick button). Against a plain QListView over a QStringListModel that grows by the same
// rows and is scrolled and painted the same way. Offscreen; prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/views/voice_live/view/audience_dialogs.h"
#include "bench/support/paged_list_scroll.h"

namespace {

using voice_live::AudienceDetailEntity;

constexpr int kPeople = 1000;
constexpr int kPage = 20;

const std::vector<AudienceDetailEntity> &people()
{
    static const std::vector<AudienceDetailEntity> all =
        paged_list_scroll::records<AudienceDetailEntity>(kPeople, [](int i, AudienceDetailEntity &person) {
            person.userId = QStringLiteral("u%1").arg(i);
            person.nickname = QStringLiteral("参会者%1").arg(i);
            person.accountNumber = QStringLiteral("%1").arg(80000000 + i);
        });
    return all;
}

void plainListView(benchmark::State &state)
{
    paged_list_scroll::plainListView(state, kPeople, kPage, [](int i) {
        const AudienceDetailEntity &person = people()[std::size_t(i)];
        return person.nickname.value_or(QString()) + QStringLiteral("  ID:") +
               person.accountNumber.value_or(QString());
    });
}

void audienceSheet(benchmark::State &state)
{
    paged_list_scroll::pagedSheet(
        state, kPeople,
        [](QObject *owner) -> PagedListModel * {
            auto *model =
                new voice_live::AudienceRowModel(QString(), QString(), QStringLiteral("owner"), owner);
            model->setLoader(paged_list_scroll::loaderOver(people()));
            return model;
        },
        [](QListView *view) -> QAbstractItemDelegate * {
            return new voice_live::AudienceRowDelegate(voice_live::DialogAudienceListView::management, view);
        });
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(audienceSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return paged_list_scroll::runAndReport(argc, argv, "people", kPeople, kPage);
}
