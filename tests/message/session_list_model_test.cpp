/*
 * Checks what a view sees of SessionListModel while SessionVm changes underneath it: which
 * structural signals come, in what order the rows stand and what the roles return. Each test signs
 * in and restores a user, changes the shared SessionVm, and reads the model back through keys() or
 * the roles. A QAbstractItemModelTester in fatal mode watches the same model throughout, so an
 * inconsistent signal ends the run even where no expectation looks.
 */
#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/utils/app_clock.h"
#include "app/views/chat/message_ext.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_list_model.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"

namespace session_list_model_test {

using session_test::conversation;

namespace {

const QString kDeletePath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesDeletedStatus");
const QString kTopPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");

// Counts of every kind of structural signal a view reacts to.
struct ModelSignals {
    // Counting starts at construction, so a new one is made just before each change; otherwise the
    // counts of earlier steps would add up.
    explicit ModelSignals(QAbstractItemModel *model)
        : reset(model, &QAbstractItemModel::modelReset), moved(model, &QAbstractItemModel::rowsMoved),
          inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved), layout(model, &QAbstractItemModel::layoutChanged),
          data(model, &QAbstractItemModel::dataChanged)
    {
    }
    QString summary() const
    {
        return QStringLiteral("reset %1 moved %2 inserted %3 removed %4 layout %5")
            .arg(reset.count())
            .arg(moved.count())
            .arg(inserted.count())
            .arg(removed.count())
            .arg(layout.count());
    }
    QSignalSpy reset, moved, inserted, removed, layout, data;
};

} // namespace

class SessionListModelTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        model = std::make_unique<SessionListModel>(SessionVm::instance());
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The tester observes the model, so it goes first; both go before the base fixture's own
        // TearDown, in the reverse of SetUp.
        tester.reset();
        model.reset();
        HttpTestBase::TearDown();
    }

    SessionVm &vm() { return SessionVm::instance(); }

    QStringList keys() const
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row).data(SessionListModel::CacheKeyRole).toString();
        return out;
    }

    session_test::OwnHome home;
    std::unique_ptr<SessionListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The steps share one model and run in order: each expected list builds on the one before, so a
// step can't be moved or dropped alone.
TEST_F(SessionListModelTest, EachSingleChangeIsAMoveInsertOrRemovalNeverAReset)
{
    // Restored from the cache: one layout change fills the rows.
    SessionEntity pinnedRow = conversation(QStringLiteral("p"), 2, 500);
    pinnedRow.topping = QStringLiteral("1");
    // p is both pinned and the newest at 500, so the restored order alone doesn't show which of
    // the two counts. The first step does: c takes a new message, passes a and b, and still lands
    // below p.
    run(vm().cache().write(QStringLiteral("u1"), {pinnedRow, conversation(QStringLiteral("a"), 0, 300),
                                                  conversation(QStringLiteral("b"), 0, 200),
                                                  conversation(QStringLiteral("c"), 0, 100)}));
    signIn(QStringLiteral("u1"));
    run(vm().restoreForUser(QStringLiteral("u1")));
    ASSERT_EQ(keys(), (QStringList{"2:p", "0:a", "0:b", "0:c"}));

    // Qt adjusts a persistent index itself on moves, inserts and removals, but in a layout change
    // the model has to do it; the pin step covers that case.
    QPersistentModelIndex selected(model->index(3)); // "c", as a view's selection holds it
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList after;
        // Exact counts, zeros included, so a move carried out as a removal plus an insertion
        // fails.
        int moved, inserted, removed, layout;
    };
    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("hi");
    const Step steps[] = {
        {"a new message moves a row below the pinned one",
         [&] { vm().updateSessions(QStringLiteral("c"), 0, message); },
         {"2:p", "0:c", "0:a", "0:b"},
         1,
         0,
         0,
         0},
        {"a new conversation is inserted",
         [&] { vm().updateSessions(QStringLiteral("n"), 0, message); },
         {"2:p", "0:n", "0:c", "0:a", "0:b"},
         0,
         1,
         0,
         0},
        {"a row already in place changes in place",
         [&] { vm().updateSessions(QStringLiteral("n"), 0, message); },
         {"2:p", "0:n", "0:c", "0:a", "0:b"},
         0,
         0,
         0,
         0},
        {"a read mark changes in place",
         [&] { vm().resetUnReadCount(QStringLiteral("a"), 0); },
         {"2:p", "0:n", "0:c", "0:a", "0:b"},
         0,
         0,
         0,
         0},
        {"a delete removes one row",
         [&] {
             // Queued first, because the delete run on the next line is what uses this reply.
             dev().queueReply(kDeletePath, DevService::plainReply(10000, nullptr));
             run(vm().deleteSession(QStringLiteral("a"), 0));
         },
         {"2:p", "0:n", "0:c", "0:b"},
         0,
         0,
         1,
         0},
        {"a pin re-sorts in one layout change",
         [&] {
             dev().queueReply(kTopPath, DevService::plainReply(10000, nullptr));
             // A copy: setting topping on it leaves the list alone, so the one layout change
             // counted comes from topSession.
             SessionEntity b = *vm().getSessionByToUid(QStringLiteral("b"), 0);
             b.topping = QStringLiteral("1");
             run(vm().topSession(b));
         },
         {"2:p", "0:b", "0:n", "0:c"},
         0,
         0,
         0,
         1},
        {"a message for a group with a listed friend's id is a row of its own",
         [&] { vm().updateSessions(QStringLiteral("c"), 2, message); },
         {"2:p", "0:b", "2:c", "0:n", "0:c"},
         0,
         1,
         0,
         0},
        {"and the friend's message moves the friend's row only",
         [&] { vm().updateSessions(QStringLiteral("c"), 0, message); },
         {"2:p", "0:b", "0:c", "2:c", "0:n"},
         1,
         0,
         0,
         0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ModelSignals spy(model.get());
        step.change();
        EXPECT_EQ(keys(), step.after);
        EXPECT_EQ(spy.reset.count(), 0) << spy.summary().toStdString();
        EXPECT_EQ(spy.moved.count(), step.moved) << spy.summary().toStdString();
        EXPECT_EQ(spy.inserted.count(), step.inserted) << spy.summary().toStdString();
        EXPECT_EQ(spy.removed.count(), step.removed) << spy.summary().toStdString();
        EXPECT_EQ(spy.layout.count(), step.layout) << spy.summary().toStdString();
        // A step without a structural signal must still announce changed data, or a model that
        // stayed silent would pass.
        if (step.moved + step.inserted + step.removed + step.layout == 0) {
            EXPECT_GE(spy.data.count(), 1);
        }
        // The selection follows its conversation through every reorder.
        ASSERT_TRUE(selected.isValid());
        EXPECT_EQ(selected.data(SessionListModel::CacheKeyRole).toString(), QStringLiteral("0:c"));
    }

    // Only a clear resets.
    ModelSignals spy(model.get());
    vm().clearAll();
    EXPECT_EQ(spy.reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 0);
}

