#include <QImage>

#include <gtest/gtest.h>

#include "app/views/contact/widget/row_avatar_cache.h"

namespace row_avatar_cache_test {

namespace {

QImage picture(int side, QRgb colour)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

// A list whose peers keep naming new pictures (a room's chat lines) holds a bounded amount: past the bound
// the first kept go, the latest stay, and a row showing a gone one asks for it again.
TEST(RowAvatarCache, KeptPicturesStayWithinTheBoundFirstKeptGoingFirst)
{
    RowAvatarCache cache(48);
    const int side = 1024; // 4 MiB each
    const int count = int(RowAvatarCache::kMaxBytes / (qsizetype(side) * side * 4)) * 3;
    for (int i = 0; i < count; ++i)
        cache.keep(QStringLiteral("https://img.example/%1.png").arg(i), picture(side, qRgb(i % 256, 0, 0)));
    EXPECT_LE(cache.keptBytes(), RowAvatarCache::kMaxBytes);
    EXPECT_GT(cache.keptBytes(), RowAvatarCache::kMaxBytes / 2);
    const QString latest = QStringLiteral("https://img.example/%1.png").arg(count - 1);
    ASSERT_FALSE(cache.picture(latest).isNull());
    EXPECT_EQ(cache.picture(latest).pixel(0, 0), qRgb((count - 1) % 256, 0, 0));
    EXPECT_TRUE(cache.picture(QStringLiteral("https://img.example/0.png")).isNull());
    EXPECT_FALSE(cache.failed(QStringLiteral("https://img.example/0.png")));
}

// Keeping an address again replaces its picture and counts it once.
TEST(RowAvatarCache, AnAddressKeptAgainIsCountedOnce)
{
    RowAvatarCache cache(48);
    const QString url = QStringLiteral("https://img.example/a.png");
    cache.keep(url, picture(64, qRgb(1, 2, 3)));
    const qsizetype once = cache.keptBytes();
    cache.keep(url, picture(64, qRgb(4, 5, 6)));
    EXPECT_EQ(cache.keptBytes(), once);
    EXPECT_EQ(cache.picture(url).pixel(0, 0), qRgb(4, 5, 6));
    cache.keep(url, QImage()); // the fetch failed after all
    EXPECT_EQ(cache.keptBytes(), 0);
    EXPECT_TRUE(cache.failed(url));
}

} // namespace row_avatar_cache_test
