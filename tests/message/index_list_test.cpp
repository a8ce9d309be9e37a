/*
 * Drives the conversation list widget with a real session store and filter model, but without the
 * page around it. The fixture signs in a user and puts a filter model and a list view under one
 * small window; the tests then change records in the session store and see the result through the
 * model. Outcomes are read back as layout parts, row rectangles and the delegate's reveal state,
 * so no pixels are compared. Mouse, wheel and scroll steps need the list filled and the window
 * shown first.
 */
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "app/utils/app_clock.h"
#include "app/views/chat/message_ext.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace index_list_test {

using session_test::conversation;

namespace {

// The model and the view are children of `window`, so destroying it deletes both and the raw
// pointers must not be used afterwards. The session store is a singleton, which is why SetUp
// restores it for the signed-in user before the model is built on it.
class IndexListTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        HttpTestBase::SetUp();
        // Fixed before any record is built, so that texts derived from the current time do not
        // depend on the day the test runs.
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        signIn(QStringLiteral("me"));
        run(vm().restoreForUser(QStringLiteral("me")));
        window = std::make_unique<QWidget>();
        window->resize(360, 420);
        model = new SessionFilterModel(vm(), window.get());
        view = new SessionListView(window.get());
        view->setSessionModel(model);
        view->setGeometry(0, 0, 360, 420);
    }

    // A failing ASSERT here leaves show() and not the calling test: the test is marked failed, but
    // its later steps still run.
    void show()
    {
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
        test_wait::drain(2);
    }

    SessionVm &vm() { return SessionVm::instance(); }

    // Fills the list with `count` conversations, "c0" newest.
    void fill(int count)
    {
        // Oldest first: with count 60, c59 is stored first at base + 1000 ms and c0 last at base +
        // 60000 ms. Indexes divisible by three are groups, so c33 has the key "2:c33" while c20,
        // c40 and c50 are one-to-one and start with "0:".
        for (int i = count - 1; i >= 0; --i) {
            SessionEntity s = conversation(QStringLiteral("c%1").arg(i), i % 3 == 0 ? 2 : 0,
                                           1772700000000LL + (count - i) * 1000);
            s.nickName = QStringLiteral("会话 %1").arg(i);
            s.message = QStringLiteral("hello %1").arg(i);
            s.msgType = 0;
            vm().updateOrAddSession(s);
        }
    }

    RowLayout layoutOf(const QString &cacheKey)
    {
        // The check below is an EXPECT because ASSERT cannot be used in a function that returns a
        // value. For an unknown key the row is negative, the test is marked failed and the layout
        // is taken for an invalid index.
        const int row = model->rowOfKey(cacheKey);
        EXPECT_GE(row, 0) << cacheKey.toStdString();
        return view->rowDelegate()->layoutInView(view, model->index(row, 0));
    }

    QString firstVisibleKey() const
    {
        // One pixel below the top edge, so a row that is partly scrolled off still counts as the
        // first. Where there is no row the result is an empty string.
        return view->indexAt(QPoint(5, 1)).data(SessionListModel::CacheKeyRole).toString();
    }

    QRect rowRect(const QString &cacheKey) const
    {
        // The rectangle is in viewport coordinates: its top is negative for a row that starts
        // above the visible area.
        return view->visualRect(model->index(model->rowOfKey(cacheKey), 0));
    }

    std::unique_ptr<QWidget> window;
    SessionFilterModel *model = nullptr;
    SessionListView *view = nullptr;
};

} // namespace

