// One page turn of the post page's picture pager, 720 x 540 offscreen, over nine 1600 x 1200 pictures served
// by the devservice bucket and decoded at the drawn width: a drag across the width in 18 frames (300 ms at
// 60 frames a second), each painted once. Baseline: a plain widget drawing the same two decoded pictures
// with drawImage at the same offsets. Prints both times per turn and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/components/picture_pager.h"
#include "bench/support/paired_runs.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"

namespace {

constexpr int kPictures = 9;
constexpr int kWidth = 720;
constexpr int kHeight = 540;
constexpr int kFrames = 18;

// Counts the paint events its watched widgets get, to show that every frame was drawn.
struct PaintCounter : QObject {
    long long paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QImage picture(int i)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 40) % 360, 120, 220));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 24));
    for (int x = 0; x < 1600; x += 200)
        p.drawLine(x, 0, 1600 - x, 1200);
    return image;
}

struct Pictures {
    DevService service;
    QTemporaryDir cache;
    QStringList urls;
    QList<QImage> decoded; // at the pager's width, as the pager decodes them

    Pictures()
    {
        service.start();
        ImageCache::instance().setDiskFolder(cache.path());
        for (int i = 0; i < kPictures; ++i) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const QImage image = picture(i);
            image.save(&buffer, "PNG");
            const QString key = QStringLiteral("bench/p%1.png").arg(i);
            OssBucket::of(service).putObject(key,
                                             OssBucket::Object{"image/png", png, "public-read", "Standard"});
            urls << service.baseUrl() + QLatin1Char('/') + key;
            decoded << image.scaledToWidth(kWidth, Qt::SmoothTransformation);
        }
    }
};

Pictures &pictures()
{
    static Pictures *p = new Pictures;
    return *p;
}

void send(QWidget &w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF at(x, kHeight / 2.0);
    QMouseEvent event(type, at, w.mapToGlobal(at), button, buttons, {});
    QCoreApplication::sendEvent(&w, &event);
}

// A drag from the right edge to the left (and back on odd runs), one paint per frame.
void turnPager(benchmark::State &state)
{
    PicturePager::turnDurationMs = 0;
    PicturePager pager;
    pager.setPagerHeight(kHeight);
    pager.resize(kWidth, kHeight);
    pager.setUrls(pictures().urls);
    pager.show();
    QElapsedTimer waited;
    waited.start();
    const auto allLoaded = [&] {
        for (int i = 0; i < kPictures; ++i)
            if (pager.imageAt(i)->state() != CachedNetworkImage::State::loaded)
                return false;
        return true;
    };
    while (!allLoaded() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!allLoaded()) {
        state.SkipWithError("the pictures did not load");
        return;
    }
    PaintCounter counter;
    for (int i = 0; i < kPictures; ++i)
        pager.imageAt(i)->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    bool forward = true;
    for (auto _ : state) {
        const int from = forward ? kWidth - 10 : 10;
        const int to = forward ? 10 : kWidth - 10;
        send(pager, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int f = 1; f <= kFrames; ++f) {
            send(pager, QEvent::MouseMove, from + (to - from) * f / kFrames, Qt::NoButton, Qt::LeftButton);
            pager.repaint();
        }
        send(pager, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        forward = !forward;
    }
    state.counters["pictures/frame"] = double(counter.paints) / double(state.iterations() * kFrames);
}

// The same frames drawn by hand: the two pictures in view, fitted, at the drag's offset.
class PlainStrip : public QWidget {
public:
    double offset = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QList<QImage> &images = pictures().decoded;
        for (int i = 0; i < images.size(); ++i) {
            const int left = int(std::lround(i * double(width()) - offset));
            if (left + width() <= 0 || left >= width())
                continue;
            const QImage &image = images[i];
            QRect box(left, 0, width(), height());
            const QSize fitted = image.size().scaled(box.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), fitted);
            target.moveCenter(box.center());
            painter.drawImage(target, image);
        }
    }
};

void drawImages(benchmark::State &state)
{
    PlainStrip strip;
    strip.resize(kWidth, kHeight);
    strip.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    strip.installEventFilter(&counter);
    bool forward = true;
    for (auto _ : state) {
        const double start = forward ? 0 : kWidth - 20;
        const double end = forward ? kWidth - 20 : 0;
        for (int f = 1; f <= kFrames; ++f) {
            strip.offset = start + (end - start) * f / kFrames;
            strip.repaint();
        }
        forward = !forward;
    }
    state.counters["paints/frame"] = double(counter.paints) / double(state.iterations() * kFrames);
}

BENCHMARK(drawImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnPager)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "drawImages", "turnPager");
    if (!runs)
        return 1;
    std::printf("one page turn (%d painted frames) over %d decoded 1600-wide pictures at %d x %d:\n", kFrames,
                kPictures, kWidth, kHeight);
    std::printf("  PicturePager  %9.2f us  baseline drawImage %.2f us  ratio %.2f\n", runs->measuredNs / 1e3,
                runs->baselineNs / 1e3, runs->ratio());
    return 0;
}
