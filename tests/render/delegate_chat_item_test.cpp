// The message-row delegate in a real list view: cached layouts, taps, long press, right click, row
// state and the accessible texts.
#include <gtest/gtest.h>

#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include "app/styles/f_style.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace delegate_chat_item_test {

using namespace chat_rows;
using namespace rows_test;

namespace {

// Drives a ChatItemDelegate inside a shown QListView that holds three fixed messages. The tests
// ask the delegate for a row's view model, shift its rectangles into viewport coordinates and send
// mouse events there. Results are read from the recorded actions, the menu callback, the player's
// list of stopped owners and the count of layouts built. The voice player instance and the font
// offset are shared by the whole process, so both are reset after use.
constexpr int kRecordRole = Qt::UserRole + 7;

// Stands in for the real player: play finishes at once without calling either callback, and stop
// notes the owner pointer so that a test can check who was stopped and in which order.
class CountingPlayer : public WindowsVoicePlayback {
public:
    QList<const void *> stopped;
    QCoro::Task<void> play(const void *, QString, ErrorCallback, ProgressCallback) override { co_return; }
    void stop(const void *owner) override { stopped << owner; }
};

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadChinese();
        WindowsVoicePlayback::setInstance(&player);
        view.resize(600, 800);
        model = new QStandardItemModel(&view);
        // Row 0 is a text from the peer, row 1 a file from the peer and row 2 a text of the user's
        // own; the tests rely on this order.
        for (const ChatRecord &r : {record(0, QStringLiteral("第一条")),
                                    record(5, R"({"fileName":"a.pdf","fileLength":"10","fileUrl":"f"})"),
                                    record(0, QStringLiteral("我的"), true)}) {
            auto *item = new QStandardItem;
            item->setData(QVariant::fromValue(r), kRecordRole);
            model->appendRow(item);
        }
        view.setModel(model);
        delegate = new ChatItemDelegate(&view, kRecordRole);
        delegate->setActions(&actions);
        delegate->setImageSource([](const Element &, const QSize &) { return QImage(); });
        // The lambda reads the member on each call, so a test changes the environment just by
        // assigning chosen, without setting it again.
        delegate->setEnvironment([this](const QFont &, qreal) { return env(chosen); });
        view.show();
        test_wait::drain();
    }
    // The player is a member and is destroyed after this, so the shared pointer must be cleared
    // first or it would dangle.
    void TearDown() override { WindowsVoicePlayback::setInstance(nullptr); }

    // Gives the centre of a named hit area in viewport coordinates, ready for a mouse event. An
    // unknown name fails the test and yields the point (0, 0).
    QPoint centreOf(int row, const QString &area)
    {
        const QModelIndex index = model->index(row, 0);
        const HitArea *hit = delegate->viewModel(index).hit(area);
        EXPECT_NE(hit, nullptr) << area.toStdString();
        return hit ? hit->rect.center() + view.visualRect(index).topLeft() : QPoint();
    }

    CountingPlayer player;
    QListView view;
    QStandardItemModel *model = nullptr;
    ChatItemDelegate *delegate = nullptr;
    RecordingActions actions;
    int chosen = -1;
};

} // namespace

TEST_F(DelegateTest, LayoutsAreCachedUntilRecordEnvironmentOrWidthChange)
{
    const QModelIndex first = model->index(0, 0);
    // Showing the view may already have laid rows out, so the count starts from an empty cache.
    delegate->dropLayouts();
    const int before = delegate->layoutsBuilt();
    delegate->viewModel(first, 500);
    delegate->viewModel(first, 500);
    EXPECT_EQ(delegate->layoutsBuilt(), before + 1);
    delegate->viewModel(first, 400);
    EXPECT_EQ(delegate->layoutsBuilt(), before + 2);
    // The record changes: its layout goes, the others stay.
    delegate->viewModel(model->index(1, 0), 400);
    ChatRecord changed = model->index(0, 0).data(kRecordRole).value<ChatRecord>();
    changed.text = QStringLiteral("改过了");
    model->setData(first, QVariant::fromValue(changed), kRecordRole);
    const int afterEdit = delegate->layoutsBuilt();
    EXPECT_TRUE(delegate->viewModel(first, 400).texts.contains(QStringLiteral("改过了")));
    delegate->viewModel(model->index(1, 0), 400);
    // Two rows were asked for but only one was built: the edited row anew, the other from the
    // cache.
    EXPECT_EQ(delegate->layoutsBuilt(), afterEdit + 1);
    // A new chosen bubble (or theme, or font) drops every layout.
    chosen = 4;
    delegate->viewModel(model->index(1, 0), 400);
    // Layouts are rebuilt on demand, so the count rises by one for the row asked for, not by one
    // for each row dropped.
    EXPECT_EQ(delegate->layoutsBuilt(), afterEdit + 2);
}

