#include "runner/app_icon.h"

#include <gtest/gtest.h>

namespace app_icon_test {

namespace {

TEST(RunnerAppIcon, DrawnAtEverySizeItOffers)
{
    const QIcon icon = app_icon::programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : app_icon::kSizes) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage image = app_icon::imageAt(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        // Opaque artwork in the middle, transparent rounded corners.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
    EXPECT_TRUE(app_icon::imageAt(0).isNull());
}

// The icon draws the artwork when a size is asked for: what the window manager and the tray read at the sizes
// it offers is the artwork itself, another size is drawn at that size (not scaled from a neighbour), and the
// disabled look is the style's, as for an icon made of pixmaps.
TEST(RunnerAppIcon, TheProgramIconGivesTheArtworkAtTheSizeAskedFor)
{
    const QIcon icon = app_icon::programIcon();
    for (const int size : {16, 24, 48, 100, 256}) {
        SCOPED_TRACE(size);
        const QImage drawn =
            icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn, app_icon::imageAt(size));
    }
    EXPECT_EQ(icon.actualSize(QSize(64, 40)), QSize(40, 40));

    const QImage normal = icon.pixmap(QSize(48, 48)).toImage();
    const QImage disabled = icon.pixmap(QSize(48, 48), QIcon::Disabled).toImage();
    ASSERT_EQ(disabled.size(), QSize(48, 48));
    // The blue of the artwork is greyed out.
    const QColor blue = normal.pixelColor(24, 6);
    const QColor grey = disabled.pixelColor(24, 6);
    EXPECT_GT(blue.blue() - blue.red(), 100);
    EXPECT_LT(qAbs(grey.blue() - grey.red()), 30);
}

} // namespace

} // namespace app_icon_test