// A missing chat type counts as direct, just like 0. Types 1 and 3 belong to neither narrow chip
// and are found under "all" alone.
TEST(SessionFilter, ChipsIncludeByChatType)
{
    using F = SessionFilterModel::Filter;
    const struct {
        std::optional<std::int64_t> chatType;
        bool all, direct, group;
    } cases[] = {
        {std::nullopt, true, true, false}, {0, true, true, false},  {2, true, false, true},
        {3, true, false, false},           {1, true, false, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.chatType ? std::to_string(*c.chatType) : "missing";
        EXPECT_EQ(SessionFilterModel::includes(F::all, c.chatType), c.all) << what;
        EXPECT_EQ(SessionFilterModel::includes(F::direct, c.chatType), c.direct) << what;
        EXPECT_EQ(SessionFilterModel::includes(F::group, c.chatType), c.group) << what;
    }
}

// Each record differs in the fields that pick a title, avatar, marker or badge. All are stored
// first, and then each layout is compared with one line of the table.
TEST_F(IndexListTest, RowsShowTitlesMarkersPreviewsAndBadgesFromTheirRecords)
{
    // A friend with a remark: its one-to-one row shows the remark.
    dev().queueReply(
        QStringLiteral("io-im/api/friends/queryFriendsList"),
        dev().envelopeReply(
            10000, Json::array({{{"user_uid", "f1"}, {"nickname", "Olly"}, {"friendRemark", "老王 🍜"}}})));
    // The remark is looked up in the friend list, not in the session record, whose own nickName is
    // "Nick f1". The friends therefore have to be loaded before the row is laid out.
    run(FriendVm::instance().getFriendList());

    auto make = [](const QString &id, std::optional<std::int64_t> chatType) {
        SessionEntity s = conversation(id, chatType, 1772700000000LL);
        s.nickName = QStringLiteral("Nick ") + id;
        s.message = QStringLiteral("最后一条 message");
        s.msgType = 0;
        return s;
    };
    SessionEntity friendRow = make(QStringLiteral("f1"), 0);
    SessionEntity stranger = make(QStringLiteral("s1"), 0);
    // More than the badge can show: 120 unread messages are expected to read "99".
    stranger.unreadEntries = 120;
    SessionEntity group = make(QStringLiteral("g1"), 2);
    // The busiest row: a mention, three join requests and four unread messages. Because nodisturb
    // is set below, the four are expected as a plain dot beside the mute glyph, not as a number.
    group.at = 2;
    group.joinVerifyCount = 3;
    group.unreadEntries = 4;
    group.nodisturb = 1;
    group.lastNickName = QStringLiteral("Amy");
    group.lastUid = QStringLiteral("a1");
    SessionEntity noType = make(QStringLiteral("n1"), std::nullopt);
    noType.at = 3;        // not a mention marker
    noType.nodisturb = 1; // muted, nothing unread: the glyph without a dot
    // The id alone makes these two special. 10011 gets its own title and picture; 10000 gets a
    // picture but keeps the record's name, "Nick 10000".
    SessionEntity academy = make(QStringLiteral("10011"), 0);
    SessionEntity notices = make(QStringLiteral("10000"), 0);
    SessionEntity nameless = make(QStringLiteral("x1"), 2);
    nameless.nickName.reset();
    nameless.at = 1;
    for (const SessionEntity &s : {friendRow, stranger, group, noType, academy, notices, nameless})
        vm().updateOrAddSession(s);
    show();

    const struct {
        SessionEntity record;
        QString title, avatar;
        bool mention;
        QString join;
        QString badge; // "" none, "dot", else the count
        bool mute;
    } cases[] = {
        {friendRow, "老王 🍜", "user:f1", false, "", "", false},
        {stranger, "Nick s1", "user:s1", false, "", "99", false},
        {group, "Nick g1", "group:g1", true, "[3条进群申请]", "dot", true},
        {noType, "Nick n1", "group:n1", false, "", "", true},
        {academy, "安全学院", ":/assets/images/message/img_safety_academy.svg", false, "", "", false},
        {notices, "Nick 10000", ":/assets/images/message/img_xttz.svg", false, "", "", false},
        {nameless, "", "group:x1", true, "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record.cacheKey().toStdString());
        const RowLayout layout = layoutOf(c.record.cacheKey());
        EXPECT_EQ(layout.text(QStringLiteral("title")), c.title);
        EXPECT_EQ(layout.text(QStringLiteral("avatar")), c.avatar);
        EXPECT_EQ(layout.rect(QStringLiteral("avatar")).size(), QSize(43, 43));
        // Relies on conversation() having filled timeText, since the value is dereferenced without
        // a check.
        EXPECT_EQ(layout.text(QStringLiteral("time")), *c.record.timeText);
        EXPECT_EQ(layout.contains(QStringLiteral("mention")), c.mention);
        if (c.mention) {
            EXPECT_EQ(layout.text(QStringLiteral("mention")), QStringLiteral("[有人@你]"));
        }
        // Compared without asking contains() first, so a row with no join requests has to give an
        // empty text for the absent part.
        EXPECT_EQ(layout.text(QStringLiteral("join")), c.join);
        // The fixed 0 is the msgType that make() gave these records. A record with another type
        // would need its own value here.
        EXPECT_EQ(layout.text(QStringLiteral("preview")),
                  MessageExt::sessionContent(c.record.chatType, 0, c.record.message, c.record.lastNickName,
                                             c.record.lastUid));
        EXPECT_EQ(layout.contains(QStringLiteral("mute")), c.mute);
        const bool dot = c.badge == QLatin1String("dot");
        EXPECT_EQ(layout.contains(QStringLiteral("dot")), dot);
        const bool counted = !c.badge.isEmpty() && !dot;
        EXPECT_EQ(layout.contains(QStringLiteral("badge")), counted);
        if (counted) {
            EXPECT_EQ(layout.text(QStringLiteral("badge")), c.badge);
        }
        // Markers come before the preview, the mute glyph before the badge, nothing overlaps the time.
        if (c.mention) {
            EXPECT_LE(layout.rect(QStringLiteral("mention")).right(),
                      layout.rect(QStringLiteral("preview")).left());
        }
        if (c.mute && !c.badge.isEmpty()) {
            const QString badgeName = dot ? QStringLiteral("dot") : QStringLiteral("badge");
            // QRect::right() is the last column inside the rectangle, so strictly less means that
            // the two parts share no column.
            EXPECT_LT(layout.rect(QStringLiteral("mute")).right(), layout.rect(badgeName).left());
        }
        EXPECT_LT(layout.rect(QStringLiteral("title")).right(), layout.rect(QStringLiteral("time")).left());
    }
    EXPECT_FALSE(SessionRowDelegate::systemAvatar(QStringLiteral("10001"), 43).isNull());
    EXPECT_TRUE(SessionRowDelegate::systemAvatar(QStringLiteral("10003"), 43).isNull());
}

// The scroll position is remembered as a key plus a pixel offset, and each step must leave both
// alone while rows move around them.
TEST_F(IndexListTest, ReordersKeepTheFirstRowOnScreenTheSwipeStateAndNeverReset)
{
    fill(60);
    show();
    QScrollBar *bar = view->verticalScrollBar();
    // setValue() clamps to the maximum. Without this check a short list could stop at its end
    // before 700, and the steps would no longer test a position in the middle.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(700);
    test_wait::drain(2);
    const QString top = firstVisibleKey();
    // The key alone would miss a shift of a few pixels inside a row that is partly scrolled off.
    const int topY = rowRect(top).top();
    const QString swiped = QStringLiteral("0:c20");
    view->setRevealed(swiped, true);
    // Created after fill(), so it counts resets caused by the steps below and not those of the
    // setup.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("new");
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    // The steps share one list and run in this order, each on the result of the one before. The
    // lambdas hold `message` and `top` by reference. mid(2) cuts the chat type off a key: "0:c10"
    // becomes "c10".
    const Step steps[] = {
        {"a row from below moves to the top",
         [&] { vm().updateSessions(QStringLiteral("c50"), 0, message); }},
        {"the swiped row moves to the top", [&] { vm().updateSessions(QStringLiteral("c20"), 0, message); }},
        {"a new conversation arrives", [&] { vm().updateSessions(QStringLiteral("fresh"), 0, message); }},
        {"a row in view changes in place", [&] { vm().resetUnReadCount(top.mid(2), 0); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        test_wait::drain(2);
        EXPECT_EQ(firstVisibleKey(), top);
        EXPECT_EQ(rowRect(top).top(), topY);
        EXPECT_TRUE(view->rowDelegate()->isRevealed(swiped));
        EXPECT_FALSE(view->rowDelegate()->isRevealed(QStringLiteral("0:c50")));
    }
    EXPECT_EQ(resets.count(), 0);
    // The swiped row, wherever it is now, still lays its actions out.
    EXPECT_TRUE(layoutOf(swiped).contains(SessionRowDelegate::deleteAction()));

    // At the top the top stays in view: a conversation moving up shows.
    bar->setValue(0);
    test_wait::drain(2);
    vm().updateSessions(QStringLiteral("c40"), 0, message);
    test_wait::drain(2);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(firstVisibleKey(), QStringLiteral("0:c40"));

    // The filter keeps the same promise: the rows of a chip follow a move without a reset.
    model->setFilter(SessionFilterModel::Filter::group);
    // c33 is a group, so it passes the chosen chip and must become row 0 of the filtered model.
    vm().updateSessions(QStringLiteral("c33"), 2, message);
    EXPECT_EQ(model->index(0, 0).data(SessionListModel::CacheKeyRole).toString(), QStringLiteral("2:c33"));
    EXPECT_EQ(resets.count(), 0);
}

// The actions take 62% of the row: about 223 px of a 360 px row, with the halfway point near 112
// px. The drag lengths below are chosen to fall clearly on one side of it.
TEST_F(IndexListTest, ASidewaysDragOrTouchpadSwipeUncoversTheActionsOver62PercentOfTheRow)
{
    fill(5);
    show();
    const QString key = QStringLiteral("0:c1");
    const QRect row = rowRect(key);
    QWidget *vp = view->viewport();
    SessionRowDelegate *delegate = view->rowDelegate();
    QSignalSpy clicks(view, &SessionListView::rowClicked);

    // A drag to the left past half the actions' width opens the row, and clicks nothing.
    const QPoint start(row.right() - 20, row.center().y());
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    QTest::mouseMove(vp, start - QPoint(40, 0));
    // 40 px of about 223 is roughly 0.18: the row has begun to open but is not settled, since the
    // button is still down.
    EXPECT_GT(delegate->reveal(key), 0.0);
    EXPECT_LT(delegate->reveal(key), 1.0) << "the row follows the pointer";
    QTest::mouseMove(vp, start - QPoint(200, 2));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, start - QPoint(200, 2));
    // 200 px is past the halfway point, so the release settles the row fully open.
    EXPECT_EQ(delegate->reveal(key), 1.0);
    EXPECT_EQ(clicks.count(), 0);

    const RowLayout open = layoutOf(key);
    const QRect top = open.rect(SessionRowDelegate::topAction());
    const QRect hide = open.rect(SessionRowDelegate::hideAction());
    const QRect del = open.rect(SessionRowDelegate::deleteAction());
    EXPECT_EQ(open.text(SessionRowDelegate::topAction()), QStringLiteral("置顶"));
    EXPECT_EQ(open.text(SessionRowDelegate::hideAction()), QStringLiteral("不显示"));
    EXPECT_EQ(open.text(SessionRowDelegate::deleteAction()), QStringLiteral("删除"));
    EXPECT_EQ(del.right(), row.right());
    EXPECT_EQ(top.right() + 1, hide.left());
    EXPECT_EQ(hide.right() + 1, del.left());
    // The + 1 makes up for right() being the last column inside, which gives the full width of the
    // three actions together.
    EXPECT_NEAR(del.right() - top.left() + 1, row.width() * 0.62, 1.0);
    EXPECT_LE(open.rect(QStringLiteral("avatar")).right(), row.left());
    EXPECT_LE(open.rect(QStringLiteral("preview")).right(), top.left());

    // A click on an action reports it.
    QTest::mouseClick(vp, Qt::LeftButton, {}, del.center());
    // The count is asserted because the two lines below index into the first recorded signal.
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), key);
    EXPECT_EQ(clicks.at(0).at(1).toString(), SessionRowDelegate::deleteAction());

    // A short drag back closes it again.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    QTest::mouseMove(vp, QPoint(row.left() + 150, row.center().y()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(row.left() + 150, row.center().y()));
    // Moving 140 px back from about 223 leaves 83 px open, less than half, so the row closes.
    EXPECT_EQ(delegate->reveal(key), 0.0);

    // A vertical drag is no swipe.
    QTest::mousePress(vp, Qt::LeftButton, {}, row.center());
    QTest::mouseMove(vp, row.center() + QPoint(4, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, row.center() + QPoint(4, 30));
    EXPECT_EQ(delegate->reveal(key), 0.0);

    // Touchpad: the row follows the fingers and settles when they lift.
    auto wheel = [&](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        QWheelEvent event(QPointF(row.center()), QPointF(vp->mapToGlobal(row.center())), pixels, angle,
                          Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(vp, &event);
    };
    wheel({}, {}, Qt::ScrollBegin);
    wheel(QPoint(-150, 3), QPoint(-150, 3), Qt::ScrollUpdate);
    // 150 px of about 223 is roughly 0.67. The value follows the fingers here and becomes 1.0 only
    // with the ScrollEnd below.
    EXPECT_GT(delegate->reveal(key), 0.5);
    wheel({}, {}, Qt::ScrollEnd);
    EXPECT_EQ(delegate->reveal(key), 1.0);
    wheel({}, {}, Qt::ScrollBegin);
    // 40 px back leaves about 183 of 223 px open, still more than half. The 200 px swipe further
    // down leaves about 23 px and closes the row.
    wheel(QPoint(40, 0), QPoint(40, 0), Qt::ScrollUpdate);
    wheel({}, {}, Qt::ScrollEnd);
    EXPECT_EQ(delegate->reveal(key), 1.0) << "a short swipe back settles open";
    wheel({}, {}, Qt::ScrollBegin);
    wheel(QPoint(200, 0), QPoint(200, 0), Qt::ScrollUpdate);
    wheel({}, {}, Qt::ScrollEnd);
    EXPECT_EQ(delegate->reveal(key), 0.0);
    // A sideways wheel notch opens or closes at once; each row keeps its own state.
    wheel({}, QPoint(-120, 0), Qt::NoScrollPhase);
    // A notch comes with no pixel delta and no phase, so no later event could settle the row. It
    // has to reach its end state within this one event.
    EXPECT_EQ(delegate->reveal(key), 1.0);
    EXPECT_EQ(delegate->revealedKeys(), QStringList{key});
    wheel({}, QPoint(120, 0), Qt::NoScrollPhase);
    EXPECT_EQ(delegate->reveal(key), 0.0);
    // Still the one click on the delete action: no drag, swipe or notch after it was reported as a
    // click.
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace index_list_test
