// Own messages stand in white text on every bubble: on a chosen bubble picture the picture is drawn in its
// deep shade, where white keeps a contrast of at least 4.5 : 1 on every pixel, while its shape, stretch
// markers and hue stay. The others' text stays dark on the light pictures. Also the card sizes of the rows.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "app/components/nine_patch.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "app/views/chat/rows/own_bubble_shade.h"
#include "tests/render/rows_test_support.h"

namespace own_bubble_shade_test {

namespace {

// The mean hue (degrees) of the clearly coloured opaque pixels, or -1 when there are none.
double meanHue(const QImage &image)
{
    double x = 0, y = 0;
    int n = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
            const QColor c = image.pixelColor(col, row);
            float h = 0, s = 0, l = 0;
            c.getHslF(&h, &s, &l);
            if (c.alpha() < 255 || h < 0 || s < 0.15f)
                continue;
            x += std::cos(h * 2 * M_PI);
            y += std::sin(h * 2 * M_PI);
            ++n;
        }
    }
    if (n == 0)
        return -1;
    double degrees = std::atan2(y, x) * 180 / M_PI;
    return degrees < 0 ? degrees + 360 : degrees;
}

double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// The least contrast of white against any opaque pixel.
double leastWhiteContrast(const QImage &image)
{
    double least = 100;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
            const QColor c = image.pixelColor(col, row);
            if (c.alpha() == 255)
                least = std::min(least, OwnBubbleShade::contrast(Qt::white, c));
        }
    }
    return least;
}

QImage drawn(const NinePatch &patch, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    patch.draw(painter, QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace

TEST(OwnBubbleShade, ContrastMeasuresAsWcag)
{
    EXPECT_NEAR(OwnBubbleShade::contrast(Qt::white, Qt::black), 21.0, 1e-6);
    EXPECT_NEAR(OwnBubbleShade::contrast(Qt::white, Qt::white), 1.0, 1e-6);
    // The plain own box: white on 0xFF487BDF.
    EXPECT_NEAR(OwnBubbleShade::contrast(Qt::white, QColor(0x48, 0x7B, 0xDF)), 4.07, 0.05);
}

// Every bubble picture, the nine-patches of own text bubbles and the backgrounds of own decorated bubbles.
TEST(OwnBubbleShade, EveryPictureReadsInWhiteAndKeepsShapeAndHue)
{
    for (int id = BubbleStyleHelper::kFirstId; id <= BubbleStyleHelper::kLastId; ++id) {
        SCOPED_TRACE(id);
        const QString patchPath = BubbleStyleHelper::resourceFor(
            BubbleStyleHelper::getBubbleImagePath(QStringLiteral("right"), id));
        ASSERT_NE(BubbleStyleHelper::textBubble(id, true), nullptr); // loads the pictures' resources
        const std::shared_ptr<const NinePatch> light = NinePatch::load(patchPath);
        const std::shared_ptr<const NinePatch> deep = OwnBubbleShade::ninePatch(patchPath);
        ASSERT_NE(light, nullptr);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(OwnBubbleShade::ninePatch(patchPath), deep); // built once
        EXPECT_EQ(deep->size(), light->size());
        EXPECT_EQ(deep->contentInsets(), light->contentInsets());
        ASSERT_EQ(deep->stretchX().size(), light->stretchX().size());
        ASSERT_EQ(deep->stretchY().size(), light->stretchY().size());
        for (int i = 0; i < deep->stretchX().size(); ++i) {
            EXPECT_EQ(deep->stretchX()[i].start, light->stretchX()[i].start);
            EXPECT_EQ(deep->stretchX()[i].length, light->stretchX()[i].length);
        }
        const QImage lightShot = drawn(*light, QSize(180, 64));
        const QImage deepShot = drawn(*deep, QSize(180, 64));
        EXPECT_GE(leastWhiteContrast(deepShot), 4.5);
        EXPECT_LT(leastWhiteContrast(lightShot), 2.0) << "the pictures themselves are light";
        // Same outline: the same pixels are covered.
        for (int y = 0; y < deepShot.height(); y += 3) {
            for (int x = 0; x < deepShot.width(); x += 3)
                EXPECT_EQ(qAlpha(deepShot.pixel(x, y)), qAlpha(lightShot.pixel(x, y))) << x << "," << y;
        }
        EXPECT_LE(hueDistance(meanHue(deepShot), meanHue(lightShot)), 20.0);

        const QImage background(
            BubbleStyleHelper::resourceFor(BubbleStyleHelper::getBubbleBackgroundPath(id)));
        ASSERT_FALSE(background.isNull());
        const QImage shaded = OwnBubbleShade::deepen(background);
        EXPECT_EQ(shaded.size(), background.size());
        EXPECT_GE(leastWhiteContrast(shaded), 4.5);
        EXPECT_LE(hueDistance(meanHue(shaded), meanHue(background.convertToFormat(QImage::Format_ARGB32))),
                  20.0);
    }
}

// The rows: own text is white and its picture deep; the others' text stays dark on the light picture.
TEST(OwnBubbleShade, OwnRowsOnPicturesAreWhiteOnTheDeepShade)
{
    rows_test::loadChinese();
    struct Case {
        std::int64_t type;
        QString body;
        bool own;
        const char *textRole;
        chat_rows::ElementKind picture;
    };
    const QList<Case> cases = {
        {0, QStringLiteral("你好"), true, "content", chat_rows::ElementKind::NinePatch},
        {0, QStringLiteral("你好"), false, "content", chat_rows::ElementKind::NinePatch},
        {2, QStringLiteral(R"({"voiceUrl":"v","voiceDuration":7})"), true, "voice.label",
         chat_rows::ElementKind::BubbleImage},
        {20, QStringLiteral("公告"), true, "notice.header", chat_rows::ElementKind::BubbleImage},
        {10, QStringLiteral(R"({"content":"@甲 你好"})"), true, "content",
         chat_rows::ElementKind::BubbleImage},
        {2, QStringLiteral(R"({"voiceUrl":"v","voiceDuration":7})"), false, "voice.label",
         chat_rows::ElementKind::BubbleImage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("type %1 own %2").arg(c.type).arg(c.own).toStdString());
        ChatRecord record = rows_test::record(c.type, c.body, c.own);
        record.bubble = 6; // the text bubble's stored picture; others' decorated rows follow it too
        const chat_rows::RowViewModel vm =
            ChatItemType::layout(record, ChatListParams(), rows_test::env(9), 600);
        const chat_rows::Element *bubble = vm.element(QStringLiteral("bubble"));
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->kind, c.picture);
        EXPECT_EQ(bubble->deep, c.own);
        const chat_rows::Element *text = vm.element(QLatin1String(c.textRole));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->color, c.own ? QColor(Qt::white) : BubbleStyleHelper::pictureTextColor());
    }

    // Painted: the own text bubble's picture under the text is deep enough for white.
    ChatRecord own = rows_test::record(0, QStringLiteral("你好你好你好"), true);
    own.bubble = 4; // the yellow one, the lightest hue
    const chat_rows::RowViewModel vm = ChatItemType::layout(own, ChatListParams(), rows_test::env(), 600);
    QImage image(vm.width, vm.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        ChatRowPainter::paint(painter, vm, QPointF(0, 0),
                              [](const chat_rows::Element &, const QSize &) { return QImage(); });
    }
    const QRectF content = vm.element(QStringLiteral("content"))->rect;
    int whiteText = 0;
    for (int y = int(content.top()); y < int(content.bottom()); ++y) {
        for (int x = int(content.left()); x < int(content.right()); ++x)
            whiteText += image.pixelColor(x, y).lightness() > 240;
    }
    EXPECT_GT(whiteText, 20);
    // Around the text, inside the bubble, the picture is deep enough for white.
    const QPointF c = content.center();
    for (const QPointF &at : {QPointF(content.left() - 4, c.y()), QPointF(content.right() + 3, c.y()),
                              QPointF(c.x(), content.top() - 3), QPointF(c.x(), content.bottom() + 2)}) {
        EXPECT_GE(OwnBubbleShade::contrast(Qt::white, image.pixelColor(at.toPoint())), 4.5)
            << at.x() << "," << at.y();
    }
}

