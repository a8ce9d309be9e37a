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

} // namespace

} // namespace app_icon_test
