/*
 * Exercises a navigator that keeps pages, dialogs and bottom sheets on one stack and hands a
 * result back to whoever awaited each push. The fixture puts one navigator with a base page into a
 * window, so depth starts at 1, and several tests nest a second navigator inside a pushed page.
 * Awaited results go through watch(), whose handle exposes done and value; tests poll done for up
 * to 2000 ms instead of assuming completion has happened when pop() returns. Transition duration
 * and the loading overlay's host are static settings that outlive a single navigator, so each has
 * to be set before the steps that depend on it.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/components/loading_overlay.h"
#include "app/components/overlay_host.h"
#include "app/router/navigator.h"
#include "tests/support/approot_test_support.h"

namespace navigator_test {

using approot_test::watch;

namespace {

// The widget has no parent yet. Its object name is how the tests tell one page from another after
// a stack change.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// A page with two line edits, to see where Tab goes.
QWidget *formPage(const QString &name)
{
    auto *w = page(name);
    auto *layout = new QVBoxLayout(w);
    for (int i = 0; i < 2; ++i) {
        auto *edit = new QLineEdit(w);
        // The index goes straight after the page name: formPage("detail") yields detail0 and
        // detail1, the names the Tab test looks up and expects in its visit list.
        edit->setObjectName(name + QString::number(i));
        layout->addWidget(edit);
    }
    return w;
}

// Sends the key press directly to the target, so the result does not depend on which widget has
// focus or whether the window is active. sendEvent delivers before it returns, which is why the
// event can live on the stack.
void pressEscape(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Owns the window through a unique_ptr and everything else through Qt parenting: the navigator is
// a child of the window. Resetting the window therefore destroys the navigator and leaves nav
// dangling.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no animation time, tests can check geometry and visibility right after a push. The
        // setting is static, so it also covers the nested navigators that tests create themselves.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        nav = new Navigator(window.get());
        nav->setGeometry(0, 0, 800, 600);
        nav->pushPage(page("base"));
        window->show();
    }
    // The window is still alive here; it goes with the fixture object after TearDown. Only the
    // static duration has to be set back by hand, as it would carry over into the next test.
    void TearDown() override { Navigator::setTransitionDurationMs(300); }

    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
};

} // namespace

TEST_F(NavigatorTest, PopCompletesTheAwaitedPushWithItsValue)
{
    auto second = watch(nav->push(page("second")));
    auto third = watch(nav->push(page("third")));
    // The three entries are base, second and third, since the fixture's own page counts.
    EXPECT_EQ(nav->depth(), 3);
    EXPECT_EQ(nav->topPage()->objectName(), "third");
    EXPECT_FALSE(third->done);

    // The value given to pop() travels to the push that opened the top page, here third, and not
    // to the page that becomes visible again.
    EXPECT_TRUE(nav->pop(QVariant(42)));
    WAIT_TRUE(third->done, 2000);
    ASSERT_TRUE(third->value.has_value());
    EXPECT_EQ(third->value->toInt(), 42);
    EXPECT_FALSE(second->done) << "only the popped page completes";
    EXPECT_EQ(nav->topPage()->objectName(), "second");
    EXPECT_TRUE(nav->topPage()->isVisible());

    EXPECT_TRUE(nav->pop());
    WAIT_TRUE(second->done, 2000);
    EXPECT_FALSE(second->value.has_value()) << "a pop without value gives empty";
}

// With only the base page left, both the forced pop and the polite one return false and change
// nothing, so popping cannot empty the stack.
TEST_F(NavigatorTest, LastPageIsNeverPopped)
{
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop(QVariant(1)));
    EXPECT_FALSE(nav->maybePop());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, ReplaceCompletesTheOldPageEmptyAndTheNewOneOnPop)
{
    auto old = watch(nav->push(page("old")));
    // Replacing swaps the top entry, so depth stays at 2 (base and new). The old push completes
    // without a value, while the new page gets a result of its own that stays open until it is
    // popped.
    auto fresh = watch(nav->replace(page("new")));
    WAIT_TRUE(old->done, 2000);
    EXPECT_FALSE(old->value.has_value());
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topPage()->objectName(), "new");
    EXPECT_FALSE(fresh->done);
    nav->pop(QStringLiteral("done"));
    WAIT_TRUE(fresh->done, 2000);
    EXPECT_EQ(fresh->value->toString(), "done");
}

TEST_F(NavigatorTest, PagesBelowTheTopAreHiddenButKept)
{
    // A QPointer turns null when its widget is deleted, so the later ASSERT_TRUE checks show that
    // the covered page survived and was not rebuilt.
    QPointer<QWidget> second = page("second");
    auto *edit = new QLineEdit(second);
    edit->setText("typed");
    nav->pushPage(second);
    nav->pushPage(page("third"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isVisible());
    nav->pop();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(edit->text(), "typed");
}

// Covers two ways of leaving the stack without a pop: removal by code from the middle, and
// deletion of the widget itself. Either way the awaiting code must be released.
TEST_F(NavigatorTest, RemovedOrDestroyedEntriesCompleteEmptyAndAreReported)
{
    QSignalSpy removed(nav, &Navigator::pageRemoved);
    QWidget *middle = page("middle");
    auto middleResult = watch(nav->push(middle));
    QWidget *top = page("top");
    auto topResult = watch(nav->push(top));

    EXPECT_TRUE(nav->removeRoute(middle));
    WAIT_TRUE(middleResult->done, 2000);
    EXPECT_FALSE(middleResult->value.has_value());
    ASSERT_EQ(removed.count(), 1);
    // The signal carries the page key as argument 0 and the widget as argument 1; these pages were
    // pushed without a key, so the widget identifies them.
    EXPECT_EQ(removed.at(0).at(1).value<QWidget *>(), middle);
    EXPECT_EQ(nav->topPage(), top);

    delete top; // a page that deletes itself leaves the stack
    WAIT_TRUE(topResult->done, 2000);
    // Three entries minus the removed middle and the deleted top leaves the base page.
    EXPECT_EQ(nav->depth(), 1);
}

// Anything awaiting a page or dialog must not hang when the whole window goes away. The handles
// from watch() are read after the navigator is gone, while nav itself must not be touched after
// the reset.
TEST_F(NavigatorTest, DestroyingTheNavigatorCompletesEveryOpenPageEmpty)
{
    auto a = watch(nav->push(page("a")));
    auto d = watch(nav->showDialogEntry(page("dialog")));
    window.reset();
    WAIT_TRUE(a->done && d->done, 2000);
    EXPECT_FALSE(a->value.has_value());
    EXPECT_FALSE(d->value.has_value());
}

TEST_F(NavigatorTest, NamedRoutesGoThroughTheFactoryWithTheirArgument)
{
    QString seenName;
    std::optional<QVariant> seenArgument;
    // The factory captures locals of this test by reference, so it is only valid for pushes made
    // within this body. Returning null is how it says that a name is not known.
    nav->setRouteFactory([&](const QString &name, const std::optional<QVariant> &arguments) -> QWidget * {
        seenName = name;
        seenArgument = arguments;
        return name == "/known" ? page("known") : nullptr;
    });
    nav->setUnknownRoutePage([] { return page("error"); });

    nav->pushNamedPage("/known", QVariant(7));
    EXPECT_EQ(seenName, "/known");
    ASSERT_TRUE(seenArgument.has_value());
    EXPECT_EQ(seenArgument->toInt(), 7);
    EXPECT_EQ(nav->topPage()->objectName(), "known");

    // The factory returns null for this name, so the navigator asks the unknown-route builder
    // instead and pushes its page.
    nav->pushNamedPage("/nothing");
    EXPECT_EQ(nav->topPage()->objectName(), "error");
}

TEST_F(NavigatorTest, KeyedPagesKeepTheirWidgetWhileTheKeyStays)
{
    // A fresh navigator without the fixture's base page, so its stack comes from setPages() alone.
    auto *pane = new Navigator(window.get());
    QSignalSpy removed(pane, &Navigator::pageRemoved);
    int builds = 0;
    // The key is captured by value because the builder may run after this helper has returned. The
    // counter is captured by reference so that builds add up across calls.
    auto keyed = [&](const QString &key) {
        return Navigator::KeyedPage{key, [&builds, key] {
                                        ++builds;
                                        return page(key);
                                    }};
    };

    pane->setPages({keyed("base"), keyed("chat:0:a")});
    ASSERT_EQ(pane->pageKeys(), QStringList({"base", "chat:0:a"}));
    QWidget *first = pane->topPage();
    EXPECT_EQ(builds, 2);

    // The list holds equal keys but new builder objects. Matching goes by key, so the builders are
    // not run again and the count stays at 2.
    pane->setPages({keyed("base"), keyed("chat:0:a")});
    EXPECT_EQ(pane->topPage(), first) << "same key, same widget";
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(removed.count(), 0);

    // Something pushed over the detail page leaves with it.
    auto pushedOver = watch(pane->push(page("profile")));
    // Only the detail key differs: base stays, chat:0:a leaves and chat:0:b is built. The profile
    // page has no key in the list and lies above the detail page, so it goes too and its push
    // completes.
    pane->setPages({keyed("base"), keyed("chat:0:b")});
    WAIT_TRUE(pushedOver->done, 2000);
    EXPECT_EQ(pane->pageKeys(), QStringList({"base", "chat:0:b"}));
    EXPECT_EQ(pane->depth(), 2);
    EXPECT_EQ(pane->topPage()->objectName(), "chat:0:b");
    // Collects argument 0 of each report. The profile page was pushed without a key and so shows
    // up as an empty string.
    QStringList removedKeys;
    for (const auto &args : removed)
        removedKeys << args.at(0).toString();
    EXPECT_EQ(removedKeys, QStringList({"", "chat:0:a"})) << "reported top first, keyed pages with their key";

    // The user popping the keyed page is reported with its key, so the owner can clear it.
    removed.clear();
    EXPECT_TRUE(pane->maybePop());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), "chat:0:b");
    EXPECT_EQ(pane->pageKeys(), QStringList({"base"}));
}

TEST_F(NavigatorTest, NearestNavigatorIsFoundByWalkingUpAndFallsBackToRoot)
{
    nav->setRoot(true);
    auto *shell = page("shell");
    auto *pane = new Navigator(shell);
    auto *inside = page("insidePane");
    pane->pushPage(inside);
    nav->pushPage(shell);
    // The walk starts at the button and goes up through its page, so it meets the inner navigator
    // before the outer one that holds the shell.
    auto *button = new QPushButton(inside);

    EXPECT_EQ(Navigator::of(button), pane);
    EXPECT_EQ(Navigator::of(shell), nav);
    // A navigator counts as its own nearest one; the walk does not start at its parent.
    EXPECT_EQ(Navigator::of(pane), pane);
    QWidget orphan;
    // maybeOf() reports only what the parent chain holds, while of() falls back to the root
    // navigator. Without a root, of() returns null as well, as the last check shows, so callers
    // have to allow for that.
    EXPECT_EQ(Navigator::maybeOf(&orphan), nullptr);
    EXPECT_EQ(Navigator::of(&orphan), nav);
    nav->setRoot(false);
    EXPECT_EQ(Navigator::of(&orphan), nullptr);
}

// The context widget sits two navigators deep, which makes the choice visible: useRootNavigator =
// false picks the pane around it, and the default picks the root.
TEST_F(NavigatorTest, DialogsAreAwaitedAndOpenOnRootOrNearest)
{
    nav->setRoot(true);
    auto *shell = page("shell");
    auto *pane = new Navigator(shell);
    pane->pushPage(page("paneBase"));
    auto *inside = page("insidePane");
    pane->pushPage(inside);
    nav->pushPage(shell);

    auto *local = new QLabel("local");
    auto localResult = watch(Navigator::showDialog(inside, local, {.useRootNavigator = false}));
    EXPECT_EQ(Navigator::maybeOf(local), pane) << "opened from the pane, stays in the pane";
    EXPECT_EQ(pane->kindOf(local), Navigator::EntryKind::dialog);
    // The host is the widget that holds the dialog and acts as its barrier. It is a layer over the
    // page, which is why the page beneath can stay visible.
    EXPECT_TRUE(pane->hostOf(local)->isVisible());
    EXPECT_TRUE(inside->isVisible()) << "the page under a dialog stays visible";

    auto *global = new QLabel("global");
    auto globalResult = watch(Navigator::showDialog(inside, global));
    EXPECT_EQ(Navigator::maybeOf(global), nav) << "the default covers the window";

    // Content can close itself this way: it finds the navigator it was opened on by walking up
    // from its own widget, then pops with a value.
    Navigator::of(global)->pop(QStringLiteral("ok"));
    WAIT_TRUE(globalResult->done, 2000);
    EXPECT_EQ(globalResult->value->toString(), "ok");

    auto *sheet = new QLabel("sheet");
    auto sheetResult = watch(Navigator::showBottomSheet(inside, sheet, {.useRootNavigator = false}));
    EXPECT_EQ(pane->kindOf(sheet), Navigator::EntryKind::bottomSheet);
    // QRect::bottom() is top + height - 1, so a sheet touching the lower edge of a 600-high host
    // has its bottom at 599.
    EXPECT_EQ(sheet->geometry().bottom(), pane->hostOf(sheet)->height() - 1) << "sheets sit at the bottom";
    pane->pop(QVariant(3));
    WAIT_TRUE(sheetResult->done, 2000);
    EXPECT_EQ(sheetResult->value->toInt(), 3);
    // The local dialog lies under the sheet in the same pane, so the single pop took the sheet and
    // left the dialog open.
    EXPECT_FALSE(localResult->done);
}

// A sheet or dialog with a fixed size larger than what its layout asks for (a 210-high sheet of three
// 56-high rows) keeps its fixed size and stays inside the barrier: the sheet's bottom edge is the window's.
TEST_F(NavigatorTest, FixedSizeSheetsAndDialogsStayWhollyInside)
{
    const auto fixedColumn = [](const QString &name, QSize fixed) {
        auto *w = page(name);
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            auto *row = new QPushButton(QStringLiteral("row"), w);
            row->setMinimumHeight(56);
            column->addWidget(row);
        }
        // A width of 0 means that the width is left free, as the sheet case needs; the dialog case
        // fixes both sides.
        if (fixed.width() > 0)
            w->setFixedWidth(fixed.width());
        w->setFixedHeight(fixed.height());
        return w;
    };
    QWidget *sheet = fixedColumn(QStringLiteral("sheet"), QSize(0, 210));
    ASSERT_LT(sheet->sizeHint().height(), 210) << "the case needs a layout that asks for less";
    auto sheetResult = watch(nav->showBottomSheetEntry(sheet, {}));
    EXPECT_EQ(sheet->height(), 210);
    // Placing by the size hint would fail here. In a 600-high host, a hint of 180 would put the
    // top at 420, and the real height of 210 would then reach 30 below the edge.
    EXPECT_EQ(sheet->geometry().bottom(), nav->hostOf(sheet)->height() - 1) << "no part below the window";
    nav->pop();
    WAIT_TRUE(sheetResult->done, 2000);

    QWidget *dialog = fixedColumn(QStringLiteral("dialog"), QSize(300, 260));
    auto dialogResult = watch(nav->showDialogEntry(dialog, {}));
    const QRect box = dialog->geometry();
    EXPECT_EQ(box.size(), QSize(300, 260));
    // In an 800 by 600 host, a 260-high dialog spans 170 to 429 and its centre rounds to 299, the
    // same as the host's centre.
    EXPECT_EQ(box.center().y(), nav->hostOf(dialog)->rect().center().y()) << "centred by its real height";
    EXPECT_EQ(box.center().x(), nav->hostOf(dialog)->rect().center().x());
    nav->pop();
    WAIT_TRUE(dialogResult->done, 2000);
}

TEST_F(NavigatorTest, BarrierTapDismissesOnlyDismissibleDialogs)
{
    auto *dialog = new QLabel("dialog");
    auto result = watch(nav->showDialogEntry(dialog, {.barrierDismissible = false}));
    QWidget *barrier = nav->hostOf(dialog);
    // The dialog is a small label, so a point near the host's corner lies outside it and the click
    // lands on the barrier.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(nav->topWidget(), dialog);
    pressEscape(dialog);
    EXPECT_EQ(nav->topWidget(), dialog) << "Escape respects a non-dismissible dialog";

    // Code can remove what the user may not dismiss. Clearing it here means the second dialog is
    // the only entry above base, so the final depth must be 1.
    nav->removeRoute(dialog);
    auto *second = new QLabel("second");
    // No options are passed, so this also pins the default: a dialog is dismissible unless told
    // otherwise, and dismissing it gives an empty result.
    auto secondResult = watch(nav->showDialogEntry(second));
    QTest::mouseClick(nav->hostOf(second), Qt::LeftButton, {}, QPoint(2, 2));
    WAIT_TRUE(secondResult->done, 2000);
    EXPECT_FALSE(secondResult->value.has_value());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, EscapeClosesTheTopDialogThenThePageWhereAllowed)
{
    auto *guarded = formPage("guarded");
    // The flag is set on the page widget before the push, and only the user's back action honours
    // it; pop() at the end ignores it.
    Navigator::setUserPopAllowed(guarded, false);
    nav->pushPage(guarded);
    auto *open = formPage("open");
    nav->pushPage(open);
    auto *dialog = formPage("dialog");
    nav->showDialogEntry(dialog);

    // The key goes to a field inside the entry, as it would when typing. A line edit ignores
    // Escape, so the event climbs through the parents until a navigator handles it.
    QWidget *focusTarget = dialog->findChild<QLineEdit *>();
    pressEscape(focusTarget);
    EXPECT_EQ(nav->topWidget(), open) << "the dialog goes first";
    pressEscape(open->findChild<QLineEdit *>());
    EXPECT_EQ(nav->topWidget(), guarded);
    pressEscape(guarded->findChild<QLineEdit *>());
    EXPECT_EQ(nav->topWidget(), guarded) << "this page refuses the back action";
    EXPECT_TRUE(nav->pop()) << "but code can still pop it";
}

TEST_F(NavigatorTest, EscapeInANestedNavigatorDoesNotReachTheOuterOne)
{
    auto *shell = page("shell");
    auto *layout = new QVBoxLayout(shell);
    auto *pane = new Navigator(shell);
    layout->addWidget(pane);
    pane->pushPage(formPage("paneBase"));
    nav->pushPage(shell);
    ASSERT_EQ(nav->depth(), 2);

    // The pane has a single page and cannot pop, yet it must still consume the key. If the event
    // climbed on, the outer navigator would pop the shell and its depth would fall to 1.
    pressEscape(pane->topPage()->findChild<QLineEdit *>());
    EXPECT_EQ(nav->depth(), 2) << "the page holding the pane stays";
}

TEST_F(NavigatorTest, TabFocusStaysInsideTheNestedNavigator)
{
    auto *shell = page("shell");
    auto *layout = new QHBoxLayout(shell);
    // This field shares the window with the pane but lies outside it, so an ordinary tab order
    // would include it. It must not appear in the visited list.
    auto *outsideEdit = new QLineEdit(shell);
    outsideEdit->setObjectName("outside");
    layout->addWidget(outsideEdit);
    auto *pane = new Navigator(shell);
    layout->addWidget(pane);
    nav->pushPage(shell);
    pane->pushPage(formPage("hidden")); // below the top page: never focused
    pane->pushPage(formPage("detail"));
    // Qt reports a focus widget only for the active window, so setFocus() below depends on this
    // call.
    QApplication::setActiveWindow(window.get());

    auto *first = pane->topPage()->findChild<QLineEdit *>("detail0");
    auto *second = pane->topPage()->findChild<QLineEdit *>("detail1");
    first->setFocus();
    WAIT_EQ(QApplication::focusWidget(), first, 2000);
    QStringList visited;
    // Four steps from detail0 wrap round twice, which shows a closed loop and not just a first
    // jump that happened to stay inside.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringList({"detail1", "detail0", "detail1", "detail0"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(NavigatorTest, SlideAndFadeTransitionsEndWithThePageInPlace)
{
    // Replaces the fixture's zero duration so that a start state exists to be observed. TearDown
    // sets the normal value again.
    Navigator::setTransitionDurationMs(60);
    auto *slid = page("slid");
    nav->pushPage(slid, Navigator::Transition::slide);
    // Checked before the event loop runs again, while the animation cannot have reached its end.
    EXPECT_NE(slid->pos(), QPoint(0, 0)) << "starts off to the side";
    WAIT_EQ(slid->pos(), QPoint(0, 0), 2000);

    auto *faded = page("faded");
    nav->pushPage(faded, Navigator::Transition::fade);
    EXPECT_NE(faded->graphicsEffect(), nullptr);
    // The fade works through a graphics effect on the page, which has to be taken off once the
    // fade is over.
    WAIT_EQ(faded->graphicsEffect(), nullptr, 2000);

    // The popped page outlives pop() for the length of the exit transition and is deleted
    // afterwards; the pointer turning null marks that moment.
    QPointer<QWidget> leaving = faded;
    nav->pop();
    EXPECT_TRUE(slid->isVisible()) << "the page below shows during the exit";
    WAIT_TRUE(leaving.isNull(), 2000);
    EXPECT_EQ(nav->topPage(), slid);
}

TEST(NavigatorOverlayTest, LoadingOverlayLiesAboveEveryPageAndDialog)
{
    Navigator::setTransitionDurationMs(0);
    // Lives on the stack of this test, so the static overlay must let go of it before the function
    // returns.
    OverlayHost host;
    host.resize(600, 400);
    auto *nav = new Navigator;
    host.setContent(nav);
    nav->pushPage(page("base"));
    auto *dialog = new QLabel("dialog");
    nav->showDialogEntry(dialog);
    LoadingOverlay::setHost(&host);
    host.show();

    const QPoint centre = host.rect().center();
    // childAt() returns the deepest visible child at that point, the one a click would reach, so
    // it tells which layer is on top.
    QWidget *atCentre = host.childAt(centre);
    EXPECT_TRUE(atCentre == dialog || dialog->isAncestorOf(atCentre))
        << (atCentre ? atCentre->metaObject()->className() : "nothing") << " "
        << (atCentre ? atCentre->objectName().toStdString() : std::string()) << " count "
        << LoadingOverlay::count();

    // Shown twice on purpose: the overlay counts its calls, and one hide() must not be enough to
    // close it.
    LoadingOverlay::show();
    LoadingOverlay::show();
    ASSERT_TRUE(LoadingOverlay::isVisible());
    QWidget *overlay = LoadingOverlay::overlayWidget();
    QWidget *hit = host.childAt(centre);
    EXPECT_TRUE(hit == overlay || overlay->isAncestorOf(hit)) << "the overlay covers the dialog";

    // A page pushed while loading still lies under the overlay.
    nav->pushPage(page("later"));
    hit = host.childAt(centre);
    EXPECT_TRUE(hit == overlay || overlay->isAncestorOf(hit));

    // Keys go to the overlay, so Escape cannot close the page under a running request.
    EXPECT_EQ(QWidget::keyboardGrabber(), overlay);
    const int depth = nav->depth();
    // Sent to the native window and not to a widget, so that the keyboard grab decides who
    // receives it. A key sent straight to a page would bypass the grab and prove nothing.
    QTest::keyClick(host.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), depth);

    LoadingOverlay::hide();
    EXPECT_TRUE(LoadingOverlay::isVisible()) << "counted: one show still open";
    LoadingOverlay::hide();
    // The count runs 2, 1, 0 and stays at 0 here. At -1, the next show() would only bring it back
    // to 0 and the overlay would stay hidden.
    LoadingOverlay::hide(); // unmatched: must not go below zero
    EXPECT_FALSE(LoadingOverlay::isVisible());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    LoadingOverlay::show();
    EXPECT_TRUE(LoadingOverlay::isVisible()) << "an extra hide does not swallow a later show";
    LoadingOverlay::hide();
    EXPECT_EQ(LoadingOverlay::count(), 0);
    LoadingOverlay::setHost(nullptr);
}

} // namespace navigator_test
