/*
 * Checks how a route name and an optional argument become a page, and which navigator a page lands
 * on when it is opened from within the desktop shell. The first half builds pages straight from
 * the route table through build(), with no window. The second half sets up a root navigator, a
 * chat navigation and a detail pane, then follows pages through RouterManager, FadeRoute and
 * LoginRouter. Page builders, router hooks and the signed-in user are shared by the whole process,
 * so the table test has to run before a fixture installs the app wiring.
 */
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/app_routes.h"
#include "app/app_wiring.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/provider/authed_info.h"
#include "app/provider/user_info_vm.h"
#include "app/router/desktop_chat_route.h"
#include "app/router/fade_route.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/router/routes.h"
#include "app/views/auth/login_dialog.h"
#include "app/views/auth/reset_psw3.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/contact/friend_info.h"
#include "app/views/message/session_entity.h"
#include "app/views/my/edit_nickname_view.h"
#include "l10n/s.h"
#include "tests/support/approot_test_support.h"

namespace routes_test {

using approot_test::watch;

namespace {

// Takes ownership of the generated page, so that each check cleans up after itself. The result is
// null when no builder is registered for the name or for the login fallback.
std::unique_ptr<QWidget> build(const QString &name, const std::optional<QVariant> &arguments = std::nullopt)
{
    return std::unique_ptr<QWidget>(app_index::onGenerateRoute(name, arguments));
}

// Reads the class from the meta object, so a page is identified by its real class even though the
// table hands it out as a plain QWidget.
QString className(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className());
}

// Fills only the two fields that decide where a chat opens; the rest keep their defaults.
SessionEntity session(int chatType, const QString &id)
{
    SessionEntity s;
    s.chatType = chatType;
    s.id = id;
    return s;
}

// The log lines diagnostics has written so far.
QString diagnosticsLog()
{
    // Pushes pending entries towards the file before it is read. Writing is asynchronous, so
    // callers still have to poll for a new line.
    DesktopDiagnostics::instance().flushNow();
    QString dir;
    // The coroutine uses dir through this lambda's capture, so the lambda stays in a named
    // variable for as long as the coroutine may be suspended.
    auto read = [&]() -> QCoro::Task<void> {
        dir = co_await DesktopDiagnostics::instance()._diagnosticsDirectory();
    };
    auto task = read();
    (void)test_wait::until([&] { return !dir.isEmpty(); }, 3000);
    QFile f(dir + "/" + DesktopDiagnostics::kLogFileName);
    // A log that cannot be opened reads as empty, which lets a polling caller simply try again.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The route table with the pages the app root registers.
class RoutesTest : public ::testing::Test {
protected:
    // Runs before each test, so install() has to tolerate being called repeatedly in one process.
    void SetUp() override { app_wiring::install(); }
};

} // namespace

// Uses no fixture and comes first, because it needs the table as it is before any registration.
// Once a fixture has called install(), the check for 51 names without a page could no longer hold.
TEST(RouteTableTest, NamesAndRulesLiveInTheRouterAndEveryPageIsRegisteredByTheAppRoot)
{
    // Before the app root registers anything: the 51 names with their rules, but no page.
    ASSERT_EQ(app_index::routes().size(), 51u);
    EXPECT_EQ(app_index::namesWithoutPage().size(), 51);
    EXPECT_EQ(app_index::findRoute("/memberGroup")->rule, app_index::ArgumentRule::requiredTyped);
    EXPECT_EQ(app_index::findRoute("/memberGroup")->typeName, "MemberGroupArguments");
    EXPECT_EQ(build("/my").get(), nullptr) << "no page registered: the navigator shows the error page";
    // An unknown name normally falls back to the login page, but that page has no builder yet
    // either, so the result is null.
    EXPECT_EQ(build("/nope").get(), nullptr) << "not even the login page";
    // Names are matched with their case: the table has /login, so /Login is rejected by an
    // exception and does not become a new entry.
    EXPECT_THROW(app_index::setPageBuilder("/Login", [](const auto &) { return new QWidget; }),
                 std::invalid_argument)
        << "a misspelt registration fails loudly";

    app_routes::registerPageBuilders();
    EXPECT_EQ(app_index::namesWithoutPage(), QStringList())
        << "the app root registers every page of the table";
}

TEST_F(RoutesTest, EveryNameBuildsItsPage)
{
    // The order of this list matters, since each row is compared with the table entry at the same
    // index. A new route has to be added here at the same position.
    const std::vector<std::pair<QString, QString>> expected = {
        {"/", "FTabBar"},
        {"/loginHelp", "LoginHelp"},
        {"/login", "Login"},
        {"/codeLogin", "CodeLogin"},
        {"/resetPsw", "ResetPsw1"},
        {"/resetPsw2", "ResetPsw2"},
        {"/resetPsw3", "ResetPsw3"},
        {"/resetPhone", "ResetPhone1"},
        {"/resetPhone2", "ResetPhone2"},
        {"/scannerPage", "ScannerPage"},
        {"/index", "Index"},
        {"/contact", "Contact"},
        {"/addfriends", "AddFriends"},
        {"/newfriends", "NewFriends"},
        {"/selectPeople", "SelectPeople"},
        {"/selectFriend", "SelectFriend"},
        {"/starMarkingList", "StarMarkingList"},
        {"/editFriendRemarks", "EditFriendRemarks"},
        {"/multiForwardDetail", "MultiForwardDetail"},
        {"/createGroup", "CreateGroup"},
        {"/memberGroup", "MemberGroup"},
        {"/manageGroup", "ManageGroup"},
        {"/setGroupAdmin", "SetGroupAdmin"},
        {"/setGroupProhibitMsg", "SetGroupProhibitMsg"},
        {"/myGroup", "MyGroup"},
        {"/applyGroupMember", "ApplyGroupMember"},
        {"/groupNotice", "GroupNotice"},
        {"/editGroupNotice", "EditGroupNotice"},
        {"/editGroupInfo", "EditGroupInfo"},
        {"/groupQrCode", "GroupQrcode"},
        {"/searchGroupInfo", "SearchGroupInfo"},
        {"/friendInfo", "FriendInfo"},
        {"/friendInfoSet", "FriendInfoSet"},
        {"/addFriendConfirm", "AddFriendConfirm"},
        {"/my", "My"},
        {"/myInfo", "MyInfo"},
        {"/editNickname", "EditNicknameView"},
        {"/editSign", "EditSignView"},
        {"/myCollect", "MyCollect"},
        {"/setting", "Setting"},
        {"/recharge", "Recharge"},
        {"/wallet", "Wallet"},
        {"/coinStore", "CoinStorePage"},
        {"/goodNumber", "GoodNumberPage"},
        {"/billDetails", "BillDetails"},
        {"/vip", "VipView"},
        {"/uzone", "CircleHome"},
        {"/publish", "PublishUzone"},
        {"/chat", "Chat"},
        {"/chatGroup", "ChatGroup"},
        {"/videoPlay", "VideoPlayerWidget"},
    };
    // Stops the test on a size mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(app_index::routes().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto &[name, cls] = expected[i];
        EXPECT_EQ(app_index::routes()[i].first, name) << "table order at " << i;
        // Required-argument routes get a valid argument; the rest are built bare.
        const auto *route = app_index::findRoute(name);
        ASSERT_NE(route, nullptr) << name.toStdString();
        std::optional<QVariant> arg;
        // A placeholder text is enough for routes that insist on a string, such as /editNickname.
        // Optional and unchecked routes get no argument, which also shows that they can be built
        // without one.
        if (route->rule == app_index::ArgumentRule::requiredTyped && route->typeName == "QString")
            arg = QVariant(QStringLiteral("x"));
        // Name, position and existence have been checked by this point; only the class check is
        // left out, for example for /memberGroup with its MemberGroupArguments.
        if (route->rule == app_index::ArgumentRule::requiredTyped && route->typeName != "QString")
            continue; // its argument type belongs to a later subsystem
        auto page = build(name, arg);
        EXPECT_EQ(className(page.get()), cls) << name.toStdString();
    }
}

