#include <QContextMenuEvent>
#include <QTest>

#include <memory>

#include "app/components/card_menu.h"
#include "app/http/http_request.h"
#include "app/router/navigator.h"
#include "app/views/message/index.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "tests/message/receive_test_fixture.h"

namespace index_pin_race_test {

namespace {

const QString kTopPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
const QString kDisturbPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus");
const QString kPeer = QStringLiteral("p1");

// The fields a message moves on, and the two a user sets, of one conversation.
struct RowState {
    std::optional<QString> message;
    std::optional<std::int64_t> msgTime2;
    std::optional<QString> timeText;
    std::optional<std::int64_t> unreadEntries;
    std::optional<QString> topping;
    std::optional<std::int64_t> nodisturb;

    static RowState of(const SessionEntity &s)
    {
        // A missing mute flag and 0 both mean "not muted" (the cache stores the 0).
        return {s.message, s.msgTime2, s.timeText, s.unreadEntries, s.topping, s.nodisturb.value_or(0)};
    }
    bool operator==(const RowState &) const = default;
};

void PrintTo(const RowState &s, std::ostream *out)
{
    *out << "{message " << s.message.value_or(QStringLiteral("-")).toStdString() << ", time "
         << s.msgTime2.value_or(-1) << " " << s.timeText.value_or(QStringLiteral("-")).toStdString()
         << ", unread " << s.unreadEntries.value_or(-1) << ", topping "
         << s.topping.value_or(QStringLiteral("-")).toStdString() << ", nodisturb "
         << s.nodisturb.value_or(-1) << "}";
}

// A peer's message arrives through the real receive wiring while the pin or mute request is held by the
// devservice; the messages page is on screen.
class IndexPinRaceTest : public receive_test::ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        root = new Navigator(window.get());
        root->setRoot(true);
        window->resize(1000, 700);
        root->setGeometry(window->rect());
        index = new Index(true);
        root->pushPage(index, Navigator::Transition::none);
        window->show();
        test_wait::drain(2);
    }

    void TearDown() override
    {
        window.reset();
        ReceiveTest::TearDown();
    }

    void peerSays(const QString &text, const QString &fp)
    {
        receive(3, receive_test::session(kPeer), receive_test::body(kPeer, receive_test::kMe, text), fp);
    }

    RowState listedRow() const
    {
        const auto row = conversation(kPeer);
        EXPECT_TRUE(row.has_value());
        return row ? RowState::of(*row) : RowState();
    }

    // The cache's writes wait out its coalescing delay on the (manual) UI clock.
    void flushCache()
    {
        for (int i = 0; i < 3; ++i) {
            ui_clock::advance(SessionCache::kFlushDelay);
            test_wait::drain(2);
        }
    }

    RowState cachedRow()
    {
        flushCache();
        for (const SessionEntity &s : run(sessions().cache().read(receive_test::kMe))) {
            if (s.idText() == kPeer)
                return RowState::of(s);
        }
        ADD_FAILURE() << "no cache row for " << kPeer.toStdString();
        return {};
    }

    // What the page paints for the conversation: preview, time and badge.
    QStringList paintedRow() const
    {
        SessionListView *list = index->listView();
        const auto *model = index->filterModel();
        const QModelIndex row = model->index(model->rowOfKey(QStringLiteral("0:") + kPeer), 0);
        const RowLayout layout = list->rowDelegate()->layoutInView(list, row);
        return {layout.text(QStringLiteral("preview")), layout.text(QStringLiteral("time")),
                layout.text(QStringLiteral("badge"))};
    }

    // Pins (or unpins) the way a user does: the row menu's first entry.
    void choosePinFromTheRowMenu()
    {
        SessionListView *list = index->listView();
        const auto *model = index->filterModel();
        const QRect row = list->visualRect(model->index(model->rowOfKey(QStringLiteral("0:") + kPeer), 0));
        ASSERT_TRUE(row.isValid());
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, row.center(),
                                     list->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(list->viewport(), &rightClick);
        CardMenu *menu = index->rowMenu();
        ASSERT_NE(menu, nullptr);
        QAction *pin = menu->actions().value(0);
        ASSERT_NE(pin, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(pin).center());
    }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Index *index = nullptr;
};

DevService::Reply held(std::int64_t status)
{
    DevService::Reply reply = DevService::plainReply(status, nullptr, status == 10000 ? QString() : "no");
    reply.hold = true;
    return reply;
}

} // namespace

