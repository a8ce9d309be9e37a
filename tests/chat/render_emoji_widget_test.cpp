// The emoji panel: the catalogue's 75 characters and nothing of its picture sets, in as many columns as the
// panel's width holds; a tap hands the entry unchanged.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include "app/views/chat/widget/render_emoji_widget.h"
#include "tests/support/wait_until.h"

namespace render_emoji_widget_test {

namespace {

QString tapCell(RenderEmojiWidget &panel, int i)
{
    QString chosen;
    QObject::connect(&panel, &RenderEmojiWidget::emojiChosen, &panel, [&](const QString &e) { chosen = e; });
    panel.scrollArea()->ensureVisible(panel.cellRect(i).center().x(), panel.cellRect(i).center().y());
    QTest::mouseClick(panel.grid(), Qt::LeftButton, Qt::NoModifier, panel.cellRect(i).center());
    return chosen;
}

TEST(RenderEmojiWidget, ShowsTheSeventyFiveCharactersAndNoPictures)
{
    RenderEmojiWidget panel;
    const QStringList cells = panel.cells();
    ASSERT_EQ(cells.size(), 75);
    EXPECT_EQ(cells, emotionData().first().nodes);
    for (const QString &cell : cells)
        EXPECT_FALSE(cell.startsWith(QStringLiteral("assets/"))) << cell.toStdString();
}

TEST(RenderEmojiWidget, TheGridUsesThePanelsWholeWidth)
{
    struct Case {
        int width;
        int columns;
    };
    // Cells at least 40 wide, 5 apart, inside a margin of 10: 8 columns at the width of 8 plain cells.
    const Case cases[] = {{375, 8}, {420, 9}, {700, 15}, {240, 5}, {239, 4}, {60, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        RenderEmojiWidget panel;
        panel.resize(c.width, 250);
        panel.show();
        test_wait::drain();
        ASSERT_EQ(panel.columns(), c.columns);
        const int rows = (75 + c.columns - 1) / c.columns;
        // The first cell sits in the margin's corner, the last of a row ends at the right margin.
        EXPECT_EQ(panel.cellRect(0).topLeft(), QPoint(10, 10));
        EXPECT_EQ(panel.cellRect(c.columns - 1).right(), c.width - 10 - 1);
        for (int i = 0; i < 75; ++i) {
            const QRect cell = panel.cellRect(i);
            EXPECT_GE(cell.width(), 40) << i;
            EXPECT_EQ(cell.height(), 40) << i;
            EXPECT_EQ(cell.top(), 10 + (i / c.columns) * 45) << i;
            if (i % c.columns > 0)
                EXPECT_EQ(cell.left(), panel.cellRect(i - 1).right() + 1 + 5) << i;
        }
        const int contentHeight = panel.grid()->heightForWidth(panel.grid()->width());
        EXPECT_EQ(contentHeight, 10 + rows * 40 + (rows - 1) * 5 + 10);
        // Nothing scrolls sideways; the rows that do not fit scroll under the app's one bar.
        EXPECT_EQ(panel.grid()->width(), panel.scrollArea()->viewport()->width());
        EXPECT_EQ(panel.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(panel.scrollBar()->objectName(), QStringLiteral("desktopScrollBar"));
        const bool overflows = contentHeight > panel.scrollArea()->viewport()->height();
        EXPECT_EQ(panel.scrollBar()->isVisible(), overflows);
        if (overflows) {
            panel.scrollBar()->setValue(panel.scrollBar()->maximum());
            EXPECT_EQ(panel.scrollArea()->verticalScrollBar()->value(), panel.scrollBar()->maximum());
        }
    }
}

TEST(RenderEmojiWidget, ATapHandsTheEntryUnchanged)
{
    RenderEmojiWidget panel;
    panel.resize(400, 250);
    panel.show();
    test_wait::drain();
    const QString fourteenth = tapCell(panel, 13);
    const QString twentySixth = tapCell(panel, 25);
    EXPECT_EQ(fourteenth, QStringLiteral("\U0001F634"));
    EXPECT_EQ(fourteenth, twentySixth);
    const QString thirtieth = tapCell(panel, 29);
    EXPECT_EQ(thirtieth, QStringLiteral("\U0001F472\u200D"));
    EXPECT_EQ(thirtieth.toUcs4().size(), 2);
    // A press that leaves its cell before the release chooses nothing.
    QString chosen;
    QObject::connect(&panel, &RenderEmojiWidget::emojiChosen, &panel, [&](const QString &e) { chosen = e; });
    QTest::mousePress(panel.grid(), Qt::LeftButton, Qt::NoModifier, panel.cellRect(0).center());
    QTest::mouseRelease(panel.grid(), Qt::LeftButton, Qt::NoModifier, panel.cellRect(1).center());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(RenderEmojiWidget, HiddenCategoriesTakeNoSpace)
{
    QList<EmotionCategory> data = emotionData();
    data[0].selected = false;
    RenderEmojiWidget panel(data);
    EXPECT_TRUE(panel.cells().isEmpty());
    EXPECT_EQ(panel.grid()->heightForWidth(panel.grid()->width()), 20);
}

} // namespace

} // namespace render_emoji_widget_test
