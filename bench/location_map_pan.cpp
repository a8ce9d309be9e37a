// One pan step of the location map at 1100 x 720 with every tile in view decoded (tiles from the stand-in
// service in this process): the viewport update and the whole widget painted into an image, against
// drawing the same tile images at the same places with plain QPainter::drawImage. One run; prints both
// times per step and their ratio, and the step without the child widgets over the map (the card's
// buttons, the pin, the attribution), which cost the widget machinery's fixed price each.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/components/image_cache.h"
#include "app/desktop/location_tile_map.h"
#include "devservice/dev_service.h"

namespace {

constexpr int kSteps = 400;
constexpr int kRounds = 5;
constexpr QSize kView(1100, 720);

struct PlacedTile {
    QPoint at;
    QImage image;
};

// The drags of one round: back and forth, so the same tiles stay in view.
QPointF dragOf(int step)
{
    return step % 2 ? QPointF(-13, -7) : QPointF(13, 7);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    DevService service;
    if (service.start() == 0) {
        std::fprintf(stderr, "the stand-in service could not listen on 127.0.0.1\n");
        return 1;
    }
    qputenv("TELVI_MAP_TILE_HOST", service.baseUrl().toUtf8());
    QTemporaryDir cache;
    LocationTileMap::tileStore().setDiskFolder(cache.filePath(QStringLiteral("tiles")));

    LocationTileMap map({39.9042, 116.4074});
    map.resize(kView);
    map.show();
    const int inView = int(map.visibleTiles().size());
    QElapsedTimer waited;
    waited.start();
    while (map.decodedTileCount() < inView && waited.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 50);
    if (map.decodedTileCount() < inView) {
        std::fprintf(stderr, "only %d of %d tiles arrived\n", map.decodedTileCount(), inView);
        return 1;
    }

    QImage target(kView, QImage::Format_ARGB32_Premultiplied);
    double bestMap = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    double bestTilesOnly = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        // The map: one drag, then the widget (tiles, pin, buttons, attribution) painted.
        QElapsedTimer timer;
        timer.start();
        for (int step = 0; step < kSteps; ++step) {
            map.updateViewport(map.zoom(), {}, dragOf(step));
            map.render(&target);
        }
        bestMap = std::min(bestMap, double(timer.nsecsElapsed()) / 1e6 / kSteps);

        // The same without the overlays (zoom card, pin, attribution): where the time goes.
        timer.restart();
        for (int step = 0; step < kSteps; ++step) {
            map.updateViewport(map.zoom(), {}, dragOf(step));
            map.render(&target, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        bestTilesOnly = std::min(bestTilesOnly, double(timer.nsecsElapsed()) / 1e6 / kSteps);

        // The same tile images at the same places of each step, drawn plainly.
        std::vector<std::vector<PlacedTile>> frames(2);
        for (int parity = 0; parity < 2; ++parity) {
            map.updateViewport(map.zoom(), {}, dragOf(parity));
            for (const auto &tile : map.visibleTiles()) {
                const QString url =
                    LocationTileMap::tileUrl(map.zoom(), tile.wrappedColumn, tile.row)->toString();
                frames[parity].push_back(
                    {tile.rect.topLeft(), LocationTileMap::tileStore().memoryImage(url).convertToFormat(
                                              QImage::Format_ARGB32_Premultiplied)});
            }
        }
        timer.restart();
        for (int step = 0; step < kSteps; ++step) {
            QPainter painter(&target);
            for (const PlacedTile &tile : frames[step % 2])
                painter.drawImage(tile.at, tile.image);
        }
        bestPlain = std::min(bestPlain, double(timer.nsecsElapsed()) / 1e6 / kSteps);
    }
    std::printf(
        "location map pan step at %dx%d, %d tiles in view: %.3f ms  (plain drawImage %.3f ms, ratio %.2f)\n",
        kView.width(), kView.height(), inView, bestMap, bestPlain, bestMap / bestPlain);
    std::printf("  without the overlays (zoom card, pin, attribution): %.3f ms  (ratio %.2f)\n",
                bestTilesOnly, bestTilesOnly / bestPlain);
    return 0;
}