// Cards are 258 wide (the file card included), narrower only when the row is; the location card is 258 by
// 187.
TEST(RowCardSizes, CardsAre258Wide)
{
    rows_test::loadChinese();
    struct Case {
        std::int64_t type;
        QString body;
        const char *area;
        QSize size; // height 0: any
    };
    const QList<Case> cases = {
        {5,
         QStringLiteral(R"({"fileName":"季度报告.pdf","fileLength":"2048","fileUrl":"f"})"),
         "file",
         {258, 0}},
        {7, QStringLiteral(R"({"userId":"u7","nickName":"老张"})"), "card", {258, 0}},
        {8, QStringLiteral(R"({"title":"人民广场","address":"上海"})"), "location", {258, 187}},
        {14, QStringLiteral(R"({"name":"茶","price":"1"})"), "order", {258, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        for (bool own : {false, true}) {
            const chat_rows::RowViewModel vm = ChatItemType::layout(rows_test::record(c.type, c.body, own),
                                                                    ChatListParams(), rows_test::env(), 600);
            const chat_rows::HitArea *hit = vm.hit(QLatin1String(c.area));
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->rect.width(), c.size.width());
            if (c.size.height() > 0) {
                EXPECT_EQ(hit->rect.height(), c.size.height());
            }
            EXPECT_EQ(vm.contentRect.width(), c.size.width());
        }
    }
    // A narrow row: the file card takes the column's width.
    const chat_rows::RowViewModel narrow = ChatItemType::layout(
        rows_test::record(5, QStringLiteral(R"({"fileName":"a.pdf","fileLength":"1","fileUrl":"f"})")),
        ChatListParams(), rows_test::env(), 240);
    EXPECT_LT(narrow.hit(QStringLiteral("file"))->rect.width(), 258);
    EXPECT_LE(narrow.contentRect.right(), 240 - 40);
}

} // namespace own_bubble_shade_test
