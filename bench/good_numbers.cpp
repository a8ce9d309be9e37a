// The good-number market while a keyword is typed: 200 classes of 50 numbers each, filtered for each of five
// keystrokes with the class and number cards built and laid out every time. Baseline: a plain loop of
// QString::contains over the same numbers for the same keystrokes. Prints both times per run and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QLineEdit>

#include <cstdio>

#include "app/views/my/good_number_page.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kClasses = 200;
constexpr int kPerClass = 50;
// Each entry extends the one before, so the matches can only shrink. The first matches all 10,000
// numbers, since they all start with 8.
const QStringList kKeystrokes = {QStringLiteral("8"), QStringLiteral("88"), QStringLiteral("886"),
                                 QStringLiteral("8861"), QStringLiteral("88612")};

const QList<GoodNumberTypeItem> &classes()
{
    // Built on the first call and then shared, so both benchmarks filter the same objects.
    static const QList<GoodNumberTypeItem> list = [] {
        QList<GoodNumberTypeItem> out;
        for (int c = 0; c < kClasses; ++c) {
            Json numbers = Json::array();
            // Class 3, number 4 gets id 3 * 50 + 4 = 154 and number 886100 + (111 + 44) = 886255.
            for (int n = 0; n < kPerClass; ++n)
                numbers.push_back(Json{{"id", c * kPerClass + n},
                                       {"number", QString::number(886100 + (c * 37 + n * 11) % 9000)}});
            out.append(GoodNumberTypeItem::fromJson(
                Json{{"classify", QStringLiteral("%1.类%1").arg(c)}, {"goodNumberList", numbers}}));
        }
        return out;
    }();
    return list;
}

void baseline(benchmark::State &state)
{
    int matched = 0;
    for (auto _ : state) {
        // Reset each time so that the counter holds one run's total. A number counts once for
        // every keystroke it matches.
        matched = 0;
        for (const QString &key : kKeystrokes) {
            for (const GoodNumberTypeItem &type : classes()) {
                for (const GoodNumberItem &number : type.goodNumberList)
                    matched += number.number.contains(key) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched;
}

void market(benchmark::State &state)
{
    // The page is built and filled before the loop, so only the searches are timed.
    GoodNumberPage page;
    page.resize(420, 800);
    page.setClasses(classes());
    for (auto _ : state) {
        for (const QString &key : kKeystrokes) {
            page.searchField()->setText(key);
            page.doSearch();
            // The page is never shown, so the layout has to be forced; nothing is painted.
            page.layout()->activate();
            QCoreApplication::sendPostedEvents();
            // With no event loop running, the plain call above does not deliver deferred
            // deletions. Asking for them by type frees widgets released through deleteLater within
            // the run instead of letting them pile up.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Cards present after the last keystroke, "88612".
    state.counters["classCards"] = double(page.classCards().size());
}

BENCHMARK(baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(market)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen in the environment is kept. This must come before QApplication, which
    // picks its platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "baseline", "market");
    if (!runs)
        return 1;
    std::printf("%d classes of %d numbers filtered for %d keystrokes:\n", kClasses, kPerClass,
                int(kKeystrokes.size()));
    // Nanoseconds to milliseconds: 2,500,000 prints as 2.50 for the market and 2.500 for the
    // baseline.
    std::printf(
        "  market with cards laid out %9.2f ms  baseline QString::contains loop %.3f ms  ratio %.1f\n",
        runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    return 0;
}