TEST_F(IndexPinRaceTest, AMessageArrivingWhileAPinOrMuteRunsStaysOnTheRowInTheListAndTheCache)
{
    struct Case {
        const char *name;
        bool mute;
        bool accepted;
    };
    const Case cases[] = {
        {"pin refused", false, false}, {"pin accepted", false, true}, {"unpin refused", false, false},
        {"mute accepted", true, true}, {"mute refused", true, false},
    };
    // Another pinned conversation: a refused pin must not leave the row above it.
    SessionEntity pinnedOther;
    pinnedOther.id = QStringLiteral("pinned");
    pinnedOther.chatType = 0;
    pinnedOther.topping = QStringLiteral("1");
    sessions().updateOrAddSession(pinnedOther);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // The conversation has one unread message, and a newer one sits above it.
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(9, 30 + round)));
        peerSays(QStringLiteral("first %1").arg(round), QStringLiteral("a-%1").arg(round));
        SessionVm::SessionUpdate other;
        other.messageContent = QStringLiteral("elsewhere");
        sessions().updateSessions(QStringLiteral("other"), 0, other);
        const RowState before = listedRow();
        const std::int64_t unreadBefore = before.unreadEntries.value_or(0);
        const bool wasPinned = before.topping == QStringLiteral("1");
        const bool wasMuted = before.nodisturb == 1;

        dev().clearRequests();
        dev().queueReply(c.mute ? kDisturbPath : kTopPath, held(c.accepted ? 10000 : 10001));
        std::optional<std::shared_ptr<foundations_test::TaskOutcome<bool>>> muting;
        std::optional<QCoro::Task<void>> muteRunner;
        if (c.mute) {
            muting = std::make_shared<foundations_test::TaskOutcome<bool>>();
            muteRunner.emplace(
                foundations_test::captureVoid(sessions().setMessageNotify(kPeer, 0, !wasMuted), *muting));
        } else {
            choosePinFromTheRowMenu();
        }
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));

        // The peer's next message, a few minutes later, while the service has not answered.
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(10, 30 + round)));
        peerSays(QStringLiteral("second %1 👍🏽").arg(round), QStringLiteral("b-%1").arg(round));
        const RowState arrived = listedRow();
        ASSERT_EQ(arrived.message, QStringLiteral("second %1 👍🏽").arg(round));
        ASSERT_EQ(arrived.unreadEntries, unreadBefore + 1);
        ASSERT_NE(arrived.msgTime2, before.msgTime2);

        dev().releaseHeld();
        if (muting)
            ASSERT_TRUE(test_wait::until([&] { return (*muting)->done; }, 5000));
        ASSERT_TRUE(test_wait::until([&] { return http_request::_requestingList().isEmpty(); }, 5000));
        test_wait::drain(5);
        RowState expected = arrived;
        if (c.mute)
            expected.nodisturb = c.accepted != wasMuted ? 1 : 0;
        else
            expected.topping = c.accepted != wasPinned ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(listedRow(), expected);
        EXPECT_EQ(sessions().totalFlagNum(), unreadBefore + 1) << "the rail counts what the row shows";
        // Pinned rows lead; the message made the conversation the newest of its group.
        QStringList order;
        for (const SessionEntity &s : sessions().sessionList())
            order << s.idText();
        const bool pinned = expected.topping == QStringLiteral("1");
        EXPECT_EQ(order,
                  pinned ? (QStringList{kPeer, "pinned", "other"}) : (QStringList{"pinned", kPeer, "other"}));
        const QStringList painted = paintedRow();
        EXPECT_EQ(painted.value(0), *expected.message);
        EXPECT_EQ(painted.value(1), *expected.timeText);
        if (!c.mute || expected.nodisturb == 0)
            EXPECT_EQ(painted.value(2), QString::number(*expected.unreadEntries));

        // The cache row is the listed row, and it is what a restart shows.
        EXPECT_EQ(cachedRow(), expected);
        sessions().clearAll();
        auto restoring = sessions().restoreForUser(receive_test::kMe);
        flushCache();
        run(std::move(restoring));
        EXPECT_EQ(listedRow(), expected);
        // Read, so that the next round starts from one unread message.
        sessions().resetUnReadCount(kPeer, 0);
        sessions().resetUnReadCount(QStringLiteral("other"), 0);
        test_wait::drain(3);
    }
}

} // namespace index_pin_race_test