TEST_F(RoutesTest, UnknownOrMissingNamesGiveTheLoginPage)
{
    // The last three differ from real names only in the case of one letter: /login, /addfriends
    // and /groupQrCode. The argument plays no part, as even a plain number does not turn the
    // fallback into an error page.
    for (const QString &name : {QString(), QStringLiteral("/nope"), QStringLiteral("/Login"),
                                QStringLiteral("/addFriends"), QStringLiteral("/groupQrcode")}) {
        auto page = build(name, QVariant(1));
        EXPECT_EQ(className(page.get()), "Login") << name.toStdString();
    }
}

// Goes through the four ways a route can treat its argument: required with a type, optional with a
// type, passed on unchecked, and ignored. A rejected argument still gives a page, the error page,
// and not a null pointer.
TEST_F(RoutesTest, ArgumentRules)
{
    struct Case {
        const char *name;
        std::optional<QVariant> argument;
        // The value "Error" is compared with the object name of the page, the others with its
        // class name.
        const char *expectedClass; // "Error" for a rejected argument
    };
    const QVariant number(5);
    const std::vector<Case> cases = {
        {"/editNickname", QVariant(QStringLiteral("Ann")), "EditNicknameView"},
        {"/editNickname", std::nullopt, "Error"}, // required
        {"/editNickname", number, "Error"},       // wrong type
        {"/videoPlay", std::nullopt, "Error"},
        {"/videoPlay", QVariant(QStringLiteral("http://127.0.0.1/v.mp4")), "VideoPlayerWidget"},
        {"/createGroup", std::nullopt, "CreateGroup"}, // optional
        {"/createGroup", QVariant(QStringLiteral("u1")), "CreateGroup"},
        {"/createGroup", number, "Error"},
        {"/friendInfo", std::nullopt, "FriendInfo"},
        {"/friendInfo", QVariant(QStringLiteral("not a user")), "Error"},
        {"/memberGroup", std::nullopt, "Error"},
        {"/selectPeople", number, "Error"},
        {"/selectPeople", QVariant(), "SelectPeople"}, // a null value counts as none
        {"/resetPsw3", number, "ResetPsw3"},           // passed on without a look
        {"/manageGroup", number, "ManageGroup"},
        {"/my", number, "My"}, // takes no argument: ignored
    };
    for (const Case &c : cases) {
        auto page = build(c.name, c.argument);
        // The object name is looked at first, because the error page is recognised by that name
        // and not by its class.
        const QString got = page->objectName() == "Error" ? QStringLiteral("Error") : className(page.get());
        EXPECT_EQ(got, c.expectedClass)
            << c.name << " with " << (c.argument ? c.argument->typeName() : "none");
    }
}

