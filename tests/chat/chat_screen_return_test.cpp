// Coming back to an open chat: to the window after it was in the background (what arrived meanwhile is read,
// as opening reads it), and to the screen after a page covered it (the composer has the keyboard focus
// again). Closing a chat takes its row layouts with it.
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/utils/app_state.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/message/session_vm.h"
#include "tests/chat/chat_screen_fixture.h"

namespace chat_screen_return_test {

class ChatScreenReturnTest : public ChatScreenTest {
protected:
    void TearDown() override
    {
        app_state::setLifecycleState(AppLifecycleState::resumed);
        m_elsewhere.reset();
        ChatScreenTest::TearDown();
    }

    // Another window of the desktop takes the activation; the app root reports the app inactive.
    void leaveWindow()
    {
        if (!m_elsewhere) {
            m_elsewhere = std::make_unique<QWidget>();
            m_elsewhere->resize(200, 100);
        }
        m_elsewhere->show();
        m_elsewhere->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_elsewhere.get()));
        app_state::setLifecycleState(AppLifecycleState::inactive);
    }

    void comeBack()
    {
        app_state::setLifecycleState(AppLifecycleState::resumed);
        host().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host()));
        test_wait::drain();
    }

    // A message from `peer` that arrived while the conversation was not visible: stored, and counted unread
    // in the conversation list.
    static void arrivedUnseen(const QString &peer, const QString &fp, int unread)
    {
        ChatRecord record;
        record.fingerPrintOfProtocal = fp;
        record.senderId = peer;
        record.chatType = 0;
        record.msgType = 0;
        record.text = QStringLiteral("在吗");
        record.date = 1'700'000'000'000;
        ChatVM::instance().addMessage(record, peer, 0);
        SessionEntity row;
        row.id = peer;
        row.chatType = 0;
        row.unreadEntries = unread;
        SessionVm::instance().updateOrAddSession(row);
        SessionVm::instance().getTotalFlagNum();
    }

    static std::int64_t unreadOf(const QString &id)
    {
        const auto row = SessionVm::instance().getSessionByToUid(id, 0);
        return row ? row->unreadEntries.value_or(0) : -1;
    }

    std::unique_ptr<QWidget> m_elsewhere;
};

TEST_F(ChatScreenReturnTest, BackInTheWindowTheOpenConversationIsReadAsOpeningReadsIt)
{
    connectIm();
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    advance(int(ChatScreenBase::kUnreadResetDelay.count()));
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    ASSERT_TRUE(test_wait::until([&] { return receipts().size() == 1; }));
    dev().clearRequests();

    leaveWindow();
    arrivedUnseen(QStringLiteral("p1"), QStringLiteral("away-1"), 2);
    test_wait::drain();
    // Nothing reads them while the window is in the background.
    EXPECT_EQ(unreadOf(QStringLiteral("p1")), 2);
    EXPECT_EQ(SessionVm::instance().totalFlagNum(), 2);
    EXPECT_EQ(receipts().size(), 1);

    comeBack();
    EXPECT_EQ(unreadOf(QStringLiteral("p1")), 0);
    EXPECT_EQ(SessionVm::instance().totalFlagNum(), 0);
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "p1");
    ASSERT_TRUE(test_wait::until([&] { return receipts().size() == 2; }));
    EXPECT_EQ(receipts()[1], QStringLiteral(R"({"groupId":"","fromUid":"me","toUid":"p1"})"));

    // Coming back with nothing unread asks the service nothing.
    leaveWindow();
    comeBack();
    test_wait::drain();
    EXPECT_EQ(clearUnreadRequests().size(), 1);
    EXPECT_EQ(receipts().size(), 2);
    EXPECT_TRUE(chat->isActiveConversation());
}

TEST_F(ChatScreenReturnTest, BackInTheWindowAChatThatIsNotOnScreenStaysUnread)
{
    connectIm();
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    advance(int(ChatScreenBase::kUnreadResetDelay.count()));
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));

    // Covered by another page (the profile, the settings): the reader does not see the messages.
    auto *cover = new QWidget;
    host().pushPage(cover, Navigator::Transition::none);
    test_wait::drain();
    dev().clearRequests();
    leaveWindow();
    arrivedUnseen(QStringLiteral("p1"), QStringLiteral("away-2"), 1);
    // And a conversation that is not the open one.
    arrivedUnseen(QStringLiteral("p9"), QStringLiteral("away-3"), 4);
    comeBack();
    test_wait::drain();
    EXPECT_EQ(unreadOf(QStringLiteral("p1")), 1);
    EXPECT_EQ(unreadOf(QStringLiteral("p9")), 4);
    EXPECT_TRUE(clearUnreadRequests().isEmpty());

    // Uncovered in an active window, the open conversation is on screen again; the window's next return reads
    // it.
    host().removeRoute(cover);
    test_wait::drain();
    leaveWindow();
    comeBack();
    EXPECT_EQ(unreadOf(QStringLiteral("p1")), 0);
    EXPECT_EQ(unreadOf(QStringLiteral("p9")), 4);
    EXPECT_TRUE(chat->isActiveConversation());
}

TEST_F(ChatScreenReturnTest, BackFromACoveringPageTheComposerHasTheKeyboardFocus)
{
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    host().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host()));
    chat->composerField()->setFocus();
    chat->handleEmojiChooseState(0);
    test_wait::drain();
    ASSERT_TRUE(chat->panelOpen());

    // A page with a field of its own, typed into, then left with its back button.
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    auto *back = new QToolButton(page);
    back->move(0, 40);
    host().pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    back->setFocus(Qt::TabFocusReason);
    host().removeRoute(page);
    test_wait::drain();

    EXPECT_TRUE(chat->composerField()->hasFocus())
        << "focus on "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    // Handing the focus back is not the user choosing the field: the emoji panel stays open.
    EXPECT_TRUE(chat->panelOpen());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi"));
    EXPECT_EQ(chat->composerField()->toPlainText(), QStringLiteral("hi"));
}

TEST_F(ChatScreenReturnTest, ANoticeConversationWithoutComposerTakesNoFocusBack)
{
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("10011")));
    host().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host()));
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    host().pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    field->setFocus();
    host().removeRoute(page);
    test_wait::drain();
    EXPECT_FALSE(chat->composerField() && chat->composerField()->hasFocus());
}

TEST_F(ChatScreenReturnTest, ClosingAChatTakesItsRowLayoutsWithIt)
{
    storeHistory(QStringLiteral("p1"), 30);
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    ASSERT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }));
    test_wait::drain();
    chat->messageList()->view()->viewport()->repaint();
    QPointer<ChatItemDelegate> delegate = chat->messageList()->delegate();
    ASSERT_GT(delegate->cachedLayouts(), 0);
    chat->goBack();
    ASSERT_TRUE(test_wait::until([&] { return delegate.isNull(); }));
}

} // namespace chat_screen_return_test
