/*
 * Drives an IndexBar in a shown window with hand-made mouse events and checks its geometry, the
 * letters it reports and where its bubble stands. Each test builds its own BarHost, whose callback
 * collects the reported letters. Events go straight to the bar and are handled before the call
 * returns, so results are read without waiting. A press in the strip has to come first, as a move
 * alone reports nothing.
 */
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

#include "app/views/contact/widget/index_bar.h"
#include "tests/support/wait_until.h"

namespace index_bar_test {

namespace {

// A window 540 high: the bar is 270 high from 67 down, each letter 10 high.
struct BarHost {
    QWidget window;
    QStringList reported;
    IndexBar *bar = nullptr;

    BarHost()
    {
        window.resize(400, 540);
        bar = new IndexBar([this](const QString &letter) { reported << letter; }, &window);
        window.show();
        test_wait::forExposed(&window);
    }

    // sendEvent delivers to the bar whatever the position, so y may lie above or below it, as in a
    // drag that leaves the bar.
    void send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF local(x, y);
        QMouseEvent event(type, local, bar->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }
    void press(int y, int x = IndexBar::kWidth - 10)
    {
        send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    // A move names no changed button but the left one as held, as Qt does during a drag; a release
    // is the reverse.
    void move(int y) { send(QEvent::MouseMove, IndexBar::kWidth - 10, y, Qt::NoButton, Qt::LeftButton); }
    void release(int y)
    {
        send(QEvent::MouseButtonRelease, IndexBar::kWidth - 10, y, Qt::LeftButton, Qt::NoButton);
    }
};

} // namespace

TEST(IndexBarTest, SitsAtTheRightEdgeFromAnEighthDownHalfTheWindowHigh)
{
    BarHost host;
    EXPECT_EQ(host.bar->geometry(), QRect(400 - 120, 67, 120, 270));
    host.window.resize(500, 800);
    EXPECT_EQ(host.bar->geometry(), QRect(500 - 120, 100, 120, 400));
    EXPECT_EQ(IndexBar::letters().size(), 27);
    EXPECT_EQ(IndexBar::letters().last(), QStringLiteral("#"));
}

TEST(IndexBarTest, PressAndDragReportTheLetterUnderThePointerClampedToTheBar)
{
    BarHost host;
    EXPECT_TRUE(host.bar->bubbleHidden());
    struct Step {
        int y;
        const char *letter;
    };
    // Above the bar, the first letters, a letter no list needs to hold, the last one, below the bar.
    const Step steps[] = {{-40, "A"}, {0, "A"}, {9, "A"}, {10, "B"}, {165, "Q"}, {269, "#"}, {900, "#"}};
    host.press(steps[0].y);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.y);
        // The press above already was the first step; moving there again would add an eighth
        // report.
        if (step.y != steps[0].y)
            host.move(step.y);
        EXPECT_EQ(host.reported.last(), QString::fromLatin1(step.letter));
        EXPECT_EQ(host.bar->currentLetter(), QString::fromLatin1(step.letter));
        EXPECT_FALSE(host.bar->bubbleHidden());
        const int index = int(IndexBar::letters().indexOf(QString::fromLatin1(step.letter)));
        // Q has index 16, so 16 * 2.2 / 28 - 1.1 is about 0.157; the last letter, index 26, stands
        // at about 0.943, short of 1.1.
        EXPECT_NEAR(host.bar->bubblePosition(), index * 2.2 / 28 - 1.1, 1e-12);
    }
    // Steps that stay on one letter count too: A is reported three times and # twice, seven
    // reports in all.
    EXPECT_EQ(host.reported.size(), std::size(steps));
    host.release(900);
    EXPECT_TRUE(host.bar->bubbleHidden());
    EXPECT_EQ(host.bar->currentLetter(), QStringLiteral("#")); // kept for the next touch

    // Only the right 30 take a press; a move without a press reports nothing.
    host.press(100, 50);
    host.move(120);
    EXPECT_EQ(host.reported.size(), std::size(steps));
    EXPECT_TRUE(host.bar->bubbleHidden());
}

TEST(IndexBarTest, TheBubbleFollowsTheLetterInTheLeftArea)
{
    BarHost host;
    host.press(0);
    const QRect first = host.bar->bubbleRect();
    host.move(269);
    const QRect last = host.bar->bubbleRect();
    EXPECT_EQ(first.size(), QSize(40, 40));
    EXPECT_LT(first.top(), last.top());
    EXPECT_LE(last.right(), IndexBar::kWidth - IndexBar::kStripWidth);
    EXPECT_EQ(first.left(), last.left());
    // -1.1 puts the top bubble a little above the bar's top edge.
    EXPECT_LT(first.top(), 0);
}

} // namespace index_bar_test
