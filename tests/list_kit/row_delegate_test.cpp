// Rows laid out into named regions: texts read from the layout, clicks mapped to (row, region).
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "tests/list_kit/list_kit_fixtures.h"

namespace row_delegate_test {

using namespace listkit_test;

namespace {

// Checks how a row delegate divides a row into named regions and reports a click as a model index
// and a region name. The fixture shows a list of fifty people; a test asks the delegate for a
// row's layout as it lies in the view, aims mouse events at a region's centre and reads the answer
// from a spy on regionClicked. The last test needs no view and builds a RowLayout by hand.
class RowDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setRecords(people(0, 50));
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(360, 600);
        view.show();
    }

    // The view comes last because members are destroyed in reverse order: it goes first, while the
    // model and the delegate, which it points to but does not own, still exist.
    PersonModel model;
    PersonDelegate delegate;
    RefreshListView view;
};

TEST_F(RowDelegateTest, LayoutCarriesTheRowsTexts)
{
    const RowLayout layout = delegate.layoutInView(&view, model.index(3));
    EXPECT_EQ(layout.names(), (QStringList{QStringLiteral("avatar"), QStringLiteral("name"),
                                           QStringLiteral("note"), QStringLiteral("button:accept")}));
    EXPECT_EQ(layout.text(QStringLiteral("name")), QStringLiteral("p3"));
    EXPECT_EQ(layout.text(QStringLiteral("note")), QStringLiteral("note 3"));
    EXPECT_EQ(layout.text(QStringLiteral("button:accept")), QStringLiteral("接受"));
    EXPECT_TRUE(view.visualRect(model.index(3)).contains(layout.rect(QStringLiteral("avatar"))));
    // An unknown name is answered with an empty text and a null rectangle, so a caller can ask for
    // a region the row may not have.
    EXPECT_TRUE(layout.text(QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(layout.rect(QStringLiteral("missing")).isNull());
}

TEST_F(RowDelegateTest, ClickIsReportedAsRowAndRegion)
{
    QSignalSpy clicks(&delegate, &RowDelegate::regionClicked);
    struct Case {
        int row;
        QString region;
    };
    const QList<Case> cases{{3, QStringLiteral("button:accept")},
                            {0, QStringLiteral("avatar")},
                            {7, QStringLiteral("name")},
                            {9, QStringLiteral("note")},
                            {5, RowDelegate::rowRegion()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region.toStdString());
        clicks.clear();
        const QModelIndex index = model.index(c.row);
        const QRect row = view.visualRect(index);
        // The row's own area: the strip left of the avatar.
        const QPoint at = c.region == RowDelegate::rowRegion()
                              ? QPoint(row.left() + 2, row.center().y())
                              : delegate.layoutInView(&view, index).rect(c.region).center();
        click(view.viewport(), at);
        // ASSERT, since at(0) below would read past the end of an empty spy.
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clicks.at(0).at(0).toModelIndex(), index);
        EXPECT_EQ(clicks.at(0).at(1).toString(), c.region);
    }
}

TEST_F(RowDelegateTest, PressAndReleaseOnDifferentRegionsOrRowsIsNoClick)
{
    QSignalSpy clicks(&delegate, &RowDelegate::regionClicked);
    const RowLayout row2 = delegate.layoutInView(&view, model.index(2));
    const RowLayout row3 = delegate.layoutInView(&view, model.index(3));

    sendMouse(view.viewport(), QEvent::MouseButtonPress, row2.rect(QStringLiteral("avatar")).center(),
              Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease,
              row2.rect(QStringLiteral("button:accept")).center(), Qt::NoButton);
    // The second pair keeps the region and changes the row, so comparing region names alone would
    // report a click here.
    sendMouse(view.viewport(), QEvent::MouseButtonPress, row2.rect(QStringLiteral("avatar")).center(),
              Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, row3.rect(QStringLiteral("avatar")).center(),
              Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);

    // The next proper click still counts.
    click(view.viewport(), row3.rect(QStringLiteral("avatar")).center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toModelIndex().row(), 3);
}

TEST_F(RowDelegateTest, ClickOnAScrolledRowUsesItsPlaceOnScreen)
{
    QSignalSpy clicks(&delegate, &RowDelegate::regionClicked);
    // Thirty row heights plus 13 pixels leaves the rows off a whole-row boundary, so a hit test
    // that forgot the scroll offset, or rounded it to rows, could miss the button.
    view.verticalScrollBar()->setValue(RowDelegate::defaultRowHeight * 30 + 13);
    const QModelIndex index = model.index(32);
    click(view.viewport(),
          delegate.layoutInView(&view, index).rect(QStringLiteral("button:accept")).center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toModelIndex(), index);
    EXPECT_EQ(clicks.at(0).at(1).toString(), QStringLiteral("button:accept"));
}

TEST(RowLayoutTest, LaterRegionsLieAboveEarlierOnes)
{
    RowLayout layout;
    layout.add(QStringLiteral("bubble"), QRect(0, 0, 100, 40), QStringLiteral("hello"));
    // The button covers x 80 to 99 and y 10 to 29, wholly inside the bubble. The point (85, 15)
    // lies in both and goes to the region added later; (10, 10) lies in the bubble alone and (150,
    // 15) in neither.
    layout.add(QStringLiteral("button:retry"), QRect(80, 10, 20, 20));
    EXPECT_EQ(layout.regionAt(QPoint(10, 10)), QStringLiteral("bubble"));
    EXPECT_EQ(layout.regionAt(QPoint(85, 15)), QStringLiteral("button:retry"));
    EXPECT_TRUE(layout.regionAt(QPoint(150, 15)).isEmpty());
}

} // namespace

} // namespace row_delegate_test
