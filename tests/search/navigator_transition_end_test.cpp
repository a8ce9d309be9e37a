/*
 * Checks when a page's transition end completes, as opposed to its result. Popping a page
 * completes the result at once with the popped value, while the end waits until the page is
 * deleted and carries no value. The fixture gives each test a visible navigator with one page
 * already on its stack.
 */
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "app/router/navigator.h"
#include "tests/support/wait_until.h"

namespace navigator_transition_end_test {

// The end of a page's closing transition: after the page's result, once the page is gone from the screen.
class NavigatorTransitionEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(300, 400);
        m_navigator->pushPage(new QWidget, Navigator::Transition::none);
        m_navigator->show();
    }
    void TearDown() override
    {
        m_navigator.reset();
        // The duration is static and outlives the navigator, so it is set back for the tests that
        // follow.
        Navigator::setTransitionDurationMs(300);
        test_wait::drain();
    }
    std::unique_ptr<Navigator> m_navigator;
};

TEST_F(NavigatorTransitionEndTest, CompletesAfterTheResultOnceThePageIsGone)
{
    for (const int ms : {0, 40}) {
        SCOPED_TRACE(ms);
        Navigator::setTransitionDurationMs(ms);
        auto *page = new QWidget;
        QPointer<QWidget> alive(page);
        PageResult result = m_navigator->pushPage(page, Navigator::Transition::none);
        // Asked for before the pop, because a widget outside the stack gets an end that is already
        // complete.
        PageResult end = m_navigator->transitionEndOf(page);
        EXPECT_FALSE(end.isComplete());
        ASSERT_TRUE(m_navigator->pop(QVariant(7)));
        EXPECT_TRUE(result.isComplete());
        EXPECT_EQ(result.value(), std::optional<QVariant>(QVariant(7)));
        if (ms > 0) {
            // Still sliding out.
            EXPECT_TRUE(alive);
            EXPECT_FALSE(end.isComplete());
        }
        ASSERT_TRUE(test_wait::until([&] { return end.isComplete(); }, 5000));
        // The QPointer turns null on deletion, which proves the page was gone by the time the end
        // completed.
        EXPECT_FALSE(alive);
        EXPECT_EQ(end.value(), std::nullopt);
    }
}

TEST_F(NavigatorTransitionEndTest, AWidgetOutsideTheStackOrANavigatorGoingAwayEndsIt)
{
    QWidget outside;
    EXPECT_TRUE(m_navigator->transitionEndOf(&outside).isComplete());
    auto *page = new QWidget;
    m_navigator->pushPage(page, Navigator::Transition::none);
    PageResult end = m_navigator->transitionEndOf(page);
    // No pop and no event loop turn happens here: destruction itself must complete the end.
    m_navigator.reset();
    EXPECT_TRUE(end.isComplete());
}

} // namespace navigator_transition_end_test
