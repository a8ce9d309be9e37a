// The chosen-bubble pictures shipped with the app and the plain fallback.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "app/components/nine_patch.h"
#include "app/views/bubble/bubble_style_helper.h"

namespace bubble_style_test {

// Asks BubbleStyleHelper for the decoration and the text patch of ids inside and outside the range
// 1 to 14. An id in the range must bring a loadable picture and a patch for either side; any other
// id tried must give flat colours and a null patch, so callers have to check the pointer.
TEST(BubbleStyleTest, EveryIdHasItsPicturesAndOthersArePlain)
{
    const QColor card(0x20, 0x20, 0x20), text(0xEE, 0xEE, 0xEE);
    for (int id = 1; id <= 14; ++id) {
        SCOPED_TRACE(id);
        const auto own = BubbleStyleHelper::getBubbleDecoration(id, true, card, text);
        ASSERT_TRUE(own.hasPicture());
        EXPECT_FALSE(QImage(own.picture).isNull());
        EXPECT_TRUE(own.alignRight);
        EXPECT_FALSE(BubbleStyleHelper::getBubbleDecoration(id, false, card, text).alignRight);
        for (bool side : {true, false}) {
            const auto patch = BubbleStyleHelper::textBubble(id, side);
            ASSERT_NE(patch, nullptr);
            // Room for text inside the corners, on both axes.
            EXPECT_GT(patch->contentInsets().left(), 0);
            EXPECT_GT(patch->contentInsets().top(), 0);
            // Some width must remain between the side insets: with insets of 20 and 20, a width of
            // 40 fails and 41 passes.
            EXPECT_GT(patch->size().width(), patch->contentInsets().left() + patch->contentInsets().right());
        }
    }
    for (int id : {-1, 0, 15, 99}) {
        SCOPED_TRACE(id);
        const auto own = BubbleStyleHelper::getBubbleDecoration(id, true, card, text);
        EXPECT_FALSE(own.hasPicture());
        EXPECT_EQ(own.color.rgba(), 0xFF487BDFu);
        EXPECT_EQ(own.textColor, QColor(Qt::white));
        const auto theirs = BubbleStyleHelper::getBubbleDecoration(id, false, card, text);
        // The passed card and text colours reach only the other side's plain bubble; the own side
        // keeps its fixed blue and white.
        EXPECT_EQ(theirs.color, card);
        EXPECT_EQ(theirs.textColor, text);
        EXPECT_EQ(BubbleStyleHelper::textBubble(id, true), nullptr);
    }
    EXPECT_EQ(BubbleStyleHelper::getBubbleImagePath(QStringLiteral("left"), 3),
              QStringLiteral("assets/images/bubble/qipao_left_3.9.png"));
}

} // namespace bubble_style_test
