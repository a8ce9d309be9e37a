// Gift effects: decoding a 300-frame, 40-sprite movie against zlib's inflate of the same file alone, and
// painting one of its frames at 750 × 1334 against drawing its pictures with plain drawImage. Prints the
// times and both ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/components/svga/svga_movie.h"
#include "app/components/svga/svga_renderer.h"
#include "bench/support/time_per_run_reporter.h"
#include "tests/support/svga_writer.h"

namespace {

constexpr int kFrames = 300;
constexpr int kSprites = 40;
// There are fewer pictures than sprites, so sprites share them by `s % kImages`. Sprites 9, 19, 29
// and 39 are vector ones, which leaves 36 bitmap sprites on 18 pictures, two sprites to a picture;
// `img_9` and `img_19` are in the file but no sprite names them.
constexpr int kImages = 20;
const QSize kScreen(750, 1334);

// Pictures with some texture (a gradient and rings), so their PNGs are not trivially small.
QByteArray picture(int i)
{
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QRadialGradient gradient(80, 80, 80);
    // The hue tells the pictures apart: with `i` from 0 to 19 it runs from 0 to 323 in steps of
    // 17, so no two are alike. The outer stop has alpha 0, so the PNG carries real transparency.
    gradient.setColorAt(0, QColor::fromHsv(i * 17 % 360, 200, 255));
    gradient.setColorAt(1, QColor::fromHsv(i * 17 % 360, 255, 120, 0));
    p.setBrush(gradient);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(4, 4, 152, 152));
    // The painter must be finished before the image is saved, since it may still hold the image
    // while active.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray &file()
{
    // Built once, on the first call. `main` makes that call for its printed size line, so the cost
    // of drawing and writing the movie stays out of the timed loops.
    static const QByteArray bytes = [] {
        svga_writer::Movie movie;
        movie.width = kScreen.width();
        movie.height = kScreen.height();
        movie.fps = 30;
        movie.frames = kFrames;
        for (int i = 0; i < kImages; ++i)
            movie.images.push_back({QStringLiteral("img_%1").arg(i), picture(i)});
        for (int s = 0; s < kSprites; ++s) {
            svga_writer::Sprite sprite;
            // Every tenth sprite is a vector one: a filled and stroked star-like path.
            const bool vector = s % 10 == 9;
            sprite.imageKey =
                vector ? QStringLiteral("vector_%1").arg(s) : QStringLiteral("img_%1").arg(s % kImages);
            for (int f = 0; f < kFrames; ++f) {
                svga_writer::Frame frame;
                // Runs from 0.5 up to about 0.98 (at 29 / 30) and never reaches 1, so the frames
                // are partly transparent throughout.
                frame.alpha = 0.5 + 0.5 * ((f + s) % 30) / 30.0;
                const double angle = (f * 2 + s * 9) % 360;
                // A point is scaled first, then rotated, then moved. Sprites stand in 5 columns
                // and 8 rows and drift with the frame: sprite 7 at frame 50 has its origin at x =
                // 40 + 2 * 140 + 10 = 330 and y = 60 + 1 * 150 + 50 = 260. Origins stay within 639
                // × 1169, inside the screen.
                frame.transform = QTransform()
                                      .translate(40 + (s % 5) * 140 + f % 40, 60 + (s / 5) * 150 + f % 60)
                                      .rotate(angle)
                                      .scale(0.8 + 0.01 * (f % 40), 0.8 + 0.01 * (f % 40));
                // A frame carries either shapes or a layout rectangle, never both. The layout has
                // the 160 × 160 size of the pictures.
                if (vector) {
                    svga_writer::Shape shape;
                    shape.d =
                        QStringLiteral("M0 -50 L12 -15 L48 -15 L19 7 L29 41 L0 20 L-29 41 L-19 7 L-48 -15 "
                                       "L-12 -15 Z");
                    shape.fill = QColor::fromHsv(s * 30 % 360, 200, 255);
                    shape.stroke = Qt::white;
                    shape.strokeWidth = 3;
                    frame.shapes = {shape};
                } else {
                    frame.layout = QRectF(0, 0, 160, 160);
                }
                sprite.frames.push_back(frame);
            }
            movie.sprites.push_back(sprite);
        }
        return svga_writer::write(movie);
    }();
    return bytes;
}

const SvgaMovie &movie()
{
    // Decoded once and shared by the two painting benchmarks, which fetch it before their loops,
    // so decoding is not counted as painting.
    static const SvgaMovie decoded = SvgaMovie::decode(file());
    return decoded;
}

void inflateOnly(benchmark::State &state)
{
    const QByteArray &bytes = file();
    // 64 MiB, allocated once outside the loop so that only the inflating is timed.
    QByteArray out(64 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        // `uncompress` reads the capacity from `size` and overwrites it with the length written,
        // so it has to be set again in each iteration.
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                   reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()));
        benchmark::DoNotOptimize(size);
    }
}