TEST_F(DelegateTest, MessageTextIsTheFourteenOfTheFontOffsetAndANewOffsetLaysRowsOutAgain)
{
    // The environment keeps the family the tests use but takes the size the delegate hands over.
    QList<int> handed;
    delegate->setEnvironment([this, &handed](const QFont &font, qreal) {
        handed << font.pixelSize();
        ChatRowEnv e = env(chosen);
        e.font.setPixelSize(font.pixelSize());
        return e;
    });
    const QModelIndex first = model->index(0, 0);
    const int standard = delegate->viewModel(first, 500).height;
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(handed.last(), 14);

    // With the offset at 7 the delegate must hand over 14 + 7 = 21 pixels. The offset is static
    // state, so it goes back to 0 below, which also shows that the old height returns.
    FStyle::applyFontOffset(7);
    const int built = delegate->layoutsBuilt();
    const int larger = delegate->viewModel(first, 500).height;
    EXPECT_EQ(handed.last(), 21);
    EXPECT_EQ(delegate->layoutsBuilt(), built + 1) << "the cached layout of the old size is not used";
    EXPECT_GT(larger, standard);
    FStyle::applyFontOffset(0);
    EXPECT_EQ(delegate->viewModel(first, 500).height, standard);
}

TEST_F(DelegateTest, TapsReachTheirActions)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(1, "file"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(0, "avatar"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(2, "avatar"));
    // A press that moves away before release taps nothing.
    const QPoint file = centreOf(1, "file");
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, file);
    QMouseEvent move(QEvent::MouseMove, QPointF(file + QPoint(0, 60)),
                     view.viewport()->mapToGlobal(QPointF(file + QPoint(0, 60))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, file + QPoint(0, 60));
    // Three entries for three clicks: the dragged press adds no second file(f). The avatar of an
    // own message leads to /myInfo, the peer's to a profile.
    EXPECT_EQ(actions.calls, (QStringList{"file(f)", "profile(peer,4,-)", "/myInfo"}));
}

TEST_F(DelegateTest, LongPressAndRightClickOpenTheMenuWithTheContentRectangle)
{
    QList<QRect> menus;
    ChatListParams params;
    params.onLongPressMenu = [&](const ChatRecord &, const QRect &rect) { menus << rect; };
    delegate->setParams(params);
    // With an interval of 0 the long press is due as soon as events are processed, so the wait
    // below need not last a real press.
    delegate->setLongPressInterval(std::chrono::milliseconds(0));
    const QModelIndex index = model->index(0, 0);
    const QRect content = delegate->viewModel(index).contentRect;
    const QPoint at = content.center() + view.visualRect(index).topLeft();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    WAIT_EQ(menus.size(), 1, 2000);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    // The menu gets its rectangle in window coordinates: content within the row, plus the row's
    // place in the viewport, plus the viewport's place in the window.
    const QPoint topLeft =
        view.viewport()->mapTo(view.window(), content.topLeft() + view.visualRect(index).topLeft());
    EXPECT_EQ(menus[0], QRect(topLeft, content.size()));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(menus.size(), 2);
    // Outside the content (the avatar) neither opens it.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, centreOf(0, "avatar"));
    EXPECT_EQ(menus.size(), 2);
    // Neither the long press with its release nor the right clicks may also count as a tap, not
    // even on the avatar.
    EXPECT_TRUE(actions.calls.isEmpty());
}

TEST_F(DelegateTest, RowStateLivesWhileTheRecordIsInTheModel)
{
    const ChatRecord second = model->index(1, 0).data(kRecordRole).value<ChatRecord>();
    const std::shared_ptr<ChatRowState> state = delegate->stateFor(second);
    EXPECT_EQ(delegate->stateFor(second), state);
    state->voiceRemaining.insert(QStringLiteral("v"), 3);
    model->removeRow(1);
    // The test still holds the state through its shared pointer, so removal has to mark it as
    // disposed rather than count on its destruction.
    EXPECT_TRUE(state->disposed);
    // The row's own voice and the voice its quote plays.
    EXPECT_EQ(player.stopped, (QList<const void *>{state.get(), &state->quoteOwner}));
    // The old state is still alive here, so a new one cannot reuse its address and the comparison
    // really shows that a fresh state was made.
    EXPECT_NE(delegate->stateFor(second), state);
}

TEST_F(DelegateTest, RowsGiveTheirTextsAsAccessibleText)
{
    auto *accessible = new ChatRowAccessibleModel(delegate, &view);
    accessible->setSourceModel(model);
    view.setModel(accessible);
    const QString text = accessible->index(2, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_EQ(text, QStringLiteral("我的"));
    // A file row's text starts with the file name on a line of its own; what follows is left open.
    EXPECT_TRUE(accessible->index(1, 0)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("a.pdf\n")));
}

} // namespace delegate_chat_item_test
