#include <QPushButton>

#include "tests/chat/chat_screen_fixture.h"
#include "l10n/s.h"

namespace chat_screen_open_test {

// Opening and closing a conversation: what the screens ask of the service and of the message store, and
// when they stop asking.
class ChatScreenOpenTest : public ChatScreenTest {};

TEST_F(ChatScreenOpenTest, OpeningLoadsTheNewestPageOrThePageAroundTheGivenMessage)
{
    storeHistory(QStringLiteral("p1"), 30);
    struct Case {
        const char *name;
        std::optional<QString> fp;
        const char *queryStatus;
        const char *anchor;
        std::optional<int> newerPull;
        const char *newestShown;
    };
    const Case cases[] = {
        {"no fp", std::nullopt, "2", "", std::nullopt, "m29"},
        {"empty fp", QString(), "2", "", std::nullopt, "m29"},
        {"at a message", QStringLiteral("m10"), "1", "m10", ChatScreenBase::kNewerPullDistance, "m20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().clearRequests();
        auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1"), QStringLiteral("Pat"), c.fp));
        ASSERT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
        ASSERT_EQ(pageRequests().size(), 1);
        EXPECT_EQ(param(pageRequests()[0], "queryStatus"), c.queryStatus);
        EXPECT_EQ(param(pageRequests()[0], "fingerPrintOfProtocal"), c.anchor);
        EXPECT_EQ(param(pageRequests()[0], "fromId"), "p1");
        EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p1"));
        EXPECT_EQ(ChatVM::instance().targetChatType(), 0);
        EXPECT_EQ(chat->messageList()->newerPullDistance(), c.newerPull);
        const ChatVM::MessageList *list = ChatVM::instance().messageList(QStringLiteral("p1"), 0);
        ASSERT_NE(list, nullptr);
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->front().fingerPrintOfProtocal, QString::fromUtf8(c.newestShown));
        EXPECT_EQ(chat->messageList()->rowCount(), int(list->size()));
        EXPECT_FALSE(chat->retryButton()->isVisible());

        ASSERT_TRUE(waitForRequests(kCheckSessionPath, 1));
        EXPECT_EQ(param(checkSessionRequests().last(), "destUid"), "p1");
        EXPECT_EQ(param(checkSessionRequests().last(), "chatType"), "0");
        host().removeRoute(chat);
        test_wait::drain();
    }
}

TEST_F(ChatScreenOpenTest, TheUnreadCountIsResetAfterTheDelayOnlyWhileTheScreenIsTheOpenConversation)
{
    auto *first = openRoute<Chat>(session(0, QStringLiteral("p1")));
    advance(int(ChatScreenBase::kUnreadResetDelay.count()) - 1);
    EXPECT_TRUE(clearUnreadRequests().isEmpty());
    advance(1);
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "p1");

    // A second screen takes the open conversation before the first one's delay ends: only its own reset.
    dev().clearRequests();
    auto *replaced = openRoute<Chat>(session(0, QStringLiteral("p2")));
    auto *successor = openRoute<ChatGroup>(session(2, QStringLiteral("g1")));
    advance(int(ChatScreenBase::kUnreadResetDelay.count()));
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    test_wait::drain();
    ASSERT_EQ(clearUnreadRequests().size(), 1);
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "g1");
    EXPECT_TRUE(successor->isActiveConversation());
    EXPECT_FALSE(replaced->isActiveConversation());
    EXPECT_FALSE(first->isActiveConversation());
}