TEST_F(RoutesTest, PagesGetTheirArgumentAsAConstructorValue)
{
    auto nick = build("/editNickname", QVariant(QStringLiteral("Ann")));
    ASSERT_TRUE(static_cast<EditNicknameView *>(nick.get())->argument().has_value());
    EXPECT_EQ(static_cast<EditNicknameView *>(nick.get())->argument()->toString(), "Ann");

    // Without an argument the page still opens, with no user and a source of 0, so code using it
    // must cope with an empty userInfo().
    auto info = build("/friendInfo");
    auto *friendInfo = qobject_cast<FriendInfo *>(info.get());
    ASSERT_NE(friendInfo, nullptr);
    EXPECT_FALSE(friendInfo->userInfo().has_value());
    EXPECT_EQ(friendInfo->srcFrom(), 0);

    // This route does not inspect its argument, so the whole map has to come out equal to what
    // went in.
    QVariantMap map{{"tel", "138"}, {"code", "1234"}};
    auto reset = build("/resetPsw3", map);
    EXPECT_EQ(static_cast<ResetPsw3 *>(reset.get())->argument()->toMap(), map);

    auto chat = build("/chat", QVariant::fromValue(session(0, "u9")));
    auto *chatPage = qobject_cast<Chat *>(chat.get());
    ASSERT_NE(chatPage, nullptr);
    ASSERT_TRUE(chatPage->workspaceSession().has_value());
    EXPECT_EQ(chatPage->workspaceSession()->id, "u9");
    // A number is not a session. The page is built all the same and just has no workspace session,
    // so a caller has to check has_value() before using it.
    auto bare = build("/chatGroup", QVariant(3));
    EXPECT_FALSE(qobject_cast<ChatGroup *>(bare.get())->workspaceSession().has_value());
}

