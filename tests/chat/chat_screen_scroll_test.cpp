#include <QListView>
#include <QPushButton>

#include "app/views/chat/list/chat_message_list_model.h"
#include "tests/chat/chat_screen_fixture.h"

namespace chat_screen_scroll_test {

// Paging the history, the shrink-wrap flag and the list's position while other pages cover the screen.
class ChatScreenScrollTest : public ChatScreenTest {
protected:
    Chat *openLoaded(const SessionEntity &s)
    {
        auto *chat = openRoute<Chat>(s);
        EXPECT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
        test_wait::drain();
        return chat;
    }

    // The fingerprint of the row under the viewport's middle and that row's top edge in the viewport.
    static std::pair<QString, int> rowAtMiddle(ChatMessageList *list)
    {
        QListView *view = list->view();
        const QModelIndex index = view->indexAt(QPoint(10, view->viewport()->height() / 2));
        if (!index.isValid())
            return {QString(), 0};
        const QVariant record = index.data(ChatMessageListModel::RecordRole);
        return {record.value<ChatRecord>().fingerPrintOfProtocal.value_or(QString()),
                view->visualRect(index).top()};
    }
};

TEST_F(ChatScreenScrollTest, PullsAtTheOldestEndLoadOlderPagesAndTheNewestEndStaysQuietWithoutFp)
{
    storeHistory(QStringLiteral("p1"), 50);
    auto *chat = openLoaded(session(0, QStringLiteral("p1")));
    ASSERT_EQ(chat->messageList()->rowCount(), 20);
    dev().clearRequests();

    auto older = chat->loadHistoryPage(2);
    foundations_test::run(std::move(older));
    ASSERT_EQ(pageRequests().size(), 1);
    EXPECT_EQ(param(pageRequests()[0], "queryStatus"), "2");
    EXPECT_EQ(param(pageRequests()[0], "fingerPrintOfProtocal"), "m30");
    EXPECT_EQ(chat->messageList()->rowCount(), 40);

    // Opened at the newest page, the list never pulls at the newest end.
    EXPECT_FALSE(chat->messageList()->newerPullDistance().has_value());
}

TEST_F(ChatScreenScrollTest, ReadBackPastTheWindowTheListPullsTheDroppedNewerRecordsAgainFromTheService)
{
    storeHistory(QStringLiteral("p1"), 100);
    ChatVM::instance().setWindowCapacity(30);
    auto *chat = openLoaded(session(0, QStringLiteral("p1")));
    ChatMessageList *list = chat->messageList();
    for (int page = 0; page < 3; ++page) {
        auto older = chat->loadHistoryPage(2);
        foundations_test::run(std::move(older));
    }
    test_wait::drain();
    // 80 rows were read; the newest 20 and the 30 oldest are held, and the rows follow the store.
    const ChatVM::MessageList *held = ChatVM::instance().messageList(QStringLiteral("p1"), 0);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->size(), 50u);
    EXPECT_EQ(held->front().fingerPrintOfProtocal, QStringLiteral("m99"));
    EXPECT_EQ((*held)[20].fingerPrintOfProtocal, QStringLiteral("m49"));
    EXPECT_EQ(list->rowCount(), 50);
    EXPECT_EQ(list->newerPullDistance(), ChatScreenBase::kNewerPullDistance);

    dev().clearRequests();
    auto newer = chat->loadHistoryPage(3);
    foundations_test::run(std::move(newer));
    test_wait::drain();
    ASSERT_EQ(pageRequests().size(), 1);
    EXPECT_EQ(param(pageRequests()[0], "queryStatus"), "3");
    EXPECT_EQ(param(pageRequests()[0], "fingerPrintOfProtocal"), "m49");
    EXPECT_NE(ChatVM::instance().getMessageByFp(QStringLiteral("p1"), 0, QStringLiteral("m50")), nullptr);
    EXPECT_EQ(list->rowCount(), int(ChatVM::instance().messageList(QStringLiteral("p1"), 0)->size()));
}

TEST_F(ChatScreenScrollTest, APullBeforeTheFirstPageLoadedRetriesTheFirstPage)
{
    storeHistory(QStringLiteral("p1"), 5);
    dev().queueReply(QString::fromLatin1(kPagePath),
                     DevService::plainReply(MessageEndpoints::kStatusRefused, nullptr, QStringLiteral("忙")));
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1"), QString(), QStringLiteral("m2")));
    ASSERT_TRUE(test_wait::until([&] { return chat->historyFailed(); }));

    auto pull = chat->loadHistoryPage(2);
    foundations_test::run(std::move(pull));
    EXPECT_TRUE(chat->historyLoaded());
    ASSERT_EQ(pageRequests().size(), 2);
    // The retry is the first page again: around the message the conversation was opened at.
    EXPECT_EQ(param(pageRequests()[1], "queryStatus"), "1");
    EXPECT_EQ(param(pageRequests()[1], "fingerPrintOfProtocal"), "m2");
}

TEST_F(ChatScreenScrollTest, ANewerPageAtAMessageKeepsTheRowsOnScreenInPlace)
{
    storeHistory(QStringLiteral("p1"), 80);
    auto *chat = openLoaded(session(0, QStringLiteral("p1"), QString(), QStringLiteral("m20")));
    ChatMessageList *list = chat->messageList();
    ASSERT_EQ(list->newerPullDistance(), ChatScreenBase::kNewerPullDistance);
    ASSERT_GT(list->maxExtent(), 0);
    list->jumpTo(0); // at the newest loaded row, where the pull happens
    test_wait::drain();
    const auto before = rowAtMiddle(list);
    ASSERT_FALSE(before.first.isEmpty());
    dev().clearRequests();

    auto newer = chat->loadHistoryPage(3);
    foundations_test::run(std::move(newer));
    test_wait::drain();
    ASSERT_EQ(pageRequests().size(), 1);
    EXPECT_EQ(param(pageRequests()[0], "queryStatus"), "3");
    EXPECT_EQ(param(pageRequests()[0], "fingerPrintOfProtocal"), "m30");
    EXPECT_GT(list->rowCount(), 21);
    EXPECT_GT(list->offset(), 0);
    EXPECT_EQ(rowAtMiddle(list), before);
}

