/*
 * Sends mouse events to a single menu cell and checks its background, its click callback, its
 * layout and what it paints. Time comes from a manual clock that moves only when a test advances
 * it, so whether a press becomes a tap or a long press does not depend on how fast the machine is.
 * Each click appends the entry's action number to a shared list, which the tests compare with the
 * cell's colour after the gesture.
 */
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/utils/ui_clock.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "tests/support/wait_until.h"

namespace menu_item_test {

namespace {

using namespace std::chrono_literals;

// The alpha byte comes first, so this is the grey 0x23 at alpha 0xC1, 193 of 255. QColor built
// directly from the number would ignore the alpha, hence fromRgba.
const QColor kDark = QColor::fromRgba(0xC1232323);

// Translucent colours lose a little to premultiplied storage.
bool near(const QColor &a, const QColor &b)
{
    // For example, 35 at alpha 193 is stored as 35 * 193 / 255, about 26, and comes back as 26 *
    // 255 / 193, about 34.
    return std::abs(a.alpha() - b.alpha()) <= 1 && std::abs(a.red() - b.red()) <= 2 &&
           std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

QIcon squareIcon(const QColor &colour)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// One cell alone in a window; the long press takes 500 ms of the manual clock.
class MenuCell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock mode and the press duration are shared by all cells, so both are set before
        // the cell is built.
        ui_clock::setManual(true);
        MenuItemWidget::setLongPressDuration(500ms);
        cell = std::make_unique<MenuItemWidget>(
            MenuItemProvider{squareIcon(QColor(0, 200, 0)), QStringLiteral("复制"), 3}, MenuConfig{}, true,
            [this](const MenuItemProvider &entry) { clicked.push_back(entry.action); });
        cell->show();
        ASSERT_TRUE(test_wait::forExposed(cell.get()));
    }
    void TearDown() override
    {
        // The cell goes before the clock is switched back, so it never lives through the change.
        cell.reset();
        ui_clock::setManual(false);
    }

    QPoint centre() const { return cell->rect().center(); }
    // Straight to the cell, as the window would deliver them to the widget under the press.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), cell->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        // sendEvent runs the handler before it returns, so colour and clicks can be checked on the
        // next line.
        QCoreApplication::sendEvent(cell.get(), &event);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // By Qt's convention the buttons of a release no longer include the one let go, whereas
        // those of a press already include the new one.
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void moveTo(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }

    QImage rendered() const
    {
        QImage image(cell->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves out the window's own background, so
        // what the cell does not paint stays transparent.
        cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    std::unique_ptr<MenuItemWidget> cell;
    std::vector<int> clicked;
};

TEST_F(MenuCell, isTheMenusCellSizeAndStartsTransparent)
{
    EXPECT_EQ(cell->size(), QSize(72, 65));
    EXPECT_EQ(cell->sizeHint(), QSize(72, 65));
    EXPECT_EQ(cell->color(), QColor(Qt::transparent));
    // Picture and title are centred as one column, 5 apart.
    EXPECT_EQ(cell->iconRect().size(), QSize(20, 20));
    EXPECT_EQ(cell->iconRect().center().x(), cell->titleRect().center().x());
    // QRect::bottom() is the last row inside the rectangle, so the gap needs the extra 1: a bottom
    // of 29 and a top of 35 leave 5 rows between.
    EXPECT_EQ(cell->titleRect().top() - cell->iconRect().bottom() - 1, 5);
    const int above = cell->iconRect().top();
    const int below = cell->height() - 1 - cell->titleRect().bottom();
    // An odd number of spare rows cannot be split evenly, so a difference of one is allowed.
    EXPECT_LE(std::abs(above - below), 1);
}

struct Gesture {
    const char *name;
    // Moves of the pointer while it is down, from the centre.
    std::vector<QPoint> moves;
    bool longPress;
    QColor after;
    int clicks;
};

TEST_F(MenuCell, gesturesLeaveTheBackgroundTheMenuExpects)
{
    // A move of (5, 3) still counts as a tap. Going 30 to the right stays inside the 72 wide cell,
    // so there the distance alone cancels the press, while 40 down from the centre leaves the 65
    // high cell. Once the long press has fired, moving away no longer clears the background, and
    // the release reports no click.
    const Gesture gestures[] = {
        {"tap", {}, false, kDark, 1},
        {"tapWithASmallWobble", {QPoint(5, 3)}, false, kDark, 1},
        {"pressedAndMovedAway", {QPoint(10, 0), QPoint(30, 0)}, false, QColor(Qt::transparent), 0},
        {"pressedLeavingTheCell", {QPoint(0, 40)}, false, QColor(Qt::transparent), 0},
        {"longPress", {}, true, kDark, 0},
        {"longPressThenMoved", {QPoint(30, 0)}, true, kDark, 0},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        // A tap or long press leaves the cell dark, so each gesture needs a new one; the
        // assignment deletes the previous cell.
        cell = std::make_unique<MenuItemWidget>(
            MenuItemProvider{QIcon(), QStringLiteral("转发"), 7}, MenuConfig{}, false,
            [this](const MenuItemProvider &e) { clicked.push_back(e.action); });
        cell->show();
        ASSERT_TRUE(test_wait::forExposed(cell.get()));
        clicked.clear();
        const QPoint start = centre();
        press(start);
        EXPECT_EQ(cell->color(), QColor(Qt::transparent));
        if (g.longPress)
            ui_clock::advance(500ms);
        QPoint at = start;
        for (const QPoint &m : g.moves) {
            // Moves count from the start and do not add up: (10, 0) then (30, 0) ends 30 away, not
            // 40. The release then happens at the last of them.
            at = start + m;
            moveTo(at);
        }
        release(at);
        EXPECT_EQ(cell->color(), g.after);
        EXPECT_EQ(static_cast<int>(clicked.size()), g.clicks);
        // front() on an empty list is undefined, so the action is read only where a click is
        // expected.
        if (g.clicks == 1) {
            EXPECT_EQ(clicked.front(), 7);
        }
    }
}

TEST_F(MenuCell, aPressJustShortOfTheLongPressIsStillATap)
{
    press(centre());
    ui_clock::advance(499ms);
    release(centre());
    EXPECT_EQ(clicked, std::vector<int>{3});
    // The long-press timer of the finished press must not turn the next press into a long press early.
    press(centre());
    EXPECT_EQ(cell->color(), QColor(Qt::transparent));
    // This is 500 ms after the first press but only 1 ms into the second. A timer left over from
    // the first would fire here, and the second click would be missing.
    ui_clock::advance(1ms);
    release(centre());
    EXPECT_EQ(clicked, (std::vector<int>{3, 3}));
}

TEST_F(MenuCell, otherButtonsDoNothing)
{
    press(centre(), Qt::RightButton);
    release(centre(), Qt::RightButton);
    EXPECT_EQ(cell->color(), QColor(Qt::transparent));
    EXPECT_TRUE(clicked.empty());
}

TEST_F(MenuCell, paintsTheBackgroundThePictureAndAWhiteTitle)
{
    QImage before = rendered();
    EXPECT_EQ(qAlpha(before.pixel(1, 1)), 0);
    press(centre());
    release(centre());
    const QImage after = rendered();
    EXPECT_TRUE(near(QColor::fromRgba(after.pixel(1, 1)), kDark));
    // The last pixel of the 72 by 65 cell; together with (1, 1) it shows that the background
    // reaches opposite corners.
    EXPECT_TRUE(near(QColor::fromRgba(after.pixel(71, 64)), kDark));
    // The icon is opaque and loses nothing to premultiplied storage, so the comparison can be
    // exact.
    EXPECT_EQ(QColor(after.pixel(cell->iconRect().center())), QColor(0, 200, 0));
    int white = 0;
    const QRect title = cell->titleRect();
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QColor c = QColor::fromRgba(after.pixel(x, y));
            // Glyph shapes depend on the font, so bright pixels are counted instead of compared
            // with an image. The dark background stays far below 200 and cannot be counted by
            // mistake.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++white;
        }
    }
    EXPECT_GT(white, 5) << "the title is drawn in white";
    // Beside the picture only the background shows.
    EXPECT_TRUE(near(
        QColor::fromRgba(after.pixel(cell->iconRect().left() - 2, cell->iconRect().center().y())), kDark));
}

} // namespace

} // namespace menu_item_test