TEST_F(RoutesTest, AWrongArgumentTypeIsReportedToDiagnostics)
{
    // The write is asynchronous; wait until nothing is in flight so the log is settled.
    WAIT_TRUE(!DesktopDiagnostics::instance().isWriteInFlight(), 3000);
    // The number is of the wrong type for this route. The user sees the error page, and the same
    // event has to leave a trace in the log.
    auto page = build("/editSign", QVariant(12));
    EXPECT_EQ(page->objectName(), "Error");
    // The new line is the last of the log once written (older lines may have been trimmed).
    QString last;
    // Reads the log anew on every call, so that the wait below can see a line that arrives later.
    // An empty log gives an empty string, since last() on an empty list is not allowed.
    const auto lastLine = [] {
        const QStringList lines = diagnosticsLog().split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    };
    // The assignment inside the condition keeps the very line that matched, so the next check
    // looks at that line and not at a newer read.
    WAIT_TRUE((last = lastLine()).contains("RouteArgumentError"), 3000);
    EXPECT_TRUE(last.contains(DesktopDiagnostics::kUiErrorEvent)) << last.toStdString();
}

// Pins the fixed identity of the service conversation, chat type 3 with id 10001. The title is
// compared with the translation currently in use, so the test does not depend on the language.
TEST_F(RoutesTest, CustomerServiceChatCarriesTheServiceConversation)
{
    std::unique_ptr<QWidget> page(app_routes::customerServiceChat());
    auto *chat = qobject_cast<Chat *>(page.get());
    ASSERT_NE(chat, nullptr);
    const auto s = chat->workspaceSession();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->chatType, 3);
    EXPECT_EQ(s->id, "10001");
    EXPECT_EQ(s->nickName, S::current()->my_customer_service());
    EXPECT_FALSE(s->deleted);
}

namespace {

// Root navigator with the home shell on it: the shell provides the chat navigation and holds a
// detail pane with its own navigator.
class RoutesNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Also puts back the router hooks that a test may have cleared, so each test starts with
        // complete wiring.
        app_wiring::install();
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        root = new Navigator(window.get());
        root->setGeometry(window->rect());
        root->setRoot(true);
        // A plain bottom page, so that the shell becomes the second entry and the root's depth
        // starts at 2.
        root->pushPage(new QWidget);

