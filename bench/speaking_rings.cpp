// The speaking rings of a meeting's seats: nine seats whose holders all speak, 120 frames of their rings
// (the cycle moved one frame on the UI clock, then the seats painted), against the same nine faces painted
// 120 times without rings. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <cstdio>
#include <memory>

#include "app/utils/ui_clock.h"
#include "app/views/voice_live/view/speaking_animation.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kSeats = 9;
constexpr int kFrames = 120;
constexpr int kFace = 47;

// Three rows of three seats, every face a filled picture of its own.
std::unique_ptr<QWidget> seats(bool speaking)
{
    auto grid = std::make_unique<QWidget>();
    auto *layout = new QGridLayout(grid.get());
    for (int i = 0; i < kSeats; ++i) {
        auto *face = new QLabel;
        QImage picture(kFace, kFace, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor::fromHsv(i * 40, 160, 220));
        face->setPixmap(QPixmap::fromImage(picture));
        auto *rings = new SpeakingAnimation(face, speaking, QStringLiteral("#12AB34"), kFace);
        layout->addWidget(rings, i / 3, i % 3);
    }
    grid->resize(grid->sizeHint());
    return grid;
}

void paintFrames(benchmark::State &state, bool speaking)
{
    ui_clock::setManual(true);
    {
        // The seats go before the clock runs in real time again, so no frame is left armed.
        const std::unique_ptr<QWidget> grid = seats(speaking);
        QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            for (int frame = 0; frame < kFrames; ++frame) {
                ui_clock::advance(SpeakingAnimation::framePeriod);
                target.fill(Qt::black);
                QPainter painter(&target);
                grid->render(&painter);
            }
            benchmark::DoNotOptimize(target.constBits());
        }
    }
    ui_clock::setManual(false);
}

void facesOnly(benchmark::State &state)
{
    paintFrames(state, false);
}

void speakingRings(benchmark::State &state)
{
    paintFrames(state, true);
}

BENCHMARK(facesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(speakingRings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "facesOnly", "speakingRings");
    if (!runs)
        return 1;
    std::printf("%d seats, %d frames: faces alone %.2f ms; speaking with rings %.2f ms (ratio %.2f)\n",
                kSeats, kFrames, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
