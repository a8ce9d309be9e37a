// Account cancellation against the devservice, tried as a new user would: signed in through the login
// request, with friends, a group and a conversation loaded over the IM link.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "app/views/auth/login.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/cancel_account_view.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/account/account_test_support.h"

namespace cancel_account_test {

using namespace std::chrono_literals;

// The first user of the fixture. Cancelling is final, so a test that needs a second cancellation
// has to add another user instead of using this one again.
const QString kUid = QStringLiteral("60001");
const QString kPhone = QStringLiteral("13960000001");
const QString kPassword = QStringLiteral("Cancel-me1");
const QString kFriendUid = QStringLiteral("60002");
// Request counts on this path tell a refusal made by the page itself, which leaves the count
// unchanged, from one made by the service, which raises it by one.
const char kLogoutPath[] = "io-user/api/user/userLogout";

// Each test signs in through signInLoaded, opens the page and then checks one of two end states:
// nothing changed, or everything cleared. The service data is seeded in SetUp, before any sign-in,
// so that the loading after sign-in has something to find.
class CancelAccountTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Cora"));
        addServiceUser(kFriendUid, QStringLiteral("13960000002"), QStringLiteral("Other-pw2"),
                       QStringLiteral("Dan"));
        // Friendship is stored per direction, hence two calls with the ids swapped.
        ContactEndpoints::of(dev()).addFriend(kUid, kFriendUid);
        ContactEndpoints::of(dev()).addFriend(kFriendUid, kUid);
        GroupEndpoints::of(dev()).addMember(QStringLiteral("g-600"), kUid, QStringLiteral("Cora"), true);
        // The conversation is filed under the user and carries the friend's uid as its id. Without
        // it the session list would stay empty and signInLoaded would fail at its third wait.
        Json conversation = Json::object();
        conversation["id"] = kFriendUid;
        conversation["chatType"] = 0;
        conversation["name"] = "Dan";
        conversation["content"] = "hello";
        conversation["time"] = "1765843200000";
        ConversationEndpoints::of(dev()).putConversation(kUid, conversation);
    }

    // Signed in, with everything the home page loads once the IM link is up.
    void signInLoaded()
    {
        // A failed ASSERT in this helper ends the helper only; the calling test carries on from
        // whatever state was reached.
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
        ASSERT_TRUE(imConnected());
        // All the lists have to be filled before a cancellation. Otherwise the emptiness checks in
        // expectSignedOutOnLoginAlone would pass without anything having been cleared.
        WAIT_TRUE(!FriendVm::instance().friendList().isEmpty(), 10000);
        WAIT_TRUE(!GroupVm::instance().groupMap().isEmpty(), 10000);
        WAIT_TRUE(!SessionVm::instance().sessionList().isEmpty(), 10000);
        // The searched users are asked for by an explicit call, and the result is expected at
        // once, without a wait.
        SearchUserVm::instance().getSearchUserList();
        ASSERT_FALSE(SearchUserVm::instance().userList().isEmpty());
        // The keychain is read directly below, so pending writes have to reach it first.
        run(SpUtil::flushSecureWrites());
        ASSERT_TRUE(keychain->contains(QString::fromLatin1(SpUtil::kUserLoginInfo)));
        // Taken after sign-in and before the cancellation. The check that it is not empty gives
        // the later comparison its worth, since two empty values would match as well.
        accountListBefore = keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount));
        ASSERT_FALSE(accountListBefore.isEmpty());
    }

    CancelAccountView *openPage() { return open(new CancelAccountView); }

    // Counts every request on the path so far, so a test with several attempts compares against a
    // count taken just before each one.
    int logoutRequests() { return requestCount(kLogoutPath); }

    // A refusal must leave no trace: the user in memory, the page on top, the loaded friends and
    // the stored login are each checked, and a failure in one does not hide the others.
    void expectStillSignedIn(CancelAccountView *page)
    {
        EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, kUid);
        EXPECT_EQ(root()->topPage(), page);
        EXPECT_FALSE(FriendVm::instance().friendList().isEmpty());
        EXPECT_TRUE(keychain->contains(QString::fromLatin1(SpUtil::kUserLoginInfo)));
    }

    // Relies on accountListBefore having been read during the same sign-in.
    void expectSignedOutOnLoginAlone()
    {
        // With a depth of one there is no page beneath Login that could lead back into the
        // cancelled account.
        EXPECT_EQ(root()->depth(), 1) << "Login alone";
        EXPECT_NE(qobject_cast<Login *>(root()->topPage()), nullptr);
        EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
        EXPECT_TRUE(SessionVm::instance().sessionList().isEmpty());
        EXPECT_TRUE(FriendVm::instance().friendList().isEmpty());
        EXPECT_TRUE(GroupVm::instance().groupMap().isEmpty());
        EXPECT_TRUE(SearchUserVm::instance().userList().isEmpty());
        // Passes when there is no manager at all or when the current one is disposed; the && keeps
        // isDisposed from being called on a null pointer.
        EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed());
        // Forgotten in the keychain itself, not only in the app's mirror.
        EXPECT_TRUE(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)).isEmpty());
        EXPECT_EQ(keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount)), accountListBefore)
            << "the account list stays";
    }

    // Filled by signInLoaded, or by the test itself where it signs in by hand, and compared in
    // expectSignedOutOnLoginAlone.
    QString accountListBefore;
};

