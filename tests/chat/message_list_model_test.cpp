// The message list's model over the store: it follows every change row by row (never a reset for one
// message), names the right record while rows leave, and holds the store's listener while it lives.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <functional>

#include "app/utils/ui_clock.h"
#include "tests/chat/message_list_test_support.h"
#include "tests/support/http_test_support.h"

namespace message_list_model_test {

using namespace message_list_test;

namespace {

class MessageListModelTest : public ::testing::Test {
protected:
    void SetUp() override { rows_test::loadChinese(); }
};

} // namespace

TEST_F(MessageListModelTest, FollowsEachStoreChangeRowByRowKeepingIndexesAndSelection)
{
    open(10, 14);
    ChatMessageListModel model(kPeer, 0);
    ASSERT_EQ(numbers(model), (std::vector<int>{10, 11, 12, 13, 14}));
    // The reader has message 12 selected and the view holds a persistent index on 13.
    QItemSelectionModel selection(&model);
    selection.select(model.index(2), QItemSelectionModel::Select);
    const QPersistentModelIndex held(model.index(3));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    struct Step {
        const char *what;
        std::function<void()> change;
        std::vector<int> rows;
    };
    const Step steps[] = {
        {"a message arrives", [] { vm().addMessage(message(15), kPeer, 0); }, {10, 11, 12, 13, 14, 15}},
        {"an older page", [] { ASSERT_TRUE(loadPage(7, 9, 10, 2)); }, {7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"a newer page",
         [] { ASSERT_TRUE(loadPage(16, 17, 15, 3)); },
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"the service drops a message",
         [] { vm().deleteIllegalMessage(fpOf(11)); },
         {7, 8, 9, 10, 12, 13, 14, 15, 16, 17}},
        {"the oldest and the newest go",
         [] {
             vm().deleteIllegalMessage(fpOf(7));
             vm().deleteIllegalMessage(fpOf(17));
         },
         {8, 9, 10, 12, 13, 14, 15, 16}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(numbers(model), step.rows);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(model.resetCount(), 0);
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(model.recordAt(held.row())->fingerPrintOfProtocal, fpOf(13));
        const QModelIndexList chosen = selection.selectedIndexes();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(model.recordAt(chosen.first().row())->fingerPrintOfProtocal, fpOf(12));
    }

    // One row's content: a change of that row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    vm().setSendStatus(kPeer, 0, fpOf(14), 2);
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex at = changed.first().at(0).toModelIndex();
    EXPECT_EQ(at.row(), 5);
    EXPECT_EQ(at.data(ChatMessageListModel::RecordRole).value<ChatRecord>().sendStatus, 2);
    EXPECT_EQ(resets.count(), 0);

    // Changes the store calls a reset are one; another conversation's changes are none.
    vm().addMessage(message(99), QStringLiteral("someone-else"), 0);
    EXPECT_EQ(model.rowCount(), 8);
    vm().clearMessageList(kPeer, 0, true);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(MessageListModelTest, AnInterleavedPageResetsOnceAndTheRowsMatchTheStore)
{
    open(10, 10);
    vm().addMessage(message(20), kPeer, 0);
    ChatMessageListModel model(kPeer, 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(loadPage(14, 16, 20, 2));
    EXPECT_EQ(numbers(model), (std::vector<int>{10, 14, 15, 16, 20}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
}

// The record keys of the rows, oldest first.
static std::vector<ChatRecord::ItemKey> keysOf(const ChatMessageListModel &model)
{
    std::vector<ChatRecord::ItemKey> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.push_back(model.recordAt(row)->itemKey);
    return keys;
}

// Notes the key each row still names while it is about to leave.
static void noteLeavingKeys(ChatMessageListModel &model, std::vector<ChatRecord::ItemKey> &leaving)
{
    QObject::connect(
        &model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
        [&model, &leaving](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row) {
                leaving.push_back(
                    model.index(row).data(ChatMessageListModel::RecordRole).value<ChatRecord>().itemKey);
            }
        });
}

// The delegate forgets a row's layout and stops its voice by the record's key while the row leaves; the
// store has dropped the record by then, so the model must still name the right one.
TEST_F(MessageListModelTest, RowsOnTheirWayOutStillNameTheirRecords)
{
    open(1, 6);
    ChatMessageListModel model(kPeer, 0);
    const std::vector<ChatRecord::ItemKey> keysBefore = keysOf(model);
    std::vector<ChatRecord::ItemKey> leaving;
    noteLeavingKeys(model, leaving);
    vm().deleteIllegalMessage(fpOf(4));
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_EQ(leaving.front(), keysBefore[3]);
    // The rows that stay answer their own records at once.
    EXPECT_EQ(numbers(model), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(model.keyAt(3), keysBefore[4]);
    EXPECT_EQ(model.rowOfKey(keysBefore[5]), 4);
    EXPECT_EQ(model.rowOfKey(keysBefore[3]), -1);
}

TEST_F(MessageListModelTest, HoldsTheStoresListenerWhileAlive)
{
    open(1, 2);
    const int before = vm().listenerCount();
    {
        ChatMessageListModel model(kPeer, 0);
        EXPECT_EQ(vm().listenerCount(), before + 1);
        EXPECT_TRUE(vm().hasListeners());
    }
    EXPECT_EQ(vm().listenerCount(), before);
}

namespace {

class MessageListModelServiceTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        rows_test::loadChinese();
        signIn(QStringLiteral("me"), QStringLiteral("Me"));
    }
};

} // namespace

// Deleting several messages takes them out in separate blocks at once; a refusal puts them back.
TEST_F(MessageListModelServiceTest, SeveralDeletedMessagesLeaveAsBlocksAndComeBackOnRefusal)
{
    const QString path = QStringLiteral("io-im/api/cloudMessages/deleteMessage");
    struct Case {
        const char *what;
        std::int64_t status;
        std::vector<int> rows;
        int resets;
    };
    const Case cases[] = {
        {"the service agrees", 10000, {1, 3, 6}, 0},
        {"the service refuses", 10001, {1, 2, 3, 4, 5, 6}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(1, 6);
        ChatMessageListModel model(kPeer, 0);
        const std::vector<ChatRecord::ItemKey> keys = keysOf(model);
        std::vector<ChatRecord::ItemKey> leaving;
        noteLeavingKeys(model, leaving);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        dev().queueReply(path, DevService::plainReply(c.status, Json(), QStringLiteral("no")));
        run(vm().deleteMessage({fpOf(2), fpOf(4), fpOf(5)}));
        std::sort(leaving.begin(), leaving.end());
        std::vector<ChatRecord::ItemKey> expected{keys[1], keys[3], keys[4]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(leaving, expected);
        EXPECT_EQ(numbers(model), c.rows);
        EXPECT_EQ(resets.count(), c.resets);
    }
}

} // namespace message_list_model_test
