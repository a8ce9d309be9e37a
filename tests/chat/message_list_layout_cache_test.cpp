// The message list keeps row layouts only for the rows it used last: scrolling a long chat end to end never
// holds more than the bound, the rows on screen are always among them, and every row's height stays known
// without its layout, so scrolling back lays out only what shows.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <algorithm>

#include "tests/chat/message_list_test_support.h"

namespace message_list_layout_cache_test {

using namespace message_list_test;

TEST(MessageListLayoutCacheTest, ScrollingEndToEndStaysWithinTheBoundAndKeepsEveryHeight)
{
    rows_test::loadChinese();
    constexpr int kRows = 1200;
    constexpr int kBound = 40;
    open(1, kRows);
    auto list = makeList(480, 640);
    ChatItemDelegate *delegate = list->delegate();
    ASSERT_EQ(delegate->layoutCacheCapacity(), ChatItemDelegate::kLayoutCacheRows);
    delegate->setLayoutCacheCapacity(kBound);
    ChatMessageListView *view = list->listView();
    QScrollBar *bar = view->verticalScrollBar();

    list->jumpTo(list->maxExtent());
    view->viewport()->repaint();
    const int builtBefore = delegate->layoutsBuilt();
    int mostHeld = 0;
    int steps = 0;
    while (bar->value() < bar->maximum() && steps < 4 * kRows) {
        bar->setValue(bar->value() + bar->pageStep());
        view->viewport()->repaint();
        mostHeld = std::max(mostHeld, delegate->cachedLayouts());
        // The rows on screen are held: painting them again lays nothing out.
        const int built = delegate->layoutsBuilt();
        view->viewport()->repaint();
        ASSERT_EQ(delegate->layoutsBuilt(), built) << "step " << steps;
        ++steps;
    }
    ASSERT_EQ(list->offset(), 0);
    EXPECT_LE(mostHeld, kBound);
    EXPECT_GE(mostHeld, view->lastVisibleRow() - view->firstVisibleRow() + 1);
    // Every row was laid out on the way, and its height is still known now that most layouts are gone.
    EXPECT_GE(delegate->layoutsBuilt(), kRows);
    EXPECT_GT(delegate->layoutsBuilt() - builtBefore, kRows - kBound);
    int unmeasured = 0;
    for (int row = 0; row < view->heights().count(); ++row)
        unmeasured += view->heights().isMeasured(row) ? 0 : 1;
    EXPECT_EQ(unmeasured, 0);

    // Back at the oldest end: the content is as tall as measured, and only the rows shown are laid out again.
    const qreal extent = list->maxExtent();
    const int builtAtNewest = delegate->layoutsBuilt();
    list->jumpTo(extent);
    view->viewport()->repaint();
    EXPECT_EQ(list->maxExtent(), extent);
    EXPECT_EQ(view->firstVisibleRow(), 0);
    const int shown = view->lastVisibleRow() - view->firstVisibleRow() + 1;
    EXPECT_GT(delegate->layoutsBuilt() - builtAtNewest, 0);
    EXPECT_LE(delegate->layoutsBuilt() - builtAtNewest, shown);
    EXPECT_LE(delegate->cachedLayouts(), kBound);
}

TEST(MessageListLayoutCacheTest, AClearedConversationLeavesNoLayoutBehind)
{
    rows_test::loadChinese();
    open(1, 60);
    auto list = makeList(480, 640);
    list->view()->viewport()->repaint();
    ASSERT_GT(list->delegate()->cachedLayouts(), 0);
    vm().clearMessageList(kPeer, 0, true);
    test_wait::drain();
    EXPECT_EQ(list->delegate()->cachedLayouts(), 0);
    EXPECT_EQ(list->rowCount(), 0);
}

} // namespace message_list_layout_cache_test
