/*
 * Exercises a popup menu in layers, from pure calculation to live widgets. The first group checks
 * the grid's shape, the placement arithmetic and the arrow's drawing without opening a window. The
 * second opens real menus over an overlay host and drives them with synthetic mouse, key and wheel
 * events. Its fixture switches the UI clock to manual before any widget exists and switches it
 * back after the window is gone, and its menus report into counters that the tests read
 * afterwards.
 */
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/components/overlay_host.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "app/views/chat/widget/popup_menu.h"
#include "app/views/chat/widget/triangle_painter.h"
#include "tests/support/wait_until.h"

namespace popup_menu_test {

namespace {

// Actions run from 1 to n, so the entry at index i carries action i + 1; the order checks and the
// tap test rely on that.
QList<MenuItemProvider> entries(int n)
{
    QList<MenuItemProvider> out;
    for (int i = 1; i <= n; ++i)
        out << MenuItemProvider{QIcon(), QStringLiteral("项%1").arg(i), i};
    return out;
}

// The debug lines written while one lives.
class CapturedLog {
public:
    // Qt has one message handler per process. The one replaced here is kept and put back by the
    // destructor, so nested instances must end in reverse order; until then messages are collected
    // and not passed on.
    CapturedLog() { m_previous = qInstallMessageHandler(&CapturedLog::handle); }
    ~CapturedLog() { qInstallMessageHandler(m_previous); }
    // Static because Qt takes a plain function pointer as handler, which has no instance to write
    // to. The list therefore outlives each CapturedLog and keeps its lines until somebody clears
    // it.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler m_previous = nullptr;
};

// A window of 400 × 800 whose overlay host sits 20 right and 30 down of the window's corner (so window and
// host coordinates differ), with the page the menu belongs to inside the host's content.
class PopupMenuTest : public ::testing::Test {
protected:
    // The clock goes manual before the first widget is built. The window must be exposed before a
    // test starts, since the tests send it input and check what is showing.
    void SetUp() override
    {
        ui_clock::setManual(true);
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        host = new OverlayHost(window.get());
        host->setGeometry(20, 30, 380, 770);
        page = new QWidget;
        host->setContent(page);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }
    void TearDown() override
    {
        // The widgets go first, then what they left pending is drained, and only then does the
        // clock return to normal, so nothing of this test runs on under the next one's clock.
        window.reset();
        test_wait::drain();
        ui_clock::setManual(false);
    }

    // A menu of `n` entries recording what it reports.
    PopupMenu *makeMenu(int n)
    {
        // The callbacks capture the fixture, so it has to outlive the menu. The caller gets a bare
        // pointer to an object that goes away after closing; tests that close a menu hold it in a
        // QPointer.
        return new PopupMenu(
            page, entries(n), [this](const MenuItemProvider &item) { clicked << item.action; },
            [this] { ++dismissed; });
    }

    // Maps to the top-level window, which adds the host's offset: a grid at (36, 230) inside the
    // host is reported at (56, 260).
    static QRect inWindow(QWidget *widget)
    {
        return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
    }

