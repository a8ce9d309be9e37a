// The list kit on 100,000 rows: reading every row's data and laying it out (what painting and hit
// testing cost per row), changing one row, and rows arriving above the reading position.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <random>
#include <vector>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/list/row_delegate.h"

namespace {

// Measures a contact model and its row delegate in two settings. The first benchmark calls them
// directly, with no view, so it covers data access and geometry without painting. The other two
// build a shown list before timing starts and then change the model under it, so the attached
// view's reaction to the change is part of the cost. Each benchmark call starts again from a fresh
// set of rows.
constexpr int kRows = 100000;

struct Contact {
    int id = 0;
    QString name;
    QString note;
};

// Covers first up to but not including first + count, so contacts(kRows, 1) gives the single
// contact with id 100000.
std::vector<Contact> contacts(int first, int count)
{
    std::vector<Contact> out;
    out.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        out.push_back(Contact{i, QStringLiteral("联系人 %1").arg(i), QStringLiteral("签名 %1").arg(i)});
    return out;
}

class ContactModel : public PagedRecordModel<Contact> {
protected:
    QVariant recordData(const Contact &contact, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(contact.name) : QVariant();
    }
};

class ContactDelegate : public RowDelegate {
public:
    // Reads the record directly instead of going through data(), and returns an empty layout when
    // there is none. For a row 360 wide starting at x = 0, the avatar covers 8 to 47, the texts 56
    // to 279 and the button 295 to 354, so the regions do not overlap horizontally.
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        RowLayout layout;
        const Contact *contact = ContactModel::recordAt(index);
        if (!contact)
            return layout;
        const QRect r = option.rect;
        const int middle = r.top() + r.height() / 2;
        layout.add(QStringLiteral("avatar"), QRect(r.left() + 8, middle - 20, 40, 40));
        layout.add(QStringLiteral("name"),
                   QRect(r.left() + 56, r.top() + 4, r.width() - 136, r.height() / 2 - 4), contact->name);
        layout.add(QStringLiteral("note"), QRect(r.left() + 56, middle, r.width() - 136, r.height() / 2 - 4),
                   contact->note);
        layout.add(QStringLiteral("button:accept"), QRect(r.right() - 64, middle - 14, 60, 28));
        return layout;
    }
};

void BM_DataAndLayoutAllRows(benchmark::State &state)
{
    ContactModel model;
    model.setRecords(contacts(0, kRows));
    ContactDelegate delegate;
    QStyleOptionViewItem option;
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row) {
            const QModelIndex index = model.index(row);
            option.rect = QRect(0, row * RowDelegate::defaultRowHeight, 360, RowDelegate::defaultRowHeight);
            const QVariant display = model.data(index, Qt::DisplayRole);
            const RowLayout layout = delegate.layoutRow(option, index);
            benchmark::DoNotOptimize(display);
            benchmark::DoNotOptimize(layout.regions().size());
        }
    }
    // One iteration is a pass over the whole list, so multiplying by kRows makes the reported rate
    // rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataAndLayoutAllRows)->Unit(benchmark::kMillisecond);

// The view is declared last and so destroyed first, while the model and delegate it points to, but
// does not own, are still alive.
struct ShownList {
    ShownList()
    {
        model.setRecords(contacts(0, kRows));
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(360, 640);
        view.show();
        // A scroll bar clamps the value to its current range, so this has to follow the model, the
        // size and show().
        view.verticalScrollBar()->setValue(RowDelegate::defaultRowHeight * (kRows / 2));
        // Handles the pending show and paint events here, so they do not fall into the first timed
        // iteration.
        QCoreApplication::processEvents();
    }
    ContactModel model;
    ContactDelegate delegate;
    RefreshListView view;
};

void BM_OneRowUpdate(benchmark::State &state)
{
    ShownList list;
    // The fixed seed gives the same sequence of rows on each call, which keeps the two event_turn
    // variants comparable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kRows - 1);
    int version = 0;
    for (auto _ : state) {
        const int row = pick(random);
        // The growing version number makes each new note differ from the one before. The view is
        // 640 pixels high, so most of the picked rows are off screen.
        list.model.modifyAt(row, [&](Contact &c) { c.note = QString::number(++version); });
        // The repaint the update asks for, when the row is on screen.
        if (state.range(0))
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OneRowUpdate)->ArgName("event_turn")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RowArrivesAboveReadingPosition(benchmark::State &state)
{
    ShownList list;
    // New ids continue after the existing ones and stay unique. The list grows by one row per
    // iteration, so the rows counter ends at 100,000 plus the iterations.
    int next = kRows;
    for (auto _ : state) {
        std::vector<Contact> arriving = contacts(next++, 1);
        list.model.prepend(std::move(arriving));
    }
    state.counters["rows"] = double(list.model.rowCount());
}
BENCHMARK(BM_RowArrivesAboveReadingPosition)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the default must be set
    // before that. A value already in the environment wins.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