TEST_F(ChatScreenScrollTest, TheShrinkWrapFlipsAfterTheDelayOnlyAtTheFirstViewportHeight)
{
    storeHistory(QStringLiteral("p1"), 3);
    auto *chat = openLoaded(session(0, QStringLiteral("p1")));
    EXPECT_TRUE(chat->shrinkWrap());
    EXPECT_TRUE(chat->messageList()->shrinkWrap());

    // The rows outgrow the area: the flag follows 200 ms after the list said so.
    storeHistory(QStringLiteral("p1"), 40, QStringLiteral("n"), 100);
    ASSERT_TRUE(foundations_test::run(ChatVM::instance().getMessageList(QString(), 2)));
    test_wait::drain();
    ASSERT_GT(chat->messageList()->maxExtent(), 0);
    const std::optional<int> first = chat->firstViewportHeight();
    ASSERT_TRUE(first.has_value());
    advance(int(ChatScreenBase::kShrinkWrapDelay.count()) - 1);
    EXPECT_TRUE(chat->shrinkWrap());
    advance(1);
    EXPECT_FALSE(chat->shrinkWrap());
    EXPECT_FALSE(chat->messageList()->shrinkWrap());

    // Another height (a panel, a resized window): the rows fit again, the flag stays.
    host().resize(480, 900);
    test_wait::drain();
    ASSERT_NE(chat->messageList()->viewportHeight(), *first);
    ChatVM::instance().clearMessageList(QStringLiteral("p1"), 0, true);
    test_wait::drain();
    ASSERT_EQ(chat->messageList()->maxExtent(), 0);
    advance(1000);
    EXPECT_FALSE(chat->shrinkWrap());
    EXPECT_EQ(chat->firstViewportHeight(), first);

    // Back at the first height it switches again.
    host().resize(480, 720);
    test_wait::drain();
    ASSERT_EQ(chat->messageList()->viewportHeight(), *first);
    ASSERT_TRUE(foundations_test::run(ChatVM::instance().getMessageList(QString(), 2)));
    test_wait::drain();
    ASSERT_GT(chat->messageList()->maxExtent(), 0);
    ChatVM::instance().clearMessageList(QStringLiteral("p1"), 0, true);
    test_wait::drain();
    advance(int(ChatScreenBase::kShrinkWrapDelay.count()));
    EXPECT_TRUE(chat->shrinkWrap());
}

TEST_F(ChatScreenScrollTest, UncoveringRestoresTheOffsetTheListHadWhenCovered)
{
    storeHistory(QStringLiteral("p1"), 40);
    auto *chat = openLoaded(session(0, QStringLiteral("p1")));
    ChatMessageList *list = chat->messageList();
    ASSERT_GT(list->maxExtent(), 150);
    list->jumpTo(150);
    EXPECT_TRUE(chat->routeCurrent());

    host().pushPage(new QWidget, Navigator::Transition::none);
    test_wait::drain();
    EXPECT_FALSE(chat->routeCurrent());
    EXPECT_EQ(chat->coveredScrollOffset(), 150);
    list->jumpTo(0); // whatever happens to the hidden list meanwhile

    // In route mode the screen does not take the open conversation back.
    ChatVM::instance().setTargetId(QStringLiteral("p2"), 0);
    host().pop();
    test_wait::drain();
    EXPECT_TRUE(chat->routeCurrent());
    EXPECT_FALSE(chat->coveredScrollOffset().has_value());
    EXPECT_EQ(list->offset(), 150);
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p2"));
}

TEST_F(ChatScreenScrollTest, UncoveredInThePaneTheScreenTakesItsConversationBackAndCatchesUp)
{
    storeHistory(QStringLiteral("p1"), 5);
    dev().queueReply(QString::fromLatin1(kPagePath),
                     DevService::plainReply(MessageEndpoints::kStatusRefused, nullptr, QStringLiteral("忙")));
    auto *chat = openPane<Chat>(session(0, QStringLiteral("p1")), [] {});
    ASSERT_TRUE(test_wait::until([&] { return chat->historyFailed(); }));

    // The chat settings cover it inside the pane; meanwhile another conversation becomes the open one and
    // the connection comes up: the covered screen does nothing.
    host().pushPage(new QWidget, Navigator::Transition::none);
    test_wait::drain();
    ChatVM::instance().setTargetId(QStringLiteral("p2"), 0);
    connectIm();
    test_wait::drain();
    EXPECT_TRUE(receipts().isEmpty());
    EXPECT_EQ(pageRequests().size(), 1);

    host().pop();
    ASSERT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p1"));
    EXPECT_EQ(ChatVM::instance().targetChatType(), 0);
    EXPECT_FALSE(chat->retryButton()->isVisible());
    EXPECT_EQ(chat->messageList()->rowCount(), 5);
    ASSERT_TRUE(test_wait::until([&] { return !receipts().isEmpty(); }));
    EXPECT_EQ(receipts().first(), QStringLiteral(R"({"groupId":"","fromUid":"me","toUid":"p1"})"));
}

} // namespace chat_screen_scroll_test