TEST_F(CancelAccountTest, ThePageShowsTheConditionsAndAHiddenPasswordBox)
{
    signInLoaded();
    CancelAccountView *page = openPage();
    EXPECT_EQ(page->title(), QStringLiteral("注销账号"));
    EXPECT_EQ(page->passwordField()->placeholderText(), QStringLiteral("请输入密码"));
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    // The form value runs opposite to its name: true goes with the hidden password, false with the
    // readable one. Both clicks on the eye below follow this rule.
    EXPECT_EQ(page->form().value(QStringLiteral("isVisiblePwd")), QVariant(true));
    EXPECT_EQ(page->button()->height(), 46);
    EXPECT_EQ(page->button()->color(), PillButton::primary(false));
    type(page->passwordField(), QStringLiteral("ab"));
    // The colour depends on whether there is any text, not on its length: two characters are
    // enough for the active look, and clearing the box takes it away.
    EXPECT_EQ(page->button()->color(), PillButton::primary(true));
    EXPECT_EQ(page->form().value(QStringLiteral("pwd")), QVariant(QStringLiteral("ab")));
    click(page->eyeButton());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page->form().value(QStringLiteral("isVisiblePwd")), QVariant(false));
    click(page->eyeButton());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    page->passwordField()->clear();
    EXPECT_EQ(page->button()->color(), PillButton::primary(false));
    // The button has to stay clickable on an empty box, since the click is what brings up the
    // toast checked in the next test.
    EXPECT_TRUE(page->button()->isEnabled()) << "always enabled";
}

TEST_F(CancelAccountTest, AnEmptyPasswordOnlyToastsAndRefusalsKeepTheUserSignedIn)
{
    signInLoaded();
    CancelAccountView *page = openPage();
    click(page->button());
    EXPECT_EQ(toastOver(page), QStringLiteral("密码不能为空"));
    // Gives a request sent by mistake time to arrive; without this the count of zero could be read
    // too early.
    test_wait::drain(4);
    EXPECT_EQ(logoutRequests(), 0);
    expectStillSignedIn(page);

    // Spaces are a password like any other: sent exactly as typed, and wrong here.
    const QString attempts[] = {QStringLiteral("  "), QStringLiteral("Cancel-me2")};
    for (const QString &attempt : attempts) {
        SCOPED_TRACE(attempt.toStdString());
        // If the page trimmed its input, the two spaces would become an empty password, no request
        // would go out and the wait for before + 1 would time out.
        const int before = logoutRequests();
        retype(page->passwordField(), attempt);
        click(page->button());
        WAIT_TRUE(logoutRequests() == before + 1, 10000);
        WAIT_EQ(toastText(), QStringLiteral("密码错误"), 5000);
        test_wait::drain(6);
        const auto sent = lastRequest(kLogoutPath);
        // Both the request and its decoded body may be missing, so both are checked before being
        // dereferenced.
        ASSERT_TRUE(sent && sent->newDataPlain);
        Json expected = Json::object();
        expected["userId"] = kUid;
        expected["pwd"] = attempt;
        // The dumped texts are compared, so the order of the keys counts as well as their values.
        EXPECT_EQ(*sent->newDataPlain, json_util::dump(expected)) << "userId then pwd, untrimmed";
        expectStillSignedIn(page);
    }
}