    // Owns the window, and through Qt's parent chain the host below it; `host` and `page` are
    // plain pointers that are invalid once it is reset.
    std::unique_ptr<QWidget> window;
    OverlayHost *host = nullptr;
    QWidget *page = nullptr;
    QList<int> clicked;
    int dismissed = 0;
};

TEST(GridMenuShape, ColumnsRowsAndCellsFollowTheCount)
{
    struct Case {
        int n, columns, rows, width, height;
        QList<int> perRow;
    };
    // With cells of 72 × 65 the size follows from the shape: 5 entries take 3 columns and 2 rows,
    // so 216 × 130, filled 3 and then 2. Four entries are the exception to filling a row first:
    // they make 2 × 2.
    const Case cases[] = {
        {1, 1, 1, 72, 65, {1}},      {2, 2, 1, 144, 65, {2}},     {3, 3, 1, 216, 65, {3}},
        {4, 2, 2, 144, 130, {2, 2}}, {5, 3, 2, 216, 130, {3, 2}}, {6, 3, 2, 216, 130, {3, 3}},
        {7, 4, 2, 288, 130, {4, 3}}, {8, 4, 2, 288, 130, {4, 4}}, {9, 4, 3, 288, 195, {4, 4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const GridMenuLayout::Shape shape = GridMenuLayout::calculateRowAndCol(c.n);
        EXPECT_EQ(shape.columns, c.columns);
        EXPECT_EQ(shape.rows, c.rows);
        GridMenuLayout grid(entries(c.n), MenuConfig(), {}, {});
        EXPECT_EQ(grid.menuSize(), QSize(c.width, c.height));
        QList<int> perRow(c.rows, 0);
        for (int i = 0; i < grid.cells().size(); ++i) {
            MenuItemWidget *cell = grid.cells().at(i);
            EXPECT_EQ(cell->size(), QSize(72, 65));
            EXPECT_EQ(cell->menuItem().action, i + 1) << "entries keep their order";
            EXPECT_EQ(cell->x() % 72, 0);
            // Integer division turns a cell's top into its row. For nine entries the last cell has
            // y 130, so row 2, which gives 4, 4, 1.
            ++perRow[cell->y() / 65];
        }
        EXPECT_EQ(perRow, c.perRow);
    }
}

TEST(GridMenuShape, NoEntriesGiveAnEmptyMenuAndADebugLine)
{
    CapturedLog log;
    // The list is shared by all instances, so lines from an earlier capture could satisfy the
    // check below.
    CapturedLog::lines().clear();
    GridMenuLayout grid({}, MenuConfig(), {}, {});
    EXPECT_EQ(grid.menuSize(), QSize(0, 0));
    EXPECT_TRUE(grid.cells().isEmpty());
    EXPECT_TRUE(CapturedLog::lines().contains(QStringLiteral("error menu items can not be null")));
}

TEST(PopupMenuPlacement, AboveBelowEdgesAndBottom)
{
    struct Case {
        const char *name;
        QRectF anchor;
        QSizeF menu;
        QSizeF screen;
        qreal topInset;
        QRectF expectedMenu;
        bool down;
    };
    const QSizeF screen(400, 800);
    // Above means top = anchor top - 10 - menu height, and it must be strictly greater than the
    // inset: 75 - 10 - 65 = 0 fails, 76 gives 1 and passes. Below starts 10 under the anchor.
    // Sideways the menu keeps 10 from the edge, so a centred left of 298 becomes 400 - 10 - 144 =
    // 246. On the 160 wide screen that shift would give 6, less than the margin, and the menu
    // stays at 78.
    const Case cases[] = {
        {"centred above", {100, 300, 200, 50}, {144, 65}, screen, 0, {128, 225, 144, 65}, true},
        {"near the top goes below", {100, 60, 200, 40}, {144, 65}, screen, 0, {128, 110, 144, 65}, false},
        {"just enough room above is not enough",
         {100, 75, 200, 40},
         {144, 65},
         screen,
         0,
         {128, 125, 144, 65},
         false},
        {"one more pixel is", {100, 76, 200, 40}, {144, 65}, screen, 0, {128, 1, 144, 65}, true},
        {"a top inset counts", {100, 100, 200, 40}, {144, 65}, screen, 30, {128, 150, 144, 65}, false},
        {"right edge", {350, 300, 40, 40}, {144, 65}, screen, 0, {246, 225, 144, 65}, true},
        {"left edge", {0, 300, 40, 40}, {144, 65}, screen, 0, {10, 225, 144, 65}, true},
        {"no room to move in from the right",
         {140, 300, 20, 40},
         {144, 65},
         {160, 800},
         0,
         {78, 225, 144, 65},
         true},
        {"pushed up from the bottom", {100, 40, 200, 740}, {288, 130}, screen, 0, {56, 670, 288, 130}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PopupMenu::Placement p =
            PopupMenu::calculateOffset(c.anchor, c.menu, c.screen, c.topInset, 0, 10);
        EXPECT_EQ(p.menu, c.expectedMenu);
        EXPECT_EQ(p.isDown, c.down);
        // The arrow: 15 × 10 centred on the anchor, under the menu when above, over it when below.
        EXPECT_EQ(p.arrow.size(), QSizeF(15, 10));
        // The arrow follows the anchor even when the menu was shifted: in the right edge case it
        // starts at 362.5 while the menu starts at 246.
        EXPECT_DOUBLE_EQ(p.arrow.left(), c.anchor.center().x() - 7.5);
        EXPECT_DOUBLE_EQ(p.arrow.top(), c.down ? p.menu.bottom() : p.menu.top() - 10);
    }
    // A keyboard (bottom inset) lifts the menu to its top.
    const PopupMenu::Placement lifted =
        PopupMenu::calculateOffset({100, 40, 200, 500}, {144, 65}, screen, 0, 300, 10);
    // Below the anchor the menu would span 550 to 615, but the inset leaves only 500, so its top
    // becomes 435.
    EXPECT_EQ(lifted.menu.top(), 800 - 300 - 65);
}

TEST(TrianglePainterShape, PointsAtTheAnchorAndOverlapsTheMenu)
{
    const QColor dark = QColor::fromRgba(0xC1232323);
    auto render = [](bool down) {
        // Starting from a transparent image, a pixel's alpha tells whether the triangle covers it.
        // Column 1 is covered only near the wide base, column 7 also near the tip.
        QImage image(15, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        TrianglePainter(down).paint(&p, QSizeF(15, 10));
        return image;
    };
    const QImage down = render(true);
    EXPECT_GT(qAlpha(down.pixel(1, 0)), 0) << "the base is at the top, against the menu";
    EXPECT_EQ(qAlpha(down.pixel(1, 9)), 0);
    EXPECT_GT(qAlpha(down.pixel(7, 8)), 0) << "the tip is at the bottom";
    const QImage up = render(false);
    EXPECT_EQ(qAlpha(up.pixel(1, 0)), 0);
    EXPECT_GT(qAlpha(up.pixel(1, 9)), 0) << "the base is at the bottom, against the menu";
    EXPECT_GT(qAlpha(up.pixel(7, 1)), 0);
    EXPECT_EQ(TrianglePainter(true).color(), dark);
    // The base lies one pixel beyond the box, so no seam shows against the menu.
    EXPECT_EQ(TrianglePainter(true).path({15, 10}).boundingRect(), QRectF(0, -1, 15, 11));
    EXPECT_EQ(TrianglePainter(false).path({15, 10}).boundingRect(), QRectF(0, 0, 15, 11));
}

TEST_F(PopupMenuTest, ShowsAtItsAnchorInWindowCoordinatesOverTheHost)
{
    PopupMenu *menu = makeMenu(7);
    EXPECT_FALSE(menu->isShowing());
    EXPECT_EQ(menu->screenSize(), QSize(400, 800));
    menu->show(QRect(150, 400, 100, 40));
    ASSERT_TRUE(menu->isShowing());
    EXPECT_EQ(menu->layer()->parentWidget(), host) << "the page's overlay host";
    EXPECT_EQ(menu->layer()->geometry(), host->rect());
    EXPECT_EQ(PopupMenu::showingIn(window.get()), menu);
    // 288 × 130 centred on x 200, above the anchor; the arrow under it points down at the anchor.
    EXPECT_EQ(inWindow(menu->grid()), QRect(56, 260, 288, 130));
    EXPECT_TRUE(menu->placement().isDown);
    const QRect arrow = inWindow(menu->arrow());
    // The arrow's box is 192.5 to 207.5 across and 390 to 400 down. Inequalities let the widget be
    // rounded outwards to whole pixels or be larger than that.
    EXPECT_LE(arrow.left(), 193);
    EXPECT_GE(arrow.right(), 206);
    EXPECT_LE(arrow.top(), 390);
    EXPECT_GE(arrow.bottom(), 399);
    EXPECT_EQ(menu->grid()->cells().size(), 7);
    EXPECT_EQ(menu->grid()->rows(), 2);
}

TEST_F(PopupMenuTest, ATapOnACellReportsItOnceThenCloses)
{
    QPointer<PopupMenu> menu = makeMenu(4);
    menu->show(QRect(100, 400, 200, 40));
    MenuItemWidget *third = menu->grid()->cells().at(2);
    // Two quick taps before the menu is gone: only the first counts.
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    // The cell must still exist here: the first click reports and starts the closing, but deletion
    // has to come later than the click itself.
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    EXPECT_EQ(clicked, QList<int>{3});
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(test_wait::until([&] { return menu.isNull(); }));
    EXPECT_TRUE(window->findChildren<QWidget *>(QStringLiteral("PopupMenuLayer")).isEmpty())
        << "nothing of the menu stays";
    EXPECT_EQ(PopupMenu::showingIn(window.get()), nullptr);
}

TEST_F(PopupMenuTest, AClickOutsideEscapeOrAWheelClosesWithoutATap)
{
    enum Way { click, escape, wheel };
    for (Way way : {click, escape, wheel}) {
        SCOPED_TRACE(int(way));
        clicked.clear();
        dismissed = 0;
        QPointer<PopupMenu> menu = makeMenu(2);
        menu->show(QRect(100, 400, 200, 40));
        QWidget *layer = menu->layer();
        if (way == click) {
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (way == escape) {
            QTest::keyClick(layer, Qt::Key_Escape);
        } else {
            QWheelEvent turn(QPointF(5, 5), layer->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(layer, &turn);
        }
        EXPECT_TRUE(clicked.isEmpty());
        EXPECT_EQ(dismissed, 1);
        // The menu may already be deleted at this point. If it is not, a second dismiss must leave
        // the count at 1.
        if (menu) {
            EXPECT_FALSE(menu->isShowing());
            menu->dismiss();
            EXPECT_EQ(dismissed, 1) << "the dismiss callback runs once";
        }
        ASSERT_TRUE(test_wait::until([&] { return menu.isNull(); }));
    }
}

TEST_F(PopupMenuTest, APageThatGoesTakesItsMenuAlong)
{
    QPointer<PopupMenu> menu = makeMenu(3);
    menu->show(QRect(100, 400, 200, 40));
    // The layer is a child of the host, not of the page, so deleting the page does not remove it
    // through Qt's ownership; the menu has to take it down.
    QPointer<QWidget> layer = menu->layer();
    delete page;
    page = nullptr;
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(layer.isNull());
    EXPECT_EQ(dismissed, 0) << "nobody is called back from a page being destroyed";
}

} // namespace

} // namespace popup_menu_test
