// The message list widget: opening a long history measures only what shows, the reader's place holds when
// rows arrive at either end, pulls at both ends run the loader once, a short list sits at the top, and the
// scroll to the newest row runs on the UI clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <map>

#include "app/components/spin_kit_circle.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/ui_clock.h"
#include "tests/chat/message_list_test_support.h"
#include "tests/support/wait_until.h"

namespace message_list_view_test {

using namespace message_list_test;

namespace {

// Drives a real message list widget with synthetic wheel, touchpad and mouse events and checks
// where its rows end up on screen. A test fills the shared store through open(), builds the list
// with makeList(), and identifies rows by message number, because row indices shift when an older
// page lands above. The usual pattern is to snapshot the bottom edges with onScreen(), change
// something, then compare with expectStillInPlace(). GatedLoader holds a page load open between
// the pull that starts it and release(), so the loading state can be inspected at leisure. Offsets
// count pixels from the newest end: 0 is the newest row, maxExtent() the oldest.
class MessageListViewTest : public ::testing::Test {
protected:
    // The manual clock keeps animations from running on real time: a test moves them with
    // ui_clock::advance(), so positions halfway through are repeatable.
    void SetUp() override
    {
        rows_test::loadChinese();
        ui_clock::setManual(true);
    }

    // A scroll area takes its mouse and wheel input on the viewport, and visualRect() uses the
    // viewport's coordinates too, so events are sent here and not to the list.
    static QWidget *viewport(ChatMessageList &list) { return list.view()->viewport(); }

    static QModelIndex indexOf(ChatMessageList &list, int row) { return list.view()->model()->index(row, 0); }

    // Undoes fpOf(): dropping the two characters "m-" turns "m-1000" into 1000. The row must be
    // one the store holds, as the record is dereferenced unchecked.
    static int numberAt(ChatMessageList &list, int row)
    {
        return list.model()->recordAt(row)->fingerPrintOfProtocal->mid(2).toInt();
    }

    // The messages on screen and the depth of each one's bottom edge. A row's message sits at its bottom,
    // under the time header it may lose when an older page lands above it (the header goes, the message
    // stays).
    static std::map<int, int> onScreen(ChatMessageList &list)
    {
        std::map<int, int> bottoms;
        ChatMessageListView *view = list.listView();
        // A negative first row means nothing is visible; the loop then does not run and the map
        // comes back empty.
        for (int row = view->firstVisibleRow(); row >= 0 && row <= view->lastVisibleRow(); ++row)
            bottoms[numberAt(list, row)] = view->visualRect(indexOf(list, row)).bottom();
        return bottoms;
    }

    // The rows on screen follow each other without gaps and cover the viewport.
    static void expectContiguousAndCovering(ChatMessageList &list)
    {
        // Needs enough rows to fill the viewport; a short list fails the last check.
        // QRect::bottom() is top + height - 1, which is why the next row starts at bottom + 1 and
        // the viewport's last pixel is its height less one.
        ChatMessageListView *view = list.listView();
        const int first = view->firstVisibleRow();
        const int last = view->lastVisibleRow();
        ASSERT_GE(first, 0);
        for (int row = first; row < last; ++row)
            EXPECT_EQ(view->visualRect(indexOf(list, row + 1)).top(),
                      view->visualRect(indexOf(list, row)).bottom() + 1);
        // Inequalities, because the first and last rows may be cut by the viewport's edges.
        EXPECT_LE(view->visualRect(indexOf(list, first)).top(), 0);
        EXPECT_GE(view->visualRect(indexOf(list, last)).bottom(), list.viewportHeight() - 1);
    }

    // Each message of `before` still at the same depth (rows that came into view since do not matter).
    static void expectStillInPlace(ChatMessageList &list, const std::map<int, int> &before)
    {
        const std::map<int, int> now = onScreen(list);
        // An empty snapshot would let the loop pass without comparing anything.
        ASSERT_FALSE(before.empty());
        for (const auto &[number, bottom] : before) {
            // Has to stop here on a missing message, since at() on the next line throws for an
            // absent key.
            ASSERT_TRUE(now.count(number)) << "message " << number << " left the screen";
            EXPECT_EQ(now.at(number), bottom) << "message " << number;
        }
    }