TEST_F(CancelAccountTest, SuccessSignsOutEverywhereAndTheAccountIsGone)
{
    // Signing out must work with the IM link up and also with it already down. The rounds share
    // one fixture, and the first uses up its user, so the second brings its own.
    for (const bool imDown : {false, true}) {
        SCOPED_TRACE(imDown ? "IM down" : "IM up");
        const QString uid = imDown ? QStringLiteral("60011") : kUid;
        const QString phone = imDown ? QStringLiteral("13960000011") : kPhone;
        if (imDown) {
            // A second user for the second round, set up like the first.
            addServiceUser(uid, phone, kPassword, QStringLiteral("Eve"));
            ContactEndpoints::of(dev()).addFriend(uid, kFriendUid);
            GroupEndpoints::of(dev()).addMember(QStringLiteral("g-601"), uid, QStringLiteral("Eve"), true);
            Json conversation = Json::object();
            conversation["id"] = kFriendUid;
            conversation["chatType"] = 0;
            conversation["name"] = "Dan";
            conversation["content"] = "hi";
            conversation["time"] = "1765843200000";
            ConversationEndpoints::of(dev()).putConversation(uid, conversation);
            ASSERT_TRUE(passwordSignIn(phone, kPassword));
            ASSERT_TRUE(imConnected());
            WAIT_TRUE(!FriendVm::instance().friendList().isEmpty(), 10000);
            WAIT_TRUE(!GroupVm::instance().groupMap().isEmpty(), 10000);
            WAIT_TRUE(!SessionVm::instance().sessionList().isEmpty(), 10000);
            SearchUserVm::instance().getSearchUserList();
            run(SpUtil::flushSecureWrites());
            // Read again after this sign-in, because the comparison is with the list as it stood
            // just before this round's cancellation.
            accountListBefore = keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount));
            // The link is dropped only now because the lists above load over it. The check that
            // follows proves that the round really starts without a connection.
            WebSocketManager::disconnectIfPresent();
            ASSERT_FALSE(GlobalWebSocketVm::instance().isConnected());
        } else {
            signInLoaded();
        }
        // Copied before the cancellation, which clears the current user; afterwards the token
        // could no longer be read from there, yet the service still has to be asked about it.
        const QString token = UserInfoVm::instance().currentUser().token.value_or(QString());
        ASSERT_FALSE(token.isEmpty());
        CancelAccountView *page = openPage();
        type(page->passwordField(), kPassword);
        click(page->button());
        WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 10000);
        expectSignedOutOnLoginAlone();
        // From here on the service's own records are checked, since a client that merely signed
        // out would pass every check above.
        EXPECT_TRUE(accounts().isCancelled(uid));
        EXPECT_FALSE(accounts().tokenValid(uid, token)) << "its IM token is refused";

        // The account cannot come back.
        const BaseResponse again = login(auth_test::passwordLogin(phone, kPassword));
        EXPECT_FALSE(again.isSuccess());
        EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
        // The assignment inside the call keeps the new widget in asking and also passes it on, so
        // the next round signs in from a blank page with nothing of this round left on the stack.
        root()->pushAndRemoveAllPage(asking = new QWidget, Navigator::Transition::none);
        test_wait::drain(2);
    }
}

} // namespace cancel_account_test