        // Records the cache key instead of opening anything. A chat of type 0 with id u1 appears
        // as "0:u1", so the tests can see exactly which sessions were handed to the pane.
        chatNav = new DesktopChatNavigation([this](const SessionEntity &s) { opened << s.cacheKey(); });
        auto *shell = new QWidget;
        auto *layout = new QHBoxLayout(shell);
        // Sits beside the pane but under the same chat navigation: opening from here can still
        // reach the pane for chats, while its nearest navigator is the root.
        list = new QWidget(shell);
        layout->addWidget(list);
        pane = new Navigator(shell);
        layout->addWidget(pane);
        // Two keyed pages give the pane a starting depth of 2, with "detail" on top.
        pane->setPages({{"desktop-detail-empty", [] { return new QWidget; }}, {"detail", [] {
                                                                                   auto *w = new QWidget;
                                                                                   w->setObjectName("detail");
                                                                                   return w;
                                                                               }}});
        // The shell has to be a child of the chat navigation, because a widget outside it, such as
        // a page pushed on the root, does not get its chats shown in the pane.
        chatNav->setChild(shell);
        root->pushPage(chatNav);
        window->show();
    }
    void TearDown() override
    {
        // The root role is given up while the navigator still exists; the window that owns it is
        // destroyed only afterwards, with the fixture.
        root->setRoot(false);
        Navigator::setTransitionDurationMs(300);
    }

    // Owns the whole tree. The raw pointers below refer to widgets inside it and are valid only as
    // long as it lives.
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Navigator *pane = nullptr;
    DesktopChatNavigation *chatNav = nullptr;
    QWidget *list = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(RoutesNavigationTest, AChatPageFromInsideThePaneGoesToThePaneAndCompletesAtOnce)
{
    QWidget *inside = pane->topPage();
    QPointer<QWidget> chat = new Chat(QVariant::fromValue(session(0, "u1")));
    // The pane takes the session and not the widget, so nothing is left to await: the result is
    // complete on return and has no value. The page passed in is then deleted, so a caller must
    // not keep using it.
    const PageResult result = RouterManager::open(inside, chat);
    EXPECT_TRUE(result.isComplete());
    EXPECT_FALSE(result.value().has_value());
    EXPECT_EQ(opened, QStringList({"0:u1"}));
    EXPECT_EQ(pane->depth(), 2) << "nothing pushed";
    EXPECT_EQ(root->depth(), 2);
    WAIT_TRUE(chat.isNull(), 2000); // the unused page does not leak

    // Covers the awaitable call with a group chat of type 2, started from the list and not from
    // within the pane.
    auto viaTask =
        watch(RouterManager::navigateTo(list, new ChatGroup(QVariant::fromValue(session(2, "g1")))));
    WAIT_TRUE(viaTask->done, 2000);
    EXPECT_EQ(opened.last(), "2:g1");
}

// Three cases in which a chat is treated like any other page: a type the pane does not show, an
// empty id, and a starting point outside the chat navigation. Each must leave the list of opened
// sessions empty.
TEST_F(RoutesNavigationTest, ChatPagesThePaneDoesNotTakeArePushedOnTheNearestNavigator)
{
    // Chat type 1 is not shown by the pane.
    auto *typeOne = new Chat(QVariant::fromValue(session(1, "x")));
    RouterManager::open(pane->topPage(), typeOne);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(pane->topPage(), typeOne);

    // No id.
    auto *noId = new Chat(QVariant::fromValue(session(0, "")));
    // The context is now the chat pushed just before, which is itself a page of the pane, so the
    // new one lands on the same navigator.
    RouterManager::open(pane->topPage(), noId);
    EXPECT_EQ(pane->topPage(), noId);

    // A page pushed on the root lies outside the chat navigation.
    auto *rootPage = new QWidget;
    root->pushPage(rootPage);
    auto *fromRoot = new Chat(QVariant::fromValue(session(0, "u2")));
    auto result = watch(RouterManager::navigateTo(rootPage, fromRoot));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(root->topPage(), fromRoot);
    // Unlike a chat handed to the pane, a pushed one stays open for its caller until it is popped,
    // and then delivers the popped value.
    EXPECT_FALSE(result->done);
    root->pop(QStringLiteral("bye"));
    WAIT_TRUE(result->done, 2000);
    EXPECT_EQ(result->value->toString(), "bye");
}

TEST_F(RoutesNavigationTest, ReplaceInsideThePaneReplacesThePanesPage)
{
    auto *first = new QWidget;
    pane->pushPage(first);
    auto *second = new QWidget;
    // The third argument asks for a replacement. The pane held its two keyed pages and first, so
    // the depth stays at 3 and does not grow to 4.
    RouterManager::open(first, second, true);
    EXPECT_EQ(pane->topPage(), second);
    EXPECT_EQ(pane->depth(), 3);
    EXPECT_EQ(root->depth(), 2) << "the root is untouched";

    auto *fromList = new QWidget;
    RouterManager::open(list, fromList);
    EXPECT_EQ(root->topPage(), fromList) << "outside the pane: the root navigator";
}