void decodeMovie(benchmark::State &state)
{
    const QByteArray &bytes = file();
    for (auto _ : state) {
        // The decoded movie is local to the iteration, so freeing it is part of the measured time.
        SvgaMovie decoded = SvgaMovie::decode(bytes);
        benchmark::DoNotOptimize(decoded.frameCount());
    }
}

void drawImagesOnly(benchmark::State &state)
{
    const SvgaMovie &m = movie();
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    // Frame 150, the same one in both painting benchmarks, so their times can be compared.
    const int frame = kFrames / 2;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        for (const SvgaMovie::Sprite &sprite : m.sprites()) {
            const auto image = m.images().constFind(sprite.imageKey);
            // Vector sprites have no picture under their key and are passed over here.
            if (image == m.images().cend())
                continue;
            const SvgaMovie::Frame &f = sprite.frames[frame];
            // Only the sprite's origin is taken from the transform, without rotation, scale or
            // alpha. For sprite 12 at frame 150 that is (40 + 280 + 30, 60 + 300 + 30) = (350,
            // 390).
            painter.drawImage(f.transform.map(QPointF(0, 0)), *image);
        }
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void paintFrame(benchmark::State &state)
{
    const SvgaMovie &m = movie();
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    const int frame = kFrames / 2;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        // The target rectangle is the movie's own size.
        svga_renderer::paintFrame(painter, m, frame, QRectF(QPointF(), QSizeF(kScreen)));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The function names registered here are the keys `main` looks the times up by, so renaming one
// means changing it there too.
BENCHMARK(inflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(drawImagesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(paintFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, because that is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("movie: %lld bytes, %d frames, %d sprites, %d pictures\n",
                static_cast<long long>(file().size()), kFrames, kSprites, kImages);
    std::map<std::string, double> nsPerRun;
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark that was filtered out on the command line or reported an error has no entry and
    // reads as 0.
    const auto ns = [&](const char *name) {
        const auto it = nsPerRun.find(name);
        return it == nsPerRun.end() ? 0.0 : it->second;
    };
    // Also keeps the ratios below from dividing by zero.
    if (ns("inflateOnly") <= 0 || ns("decodeMovie") <= 0 || ns("drawImagesOnly") <= 0 ||
        ns("paintFrame") <= 0) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf("decode: inflate alone %.2f ms, whole decode %.2f ms (ratio %.2f)\n", ns("inflateOnly") / 1e6,
                ns("decodeMovie") / 1e6, ns("decodeMovie") / ns("inflateOnly"));
    std::printf("frame at 750 x 1334: plain drawImage %.3f ms, frame painted %.3f ms (ratio %.2f)\n",
                ns("drawImagesOnly") / 1e6, ns("paintFrame") / 1e6, ns("paintFrame") / ns("drawImagesOnly"));
    return 0;
}
