// A picture message whose address cannot be had within the download rule shows the failed picture in its
// row, not a placeholder that looks as if it were still loading.
#include <gtest/gtest.h>

#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/wait_until.h"

namespace chat_picture_failure_test {

using namespace rows_test;
using namespace std::chrono_literals;

namespace {

// Puts two picture messages in a shown list view, one served by a local server whose answer never
// ends, the other by a server that holds its answer back. The first download must be given up,
// after which a pixel scan of its tile finds the broken-picture grey; the second tile must show
// none of it. The cache folder and the download limits are shared by the whole process, so the
// test swaps them at the start and puts them back at the end.
constexpr int kRecordRole = Qt::UserRole + 7;

// Pixels of the broken-picture glyph's grey (darker than any placeholder) inside `area` of the list.
int glyphPixels(QListView &view, const QRect &area)
{
    const QImage shot = view.viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const QRect pixels =
        QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr).toRect();
    // A pixel counts when its red is within 24 of the glyph's and its channels differ by less than
    // 6, so tinted pixels are left out while softened edges of the glyph still match.
    const QColor glyph = CachedNetworkImage::brokenImageColor();
    int found = 0;
    for (int y = pixels.top(); y <= pixels.bottom() && y < shot.height(); ++y) {
        for (int x = pixels.left(); x <= pixels.right() && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            found += std::abs(c.red() - glyph.red()) < 24 && std::abs(c.red() - c.green()) < 6 &&
                             std::abs(c.green() - c.blue()) < 6
                         ? 1
                         : 0;
        }
    }
    return found;
}

TEST(ChatPictureFailure, AnEndlessPictureShowsTheFailedPictureInItsRow)
{
    loadChinese();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QString folderBefore = ImageCache::instance().diskFolder();
    ImageCache::instance().setDiskFolder(cache.filePath(QStringLiteral("images")));
    ImageCache::downloadLimits = bounded_download::Limits{256 * 1024, 5s};
    ScriptedTcpServer endless;
    ASSERT_NE(endless.start(), 0);
    // The header gives no Content-Length, so the size cannot be refused up front; the limit has to
    // act while the body is arriving.
    endless.script(ScriptedTcpServer::Action::streamForever,
                   "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");

    // A control: a picture still on its way shows the plain placeholder.
    ScriptedTcpServer silent;
    ASSERT_NE(silent.start(), 0);
    silent.script(ScriptedTcpServer::Action::hold);

    QListView view;
    view.resize(600, 600);
    auto *model = new QStandardItemModel(&view);
    for (const QString &url : {endless.baseUrl() + QStringLiteral("/endless.png"),
                               silent.baseUrl() + QStringLiteral("/later.png")}) {
        ChatRecord picture = record(1, url);
        picture.fingerPrintOfProtocal = url;
        auto *item = new QStandardItem;
        item->setData(QVariant::fromValue(picture), kRecordRole);
        model->appendRow(item);
    }
    view.setModel(model);
    auto *delegate = new ChatItemDelegate(&view, kRecordRole);
    delegate->setEnvironment([](const QFont &, qreal) { return env(); });
    view.show();
    test_wait::drain();

    // Hit areas are relative to their row, so the tile is shifted by the row's top left to get
    // viewport coordinates.
    const auto tileOf = [&](int row) {
        const QModelIndex index = model->index(row, 0);
        const chat_rows::HitArea *tile = delegate->viewModel(index).hit(QStringLiteral("image"));
        EXPECT_NE(tile, nullptr);
        // Copied first: laying out the row (visualRect) may replace the cached view-model the tile lies in.
        const QRect rect = tile ? tile->rect : QRect();
        return tile ? rect.translated(view.visualRect(index).topLeft()) : QRect();
    };
    const QRect failed = tileOf(0);
    const QRect loading = tileOf(1);
    ASSERT_FALSE(failed.intersects(loading));

    EXPECT_TRUE(test_wait::until([&] {
        view.viewport()->repaint();
        return glyphPixels(view, failed) > 0;
    })) << "the row never showed the failed picture";
    // Waiting for the request proves the second picture is really being fetched; otherwise a
    // missing glyph could just mean that nothing had been tried yet.
    EXPECT_TRUE(test_wait::until([&] { return silent.requestCount() == 1; }));
    view.viewport()->repaint();
    EXPECT_EQ(glyphPixels(view, loading), 0);
    // The row was repainted on each poll, yet the failed address must not be asked for again.
    EXPECT_EQ(endless.requestCount(), 1);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(endless.baseUrl() + QStringLiteral("/endless.png")));

    ImageCache::downloadLimits = bounded_download::kPictures;
    // Clearing comes before the folder is switched back, so it empties the temporary folder and
    // not the one used before.
    ImageCache::instance().clearAll();
    ImageCache::instance().setDiskFolder(folderBefore);
}

} // namespace

} // namespace chat_picture_failure_test