// Gives one record a value for each role checked and reads it back, then looks at a nearly empty
// record for the fallbacks.
TEST_F(SessionListModelTest, RowsCarryWhatThePagePaints)
{
    signIn(QStringLiteral("me"));
    run(vm().restoreForUser(QStringLiteral("me")));
    SessionEntity g = conversation(QStringLiteral("g1"), 2, app_clock::nowMs());
    g.nickName = QStringLiteral("Team");
    g.message = QStringLiteral("hello");
    g.msgType = 0;
    g.lastNickName = QStringLiteral("Amy");
    g.lastUid = QStringLiteral("a1");
    g.unreadEntries = 3;
    g.nodisturb = 1;
    g.topping = QStringLiteral("1");
    g.at = 2;
    g.joinVerifyCount = 4;
    // Sets timeText from the record's time; the check of TimeTextRole below dereferences it.
    g.refreshTimeText();
    vm().updateOrAddSession(g);
    SessionEntity plain = conversation(QStringLiteral("p1"));
    // Without a type the two roles differ: ChatTypeRole gives an invalid value, whereas the key
    // counts the missing type as 0 and reads "0:p1".
    plain.chatType.reset();
    vm().updateOrAddSession(plain);

    // plain was added last and stands at row 0, so g is read from row 1 although it is pinned.
    const QModelIndex row = model->index(1);
    EXPECT_EQ(row.data(SessionListModel::TitleRole).toString(), QStringLiteral("Team"));
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Team"));
    EXPECT_EQ(row.data(SessionListModel::PreviewRole).toString(),
              MessageExt::sessionContent(2, 0, g.message, g.lastNickName, g.lastUid));
    // The expected preview above is computed, not spelled out, so this rules out that both sides
    // were merely empty.
    EXPECT_FALSE(row.data(SessionListModel::PreviewRole).toString().isEmpty());
    EXPECT_EQ(row.data(SessionListModel::TimeTextRole).toString(), *g.timeText);
    EXPECT_EQ(row.data(SessionListModel::UnreadRole).toLongLong(), 3);
    // Fields of different kinds come out as plain booleans: topping "1", nodisturb 1 and, for
    // MentionRole, an at of 2, which is above 1 and still just true.
    EXPECT_TRUE(row.data(SessionListModel::PinnedRole).toBool());
    EXPECT_TRUE(row.data(SessionListModel::MutedRole).toBool());
    EXPECT_TRUE(row.data(SessionListModel::MentionRole).toBool());
    EXPECT_EQ(row.data(SessionListModel::JoinRequestRole).toLongLong(), 4);
    EXPECT_EQ(row.data(SessionListModel::ChatTypeRole).toLongLong(), 2);
    EXPECT_EQ(row.data(SessionListModel::CacheKeyRole).toString(), QStringLiteral("2:g1"));
    EXPECT_EQ(model->rowOfKey(QStringLiteral("2:g1")), 1);

    const QModelIndex other = model->index(0);
    EXPECT_FALSE(other.data(SessionListModel::ChatTypeRole).isValid()); // no chat type given
    EXPECT_EQ(other.data(SessionListModel::CacheKeyRole).toString(), QStringLiteral("0:p1"));
    EXPECT_FALSE(other.data(SessionListModel::MentionRole).toBool());
    // QML looks roles up by these names as text, so a changed name would give no C++ compile
    // error.
    EXPECT_EQ(model->roleNames().value(SessionListModel::PreviewRole), QByteArray("preview"));
}

} // namespace session_list_model_test
