// A leading widget over few rows: the as-needed vertical bar shows exactly when the full range needs it and
// settles at once.
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "tests/list_kit/list_kit_fixtures.h"

namespace leading_scroll_bar_test {

using namespace listkit_test;

namespace {

// Counts the viewport's resizes; past a bound it pins the bar, so a bar that keeps coming and going ends
// the test instead of spinning the event loop.
struct ResizeWatch : QObject {
    explicit ResizeWatch(RefreshListView &view) : view(view) { view.viewport()->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && ++resizes == 50)
            view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return false;
    }
    RefreshListView &view;
    int resizes = 0;
};

QWidget *leadingOf(int height)
{
    auto *leading = new QWidget();
    auto *column = new QVBoxLayout(leading);
    auto *text = new QLabel(QString(300, QChar(0x4E66)));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *block = new QWidget();
    block->setFixedHeight(height);
    column->addWidget(block);
    return leading;
}

} // namespace

TEST(LeadingScrollBar, TheBarFollowsTheFullRangeAndSettles)
{
    struct Case {
        const char *what;
        int rows;
        int leadingBlock;
        bool bar;
    };
    const Case cases[] = {
        {"a tall widget over two rows", 2, 500, true},
        {"a short widget over two rows", 2, 20, false},
        {"a short widget over many rows", 200, 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PersonModel model;
        model.setRecords(people(0, c.rows));
        PersonDelegate delegate(false);
        RefreshListView view;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.setLeadingWidget(leadingOf(c.leadingBlock));
        view.resize(360, 600);
        ResizeWatch watch(view);
        view.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_LT(watch.resizes, 5);
        EXPECT_EQ(view.verticalScrollBar()->isVisible(), c.bar);
        EXPECT_EQ(view.verticalScrollBar()->maximum() > 0, c.bar);
        if (c.bar) {
            // The end of the range shows the last row.
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            const QRect last = view.visualRect(model.index(c.rows - 1));
            EXPECT_LE(last.bottom(), view.viewport()->height());
        }
    }
}

// The widget hidden gives the bar back to the scroll area; a policy the owner sets stays.
TEST(LeadingScrollBar, TheOwnersPolicyStays)
{
    PersonModel model;
    model.setRecords(people(0, 2));
    PersonDelegate delegate(false);
    RefreshListView view;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    QWidget *leading = leadingOf(500);
    view.setLeadingWidget(leading);
    view.resize(360, 600);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());

    leading->hide();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());

    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leading->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
}

} // namespace leading_scroll_bar_test
