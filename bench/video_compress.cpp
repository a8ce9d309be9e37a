// Compressing a generated 10 s 1280 × 720 clip (30 fps, a moving pattern with a tone) through the video
// plugin at the "default" and the "low" preset, against decoding the same clip alone (every picture and
// sound frame, nothing encoded). The ratios say how much the encoding adds to the reading it cannot avoid.
//
// Prints the three times, the output sizes and the ratios compression / decoding.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

#include "bench/support/time_per_run_reporter.h"
#include "plugins/video_processing_plugin.h"
#include "tests/support/video_clips.h"

namespace {

constexpr int kIterations = 3;

// Benchmark functions receive only the state, so the clip, the folder and the results pass through
// these globals. `main` fills the first two before it runs the benchmarks.
QString g_clip;
QString g_folder;
std::map<std::string, double> g_msPerRun;
std::map<std::string, qint64> g_outputBytes;

void compressAt(benchmark::State &state, VideoProcessingService::Preset preset, const char *name)
{
    VideoProcessingPlugin plugin;
    // Numbers the output files so that an iteration does not write over the previous one:
    // `compressLow_1.mp4`, `compressLow_2.mp4` and so on.
    int run = 0;
    for (auto _ : state) {
        const QString target = g_folder + QStringLiteral("/%1_%2.mp4").arg(QLatin1String(name)).arg(++run);
        const VideoProcessingService::Output output =
            plugin.compress(g_clip, target, preset, 30, {}, {}).result();
        if (output.failure != VideoProcessingService::Failure::None) {
            // A run marked this way is left out of the reporter's times, so `main` prints 0 for it
            // instead of a time from failed work.
            state.SkipWithError(output.error.toStdString().c_str());
            return;
        }
        // Overwritten by each iteration, so the size printed is that of the last one.
        g_outputBytes[name] = QFileInfo(output.path).size();
    }
}

void compressDefault(benchmark::State &state)
{
    compressAt(state, VideoProcessingService::Preset::Default, "compressDefault");
}

void compressLow(benchmark::State &state)
{
    compressAt(state, VideoProcessingService::Preset::Low, "compressLow");
}

void decodeOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const int pictures = video_clips::decodeAll(g_clip);
        // The count doubles as the success check: no pictures means there was no decoding to time.
        if (pictures <= 0) {
            state.SkipWithError("the clip did not decode");
            return;
        }
        benchmark::DoNotOptimize(pictures);
    }
}

} // namespace

// The fixed iteration count and real time add suffixes to the printed benchmark name, but the
// reporter stores by the bare function name, so the lookups in `main` still match.
BENCHMARK(compressDefault)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();
BENCHMARK(compressLow)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Deleted with its contents when `main` returns, so the file sizes have to be read before
    // that.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    g_folder = folder.path();
    g_clip = folder.filePath(QStringLiteral("source.mp4"));
    video_clips::Spec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.seconds = 10;
    spec.fps = 30;
    // `write` returns the error text, and an empty one means the clip was written.
    if (const QString failed = video_clips::write(g_clip, spec); !failed.isEmpty()) {
        std::fprintf(stderr, "cannot write the clip: %s\n", failed.toLocal8Bit().constData());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // A scale of 1e3 turns seconds into milliseconds, the unit `g_msPerRun` is read in.
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // `operator[]` yields 0 for a benchmark that did not run, which is why the ratios below are
    // printed only for a positive decode time.
    const double decode = g_msPerRun["decodeOnly"];
    const double atDefault = g_msPerRun["compressDefault"];
    const double atLow = g_msPerRun["compressLow"];
    std::printf(
        "10 s 1280x720 clip of %.2f MB: decode %.1f ms; default %.1f ms -> %.2f MB; low %.1f ms -> %.2f MB\n",
        double(QFileInfo(g_clip).size()) / 1048576.0, decode, atDefault,
        double(g_outputBytes["compressDefault"]) / 1048576.0, atLow,
        double(g_outputBytes["compressLow"]) / 1048576.0);
    if (decode > 0)
        std::printf("compression / decoding: default %.2f, low %.2f\n", atDefault / decode, atLow / decode);
    return 0;
}
