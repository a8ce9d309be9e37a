// Nine-patch pictures: markers read once, fixed parts kept, content insets.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app/components/nine_patch.h"

namespace nine_patch_test {

namespace {

// A w x h picture (plus the marker border) filled with `fill`, with the given marker runs.
QImage patchImage(int w, int h, QColor fill, QList<std::pair<int, int>> top, QList<std::pair<int, int>> left,
                  QList<std::pair<int, int>> bottom = {}, QList<std::pair<int, int>> right = {})
{
    // The marker border adds one pixel on each side, so picture pixel (x, y) lies at image (x + 1,
    // y + 1): a 20 x 16 picture makes a 22 x 18 image.
    QImage image(w + 2, h + 2, QImage::Format_ARGB32);
    // Clears the border as well, so border pixels outside the given runs, corners included, stay
    // transparent and cannot pass for markers.
    image.fill(Qt::transparent);
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x)
            image.setPixelColor(x, y, fill);
    // Runs count from 0 in picture pixels and the + 1 steps over the border: {6, 8} blackens
    // border pixels 7 to 14.
    auto mark = [&](const QList<std::pair<int, int>> &runs, auto set) {
        for (const auto &[start, length] : runs)
            for (int i = start; i < start + length; ++i)
                set(i + 1);
    };
    mark(top, [&](int x) { image.setPixelColor(x, 0, Qt::black); });
    mark(left, [&](int y) { image.setPixelColor(0, y, Qt::black); });
    mark(bottom, [&](int x) { image.setPixelColor(x, h + 1, Qt::black); });
    mark(right, [&](int y) { image.setPixelColor(w + 1, y, Qt::black); });
    return image;
}

} // namespace

TEST(NinePatchTest, ReadsMarkersAndInsets)
{
    const auto patch =
        NinePatch::fromImage(patchImage(20, 16, Qt::red, {{6, 8}}, {{5, 6}}, {{3, 12}}, {{2, 10}}));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->size(), QSize(20, 16));
    ASSERT_EQ(patch->stretchX().size(), 1);
    EXPECT_EQ(patch->stretchX()[0].start, 6);
    EXPECT_EQ(patch->stretchX()[0].length, 8);
    // In the order left, top, right, bottom. The bottom run {3, 12} leaves 3 and 20 - 15 = 5; the
    // right run {2, 10} leaves 2 and 16 - 12 = 4.
    EXPECT_EQ(patch->contentInsets(), QMargins(3, 2, 5, 4));
    // What remains when the stretch runs shrink to nothing: 20 - 8 and 16 - 6.
    EXPECT_EQ(patch->minimumSize(), QSize(12, 10));
    // Without content markers the content is the stretch area.
    const auto plain = NinePatch::fromImage(patchImage(20, 16, Qt::red, {{6, 8}}, {{5, 6}}));
    EXPECT_EQ(plain->contentInsets(), QMargins(6, 5, 6, 5));
    // No stretch markers, or no picture: not a nine-patch.
    EXPECT_EQ(NinePatch::fromImage(patchImage(20, 16, Qt::red, {}, {{5, 6}})), nullptr);
    EXPECT_EQ(NinePatch::fromImage(QImage()), nullptr);
}

TEST(NinePatchTest, SpansKeepFixedPartsAndShareTheRest)
{
    struct Case {
        int source;
        QVector<NinePatch::Run> stretch;
        qreal target;
        QVector<qreal> lengths; // target lengths in order
    };
    // Spans alternate between fixed and stretched parts. In the two-run case the fixed parts 4 +
    // 14 + 4 = 22 leave 32 of 54, split 2:6 into 8 and 24. A run over the whole source gives one
    // span, with no empty fixed ones beside it.
    const QList<Case> cases = {
        {20, {{6, 8}}, 100, {6, 88, 6}},
        {20, {{6, 8}}, 12, {6, 0, 6}},
        {20, {{6, 8}}, 6, {3, 0, 3}},                   // smaller than the fixed parts: they shrink evenly
        {30, {{4, 2}, {20, 6}}, 54, {4, 8, 14, 24, 4}}, // extra 30 shared 2:6
        {10, {{0, 10}}, 40, {40}},
    };
    for (const Case &c : cases) {
        const QVector<NinePatch::Span> spans = NinePatch::spans(c.source, c.stretch, c.target);
        ASSERT_EQ(spans.size(), c.lengths.size()) << c.target;
        // Running end of the previous span: each span has to start there, without gap or overlap.
        qreal at = 0;
        for (int i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].targetLength, c.lengths[i], 1e-9) << c.target << " #" << i;
            EXPECT_NEAR(spans[i].targetStart, at, 1e-9);
            at += spans[i].targetLength;
        }
    }
}

// Drawn big, the corners keep their pixels: a corner marked in another colour stays exactly its size.
TEST(NinePatchTest, DrawingKeepsCorners)
{
    // Stretching pixels 4 to 7 of 12 leaves a fixed 4 x 4 block in each corner.
    QImage source = patchImage(12, 12, Qt::blue, {{4, 4}}, {{4, 4}});
    // Image pixels 1 to 4 are picture pixels 0 to 3, exactly the top left fixed block.
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 4; ++x)
            source.setPixelColor(x, y, Qt::red);
    const auto patch = NinePatch::fromImage(source);
    ASSERT_NE(patch, nullptr);
    QImage target(60, 40, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        // The inner scope ends the painter before the target's pixels are read.
        QPainter painter(&target);
        patch->draw(painter, QRectF(0, 0, 60, 40));
    }
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::red));
    // Plain scaling by 5 across and 40 / 12 down would still be red here, so blue proves the
    // corner was not enlarged.
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(30, 20), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(59, 39), QColor(Qt::blue));
}

TEST(NinePatchTest, LoadParsesOncePerPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("b.9.png"));
    ASSERT_TRUE(patchImage(20, 16, Qt::red, {{6, 8}}, {{5, 6}}).save(path));
    // The count runs on across tests in the process, so only its growth is compared.
    const int before = NinePatch::parseCount();
    const auto first = NinePatch::load(path);
    const auto second = NinePatch::load(path);
    ASSERT_NE(first, nullptr);
    // Equal pointers: the second load hands back the same object.
    EXPECT_EQ(first, second);
    EXPECT_EQ(NinePatch::parseCount(), before + 1);
    EXPECT_EQ(NinePatch::load(dir.filePath(QStringLiteral("missing.9.png"))), nullptr);
}

} // namespace nine_patch_test