TEST_F(ChatScreenOpenTest, AConversationWithoutIdOpensNothing)
{
    struct Case {
        const char *name;
        QVariant argument;
        bool group;
    };
    const Case cases[] = {
        {"one-to-one, no id", QVariant::fromValue(session(0, QString())), false},
        {"one-to-one, empty id", QVariant::fromValue(session(0, QStringLiteral(""))), false},
        {"group, no id", QVariant::fromValue(session(2, QString())), true},
        {"not a conversation", QVariant(42), false},
    };
    connectIm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatVM::instance().setTargetId(QStringLiteral("other"), 0);
        dev().clearRequests();
        const qsizetype receiptsBefore = receipts().size();
        ChatScreenBase *screen = c.group ? static_cast<ChatScreenBase *>(new ChatGroup(c.argument))
                                         : static_cast<ChatScreenBase *>(new Chat(c.argument));
        host().pushPage(screen, Navigator::Transition::none);
        test_wait::drain();
        GlobalWebSocketVm::instance().setIsConnected(true); // the connection "coming up" again
        advance(1000);
        EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("other"));
        EXPECT_EQ(ChatVM::instance().targetChatType(), 0);
        EXPECT_FALSE(screen->historyLoading() || screen->historyLoaded() || screen->historyFailed());
        // Nothing about an unnamed conversation reaches the service.
        test_wait::drain();
        EXPECT_TRUE(pageRequests().isEmpty());
        EXPECT_TRUE(checkSessionRequests().isEmpty());
        EXPECT_TRUE(clearUnreadRequests().isEmpty());
        EXPECT_EQ(receipts().size(), receiptsBefore);

        // Leaving it leaves the other conversation open.
        delete screen;
        test_wait::drain();
        EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("other"));
        EXPECT_TRUE(clearUnreadRequests().isEmpty());
    }
}

TEST_F(ChatScreenOpenTest, ClosingClearsTheOpenConversationOnlyWhileTheScreenStillHoldsIt)
{
    auto *older = openPane<Chat>(session(0, QStringLiteral("p1")), [] {});
    auto *newer = openPane<Chat>(session(0, QStringLiteral("p2")), [] {});
    ASSERT_EQ(ChatVM::instance().targetId(), QStringLiteral("p2"));

    delete older; // replaced meanwhile: its successor stays the open conversation
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p2"));
    EXPECT_EQ(ChatVM::instance().targetChatType(), 0);

    delete newer;
    EXPECT_EQ(ChatVM::instance().targetId(), QString());
    EXPECT_EQ(ChatVM::instance().targetChatType(), 2);
}

TEST_F(ChatScreenOpenTest, TheLastScreenOfAConversationToCloseReleasesItsLoadedMessages)
{
    storeHistory(QStringLiteral("p1"), 30);
    storeHistory(QStringLiteral("p2"), 5, QStringLiteral("q"));
    ChatVM &vm = ChatVM::instance();
    auto *first = openPane<Chat>(session(0, QStringLiteral("p1")), [] {});
    ASSERT_TRUE(test_wait::until([&] { return first->historyLoaded(); }));
    // A second screen of the same conversation (a search result over the chat) and another conversation.
    auto *second = openPane<Chat>(session(0, QStringLiteral("p1")), [] {});
    ASSERT_TRUE(test_wait::until([&] { return second->historyLoaded(); }));
    auto *other = openPane<Chat>(session(0, QStringLiteral("p2")), [] {});
    ASSERT_TRUE(test_wait::until([&] { return other->historyLoaded(); }));

    delete second;
    ASSERT_NE(vm.messageList(QStringLiteral("p1"), 0), nullptr);
    EXPECT_FALSE(vm.messageList(QStringLiteral("p1"), 0)->empty());
    EXPECT_EQ(first->messageList()->rowCount(), int(vm.messageList(QStringLiteral("p1"), 0)->size()));

    delete first;
    EXPECT_EQ(vm.messageList(QStringLiteral("p1"), 0), nullptr);
    EXPECT_EQ(vm.historyWindow(QStringLiteral("p1"), 0), nullptr);
    ASSERT_NE(vm.messageList(QStringLiteral("p2"), 0), nullptr);
    EXPECT_EQ(vm.messageList(QStringLiteral("p2"), 0)->size(), 5u);

    // Opened again, the chat pages its newest messages in from the service as at any opening.
    dev().clearRequests();
    auto *again = openPane<Chat>(session(0, QStringLiteral("p1")), [] {});
    ASSERT_TRUE(test_wait::until([&] { return again->historyLoaded(); }));
    ASSERT_EQ(pageRequests().size(), 1);
    ASSERT_NE(vm.messageList(QStringLiteral("p1"), 0), nullptr);
    EXPECT_EQ(vm.messageList(QStringLiteral("p1"), 0)->front().fingerPrintOfProtocal, QStringLiteral("m29"));
    EXPECT_EQ(again->messageList()->rowCount(), int(vm.messageList(QStringLiteral("p1"), 0)->size()));
    delete again;
    delete other;
    EXPECT_EQ(vm.messageList(QStringLiteral("p2"), 0), nullptr);
}

