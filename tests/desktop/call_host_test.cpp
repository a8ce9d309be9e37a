/*
 * Checks a desktop host that shows a call's screen in a layer beside or over its ordinary content.
 * A view goes in through the static DesktopCallHost::present(), which works on the registered
 * host; from then on that host's own navigator holds the view, and popping or removing it there
 * takes the layer down again. Registration is process-wide and follows the hosts' lifetimes, so
 * the tests keep their hosts in local scope and the next one starts with none registered. The last
 * two tests repeat the checks inside FTabBar, where the host sits next to a rail.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_wiring.h"
#include "app/desktop/desktop_call_host.h"
#include "app/desktop/desktop_navigation.h"
#include "app/desktop/f_tab_bar.h"
#include "app/router/navigator.h"
#include "tests/support/wait_until.h"

namespace call_host_test {

namespace {

class CallHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_wiring::install();
        // A static setting, made before the test builds its navigators. With no transition time,
        // the short drains below don't have to wait for an animation to end.
        Navigator::setTransitionDurationMs(0);
    }
};

// A host over some content that can take focus, shown at the given size.
struct ShownHost {
    // Waits for the window to be exposed so that later geometry and focus checks run against a
    // window that is really up. EXPECT is used because gtest's fatal ASSERT macros can't be used
    // in a constructor.
    explicit ShownHost(QSize size)
    {
        auto *content = new QWidget;
        input = new QLineEdit(content);
        input->setObjectName(QStringLiteral("list-input"));
        input->setGeometry(10, 10, 200, 30);
        host = std::make_unique<DesktopCallHost>(content);
        host->resize(size);
        host->show();
        EXPECT_TRUE(test_wait::forExposed(host.get()));
    }
    std::unique_ptr<DesktopCallHost> host;
    // Borrowed: it is a child of the content handed to the host, so don't use it once the host is
    // gone.
    QLineEdit *input = nullptr;
};

// Returns a view without a parent. The caller owns it until present() accepts it, so a test whose
// view is refused has to delete it.
QWidget *callView()
{
    auto *view = new QLabel(QStringLiteral("通话中"));
    view->setObjectName(QStringLiteral("call-view"));
    view->setFocusPolicy(Qt::StrongFocus);
    return view;
}

// isVisibleTo() asks whether the layer would show if the host did, so a hidden ancestor of the
// host doesn't change the answer.
bool layerShown(DesktopCallHost &host)
{
    return host.callLayer()->isVisibleTo(&host);
}

// isAncestorOf() is false for the widget itself, hence the separate comparison. Null, as from
// childAt() on an empty spot or when nothing has focus, counts as outside.
bool within(const QWidget *area, const QWidget *w)
{
    return w && (w == area || area->isAncestorOf(w));
}

} // namespace

TEST_F(CallHostTest, TheCallLayerTakesTheDetailAreaWhenWideAndTheWholeContentWhenNarrow)
{
    struct Case {
        int width;
        int layerX;
        int layerWidth;
    };
    // In each row x and width add up to the host's width, e.g. 279 + 431 = 710. The 709 and 710
    // rows pin the switch: one pixel less and the layer starts at 0 and takes everything.
    const std::vector<Case> cases = {
        {1000, 301, 699}, {700, 0, 700}, {709, 0, 709}, {710, 279, 431}, {1400, 381, 1019},
    };
    for (const Case &c : cases) {
        ShownHost shown(QSize(c.width, 600));
        DesktopCallHost &host = *shown.host;
        QPointer<QWidget> view = callView();
        ASSERT_TRUE(DesktopCallHost::present(view)) << c.width;
        test_wait::drain();
        EXPECT_TRUE(layerShown(host));
        EXPECT_EQ(host.callLayer()->geometry(), QRect(c.layerX, 0, c.layerWidth, 600)) << c.width;
        EXPECT_EQ(view->size(), QSize(c.layerWidth, 600)) << "the call screen lays out for the layer";
        EXPECT_EQ(host.child()->geometry(), QRect(0, 0, c.width, 600));
        // What lies left of the layer stays reachable; the layer's area belongs to the call.
        if (c.layerX > 0) {
            // At width 1000 this probes (150, 25), a point on the line edit, which spans 10 to 209
            // across and 10 to 39 down.
            EXPECT_TRUE(within(host.child(), host.childAt(c.layerX / 2, 25))) << c.width;
        }
        EXPECT_TRUE(within(host.callLayer(), host.childAt(c.layerX + 5, 300))) << c.width;
    }
}

TEST_F(CallHostTest, IdleTheLayerIsHiddenAndOutOfTheFocusChain)
{
    ShownHost shown(QSize(1000, 600));
    DesktopCallHost &host = *shown.host;
    EXPECT_FALSE(layerShown(host));
    EXPECT_EQ(host.presented(), nullptr);
    // Something in the idle layer that could take focus if the layer were merely transparent.
    QWidget *base = host.navigator()->widgets().value(0);
    ASSERT_NE(base, nullptr);
    auto *bait = new QLineEdit(base);
    // Shown explicitly, so that it is the hidden layer, and not the line edit's own state, that
    // keeps it out of the Tab order.
    bait->show();

    host.activateWindow();
    // Activation and focus arrive through the event loop. Both are awaited because focusWidget()
    // is null while the application has no active window, and the key clicks need a target.
    WAIT_TRUE(QApplication::activeWindow() == &host, 2000);
    shown.input->setFocus();
    WAIT_TRUE(QApplication::focusWidget() == shown.input, 2000);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(within(host.callLayer(), QApplication::focusWidget()));
    }
    EXPECT_TRUE(within(host.child(), host.childAt(700, 300))) << "the content gets the pointer";
}

TEST_F(CallHostTest, OneCallAtATimeAndLeavingHidesTheLayer)
{
    ShownHost shown(QSize(1000, 600));
    DesktopCallHost &host = *shown.host;
    QPointer<QWidget> first = callView();
    ASSERT_TRUE(DesktopCallHost::present(first));
    EXPECT_EQ(host.presented(), first.data());
    EXPECT_EQ(Navigator::maybeOf(first), host.navigator());

    // A plain pointer is enough here: the refused view gets no parent, so only the delete below
    // destroys it.
    auto *second = callView();
    EXPECT_FALSE(DesktopCallHost::present(second)) << "a call is shown already";
    EXPECT_EQ(second->parent(), nullptr) << "the refused view is left to the caller";
    delete second;

    // Minimising pops the call screen: the layer goes away again.
    ASSERT_TRUE(host.navigator()->pop());
    WAIT_TRUE(!layerShown(host), 2000);
    EXPECT_EQ(host.presented(), nullptr);
    // Popping also destroys the view. The wait leaves room for a deletion that is deferred to the
    // event loop.
    WAIT_TRUE(first.isNull(), 2000);

    // Restoring presents it again in the same host; the end of the call removes it.
    QPointer<QWidget> restored = callView();
    ASSERT_TRUE(DesktopCallHost::present(restored));
    EXPECT_TRUE(layerShown(host));
    ASSERT_TRUE(host.navigator()->removeRoute(restored));
    WAIT_TRUE(!layerShown(host), 2000);
    EXPECT_TRUE(DesktopCallHost::present(callView())) << "free for the next call";
}

TEST_F(CallHostTest, PagesTheCallScreenPushesStayInTheHostAndKeepTheLayerUp)
{
    ShownHost shown(QSize(1000, 600));
    DesktopCallHost &host = *shown.host;
    QPointer<QWidget> view = callView();
    ASSERT_TRUE(DesktopCallHost::present(view));
    auto *inner = new QLabel(QStringLiteral("通话设置"));
    host.navigator()->pushPage(inner);
    EXPECT_EQ(Navigator::maybeOf(inner), host.navigator());
    // Only the inner page goes. The layer must tell this pop from one that removes the call's own
    // view, which presented() still has to report afterwards.
    ASSERT_TRUE(host.navigator()->pop());
    test_wait::drain();
    EXPECT_TRUE(layerShown(host)) << "the call is still on";
    EXPECT_EQ(host.presented(), view.data());
}

TEST_F(CallHostTest, WithoutAUsableHostPresentRefuses)
{
    // The same view is offered three times. Each refusal must leave it alive and without a parent,
    // or the next attempt and the final delete would break.
    auto *view = callView();
    EXPECT_FALSE(DesktopCallHost::present(view)) << "no host";

    {
        ShownHost shown(QSize(800, 600));
        EXPECT_EQ(DesktopCallHost::registered(), shown.host.get());
        // Removes the navigator from under a living host: being registered is not enough for
        // present() to succeed.
        delete shown.host->navigator();
        EXPECT_FALSE(DesktopCallHost::present(view)) << "its navigator is gone";
    }
    EXPECT_EQ(DesktopCallHost::registered(), nullptr);
    EXPECT_FALSE(DesktopCallHost::present(view)) << "the host is gone";
    EXPECT_EQ(view->parent(), nullptr);
    delete view;
}

TEST_F(CallHostTest, TheLatestHostIsRegisteredAndEachUnregistersOnlyItself)
{
    auto earlier = std::make_unique<DesktopCallHost>(new QWidget);
    auto later = std::make_unique<DesktopCallHost>(new QWidget);
    EXPECT_EQ(DesktopCallHost::registered(), later.get());
    // The older host goes first, so a destructor that cleared the registration without comparing
    // would wipe out the newer host here.
    earlier.reset();
    EXPECT_EQ(DesktopCallHost::registered(), later.get());
    later.reset();
    EXPECT_EQ(DesktopCallHost::registered(), nullptr);
}

TEST_F(CallHostTest, ACallThatEndsWithItsHostChangesNothingLater)
{
    auto shown = std::make_unique<ShownHost>(QSize(1000, 600));
    QPointer<QWidget> view = callView();
    ASSERT_TRUE(DesktopCallHost::present(view));
    shown.reset(); // the host goes, its navigator completes the call's page on the way out
    // Runs what the teardown left queued, so late work that still reaches for the destroyed host
    // happens inside this test.
    test_wait::drain();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(DesktopCallHost::registered(), nullptr);
}

TEST_F(CallHostTest, InTheShellTheLayerCoversTheContentButNotTheRail)
{
    struct Case {
        int windowWidth;
        int layerX; // in the shell
        int layerWidth;
    };
    // Content areas of 700 and 1000 next to the 72-wide rail.
    const std::vector<Case> cases = {{772, 72, 700}, {1072, 72 + 301, 699}};
    for (const Case &c : cases) {
        FTabBar shell;
        shell.resize(c.windowWidth, 720);
        shell.show();
        ASSERT_TRUE(test_wait::forExposed(&shell));
        test_wait::drain();
        EXPECT_EQ(DesktopCallHost::registered(), shell.callHost());
        ASSERT_TRUE(DesktopCallHost::present(callView()));
        test_wait::drain();
        QWidget *layer = shell.callHost()->callLayer();
        // The layer's own geometry is relative to its parent, so its origin is mapped to the shell
        // before comparing.
        EXPECT_EQ(QRect(layer->mapTo(&shell, QPoint(0, 0)), layer->size()),
                  QRect(c.layerX, 0, c.layerWidth, 720))
            << c.windowWidth;
        EXPECT_TRUE(within(shell.rail(), shell.childAt(36, 100))) << "the rail stays usable";
    }
}

TEST_F(CallHostTest, ARootPageOverTheShellLeavesTheHostMounted)
{
    Navigator root;
    root.setRoot(true);
    root.resize(1100, 720);
    root.show();
    ASSERT_TRUE(test_wait::forExposed(&root));
    auto *shell = new FTabBar;
    root.pushPage(shell);
    auto *cover = new QLabel(QStringLiteral("全屏页面"));
    root.pushPage(cover);
    test_wait::drain();
    ASSERT_FALSE(shell->isVisible());

    QPointer<QWidget> view = callView();
    EXPECT_EQ(DesktopCallHost::registered(), shell->callHost());
    ASSERT_TRUE(DesktopCallHost::present(view));
    // Checked by ancestry, because the covered shell is hidden and the view can't be visible yet.
    EXPECT_TRUE(shell->callHost()->isAncestorOf(view));
    EXPECT_EQ(root.topPage(), cover) << "the call waits under the covering page";

    root.pop();
    test_wait::drain();
    EXPECT_TRUE(view->isVisible()) << "back on the shell, the call shows";
}

} // namespace call_host_test
