// Laid-out labels: a text measured and drawn from one shape, cut to each box it is drawn in.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/components/list/laid_labels.h"

namespace laid_labels_test {

namespace {

// The columns a drawing in black on white touched: first and last, -1 when none.
std::pair<int, int> inkColumns(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

std::pair<int, int> drawn(LaidLabels &labels, const QRect &box, const QString &text, Qt::Alignment align,
                          bool elide = true)
{
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(16);
    labels.draw(&painter, box, text, font, Qt::black, align, elide);
    painter.end();
    return inkColumns(image);
}

} // namespace

TEST(LaidLabelsTest, WidthIsTheFontsAdvance)
{
    LaidLabels labels;
    QFont font;
    font.setPixelSize(16);
    for (const QString &text : {QStringLiteral("128.50"), QStringLiteral("零钱余额  10000.30"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_NEAR(labels.width(text, font), QFontMetrics(font).horizontalAdvance(text), 1);
    }
}

TEST(LaidLabelsTest, ATextIsCutToEachBoxItIsDrawnInAndPlacedByItsAlignment)
{
    LaidLabels labels;
    const QString text = QStringLiteral("a fairly long line of text that cannot fit in the narrow box");
    // Narrow first, then wide: the cut form for one width is not the one drawn at the other.
    const auto narrow = drawn(labels, QRect(10, 0, 80, 40), text, Qt::AlignLeft);
    const auto wide = drawn(labels, QRect(10, 0, 380, 40), text, Qt::AlignLeft);
    const auto narrowAgain = drawn(labels, QRect(10, 0, 80, 40), text, Qt::AlignLeft);
    ASSERT_GE(narrow.first, 10);
    EXPECT_LE(narrow.second, 89);
    EXPECT_GT(wide.second, 200);
    EXPECT_EQ(narrowAgain, narrow);
    // Without cutting, the whole text runs past the box.
    EXPECT_GT(drawn(labels, QRect(10, 0, 80, 40), text, Qt::AlignLeft, false).second, 200);
    // A short text at the right ends at the box's right edge.
    const auto right = drawn(labels, QRect(100, 0, 200, 40), QStringLiteral("88.00"), Qt::AlignRight);
    EXPECT_GT(right.first, 200);
    EXPECT_LE(right.second, 299);
    EXPECT_GE(right.second, 290);
}

} // namespace laid_labels_test