TEST_F(ChatScreenOpenTest, AFailedFirstPageOffersTheRetryUntilALoadSucceeds)
{
    storeHistory(QStringLiteral("p1"), 5);
    dev().queueReply(QString::fromLatin1(kPagePath),
                     DevService::plainReply(MessageEndpoints::kStatusRefused, nullptr, QStringLiteral("忙")));
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    ASSERT_TRUE(test_wait::until([&] { return chat->historyFailed(); }));
    EXPECT_FALSE(chat->historyLoaded());
    EXPECT_TRUE(chat->retryButton()->isVisible());
    EXPECT_EQ(chat->retryButton()->text(), S::current()->chat_history_retry());
    EXPECT_EQ(chat->messageList()->rowCount(), 0);

    chat->retryButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
    EXPECT_FALSE(chat->historyFailed());
    EXPECT_FALSE(chat->retryButton()->isVisible());
    EXPECT_EQ(chat->messageList()->rowCount(), 5);
    EXPECT_EQ(pageRequests().size(), 2);

    // Loaded once: later triggers ask nothing more.
    chat->retryButton()->click();
    auto again = chat->loadInitialHistory();
    foundations_test::run(std::move(again));
    test_wait::drain();
    EXPECT_EQ(pageRequests().size(), 2);
}

TEST_F(ChatScreenOpenTest, OfflineAtOpeningTheReceiptAndTheFirstPageFollowTheConnection)
{
    storeHistory(QStringLiteral("p1"), 3);
    dev().queueReply(QString::fromLatin1(kPagePath),
                     DevService::plainReply(MessageEndpoints::kStatusRefused, nullptr, QStringLiteral("忙")));
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    ASSERT_TRUE(test_wait::until([&] { return chat->historyFailed(); }));

    connectIm();
    ASSERT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
    EXPECT_FALSE(chat->retryButton()->isVisible());
    ASSERT_TRUE(test_wait::until([&] { return !receipts().isEmpty(); }));
    EXPECT_EQ(receipts().first(), QStringLiteral(R"({"groupId":"","fromUid":"me","toUid":"p1"})"));

    // Opened while connected: the receipt leaves at once.
    auto *group = openRoute<ChatGroup>(session(2, QStringLiteral("g1")));
    ASSERT_TRUE(test_wait::until([&] { return receipts().size() >= 2; }));
    EXPECT_EQ(receipts()[1], QStringLiteral(R"({"groupId":"g1","fromUid":"me","toUid":""})"));
    EXPECT_TRUE(group->isActiveConversation());
}

TEST_F(ChatScreenOpenTest, AfterAnAccountSwitchTheOldScreenLoadsAndAnswersNothing)
{
    storeHistory(QStringLiteral("p1"), 3);
    // The first page is held at the service until the account changed.
    dev().setHandler(QString::fromLatin1(kPagePath), [this](const DevService::Request &request) {
        std::optional<DevService::Reply> reply = MessageEndpoints::of(dev()).handle(request);
        if (reply)
            reply->hold = true;
        return reply;
    });
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));

    signIn(QStringLiteral("other"), QStringLiteral("Oz"));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return !chat->historyLoading(); }));
    EXPECT_FALSE(chat->historyLoaded());
    EXPECT_FALSE(chat->historyFailed());
    EXPECT_FALSE(chat->canUpdateConversation());
    EXPECT_EQ(chat->conversationOwner(), QStringLiteral("me"));

    // Neither a retry nor a pull asks for the old account's conversation.
    dev().clearScripts();
    chat->retryButton()->click();
    auto pull = chat->loadHistoryPage(2);
    foundations_test::run(std::move(pull));
    test_wait::drain();
    EXPECT_EQ(pageRequests().size(), 1);
}

} // namespace chat_screen_open_test
