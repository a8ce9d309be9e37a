#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/event/black_refresh_event.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/screen/chat_people_info.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "tests/chat/chat_screen_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace chat_screen_frame_test {

// The one-to-one screen's frame: title, settings, notices, the input area, and leaving.
class ChatScreenFrameTest : public ChatScreenTest {
protected:
    // Friends of "me" in the friend cache, loaded from the service.
    void addFriends(const std::vector<std::pair<const char *, Json>> &friends)
    {
        ContactEndpoints &contacts = ContactEndpoints::of(dev());
        contacts.addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
        for (const auto &[uid, relation] : friends) {
            contacts.addUser(Json{{"user_uid", uid}, {"nickname", std::string("Nick-") + uid}});
            contacts.addFriend(QStringLiteral("me"), QString::fromUtf8(uid), relation);
        }
        foundations_test::run(FriendVm::instance().getFriendList(), 10000);
        ASSERT_EQ(FriendVm::instance().friendList().size(), qsizetype(friends.size()));
    }

    static QToolButton *settings(ChatScreenBase *screen)
    {
        return qobject_cast<QToolButton *>(screen->settingsButton());
    }
};

TEST_F(ChatScreenFrameTest, TheTitleSettingsAndInputAreaFollowTheConversation)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addFriends({{"f1", Json{{"friendRemark", "老王"}}}, {"f2", Json::object()}});
    struct Case {
        const char *id;
        const char *nickName;
        const char *title;
        bool settings;
        bool input;
    };
    const Case cases[] = {
        {"10011", "whatever", "安全学院", false, false},
        {"10000", "系统通知", "系统通知", false, false},
        {"10002", "", "", false, false},
        {"10001", "客服", "客服", true, true}, // customer service is an ordinary conversation
        {"f1", "ignored", "老王", true, true}, // a friend's remark
        {"f2", "ignored", "Nick-f2", true, true},
        {"p9", "Stranger", "Stranger", true, true},
        {"p8", "", "", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        auto *chat = openRoute<Chat>(session(0, QString::fromUtf8(c.id), QString::fromUtf8(c.nickName)));
        EXPECT_EQ(chat->navBar()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(chat->settingsButton() != nullptr, c.settings);
        EXPECT_EQ(chat->inputArea()->isVisible(), c.input);
        EXPECT_EQ(chat->isReadOnlyNoticeSession(), !c.input);
        host().removeRoute(chat);
    }
}

TEST_F(ChatScreenFrameTest, AReadOnlyNoticeConversationNeverKeepsTheComposerFocus)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("10011")));
    ComposerTextEdit *composer = chat->composerField();
    chat->inputArea()->show(); // even where the input area shows, the focus does not stay
    QApplication::setActiveWindow(&host());
    composer->setFocus();
    test_wait::drain();
    EXPECT_FALSE(composer->hasFocus());

    auto *ordinary = openRoute<Chat>(session(0, QStringLiteral("p1")));
    ComposerTextEdit *field = ordinary->composerField();
    field->setFocus();
    test_wait::drain();
    EXPECT_TRUE(field->hasFocus());
    // A press on the message area takes the focus from the composer.
    emit ordinary->messageList()->areaPressed();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(ordinary->panelOpen());
}

TEST_F(ChatScreenFrameTest, BlockNoticesFollowTheFriendCacheAndTheStoreAtOnce)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addFriends({{"f1", Json{{"isBlackmail", "1"}, {"oppositeBlackmail", "1"}}},
                {"f2", Json{{"isBlackmail", "2"}, {"oppositeBlackmail", "1"}}},
                {"f3", Json{{"isBlackmail", "2"}, {"oppositeBlackmail", "2"}}}});
    struct Case {
        const char *id;
        const char *notice; // empty: hidden
    };
    const Case cases[] = {
        {"f1", "你已把对方拉入黑名单"}, // both: the user's own block is named
        {"f2", "对方已把你拉入黑名单"},
        {"f3", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        auto *chat = openRoute<Chat>(session(0, QString::fromUtf8(c.id)));
        const bool blocked = *c.notice != 0;
        EXPECT_EQ(chat->blockNotice()->isVisible(), blocked);
        if (blocked) {
            EXPECT_EQ(chat->blockNotice()->text(), QString::fromUtf8(c.notice));
        }
        EXPECT_EQ(chat->inputArea()->isVisible(), !blocked);
        host().removeRoute(chat);
        test_wait::drain();
    }

    // The peer blocks the user while the chat is open: the notice shows and the input area goes at once.
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("f3")));
    ASSERT_TRUE(chat->inputArea()->isVisible());
    ChatVM::instance().updateBlackStatusFromEvent(QStringLiteral("me"), QStringLiteral("1"),
                                                  QStringLiteral("f3"));
    EXPECT_TRUE(chat->blockNotice()->isVisible());
    EXPECT_EQ(chat->blockNotice()->text(), QStringLiteral("对方已把你拉入黑名单"));
    EXPECT_FALSE(chat->inputArea()->isVisible());
    ChatVM::instance().updateBlackStatusFromEvent(QStringLiteral("me"), QStringLiteral("2"),
                                                  QStringLiteral("f3"));
    EXPECT_FALSE(chat->blockNotice()->isVisible());
    EXPECT_TRUE(chat->inputArea()->isVisible());
}

