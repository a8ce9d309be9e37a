/*
 * Exercises the two-pane desktop workspace with real widgets: pane geometry, page lifetime, back
 * navigation, dialogs, keyboard focus, the screen size pages see, and where chats open. The
 * fixture nests the workspace in the first page of a root navigator, so two navigators exist and
 * the tests tell them apart by depth and top widget. A selection flows from the owner into the
 * detail navigator and then into the workspace's visibility flag; a page closed inside the pane
 * flows back through a callback that clears the selection. Separate tests cover the list width
 * formula and the drag-scrolling region.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "app/app_wiring.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/pane_scope.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat.h"
#include "tests/support/wait_until.h"

namespace workspace_test {

namespace {

// A detail page with some state of its own (the typed text) and a field that can take focus.
class NotePage : public QWidget {
public:
    explicit NotePage(const QString &name)
    {
        setObjectName(name);
        auto *column = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName(name + QStringLiteral("-field"));
        column->addWidget(field);
        // A second field gives Tab somewhere to go inside the page; the focus test checks that it
        // is reached.
        second = new QLineEdit(this);
        column->addWidget(second);
    }
    QLineEdit *field = nullptr;
    QLineEdit *second = nullptr;
};

// The owner of a workspace as a feature has it: a list with two fields, a detail pane whose page follows
// the selection, and a selection dropped when the pane reports the page closed.
struct Owner {
    Owner()
    {
        list = new QWidget;
        list->setObjectName(QStringLiteral("owner-list"));
        auto *column = new QVBoxLayout(list);
        listField = new QLineEdit(list);
        listField->setObjectName(QStringLiteral("list-field"));
        column->addWidget(listField);
        column->addWidget(new QLineEdit(list));
        placeholder = new QLabel(QStringLiteral("nothing chosen"));
        // The callback captures this Owner, so the object must stay at one address while the
        // navigator can still report a close. It runs when the page is popped in the pane, not
        // when select() replaces it, so closes counts just the closings the owner did not ask for.
        detail = new DesktopDetailNavigator(placeholder, std::nullopt, [this] {
            ++closes;
            // Clearing the selection also turns the detail off, which is what brings the list back
            // in a narrow workspace.
            select(std::nullopt);
        });
        workspace = new DesktopWorkspace(list, detail, false);
    }

    // Keeps selection, pane page and workspace visibility in step, so tests go through it unless
    // they want these to differ. The current key again keeps the existing page, another key builds
    // a new NotePage, and nullopt leaves just the placeholder.
    void select(std::optional<QString> key)
    {
        selection = key;
        if (key) {
            const QString name = *key;
            // The name is captured by value, so the factory does not depend on this function's
            // locals when the navigator runs it.
            detail->setPage(Navigator::KeyedPage{name, [name] { return new NotePage(name); }});
        } else {
            detail->setPage(std::nullopt);
        }
        workspace->setShowDetail(key.has_value());
    }

    // Null when the pane's top page is not a NotePage, as with the bare placeholder, so callers
    // select a key before they dereference the result.
    NotePage *page() const { return dynamic_cast<NotePage *>(detail->topPage()); }

    QWidget *list = nullptr;
    QLineEdit *listField = nullptr;
    QLabel *placeholder = nullptr;
    DesktopDetailNavigator *detail = nullptr;
    DesktopWorkspace *workspace = nullptr;
    std::optional<QString> selection;
    int closes = 0;
};

// A window with the root navigator; its first page holds the workspace.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Page changes then complete without an animation, and the tests can read visibility and
        // depth right after a push or pop.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        root = new Navigator(window.get());
        root->setRoot(true);
        auto *home = new QWidget;
        auto *layout = new QVBoxLayout(home);
        // Without margins the workspace is exactly as large as the window; resize() asserts this
        // and the expected rectangles depend on it.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(owner.workspace);
        root->pushPage(home, Navigator::Transition::none);
        window->show();
        resize(1000, 600);
    }

    // Sets the size of everything and checks that the workspace got it. The ASSERT leaves just
    // this helper, so a test body that calls it still runs on after a failure.
    void resize(int w, int h)
    {
        window->resize(w, h);
        // No layout manages the root navigator inside the window, so its geometry has to be set by
        // hand along with the window's.
        root->setGeometry(0, 0, w, h);
        test_wait::drain(2);
        ASSERT_EQ(owner.workspace->size(), QSize(w, h));
    }

    // Window coordinates make rectangles from different panes comparable: the detail pane of a
    // 1000 wide window starts at x 301, after a 300 wide list and the 1 pixel divider.
    static QRect inWindow(QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

    // Declared before the window and therefore destroyed after it: the close callback points into
    // owner, which must still exist while the window takes its widgets down.
    Owner owner;
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
};

} // namespace

// The share is cut to a whole number and then clamped. 1266 gives 379.8 and so 379, 1267 gives
// 380.1 and so 380; 926 gives 277.8, which the lower bound lifts to 278. A width of 0 still yields
// 278, so the function alone does not decide whether a list fits.
TEST(WorkspaceListWidth, ThirtyPercentClampedTo278Through380)
{
    const struct {
        int width;
        int list;
    } cases[] = {{1000, 300}, {900, 278},  {1400, 380}, {709, 278},  {926, 278},
                 {930, 279},  {1266, 379}, {1267, 380}, {2000, 380}, {0, 278}};
    for (const auto &c : cases)
        EXPECT_EQ(desktop_workspace::desktopWorkspaceListWidth(c.width), c.list) << c.width;
}

// Covers both sides of the limit: 710 still has two panes, 709 has one, and showDetail then picks
// which. With two panes showDetail changes nothing in the geometry, as the detail side is visible
// even without a selection.
TEST_F(WorkspaceTest, PanesSitSideBySideFrom710AndOneFillsTheWorkspaceBelow)
{
    const struct {
        int width;
        bool showDetail;
        bool twoPanes;
        int listWidth; // of the list pane when shown
        // A value of -1 here or in listWidth marks a hidden pane. With two panes this is the list
        // width plus 1 for the divider, for example 278 + 1 = 279 at width 900.
        int detailLeft;
    } cases[] = {
        {1000, false, true, 300, 301}, {900, false, true, 278, 279}, {1400, true, true, 380, 381},
        {710, false, true, 278, 279},  {709, false, false, 709, -1}, {709, true, false, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The cases share one workspace, so each sets its flag and its width anew and also tests
        // the change from the state before it.
        owner.workspace->setShowDetail(c.showDetail);
        resize(c.width, 500);
        DesktopWorkspace *ws = owner.workspace;
        EXPECT_EQ(ws->isTwoPane(), c.twoPanes);
        EXPECT_EQ(ws->listPane()->objectName(), QStringLiteral("workspace-list"));
        EXPECT_EQ(ws->detailPane()->objectName(), QStringLiteral("workspace-detail"));
        EXPECT_EQ(ws->divider()->objectName(), QStringLiteral("workspace-divider"));
        EXPECT_EQ(ws->listPane()->isVisible(), c.listWidth > 0);
        EXPECT_EQ(ws->detailPane()->isVisible(), c.detailLeft >= 0);
        EXPECT_EQ(ws->divider()->isVisible(), c.twoPanes);
        if (c.listWidth > 0) {
            EXPECT_EQ(ws->listPane()->geometry(), QRect(0, 0, c.listWidth, 500));
        }
        if (c.twoPanes) {
            EXPECT_EQ(ws->divider()->geometry(), QRect(c.listWidth, 0, 1, 500));
        }
        if (c.detailLeft >= 0) {
            // The detail pane takes what is left: at width 1000 that is 1000 - 301 = 699.
            EXPECT_EQ(ws->detailPane()->geometry(), QRect(c.detailLeft, 0, c.width - c.detailLeft, 500));
        }
        // The pane widgets fill their frames.
        EXPECT_EQ(owner.list->geometry(), ws->listPane()->rect());
        EXPECT_EQ(owner.detail->geometry(), ws->detailPane()->rect());
    }
}

TEST_F(WorkspaceTest, AnOpenPageSurvivesTheWorkspaceNarrowingAndWideningAgain)
{
    // At the fixture's 1000 pixels both panes show. The page gets typed text here, which a rebuilt
    // page would not have.
    owner.select(QStringLiteral("chat-a"));
    NotePage *page = owner.page();
    ASSERT_NE(page, nullptr);
    page->field->setText(QStringLiteral("draft"));

    // Below 710 with a selection the list is hidden, not destroyed, which is why its field can
    // still be filled while out of sight.
    resize(700, 500);
    EXPECT_FALSE(owner.workspace->listPane()->isVisible()) << "only the open page shows";
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(inWindow(page).width(), 700);

    owner.listField->setText(QStringLiteral("search"));
    resize(1000, 500);
    EXPECT_TRUE(owner.workspace->listPane()->isVisible());
    EXPECT_EQ(owner.page(), page) << "the same page, not a new one";
    EXPECT_EQ(page->field->text(), QStringLiteral("draft"));
    EXPECT_EQ(owner.listField->text(), QStringLiteral("search"));
    // Back in two panes the page has its old place: x 301 and the remaining 699 pixels.
    EXPECT_EQ(inWindow(page), QRect(301, 0, 699, 500));
}

TEST_F(WorkspaceTest, NarrowSelectingShowsOnlyTheDetailAndGoingBackReturnsToTheList)
{
    // At 700 wide and with nothing selected the list is the single visible pane; the placeholder
    // is not shown in its stead.
    resize(700, 500);
    EXPECT_TRUE(owner.workspace->listPane()->isVisible());
    EXPECT_FALSE(owner.workspace->detailPane()->isVisible());

    owner.select(QStringLiteral("chat-a"));
    EXPECT_FALSE(owner.workspace->listPane()->isVisible());
    EXPECT_TRUE(owner.page()->isVisible());

    // The user's back action inside the pane.
    QTest::keyClick(owner.detail, Qt::Key_Escape);
    // Escape pops the page, the navigator calls the close callback, and that runs select(nullopt),
    // which shows the list again. One count means the select() inside the callback did not report
    // a second close.
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(owner.selection, std::nullopt);
    EXPECT_TRUE(owner.workspace->listPane()->isVisible());
    EXPECT_FALSE(owner.workspace->detailPane()->isVisible());
    EXPECT_EQ(root->depth(), 1) << "the root navigator was not touched";
}

TEST_F(WorkspaceTest, PoppingTheDetailPageInTheWideLayoutShowsThePlaceholder)
{
    owner.select(QStringLiteral("chat-a"));
    // The placeholder is an ordinary bottom entry with its own key, so a pane with one page open
    // has depth 2 and popping that page uncovers it.
    EXPECT_EQ(owner.detail->pageKeys(), (QStringList{DesktopDetailNavigator::placeholderKey, "chat-a"}));
    EXPECT_FALSE(owner.placeholder->isVisible());

    ASSERT_TRUE(owner.detail->pop());
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(owner.detail->pageKeys(), QStringList{DesktopDetailNavigator::placeholderKey});
    EXPECT_TRUE(owner.placeholder->isVisible());
    EXPECT_TRUE(owner.workspace->listPane()->isVisible());
    // A refused pop returns false, which tells the caller that nothing in the pane was left to
    // close.
    EXPECT_FALSE(owner.detail->pop()) << "the placeholder itself never leaves";
}

TEST_F(WorkspaceTest, OnlyTheCurrentPageLeavingWhileThePaneLivesCountsAsClosing)
{
    owner.select(QStringLiteral("chat-a"));
    // A QPointer turns null when the widget is deleted, so the test can watch the old page go
    // without touching freed memory.
    QPointer<QWidget> first = owner.page();
    owner.select(QStringLiteral("chat-a"));
    EXPECT_EQ(owner.page(), first) << "the same key keeps the page";

    owner.select(QStringLiteral("chat-b"));
    EXPECT_EQ(owner.closes, 0) << "the old page left because the owner chose another";
    EXPECT_EQ(owner.detail->pageKeys(), (QStringList{DesktopDetailNavigator::placeholderKey, "chat-b"}));
    // The replaced page need not be deleted at the moment select() returns, hence the wait with an
    // upper limit.
    test_wait::until([&] { return first.isNull(); }, 2000);
    EXPECT_TRUE(first.isNull());

    // A page pushed inside the pane stays there and leaves without closing the selection.
    auto *pushed = new QLabel(QStringLiteral("member list"));
    // The router finds its navigator from the context widget. The context lies in the detail pane,
    // so the label lands there and the root depth stays 1.
    RouterManager::open(owner.page(), pushed);
    EXPECT_EQ(owner.detail->topWidget(), pushed);
    EXPECT_EQ(root->depth(), 1);
    // Pops the label, which lies above the keyed page. The selected page stays, so this must not
    // count as a close.
    ASSERT_TRUE(owner.detail->pop());
    EXPECT_EQ(owner.closes, 0);
    EXPECT_EQ(owner.selection, QStringLiteral("chat-b"));

    owner.select(std::nullopt);
    EXPECT_EQ(owner.closes, 0);

    // A pane going away with its page open reports nothing.
    owner.select(QStringLiteral("chat-c"));
    int lateCloses = 0;
    // Replaces the owner's handler, so a report during destruction would be counted in this local
    // and would not call select() on widgets that are going away.
    owner.detail->setOnClose([&] { ++lateCloses; });
    // Deleting a child takes it out of its parent, so the window will not delete it again. The
    // pointers in owner dangle from here on, and nothing below may use them.
    delete owner.workspace;
    EXPECT_EQ(lateCloses, 0);
}

// The navigator nearest to the context decides: a dialog from the pane leaves the list uncovered,
// one from the list blocks the whole window.
TEST_F(WorkspaceTest, ADialogFromThePaneCoversThePaneAndFromTheListTheWindow)
{
    owner.select(QStringLiteral("chat-a"));
    struct Case {
        const char *from;
        QWidget *context;
        Navigator *expected;
    };
    const Case cases[] = {{"pane page", owner.page()->field, owner.detail}, {"list", owner.listField, root}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(desktop_workspace::useRootNavigator(c.context), c.expected == root);
        auto *dialog = new QLabel(QStringLiteral("确定要删除该用户？"));
        NavigatorDialogOptions options;
        options.useRootNavigator = desktop_workspace::useRootNavigator(c.context);
        auto shown = Navigator::showDialog(c.context, dialog, options);
        ASSERT_EQ(c.expected->topWidget(), dialog);
        EXPECT_EQ(c.expected->kindOf(dialog), Navigator::EntryKind::dialog);
        const QRect barrier = inWindow(c.expected->hostOf(dialog));
        // The dialog's host spans its navigator: the full 1000 by 600, or the pane's 699 pixels
        // from x 301.
        EXPECT_EQ(barrier, c.expected == root ? QRect(0, 0, 1000, 600) : QRect(301, 0, 699, 600));
        // The dialog has to go before the next case, or it would remain above the page in the pane
        // while the list case runs.
        ASSERT_TRUE(c.expected->pop());
    }
    EXPECT_EQ(owner.closes, 0) << "closing a dialog is no closing of the page";
}

TEST_F(WorkspaceTest, TheLoginRequiredDialogFollowsTheSameRule)
{
    LoginRouter::setDialogBuilder([] { return new QLabel(QStringLiteral("请先登录")); });
    owner.select(QStringLiteral("chat-a"));
    QWidget *fromPane = owner.page()->field;
    auto inPane = LoginRouter::goToLogin(fromPane);
    // Depth 3 is the placeholder, the chat page and the dialog. The push is waited for, since it
    // need not have happened when goToLogin() returns.
    ASSERT_TRUE(test_wait::until([&] { return owner.detail->depth() == 3; }, 2000));
    EXPECT_EQ(owner.detail->kindOf(owner.detail->topWidget()), Navigator::EntryKind::dialog);
    EXPECT_EQ(root->depth(), 1);

    auto fromList = LoginRouter::goToLogin(owner.listField);
    // The dialog in the pane is still open. The second one goes on the root, where depth 2 is the
    // home page and the dialog, and the pane's depth must stay at 3.
    ASSERT_TRUE(test_wait::until([&] { return root->depth() == 2; }, 2000));
    EXPECT_EQ(root->kindOf(root->topWidget()), Navigator::EntryKind::dialog);
    EXPECT_EQ(owner.detail->depth(), 3);
}

TEST_F(WorkspaceTest, KeyboardFocusNeverReachesAHiddenPaneAndStaysInsideTheDetailPane)
{
    // Qt gives a widget keyboard focus just within the active window, so without this step
    // hasFocus() stays false and the Tab presses have no target.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(test_wait::until([&] { return window->isActiveWindow(); }, 5000));

    // Narrow, nothing selected: the detail pane holds a page, but hidden.
    resize(700, 500);
    // Goes to the navigator directly because select() would also show the detail pane, and this
    // part needs a page with fields that exists but is hidden.
    owner.detail->setPage(
        Navigator::KeyedPage{QStringLiteral("hidden"), [] { return new NotePage("hidden"); }});
    ASSERT_FALSE(owner.workspace->detailPane()->isVisible());
    owner.listField->setFocus();
    ASSERT_TRUE(owner.listField->hasFocus());
    // Eight presses are more than the list's two fields need, so the focus has to wrap and would
    // enter the hidden pane if it were in the Tab chain.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_FALSE(owner.workspace->detailPane()->isAncestorOf(QApplication::focusWidget())) << i;
    }

    // Wide, with a page: Tab cycles through the page's fields without leaving the pane.
    owner.select(QStringLiteral("chat-a"));
    resize(1000, 500);
    owner.page()->field->setFocus();
    ASSERT_TRUE(owner.page()->field->hasFocus());
    // Staying inside the pane would also hold if Tab did nothing, so the visited widgets are
    // collected and the second field must be among them.
    QSet<QWidget *> seen;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(owner.detail->isAncestorOf(QApplication::focusWidget())) << i;
        seen.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(seen.contains(owner.page()->second));
}

// A page sizes itself by its pane, not by the window: in the pane the screen is 699 by 640, for a
// widget in the list it is the whole 1000 by 640. A null context gives height 0.
TEST_F(WorkspaceTest, PagesInsideThePaneGetThePaneAsTheirScreen)
{
    owner.select(QStringLiteral("chat-a"));
    resize(1000, 640);
    EXPECT_EQ(Utils::screenHeight(owner.page()->field), 640);
    EXPECT_EQ(pane_scope::screenSize(owner.page()->field), QSize(699, 640));
    EXPECT_EQ(pane_scope::screenSize(owner.listField), QSize(1000, 640));
    EXPECT_EQ(Utils::screenHeight(nullptr), 0);

    // A pane that is shorter than the window (a header above it).
    owner.workspace->parentWidget()->layout()->setContentsMargins(0, 40, 0, 0);
    test_wait::drain(2);
    // The 40 pixel margin shrinks the pane to 640 - 40 = 600, while the list's context still
    // reports the window's 640.
    EXPECT_EQ(Utils::screenHeight(owner.page()->field), 600);
    EXPECT_EQ(Utils::screenHeight(owner.listField), 640);
}

TEST_F(WorkspaceTest, ChatNavigationTakesOnlyTheChatTypesOfThePane)
{
    app_wiring::install();
    QList<SessionEntity> opened;
    // The shell's frame: conversations opened below it go to its handler.
    auto *frame = new DesktopChatNavigation([&](const SessionEntity &s) { opened << s; });
    auto *host = new QWidget;
    auto *context = new QLineEdit(host);
    frame->setChild(host);
    root->pushPage(frame, Navigator::Transition::none);

    // Types 0, 2 and 3 are taken, type 1 is not, and an empty id is refused even for a type that
    // is otherwise taken. A false result leaves it to the caller to open the chat some other way.
    const struct {
        int chatType;
        QString id;
        bool taken;
    } cases[] = {{0, "u1", true}, {2, "g1", true}, {3, "10001", true}, {1, "u1", false}, {0, "", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chatType);
        SessionEntity session;
        session.chatType = c.chatType;
        session.id = c.id;
        EXPECT_EQ(DesktopChatNavigation::open(context, session), c.taken);
    }
    // Fatal on failure, because the next line indexes the third element, which would be out of
    // range in a shorter list.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2].cacheKey(), QStringLiteral("3:10001"));

    // Not taken: the router pushes the chat page on the caller's own navigator.
    SessionEntity unsupported;
    unsupported.chatType = 1;
    unsupported.id = QStringLiteral("u1");
    auto *page = new Chat(QVariant::fromValue(unsupported));
    RouterManager::open(context, page);
    EXPECT_EQ(root->topWidget(), page);
    EXPECT_EQ(opened.size(), 3);

    // From a page pushed on the root navigator, outside the shell's frame: no pane takes it.
    auto *rootPage = new QWidget;
    // This page lies beside the frame on the root navigator, not below it, so the lookup from
    // rootPage finds no frame even though one is still in the stack. Type 0 is otherwise taken, so
    // position alone decides here.
    root->pushPage(rootPage, Navigator::Transition::none);
    SessionEntity chat;
    chat.chatType = 0;
    chat.id = QStringLiteral("u2");
    EXPECT_FALSE(DesktopChatNavigation::open(rootPage, chat));
    auto *pushed = new Chat(QVariant::fromValue(chat));
    RouterManager::open(rootPage, pushed);
    EXPECT_EQ(root->topWidget(), pushed);
    EXPECT_EQ(opened.size(), 3);
}

namespace {

// A mouse event carrying both positions, as the platform delivers it.
void sendMouse(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    // Qt reports no changed button for a move; the held button appears in buttons alone, which is
    // what a drag has to look at.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(DesktopScrollRegionTest, TheMouseDragsTheContentAndTheOneScrollbarFollowsTheView)
{
    QWidget window;
    QLabel *content = nullptr;
    auto *region = new DesktopScrollRegion(
        [&](QWidget *, QScrollBar *controller) {
            EXPECT_NE(controller, nullptr);
            auto *area = new QScrollArea;
            content = new QLabel(QStringLiteral("long"));
            // 2000 pixels of content in a region 400 high leave at least 1600 to scroll, enough
            // for the drag and for the jump to 700.
            content->setFixedSize(300, 2000);
            area->setWidget(content);
            return area;
        },
        &window);
    region->setGeometry(0, 0, 300, 400);
    window.resize(300, 400);
    window.show();
    ASSERT_TRUE(test_wait::forExposed(&window));
    test_wait::drain(2);

    QAbstractScrollArea *view = region->view();
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "no second scrollbar";
    EXPECT_TRUE(region->scrollBar()->isVisible());
    EXPECT_EQ(region->scrollBar()->maximum(), view->verticalScrollBar()->maximum());
    EXPECT_GT(region->scrollBar()->maximum(), 0);

    // Dragging up by 150 shows what lies 150 further down; the bar follows.
    QWidget *viewport = view->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, {100, 300}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, {100, 250}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, {100, 150}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, {100, 150}, Qt::NoButton);
    const int dragged = view->verticalScrollBar()->value();
    // The pointer travels 50 and then 100 pixels. The range leaves room for the first step being
    // used up in recognising the drag, while the second must count in full.
    EXPECT_GE(dragged, 100);
    EXPECT_LE(dragged, 150);
    EXPECT_EQ(region->scrollBar()->value(), dragged);

    // Moving the region's bar scrolls the view.
    region->scrollBar()->setValue(700);
    EXPECT_EQ(view->verticalScrollBar()->value(), 700);

    // A press and release without moving is no drag.
    sendMouse(viewport, QEvent::MouseButtonPress, {100, 300}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, {100, 300}, Qt::NoButton);
    EXPECT_EQ(view->verticalScrollBar()->value(), 700);

    // Nothing to scroll: no bar.
    content->setFixedSize(300, 100);
    test_wait::drain(4);
    EXPECT_FALSE(region->scrollBar()->isVisible());
}

} // namespace workspace_test
