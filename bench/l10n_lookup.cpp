// Texts are looked up on every build of every screen: a plain accessor, an accessor with
// arguments, and the first lookup after a locale switch (which verifies the name again).
#include "app/generated/toolkit_locale.h"
#include "l10n/s.h"

#include <benchmark/benchmark.h>

namespace {

const ToolkitLocale kZh{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
const ToolkitLocale kTw{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")};

void BM_PlainAccessor(benchmark::State &state)
{
    S *s = S::load(kZh);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s->set_name());
    }
}
BENCHMARK(BM_PlainAccessor);

void BM_AccessorWithArguments(benchmark::State &state)
{
    S *s = S::load(kZh);
    const QString a = QStringLiteral("Alice");
    const QString b = QStringLiteral("Bob");
    for (auto _ : state) {
        benchmark::DoNotOptimize(s->long_click_msg_forward_title(a, b));
    }
}
BENCHMARK(BM_AccessorWithArguments);

void BM_ScreenOfTexts(benchmark::State &state)
{
    S *s = S::load(kTw);
    for (auto _ : state) {
        // Roughly what one settings page reads per build.
        benchmark::DoNotOptimize(s->set_name());
        benchmark::DoNotOptimize(s->set_account());
        benchmark::DoNotOptimize(s->set_privacy());
        benchmark::DoNotOptimize(s->set_notice());
        benchmark::DoNotOptimize(s->set_font());
        benchmark::DoNotOptimize(s->set_language());
        benchmark::DoNotOptimize(s->set_theme());
        benchmark::DoNotOptimize(s->set_about());
        benchmark::DoNotOptimize(s->set_feedback());
        benchmark::DoNotOptimize(s->set_logout());
    }
}
BENCHMARK(BM_ScreenOfTexts);

void BM_LocaleSwitchThenLookup(benchmark::State &state)
{
    bool tw = false;
    for (auto _ : state) {
        S *s = S::load(tw ? kTw : kZh);
        tw = !tw;
        benchmark::DoNotOptimize(s->cancel());
    }
}
BENCHMARK(BM_LocaleSwitchThenLookup);

} // namespace

BENCHMARK_MAIN();
