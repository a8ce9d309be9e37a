/*
 * Checks the font sizes, badge, icon font and one colour of FStyle, by comparing getter results
 * and by counting pixels in rendered images. FStyleTest gives each case a new preferences file; an
 * offset saved through SpUtil reaches the size getters once initFontSizeChange() has run. A change
 * made through FontSizeProvider reaches the same getters without that call. Layout direction is
 * application-wide, so the case that switches it also switches it back.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "tests/support/foundations_task_runner.h"

namespace f_style_test {

using foundations_test::run;

namespace {

using SizeGetter = double (*)();
const std::vector<std::pair<double, SizeGetter>> kSizes = {
    {10, &FStyle::fontSize10}, {11, &FStyle::fontSize11}, {12, &FStyle::fontSize12},
    {13, &FStyle::fontSize13}, {14, &FStyle::fontSize14}, {15, &FStyle::fontSize15},
    {16, &FStyle::fontSize16}, {18, &FStyle::fontSize18}, {20, &FStyle::fontSize20}};

// The offset is added, not used as a factor: with -1.5, base 10 must give 8.5 and base 20 must
// give 18.5.
void expectAllSizes(double offset)
{
    for (const auto &[base, getter] : kSizes)
        EXPECT_DOUBLE_EQ(getter(), base + offset) << "base " << base;
}

class FStyleTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no case runs without its own
    // preferences file.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SpUtil::resetForTest(dir.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
    }
    // Lives as long as the fixture, so the preferences file stays in place for the whole test body
    // and goes away after it.
    QTemporaryDir dir;
};

// An image with no pixels gives 0, so callers that expect 0 check the size first.
int countPixels(const QImage &image, const std::function<bool(QColor)> &pred)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += pred(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(FStyleTest, SizesFollowTheStoredOffsetAtStart)
{
    run(FStyle::initFontSizeChange());
    EXPECT_DOUBLE_EQ(FStyle::fontOffset(), 0.0);
    expectAllSizes(0.0);

    // One offset is negative and fractional, and each pass replaces the last: base 10 goes to 12,
    // then 8.5, then 14, with nothing adding up.
    for (double offset : {2.0, -1.5, 4.0}) {
        run(SpUtil::saveChangeFontSize(offset));
        run(FStyle::initFontSizeChange());
        EXPECT_DOUBLE_EQ(FStyle::fontOffset(), offset);
        expectAllSizes(offset);
    }
    // 4.0 was the last offset saved, hence 16 + 4.
    EXPECT_DOUBLE_EQ(FStyle::fontSize16(), 20.0);
}

TEST_F(FStyleTest, AChangeResizesAllNineAtOnce)
{
    run(FStyle::initFontSizeChange());
    // Read every size before the change, as screens do while they are up.
    expectAllSizes(0.0);

    QSignalSpy changed(&FontSizeProvider::instance(), &FontSizeProvider::changed);
    // No size can be -1, so the value shows whether the slot ran at all.
    double seenBySlot = -1;
    auto conn = QObject::connect(&FontSizeProvider::instance(), &FontSizeProvider::changed,
                                 [&] { seenBySlot = FStyle::fontSize15(); });
    FontSizeProvider::instance().setFontSize(2.0);
    // The provider is a shared instance while the lambda refers to a local variable, so the
    // connection must end before this test does.
    QObject::disconnect(conn);

    // One signal covers all nine sizes.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(seenBySlot, 17.0); // listeners already see the new sizes
    expectAllSizes(2.0);
    EXPECT_DOUBLE_EQ(FStyle::fontSize14(), 16.0);
    EXPECT_DOUBLE_EQ(FStyle::fontSize15(), 17.0);

    // The font-size page then re-reads the stored value: nothing moves back.
    EXPECT_DOUBLE_EQ(run(SpUtil::getChangeFontSize()), 2.0);
    // Loading sets the offset and does not add to it; otherwise the sizes would now be 4 above
    // their base.
    run(FStyle::initFontSizeChange());
    expectAllSizes(2.0);
}

TEST_F(FStyleTest, BadgeTextAndShape)
{
    // Counts above 99 are cut to "99" with no plus sign; 99 and 100 stand on either side of that
    // limit.
    struct Case {
        int count;
        QString text;
    } cases[] = {{1, "1"}, {5, "5"}, {99, "99"}, {100, "99"}, {250, "99"}};
    for (const auto &c : cases)
        EXPECT_EQ(FStyle::badgeText(c.count), c.text) << c.count;

    // The badge ignores the font offset and keeps its fixed geometry.
    FStyle::applyFontOffset(3.0);
    // The badge has no parent here to delete it, so the test owns it.
    std::unique_ptr<QWidget> badge(FStyle::badge(250));
    EXPECT_EQ(badge->size(), QSize(18, 18));
    EXPECT_EQ(badge->property("badgeText").toString(), "99");
    const QImage image = badge->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 9).rgb(), FStyle::badgeColor().rgb()); // red near the left edge
    // Nearly white pixels can only come from the digits, since the badge itself is red.
    EXPECT_GT(countPixels(image, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }),
              0);

    // The dot form has the same size and no text for a count of zero, a small one and a capped
    // one.
    for (int count : {0, 5, 250}) {
        std::unique_ptr<QWidget> dot(FStyle::badge(count, true));
        EXPECT_EQ(dot->size(), QSize(9, 9));
        EXPECT_EQ(dot->property("badgeText").toString(), "");
        const QImage dotImage = dot->grab().toImage();
        EXPECT_EQ(countPixels(dotImage, [](QColor c) { return c.alpha() > 0 && c.green() > 150; }), 0);
    }
}

TEST_F(FStyleTest, IconFontDrawsKnownGlyphsInTheirColour)
{
    for (int code : {0xE62D, 0xE653, 0xE65B, 0xE65C, 0xE699, 0xE6CC, 0xE722, 0xE93E}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(FStyle::hasIconGlyph(code));
        const QPixmap pm = FStyle::iconfontPixmap(code, 17, QColor(Qt::blue));
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.size(), QSize(17, 17));
        const QImage image = pm.toImage();
        // Asking for more than three pixels keeps a stray one from passing as a glyph. Faint edge
        // pixels, with alpha of 128 or less, are left out here and below.
        EXPECT_GT(
            countPixels(image, [](QColor c) { return c.alpha() > 128 && c.blue() > 200 && c.red() < 60; }),
            3);
        EXPECT_EQ(countPixels(image, [](QColor c) { return c.alpha() > 128 && c.red() > 100; }), 0);
        EXPECT_FALSE(FStyle::iconfont(code, 17).isNull());
    }
    // A code without a glyph gives a null icon and pixmap, not an empty picture of the asked size.
    EXPECT_TRUE(FStyle::iconfont(0xE000, 17).isNull());
    EXPECT_TRUE(FStyle::iconfontPixmap(0xE000, 17).isNull());
}

TEST_F(FStyleTest, IconFontMirrorsInRightToLeft)
{
    const QImage ltr = FStyle::iconfontPixmap(0xE65B, 24, QColor(Qt::black)).toImage();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = FStyle::iconfontPixmap(0xE65B, 24, QColor(Qt::black)).toImage();
    // Set back before the first check, so that a fatal failure below can't leave later tests in
    // right-to-left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // Guards the comparison below: a glyph that looked the same both ways would pass it without
    // any mirroring.
    EXPECT_NE(ltr, rtl);
    // Mirrored up to anti-aliasing: no pixel's coverage differs by much.
    const QImage expected = ltr.mirrored(true, false).convertToFormat(QImage::Format_ARGB32);
    const QImage actual = rtl.convertToFormat(QImage::Format_ARGB32);
    // Must be fatal, as the loop reads both images at the same coordinates.
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(actual.pixel(x, y)) - qAlpha(expected.pixel(x, y))));
    // Alpha runs from 0 to 255, so this allows a difference of about a quarter of full coverage.
    EXPECT_LT(worst, 64);
}

TEST(FStyleColours, PrimaryBackgroundIsOpaqueLightBlue)
{
    EXPECT_EQ(FStyle::primaryColorBackgroundColor(), QColor(0xBB, 0xDE, 0xFB));
    EXPECT_EQ(FStyle::primaryColorBackgroundColor().alpha(), 255);
}

} // namespace f_style_test
