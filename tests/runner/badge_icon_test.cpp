#include "runner/badge_icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace badge_icon_test {

namespace {

constexpr QRgb kBase = 0xFF2060A0;

QImage solidBase(int size)
{
    QImage base(size, size, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor::fromRgba(kBase));
    return base;
}

// Every pixel whose centre lies clearly inside one region must have that region's exact colour; pixels on an
// edge (within one pixel diagonal) are left to the antialiasing.
TEST(RunnerBadgeIcon, PixelsFollowTheBadgeGeometry)
{
    for (const int s : {16, 20, 32, 64, 128}) {
        const QImage badge = badge_icon::drawBadge(solidBase(s), s);
        ASSERT_EQ(badge.size(), QSize(s, s));

        const double d = 0.45 * s;
        const double m = 0.06 * s;
        const double centre = s - d / 2 - m;
        const double whiteRadius = d / 2;
        const double redRadius = (d - 2 * m) / 2;
        constexpr double kEdge = 0.75;

        int red = 0;
        int white = 0;
        int base = 0;
        for (int y = 0; y < s; ++y) {
            for (int x = 0; x < s; ++x) {
                const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                const QRgb pixel = badge.pixel(x, y);
                if (distance < redRadius - kEdge) {
                    EXPECT_EQ(pixel, badge_icon::kDotColour) << "red at " << x << "," << y << " size " << s;
                    ++red;
                } else if (distance > redRadius + kEdge && distance < whiteRadius - kEdge) {
                    EXPECT_EQ(pixel, badge_icon::kRingColour) << "ring at " << x << "," << y << " size " << s;
                    ++white;
                } else if (distance > whiteRadius + kEdge) {
                    EXPECT_EQ(pixel, kBase) << "base at " << x << "," << y << " size " << s;
                    ++base;
                }
            }
        }
        EXPECT_GT(red, 0) << s;
        EXPECT_GT(base, s * s / 2) << s;
        if (s >= 32) {
            EXPECT_GT(white, 0) << s; // the ring is under one pixel wide below that
        }
    }
}

TEST(RunnerBadgeIcon, SixteenPixelBadgeLeavesRightAndBottomEdgesToTheIcon)
{
    // At 16 px the white disc spans 7.84 .. 15.04: the last column and row belong to the icon, and the
    // pixel at the shared centre (11.44) is the dot's red.
    const QImage badge = badge_icon::drawBadge(solidBase(16), 16);
    const auto nearBase = [](QRgb p) {
        return std::abs(qRed(p) - qRed(kBase)) <= 8 && std::abs(qGreen(p) - qGreen(kBase)) <= 8 &&
               std::abs(qBlue(p) - qBlue(kBase)) <= 8;
    };
    for (int i = 0; i < 16; ++i) {
        // The disc reaches 0.04 px into the last column and row: at most a trace of antialiasing there.
        EXPECT_TRUE(nearBase(badge.pixel(15, i))) << i;
        EXPECT_TRUE(nearBase(badge.pixel(i, 15))) << i;
        EXPECT_EQ(badge.pixel(i, 6), kBase) << i;
        EXPECT_EQ(badge.pixel(6, i), kBase) << i;
    }
    EXPECT_EQ(badge.pixel(11, 11), badge_icon::kDotColour);
    EXPECT_EQ(badge.pixel(0, 0), kBase);
}

TEST(RunnerBadgeIcon, BaseIsScaledOverTheWholeImageAndKeepsTransparency)
{
    QImage base(32, 32, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    base.setPixel(0, 0, 0xFF00FF00);
    const QImage badge = badge_icon::drawBadge(base, 16);
    ASSERT_EQ(badge.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(badge.pixel(8, 1)), 0);
    EXPECT_GT(qAlpha(badge.pixel(0, 0)), 0);
}

TEST(RunnerBadgeIcon, NoBadgeWithoutBaseOrSize)
{
    EXPECT_TRUE(badge_icon::drawBadge(QImage(), 16).isNull());
    EXPECT_TRUE(badge_icon::drawBadge(solidBase(16), 0).isNull());
    EXPECT_TRUE(badge_icon::drawBadge(solidBase(16), -3).isNull());
}

} // namespace

} // namespace badge_icon_test