    // Positive angles scroll towards older rows, negative ones towards newer; 120 is one notch of
    // an ordinary mouse wheel. With no pixel delta and no phase the event looks like a wheel,
    // while touchpad() fills in both.
    static void wheel(ChatMessageList &list, int angleY, QPoint pixels = {},
                      Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWidget *target = viewport(list);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), pixels, QPoint(0, angleY), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        // sendEvent() delivers before it returns, so callers can check the list on the next line
        // without running the event loop.
        QApplication::sendEvent(target, &event);
    }

    // Plays one continuous gesture: a begin event without movement, then one update per step. Each
    // step is in pixels, with an angle of four times that beside it, so 15 px goes with an angle
    // of 60. No end event follows, so what the tests see happens while the fingers are still down.
    static void touchpad(ChatMessageList &list, std::initializer_list<int> steps)
    {
        wheel(list, 0, {}, Qt::ScrollBegin);
        for (int dy : steps)
            wheel(list, dy * 4, QPoint(0, dy), Qt::ScrollUpdate);
    }

    static void move(QWidget *target, QPoint to, Qt::MouseButtons buttons)
    {
        // A move is caused by no button, hence NoButton, while `buttons` tells which ones are
        // held; without the held left button it would be a hover and not a drag.
        QMouseEvent event(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Presses at `from`, moves by `dy` in steps of 10 px and, unless told otherwise, lets go.
    static void drag(ChatMessageList &list, QPoint from, int dy, bool release = true)
    {
        QWidget *target = viewport(list);
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        // The sign of `dy` sets the direction: -70 gives moves at -10, -20 and so on to -70. With
        // a distance that is no multiple of 10 the moves stop short of it, and the release alone
        // lands on the full distance.
        const int step = dy > 0 ? 10 : -10;
        for (int moved = step; std::abs(moved) <= std::abs(dy); moved += step)
            move(target, from + QPoint(0, moved), Qt::LeftButton);
        if (release)
            QTest::mouseRelease(target, Qt::LeftButton, {}, from + QPoint(0, dy));
    }

    static QPoint centre(ChatMessageList &list)
    {
        return QPoint(list.view()->viewport()->width() / 2, list.view()->viewport()->height() / 2);
    }
};

// A loader that waits for the test before it fetches the page around the held rows.
struct GatedLoader {
    // The direction of each call in order, 2 for older and 3 for newer; its length tells how many
    // loads were started.
    std::vector<int> directions;
    // Copies of the outcome share one state, so completing this one wakes a load that waits on its
    // own copy.
    SharedOutcome<void> gate;
    // Message numbers of the page each direction brings.
    std::pair<int, int> older{0, -1};
    // A range whose first number is above its second, such as the default 0 and -1, stands for no
    // page: the load then ends without touching the store.
    std::pair<int, int> newer{0, -1};

    // The returned function keeps a pointer to this struct, which therefore has to stay alive and
    // in place until a started load has finished.
    ChatMessageList::Loader loader()
    {
        return [this](int direction) -> QCoro::Task<void> {
            // Noted before the wait, so a test sees the call as soon as the gesture has been sent.
            directions.push_back(direction);
            // The local copy ties this load to the gate in force when it began; release() puts a
            // new one in the member.
            const SharedOutcome<void> wait = gate;
            co_await wait;
            const std::pair<int, int> page = direction == 2 ? older : newer;
            // The anchor is the held message next to the page: 980 to 999 gives 1000, the oldest
            // one held, and 1101 to 1120 gives 1100, the newest.
            const int anchor = direction == 2 ? page.second + 1 : page.first - 1;
            if (page.first > page.second)
                co_return;
            // The store asks this loader for its page; the arguments are ignored because the range
            // is already settled.
            vm().setHistoryLoader([page](QString, int, QString, int) -> QCoro::Task<BaseResponse> {
                co_return pageOf(page.first, page.second);
            });
            const QString fp = fpOf(anchor);
            auto loading = vm().getMessageList(fp, direction);
            co_await std::move(loading);
        };
    }
    // Completes first and replaces afterwards. The other way round, the waiting load would keep a
    // gate nobody completes. The fresh gate makes the next load wait again.
    void release()
    {
        gate.complete();
        gate = SharedOutcome<void>();
    }
};

// Searches the whole tree below `root`, at any depth, without counting `root` itself.
int countWidgets(QWidget *root)
{
    return int(root->findChildren<QWidget *>().size());
}

} // namespace

TEST_F(MessageListViewTest, AHundredThousandMessagesOpenAtTheNewestAndScrollEndToEndMeasuringOnlyWhatShows)
{
    // The twenty-message list gives the widget count to compare with. It is destroyed before the
    // same conversation is filled again.
    open(1, 20);
    int smallListWidgets = 0;
    {
        auto small = makeList();
        smallListWidgets = countWidgets(small.get());
    }

    open(1, 100'000);
    auto list = makeList();
    ASSERT_TRUE(list->hasPosition());
    EXPECT_EQ(list->rowCount(), 100'000);
    EXPECT_EQ(list->offset(), 0);
    ChatMessageListView *view = list->listView();
    EXPECT_EQ(view->lastVisibleRow(), 99'999);
    EXPECT_EQ(view->visualRect(indexOf(*list, 99'999)).bottom(), list->viewportHeight() - 1);
    expectContiguousAndCovering(*list);
    // A bound on the number of layouts, far below the number of rows: opening must not measure the
    // history.
    EXPECT_LT(list->delegate()->layoutsBuilt(), 60);

    // The oldest end: row 0 at the very top.
    list->jumpTo(list->maxExtent());
    EXPECT_EQ(view->firstVisibleRow(), 0);
    EXPECT_EQ(view->visualRect(indexOf(*list, 0)).top(), 0);
    // Laying out the oldest rows can correct their heights and so the extent; the offset has to
    // follow to the same value.
    EXPECT_EQ(list->offset(), list->maxExtent());
    expectContiguousAndCovering(*list);

    // Wheel steps towards the newest rows move on without gaps.
    int lastFirst = 0;
    // The first visible row may stay the same for a step when a row is taller than the step, but
    // it must not go back.
    for (int i = 0; i < 30; ++i) {
        wheel(*list, -120);
        EXPECT_GE(view->firstVisibleRow(), lastFirst);
        lastFirst = view->firstVisibleRow();
    }
    EXPECT_GT(lastFirst, 10);
    expectContiguousAndCovering(*list);

    // The middle, by the scroll bar as a user would drag it.
    QScrollBar *bar = list->view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The range is wide on purpose: half the bar's length is an exact row only if the heights of
    // the rows in between were measured.
    EXPECT_GT(view->firstVisibleRow(), 30'000);
    EXPECT_LT(view->firstVisibleRow(), 70'000);
    expectContiguousAndCovering(*list);

    // And back to the newest.
    list->jumpTo(0);
    EXPECT_EQ(view->lastVisibleRow(), 99'999);
    EXPECT_EQ(view->visualRect(indexOf(*list, 99'999)).bottom(), list->viewportHeight() - 1);

    // A few viewports at each place were laid out, not the history; and no widget per row.
    EXPECT_LT(list->delegate()->layoutsBuilt(), 400);
    EXPECT_EQ(countWidgets(list.get()), smallListWidgets);
}

TEST_F(MessageListViewTest, AnOlderPageLeavesTheRowsOnScreenWhereTheyWere)
{
    // At offset 0 a list could simply stick to the newest row; the second position, 700 px up,
    // shows that a reader in the middle is held as well.
    struct Case {
        const char *where;
        std::function<void(ChatMessageList &)> position;
    };
    const Case cases[] = {
        {"at the newest row", [](ChatMessageList &list) { list.jumpTo(0); }},
        {"reading older rows", [](ChatMessageList &list) { list.jumpTo(700); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        open(1000, 1100);
        auto list = makeList();
        c.position(*list);
        const std::map<int, int> before = onScreen(*list);
        const qreal offset = list->offset();
        ASSERT_TRUE(loadPage(980, 999, 1000, 2));
        // 101 messages from 1000 to 1100 and the 20 from 980 to 999.
        EXPECT_EQ(list->rowCount(), 121);
        expectStillInPlace(*list, before);
        // The new rows lie beyond the far end from where the offset is counted, so it must not
        // change at all.
        EXPECT_EQ(list->offset(), offset);
    }
}

TEST_F(MessageListViewTest, APullAtTheOldestEndShowsTheBandRunsOneLoadAndKeepsTheRows)
{
    struct Case {
        const char *gesture;
        std::function<void(ChatMessageList &)> pull;
    };
    const Case cases[] = {
        {"wheel", [](ChatMessageList &list) { wheel(list, 120); }},
        {"touchpad",
         [](ChatMessageList &list) {
             touchpad(list, {15, 15, 15});
         }},
        {"drag", [](ChatMessageList &list) { drag(list, centre(list), 50); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gesture);
        open(1000, 1100);
        auto list = makeList();
        GatedLoader loader;
        loader.older = {980, 999};
        list->setLoader(loader.loader());
        list->jumpTo(list->maxExtent());
        ChatMessageListView *view = list->listView();
        ASSERT_EQ(view->visualRect(indexOf(*list, 0)).top(), 0);

        c.pull(*list);
        // Checked without running the event loop: the pull itself has to start the load.
        ASSERT_EQ(loader.directions, std::vector<int>{2});
        EXPECT_TRUE(list->isLoading());
        ASSERT_NE(view->loadingBand(), nullptr);
        EXPECT_TRUE(view->loadingBand()->isVisible());
        EXPECT_EQ(view->loadingBand()->geometry(), QRect(0, 0, list->view()->viewport()->width(), 40));
        ASSERT_NE(view->loadingSpinner(), nullptr);
        EXPECT_EQ(view->loadingSpinner()->sizeHint(), QSize(24, 24));
        EXPECT_TRUE(view->loadingSpinner()->isRunning());
        // The band takes 40 px above the oldest row and pushes it down by as much.
        EXPECT_EQ(view->visualRect(indexOf(*list, 0)).top(), 40);

        // One pull at a time.
        wheel(*list, 120);
        drag(*list, centre(*list), 60);
        EXPECT_EQ(loader.directions, std::vector<int>{2});

        // Taken while the band is up. When it goes, rows of the new page have to fill its 40 px,
        // or the old rows would jump.
        const std::map<int, int> before = onScreen(*list);
        loader.release();
        ASSERT_TRUE(test_wait::until([&] { return !list->isLoading(); }));
        EXPECT_EQ(list->rowCount(), 121);
        EXPECT_EQ(view->loadingBand(), nullptr);
        expectStillInPlace(*list, before);
        // The rows above are the new page.
        EXPECT_LT(numberAt(*list, view->firstVisibleRow()), 1000);
    }
}

TEST_F(MessageListViewTest, APullAtTheNewestEndNeedsItsDistanceAndKeepsTheRowsStill)
{
    struct Case {
        const char *what;
        // Pull length needed before newer messages are asked for; an empty value turns such pulls
        // off, however long they are.
        std::optional<int> distance;
        std::function<void(ChatMessageList &)> pull;
        std::vector<int> calls;
    };
    // With 60 px needed, touchpad steps of 30, 20 and 20 add up to 70 and load, while 30 and 20
    // make 50 and do not. The list opens at offset 0, so the pull counts from the first step.
    const Case cases[] = {
        {"wheel short of the distance", 60, [](ChatMessageList &l) { wheel(l, -60); }, {}},
        {"wheel", 60, [](ChatMessageList &l) { wheel(l, -120); }, {3}},
        {"touchpad past the distance",
         60,
         [](ChatMessageList &l) {
             touchpad(l, {-30, -20, -20});
         },
         {3}},
        {"touchpad short of the distance",
         60,
         [](ChatMessageList &l) {
             touchpad(l, {-30, -20});
         },
         {}},
        {"drag", 60, [](ChatMessageList &l) { drag(l, centre(l), -70); }, {3}},
        {"no newer pulls",
         std::nullopt,
         [](ChatMessageList &l) {
             drag(l, centre(l), -200);
             touchpad(l, {-100, -100});
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(1000, 1100);
        auto list = makeList();
        GatedLoader loader;
        loader.newer = {1101, 1120};
        list->setLoader(loader.loader());
        list->setNewerPullDistance(c.distance);
        c.pull(*list);
        EXPECT_EQ(loader.directions, c.calls);
        if (c.calls.empty())
            continue;
        ChatMessageListView *view = list->listView();
        EXPECT_EQ(view->loadingBand(), nullptr);
        // Unlike a pull at the oldest end, this one shows no band and leaves the rows undisplaced.
        EXPECT_EQ(view->overscroll(), 0);
        const std::map<int, int> before = onScreen(*list);
        loader.release();
        ASSERT_TRUE(test_wait::until([&] { return !list->isLoading(); }));
        EXPECT_EQ(list->rowCount(), 121);
        expectStillInPlace(*list, before);
        // The page landed below the rows on screen; holding them still puts the list above the
        // newest end.
        EXPECT_GT(list->offset(), 0);
    }
}

TEST_F(MessageListViewTest, ADragScrollsByThePointerAndTapsNothing)
{
    open(1000, 1100);
    // Declared before the list so that it outlives the delegate, which is given its address.
    rows_test::RecordingActions actions;
    auto list = makeList();
    list->delegate()->setActions(&actions);
    list->jumpTo(500);
    const std::map<int, int> before = onScreen(*list);
    drag(*list, centre(*list), 80);
    // 500 + 80: the whole pointer path counts, with nothing lost to recognising the drag.
    EXPECT_EQ(list->offset(), 580);
    for (const auto &[number, bottom] : onScreen(*list)) {
        // Rows that the drag brought into view have no earlier position to compare with.
        if (before.count(number)) {
            EXPECT_EQ(bottom, before.at(number) + 80) << number;
        }
    }
    EXPECT_TRUE(actions.calls.isEmpty());
}

TEST_F(MessageListViewTest, AnArrivingMessageShowsAtTheNewestEndAndLeavesAReaderAlone)
{
    open(1, 200);
    auto list = makeList();
    ChatMessageListView *view = list->listView();

    vm().addMessage(message(201), kPeer, 0);
    EXPECT_EQ(list->offset(), 0);
    EXPECT_EQ(view->lastVisibleRow(), 200);
    EXPECT_EQ(numberAt(*list, 200), 201);
    EXPECT_EQ(view->visualRect(indexOf(*list, 200)).bottom(), list->viewportHeight() - 1);

    list->jumpTo(400);
    const std::map<int, int> before = onScreen(*list);
    vm().addMessage(message(202), kPeer, 0);
    expectStillInPlace(*list, before);
    // The row of message 202 has index 201; its height is added below the reader, so the offset
    // grows by exactly that.
    EXPECT_EQ(list->offset(), 400 + view->heights().height(201));
}

TEST_F(MessageListViewTest, AShortListSitsAtTheTopWhileShrinkWrapped)
{
    open(1, 3);
    auto list = makeList();
    ChatMessageListView *view = list->listView();
    QSignalSpy metrics(list.get(), &ChatMessageList::metricsChanged);
    EXPECT_EQ(list->maxExtent(), 0);
    EXPECT_EQ(view->visualRect(indexOf(*list, 0)).top(), 0);
    // Without shrink wrapping the same three rows rest on the bottom edge, and the space is left
    // above them.
    list->setShrinkWrap(false);
    EXPECT_EQ(view->visualRect(indexOf(*list, 2)).bottom(), list->viewportHeight() - 1);
    list->setShrinkWrap(true);
    EXPECT_EQ(view->visualRect(indexOf(*list, 0)).top(), 0);

    // The rows outgrow the area: the extent changes and the screen hears of it; so does a new height.
    EXPECT_EQ(metrics.count(), 0);
    for (int n = 4; n <= 40; ++n)
        vm().addMessage(message(n), kPeer, 0);
    EXPECT_GT(list->maxExtent(), 0);
    EXPECT_GE(metrics.count(), 1);
    // How often the signal fires for the added rows is left open, so the resize is judged against
    // the count reached so far.
    const int afterRows = int(metrics.count());
    list->resize(list->width(), list->height() - 100);
    EXPECT_TRUE(test_wait::until([&] { return metrics.count() > afterRows; }));
}

TEST_F(MessageListViewTest, ScrollToBottomEasesInOverTwoHundredMillisecondsOnTheUiClock)
{
    open(1, 300);
    auto list = makeList();
    list->jumpTo(2000);
    ASSERT_EQ(list->offset(), 2000);
    auto outcome = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto running = foundations_test::captureVoid(list->scrollToBottom(), outcome);
    // 96 of 200 ms is 48 percent of the time. Steady motion would be at about 1040 by then;
    // staying above 1200 means less than 40 percent of the way is done.
    ui_clock::advance(std::chrono::milliseconds(96));
    // Easing in: at about half the time, well under half the way.
    EXPECT_LT(list->offset(), 2000);
    EXPECT_GT(list->offset(), 1200);
    // 96 + 112 = 208 ms, just past the end of the animation.
    ui_clock::advance(std::chrono::milliseconds(112));
    EXPECT_EQ(list->offset(), 0);
    ASSERT_TRUE(test_wait::until([&] { return outcome->done; }));

    // A wheel turn ends the animation where it is, and the wait with it.
    list->jumpTo(1000);
    auto stopped = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto second = foundations_test::captureVoid(list->scrollToBottom(), stopped);
    ui_clock::advance(std::chrono::milliseconds(48));
    wheel(*list, 120);
    // Read after the wheel turn, as that may move the list itself. The 300 ms that follow would
    // finish an animation still running and bring the offset to 0.
    const qreal left = list->offset();
    ui_clock::advance(std::chrono::milliseconds(300));
    EXPECT_EQ(list->offset(), left);
    EXPECT_GT(left, 0);
    ASSERT_TRUE(test_wait::until([&] { return stopped->done; }));

    // Without a position there is nothing to animate.
    open(1, 5);
    // Never shown, so it has no position. The wait must be over at once, with neither the clock
    // nor the event loop moving.
    ChatMessageList hidden(kPeer, 0);
    auto none = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto third = foundations_test::captureVoid(hidden.scrollToBottom(), none);
    EXPECT_TRUE(none->done);
}

TEST_F(MessageListViewTest, PressesAndRowTapsReachTheScreenAndTheRows)
{
    open(1, 3);
    vm().addMessage(message(4, true), kPeer, 0);
    QList<QString> menus;
    ChatListParams params;
    // A right click reaches this callback too, which is how the test opens the menu. The captured
    // list of fingerprints is declared earlier and outlives the widget.
    params.onLongPressMenu = [&](const ChatRecord &record, const QRect &) {
        menus << *record.fingerPrintOfProtocal;
    };
    rows_test::RecordingActions actions;
    auto list = makeList(480, 640, params);
    list->delegate()->setActions(&actions);
    ChatMessageListView *view = list->listView();
    QSignalSpy pressed(list.get(), &ChatMessageList::areaPressed);

    auto centreOf = [&](int row, const QString &area) {
        const QModelIndex index = indexOf(*list, row);
        const chat_rows::HitArea *hit = list->delegate()->viewModel(index).hit(area);
        EXPECT_NE(hit, nullptr) << area.toStdString();
        // Hit areas are relative to their row, so the row's top left corner is added to get a
        // viewport point. A missing area is reported and yields the origin instead of a null
        // dereference.
        return hit ? hit->rect.center() + view->visualRect(index).topLeft() : QPoint();
    };

    // Empty space under the short list.
    QTest::mouseClick(viewport(*list), Qt::LeftButton, {}, QPoint(10, list->viewportHeight() - 5));
    EXPECT_EQ(pressed.count(), 1);
    // The peer's avatar, then a right click on a bubble.
    QTest::mouseClick(viewport(*list), Qt::LeftButton, {}, centreOf(0, "avatar"));
    QTest::mouseClick(viewport(*list), Qt::RightButton, {}, centreOf(1, "content"));
    EXPECT_EQ(actions.calls, QStringList{QStringLiteral("profile(peer-1,4,-)")});
    EXPECT_EQ(menus, QList<QString>{fpOf(2)});
    // One press on empty space, one on the avatar and one right click: a press is announced even
    // when a row acts on it.
    EXPECT_EQ(pressed.count(), 3);

    // Multi-select: the tick goes to the store, and the row shows it.
    params.isMultiSelect = true;
    list->setParams(params);
    // The recording actions only note calls; the standard ones are needed for the tick to reach
    // the store.
    list->delegate()->setActions(&ChatRowActions::standard());
    QTest::mouseClick(viewport(*list), Qt::LeftButton, {}, centreOf(2, "select"));
    EXPECT_TRUE(vm().getMessageByFp(kPeer, 0, fpOf(3))->check);
    EXPECT_TRUE(indexOf(*list, 2).data(ChatMessageListModel::RecordRole).value<ChatRecord>().check);
    // The added messages and the tick came through as changes to rows; a reset would make the view
    // start over.
    EXPECT_EQ(list->model()->resetCount(), 0);
}

} // namespace message_list_view_test