TEST_F(RoutesNavigationTest, FadeRouteAndLoginDialog)
{
    auto *viewer = new QWidget;
    // The context lies in the pane, so the viewer is pushed there and covers only the detail area;
    // the push completes once the pane pops it.
    auto faded = watch(FadeRoute::push(pane->topPage(), viewer));
    EXPECT_EQ(pane->topPage(), viewer);
    pane->pop();
    WAIT_TRUE(faded->done, 2000);

    bool completed = false;
    // The lambda is kept in a variable because its coroutine writes to completed through the
    // capture, possibly after the first suspension.
    auto go = [&]() -> QCoro::Task<void> {
        // Resumes once the dialog has been requested, not once it is closed. Code after this call
        // therefore cannot take the user to be signed in.
        co_await LoginRouter::goToLogin(list);
        completed = true;
    };
    auto task = go();
    WAIT_TRUE(completed, 2000);
    EXPECT_NE(qobject_cast<LoginDialog *>(root->topWidget()), nullptr) << "still open: not awaited";
    EXPECT_EQ(root->kindOf(root->topWidget()), Navigator::EntryKind::dialog);
}

TEST_F(RoutesNavigationTest, TheSignInGuardShowsTheLoginDialogOnlyToASignedOutUser)
{
    struct Case {
        const char *name;
        std::optional<Json> user; // none: nobody has signed in
        bool signedIn;
    };
    // The order matters: the user record is shared by the process and nothing here clears it, so
    // the case without a user has to come before the two that store one.
    const Case cases[] = {
        {"nobody", std::nullopt, false},
        // A record without a phone number is an account that never finished signing in.
        {"no phone", Json{{"user_uid", "u-guard"}, {"nickname", "Ann"}, {"token", "t"}}, false},
        {"signed in",
         Json{{"user_uid", "u-guard"}, {"nickname", "Ann"}, {"token", "t"}, {"phone", "13800000031"}}, true},
    };
    // Taken once before the loop. Each case has to return to this depth, or the next comparison
    // would be off by one.
    const int depth = root->depth();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user) {
            auto info = AuthedInfo::fromJson(*c.user);
            ASSERT_TRUE(info.has_value());
            UserInfoVm::instance().updateUserInfo(*info);
        }
        // The answer comes back at once, while the dialog may appear a little later; hence the
        // wait for the depth in the signed-out cases.
        EXPECT_EQ(LoginRouter::ensureSignedIn(list), c.signedIn);
        if (c.signedIn) {
            // Gives a dialog that was queued the chance to appear. Without this step the depth
            // check could pass simply because it came too early.
            QCoreApplication::processEvents();
            EXPECT_EQ(root->depth(), depth) << "nothing shown";
            continue;
        }
        WAIT_TRUE(root->depth() == depth + 1, 2000);
        EXPECT_NE(qobject_cast<LoginDialog *>(root->topWidget()), nullptr);
        EXPECT_EQ(root->kindOf(root->topWidget()), Navigator::EntryKind::dialog);
        // Closes the dialog so that the next case does not find it still on the stack.
        ASSERT_TRUE(root->pop());
    }
}

TEST_F(RoutesNavigationTest, WithoutTheAppRootsWiringChatPagesArePushedAndNoLoginDialogShows)
{
    // Both hooks are static and stay cleared until install() runs again, which the fixture does
    // before each test.
    RouterManager::setDetailPaneOpener(nullptr);
    LoginRouter::setDialogBuilder(nullptr);

    // The same kind of session that the pane takes when the opener is set, so the missing hook is
    // the only reason for it to be pushed here.
    auto *chat = new Chat(QVariant::fromValue(session(0, "u1")));
    RouterManager::open(pane->topPage(), chat);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(pane->topPage(), chat) << "pushed like any page";

    const int depth = root->depth();
    bool completed = false;
    auto go = [&]() -> QCoro::Task<void> {
        co_await LoginRouter::goToLogin(list);
        completed = true;
    };
    auto task = go();
    // Without a dialog builder the call must still complete, so that code awaiting it does not
    // hang.
    WAIT_TRUE(completed, 2000);
    EXPECT_EQ(root->depth(), depth) << "nothing shown";
}

} // namespace routes_test
