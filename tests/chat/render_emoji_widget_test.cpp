// The emoji panel: the catalogue's 75 characters in rows of 8 and nothing of its picture sets; a tap hands
// the entry unchanged.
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

TEST(RenderEmojiWidget, ShowsTheSeventyFiveCharactersInRowsOfEightAndNoPictures)
{
    RenderEmojiWidget panel;
    const QStringList cells = panel.cells();
    ASSERT_EQ(cells.size(), 75);
    EXPECT_EQ(cells, emotionData().first().nodes);
    for (const QString &cell : cells)
        EXPECT_FALSE(cell.startsWith(QStringLiteral("assets/"))) << cell.toStdString();
    // Cells 40 × 40, 5 apart, inside a margin of 10; the ninth starts the second row, the last row has three.
    EXPECT_EQ(panel.cellRect(0), QRect(10, 10, 40, 40));
    EXPECT_EQ(panel.cellRect(7), QRect(10 + 7 * 45, 10, 40, 40));
    EXPECT_EQ(panel.cellRect(8), QRect(10, 55, 40, 40));
    EXPECT_EQ(panel.cellRect(74).top(), 10 + 9 * 45);
    EXPECT_EQ(panel.grid()->height(), 10 + 10 * 40 + 9 * 5 + 10);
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
    EXPECT_EQ(panel.grid()->height(), 20);
}

} // namespace

} // namespace render_emoji_widget_test