TEST_F(ChatScreenFrameTest, SettingsOpenTheChatSettingsForAFriendAndTheProfileOtherwise)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addFriends({{"f1", Json::object()}});
    auto *friendChat = openRoute<Chat>(session(0, QStringLiteral("f1")));
    settings(friendChat)->click();
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ChatPeopleInfo *>(host().topWidget()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ChatPeopleInfo *>(host().topWidget())->peerId(), QStringLiteral("f1"));
    host().pop();
    test_wait::drain();

    dev().setUserRecord(QStringLiteral("p2"), Json{{"user_uid", "p2"}, {"nickname", "Pip"}});
    auto *strangerChat = openRoute<Chat>(session(0, QStringLiteral("p2")));
    settings(strangerChat)->click();
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<FriendInfo *>(host().topWidget()) != nullptr; }));
    EXPECT_EQ(qobject_cast<FriendInfo *>(host().topWidget())->srcFrom(), 4);
}

TEST_F(ChatScreenFrameTest, BackResetsTheUnreadCountAndLeavesPerMode)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Route mode: the screen pops itself; its end clears the open conversation.
    auto *routed = openRoute<Chat>(session(0, QStringLiteral("p1")));
    QPointer<Chat> routedGuard(routed);
    dev().clearRequests();
    qobject_cast<QToolButton *>(routed->navBar()->leading())->click();
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "p1");
    ASSERT_TRUE(test_wait::until([&] { return routedGuard.isNull(); }));
    EXPECT_EQ(host().depth(), 1);
    EXPECT_EQ(ChatVM::instance().targetId(), QString());

    // Pane mode: the close callback closes the pane; the screen does not pop itself.
    int closed = 0;
    auto *pane = openPane<Chat>(session(0, QStringLiteral("p2")), [&closed] { ++closed; });
    dev().clearRequests();
    qobject_cast<QToolButton *>(pane->navBar()->leading())->click();
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "p2");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(host().topWidget(), pane);
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p2"));
}

TEST_F(ChatScreenFrameTest, ASystemBackInRouteModeClearsTheOpenConversationBeforeThePop)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1")));
    QPointer<Chat> guard(chat);
    // Another screen took the open conversation meanwhile: a system back still clears it.
    ChatVM::instance().setTargetId(QStringLiteral("p5"), 0);
    dev().clearRequests();
    EXPECT_FALSE(host().maybePop()); // the navigator's own pop is refused; the screen leaves by itself
    EXPECT_EQ(ChatVM::instance().targetId(), QString());
    EXPECT_EQ(ChatVM::instance().targetChatType(), 2);
    ASSERT_TRUE(waitForRequests(kClearUnreadPath, 1));
    EXPECT_EQ(param(clearUnreadRequests()[0], "fromId"), "p1");
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); }));
    EXPECT_EQ(host().depth(), 1);

    // In the pane, pops pass through without the screen's own steps.
    auto *pane = openPane<Chat>(session(0, QStringLiteral("p2")), [] {});
    QPointer<Chat> paneGuard(pane);
    dev().clearRequests();
    EXPECT_TRUE(host().maybePop());
    ASSERT_TRUE(test_wait::until([&] { return paneGuard.isNull(); }));
    test_wait::drain();
    EXPECT_TRUE(clearUnreadRequests().isEmpty());
}

} // namespace chat_screen_frame_test
