// What a login does to the client: signed in, signed out, or left alone, and when the pages change.
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/desktop/f_tab_bar.h"
#include "app/views/auth/login.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "l10n/s.h"
#include "tests/auth/api_login_test_support.h"

namespace api_login_flow_test {

using namespace std::chrono_literals;
using auth_test::authed;
using auth_test::kLoginPath;
using auth_test::loginData;
using auth_test::passwordLogin;
using auth_test::silentLogin;
using auth_test::userRecord;

// Adds a fully signed-in client to start from, and the matching check of what a sign-out must
// clear and must leave. The tests script the service's next login reply, run the login, then move
// time on with advance() to reach the delayed page changes.
class ApiLoginFlow : public AuthTestBase {
protected:
    // A user signed in as after an earlier login: headers, kept login, current user, IM identity, one
    // conversation, one friend, one group and an account list.
    AuthedInfo seedSignedIn(const QString &uid, const QString &token)
    {
        // One record feeds the headers, the kept login, the current user and the service's
        // contacts, so all of them agree on user id and token.
        const Json record = userRecord(uid, token);
        const AuthedInfo info = authed(record);
        AppInitConfig::instance().updateBaseMap(info.user_uid, info.token);
        EXPECT_TRUE(run(SpUtil::saveUserLoginInfo(info.toJsonText())));
        EXPECT_TRUE(run(SpUtil::saveSwitchAccount(kSeededAccounts)));
        UserInfoVm::instance().updateUserInfo(info);
        test_wait::drain();

        ContactEndpoints &contacts = ContactEndpoints::of(dev());
        contacts.addUser(record);
        contacts.addUser(Json{{"user_uid", "f1"}, {"nickname", "Fay"}});
        // The friendship is entered from both sides, and before the fetch below, which brings the
        // one friend into the cache.
        contacts.addFriend(uid, QStringLiteral("f1"));
        contacts.addFriend(QStringLiteral("f1"), uid);
        run(FriendVm::instance().getFriendList());
        GroupInfoEntity group;
        group.g_id = QStringLiteral("g1");
        GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);
        SessionVm::SessionUpdate message;
        message.messageContent = QStringLiteral("hello");
        SessionVm::instance().updateSessions(QStringLiteral("f1"), 0, message);
        ApiLogin::instance()._connectIm(info);

        // Exactly one entry in each cache: a later check for emptiness then proves a clearing, and
        // in a loop it shows that the row before left nothing behind.
        EXPECT_EQ(FriendVm::instance().friendList().size(), 1);
        EXPECT_EQ(GroupVm::instance().groupMap().size(), 1);
        EXPECT_EQ(SessionVm::instance().sessionList().size(), 1);
        return info;
    }

    // Signed out by the clear steps: nothing of the previous user is left in this run.
    void expectClearedExceptHeadersAndAccounts(const QString &headerUid)
    {
        // No manager at all and a manager already disposed both count as disconnected.
        EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed())
            << "IM disconnected";
        EXPECT_TRUE(SessionVm::instance().sessionList().isEmpty());
        EXPECT_TRUE(FriendVm::instance().friendList().isEmpty()) << "the friend cache goes too";
        EXPECT_TRUE(GroupVm::instance().groupMap().isEmpty()) << "the group cache goes too";
        EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
        // Read back from the store, so callers run flushSecureWrites() before this check.
        EXPECT_FALSE(storedLogin().has_value());
        EXPECT_EQ(header("uid"), headerUid) << "headers stay until the next sign-in";
        EXPECT_EQ(storedAccounts(), QString::fromLatin1(kSeededAccounts)) << "the account list stays";
    }

    // The one entry is a user the tests never sign in, so a login that saved its own account would
    // alter this text.
    static inline const char kSeededAccounts[] = R"([{"user_uid":"old","nickname":"Old","check":true}])";
};

TEST_F(ApiLoginFlow, SuccessSignsInAtOnceThenOpensHomeAfterOneSecondAndTheWaitingCall300msLater)
{
    // The bubble this user chose earlier on this installation: found only when the reply's user is already
    // the current one as the bubble is read.
    SpUtil::store().setValue(QStringLiteral("u42_airBubbles"), QStringLiteral("7"));
    replyLogin(loginData(userRecord(QStringLiteral("u42"), QStringLiteral("tok-42"))));

    // Everything up to the first advance() is checked with no time passed: the sign-in is complete
    // when the call returns, and only the pages wait.
    const BaseResponse response = login(passwordLogin());
    EXPECT_EQ(response.status, 10000);
    EXPECT_FALSE(response.error);

    EXPECT_EQ(header("uid"), QStringLiteral("u42"));
    EXPECT_EQ(header("satoken"), QStringLiteral("tok-42"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u42"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-42"));
    EXPECT_EQ(BubbleNotifier::instance().bubble(), 7);
    const auto identity = imIdentity();
    ASSERT_TRUE(identity.has_value());
    // Compared as text, which fixes the order of the members too. The user id is in its session
    // form, not the bare "u42".
    EXPECT_EQ(json_util::dump(identity->toJson()),
              QStringLiteral(R"({"loginUserId":"%1","loginToken":"tok-42","firstLoginTime":0})")
                  .arg(sessionId("u42")));

    // Writes to the secure store may still be pending when the login returns.
    run(SpUtil::flushSecureWrites());
    const auto kept = storedLogin();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->toJson(), authed(userRecord(QStringLiteral("u42"), QStringLiteral("tok-42"))).toJson());
    const auto accounts = json_util::parse(storedAccounts().value_or(QString()));
    ASSERT_TRUE(accounts.has_value());
    ASSERT_EQ(accounts->size(), 1u);
    EXPECT_EQ((*accounts)[0]["user_uid"], "u42");
    EXPECT_EQ((*accounts)[0]["check"], true);

    // The IM login frame carries the identity as its data content.
    WAIT_TRUE(!dev().im().framesOfType(Protocol::kLogin).isEmpty(), 10000);
    // The frame is optional, so it is checked before its content is read.
    const auto frame = dev().im().framesOfType(Protocol::kLogin).last().frame;
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->dataContent, json_util::dump(identity->toJson()));

    // The asking page is still on top at 0 and at 999 ms; the one further millisecond brings the
    // home page, which pins the delay to 1000 ms.
    EXPECT_EQ(root()->topPage(), asking.data());
    advance(999ms);
    EXPECT_EQ(root()->topPage(), asking.data());
    advance(1ms);
    EXPECT_TRUE(topIs<FTabBar>()) << "the home page replaced the login page";
    // A depth of 1 tells replacing from pushing: a pushed home page would leave the login page
    // beneath it.
    EXPECT_EQ(root()->depth(), 1);
    EXPECT_EQ(waitingCalls, 0);
    // Counted from the home page: 1000 + 299 ms is still too early, 1000 + 300 ms makes the call.
    advance(299ms);
    EXPECT_EQ(waitingCalls, 0);
    advance(1ms);
    EXPECT_EQ(waitingCalls, 1);
}

TEST_F(ApiLoginFlow, BackgroundSuccessOrAnUnmountedPageOpensNoHomeButStillTheWaitingCall)
{
    struct Case {
        const char *name;
        bool background;
        bool destroyAsker;
    };
    // Either condition alone is enough to hold the home page back: the first row keeps its page
    // mounted, the second is not a background login.
    const Case cases[] = {{"background re-login", true, false},
                          {"page closed before the second", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        waitingCalls = 0;
        // Each row gets an asking page of its own, because the second row removes it.
        auto *page = new QWidget;
        root()->pushPage(page, Navigator::Transition::none);
        const int depth = root()->depth();
        replyLogin(loginData(userRecord(QStringLiteral("u7"), QStringLiteral("tok-7"))));
        const BaseResponse response =
            login(silentLogin(UserInfoVm::instance().currentUser()), c.background, page);
        EXPECT_EQ(response.status, 10000);
        if (c.destroyAsker) {
            // Removed after the login has answered but before time moves on, so the page is gone
            // when the one-second step falls due.
            root()->removeRoute(page);
            test_wait::drain();
        }
        // Covers both delays, 1000 ms for the home page and 300 ms more for the waiting call.
        advance(1300ms);
        EXPECT_FALSE(topIs<FTabBar>());
        EXPECT_EQ(root()->depth(), c.destroyAsker ? depth - 1 : depth);
        EXPECT_EQ(waitingCalls, 1);
        EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u7"));
    }
}

TEST_F(ApiLoginFlow, ReplyWithoutACompleteUserSignsOutOpensLoginAndAnswers500)
{
    struct Case {
        const char *name;
        std::optional<Json> user;
    };
    Json emptyToken = userRecord(QStringLiteral("u9"), QString());
    Json nullToken = userRecord(QStringLiteral("u9"), QStringLiteral("x"));
    // A null member is a different case from an empty text, and both must count as having no
    // token.
    nullToken["token"] = nullptr;
    Json emptyUid = userRecord(QString(), QStringLiteral("tok-9"));
    const Case cases[] = {
        {"no user record", std::nullopt},
        {"empty token", emptyToken},
        {"null token", nullToken},
        {"empty user id", emptyUid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded again for each row, since every row ends signed out.
        seedSignedIn(QStringLiteral("u1"), QStringLiteral("tok-1"));
        const int depth = root()->depth();
        // Removes a toast left from before, so that toastText() can only show one from this login.
        // Deleting a null pointer does nothing.
        delete IMToast::currentToast();
        replyLogin(loginData(c.user));
        const BaseResponse response = login(passwordLogin());
        // The 500 is the client's own answer to a reply that arrived, which is why `error` stays
        // false; a failed HTTP reply sets it instead.
        EXPECT_EQ(response.status, 500);
        EXPECT_FALSE(response.error);
        run(SpUtil::flushSecureWrites());
        expectClearedExceptHeadersAndAccounts(QStringLiteral("u1"));
        EXPECT_TRUE(topIs<Login>()) << "Login pushed";
        // Here Login goes on top of the existing pages, unlike after a refused background
        // re-login, where it ends up alone.
        EXPECT_EQ(root()->depth(), depth + 1);
        EXPECT_TRUE(toastText().isEmpty()) << "no toast";
        // Well past 1000 and 1300 ms, so a home page or waiting call still scheduled would show
        // up.
        advance(2000ms);
        EXPECT_EQ(waitingCalls, 0);
        EXPECT_FALSE(topIs<FTabBar>());
        // Takes Login off again, so the next row starts from the same depth.
        root()->pop();
    }
}

TEST_F(ApiLoginFlow, RejectedSilentReLoginSignsOutAtOnceAndShowsLoginAloneOneSecondLater)
{
    struct Case {
        const char *name;
        std::int64_t status;
    };
    // 40005 also runs the pipeline's forced log-out first, which shows Login at once.
    const Case cases[] = {{"password changed meanwhile", 10010}, {"token no longer valid", 40005}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AuthedInfo user = seedSignedIn(QStringLiteral("u1"), QStringLiteral("tok-1"));
        // The page that asked is pushed anew: the previous row's Login replaced everything.
        auto *home = new QWidget;
        root()->pushPage(home, Navigator::Transition::none);
        refuseLogin(c.status, QStringLiteral("密码已修改"));

        // The caller gets the service's own status back, 10010 or 40005, not the 500 used for an
        // incomplete user.
        const BaseResponse response = login(silentLogin(user), true, home);
        EXPECT_EQ(response.status, c.status);
        run(SpUtil::flushSecureWrites());
        expectClearedExceptHeadersAndAccounts(QStringLiteral("u1"));
        // Rules out only the service's refusal text; some other toast would not fail the row.
        EXPECT_NE(toastText(), QStringLiteral("密码已修改")) << "a background re-login shows no toast";

        advance(999ms);
        // Login may already be on top at this point, as with 40005; what must not have happened
        // yet is Login as the only page.
        EXPECT_FALSE(topIs<Login>() && root()->depth() == 1);
        advance(1ms);
        EXPECT_TRUE(topIs<Login>());
        // The pages below are gone too, including the one pushed for this row.
        EXPECT_EQ(root()->depth(), 1) << "Login alone";
        EXPECT_EQ(waitingCalls, 0);
    }
}

TEST_F(ApiLoginFlow, ReLoginWithoutUsableReplyKeepsTheSignInAndStartsImWithTheCachedIdentity)
{
    // Seeded once for the whole test, because none of the failures below may end this sign-in.
    const AuthedInfo user = seedSignedIn(QStringLiteral("u1"), QStringLiteral("tok-1"));
    // A password login that fails the same way changes nothing and starts nothing.
    WebSocketManager::disconnectIfPresent();
    // An HTTP 502 with plain text carries no status from the service, so it counts as no answer
    // rather than as a refusal.
    dev().queueReply(kLoginPath, DevService::textReply("bad gateway", "text/plain", 502));
    const BaseResponse foreground = login(passwordLogin());
    EXPECT_TRUE(foreground.error);
    // Seeding had connected IM and it was cut just before, so a connection here could only come
    // from the failed password login.
    EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed());
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u1"));

    struct Case {
        const char *name;
        std::function<void()> breakTheService;
    };
    const Case cases[] = {
        {"failed HTTP reply",
         [&] { dev().queueReply(kLoginPath, DevService::textReply("bad gateway", "text/plain", 502)); }},
        // Last: the service stays down.
        {"service unreachable", [&] { dev().stop(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cut again for each row, so that the identity found below must come from this re-login
        // and not from the row before.
        WebSocketManager::disconnectIfPresent();
        c.breakTheService();
        const BaseResponse response = login(silentLogin(user), true);
        EXPECT_TRUE(response.error);
        const auto identity = imIdentity();
        ASSERT_TRUE(identity.has_value());
        // The failed reply brought no user, so the identity is built from the one already signed
        // in, with the old token.
        EXPECT_EQ(identity->loginUserId, sessionId(QStringLiteral("u1")));
        EXPECT_EQ(identity->loginToken, QStringLiteral("tok-1"));
        // Passes both delays, to show that no late sign-out or page change follows.
        advance(2000ms);
        EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u1"));
        ASSERT_TRUE(storedLogin().has_value());
        EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-1"));
        EXPECT_FALSE(topIs<Login>());
        EXPECT_EQ(FriendVm::instance().friendList().size(), 1);
    }
}

TEST_F(ApiLoginFlow, ABackgroundReplyAfterTheUserChangedTouchesNothing)
{
    struct Case {
        const char *name;
        std::function<DevService::Reply()> reply;
        std::function<void()> change;
    };
    // The replies are functions, so each row builds its own when it runs.
    const auto success = [this] {
        return dev().envelopeReply(10000, loginData(userRecord("u1", "tok-new")));
    };
    const auto refusal = [this] {
        return dev().envelopeReply(10010, std::nullopt, QStringLiteral("refused"));
    };
    const auto failure = [] { return DevService::textReply("bad gateway", "text/plain", 502); };
    const auto logout = [] { UserInfoVm::instance().logout(); };
    // Changes only the current user. The headers and the kept login still belong to u1, which is
    // what the checks below expect.
    const auto switchUser = [] { UserInfoVm::instance().updateUserInfo(authed(userRecord("u2", "tok-2"))); };
    const Case cases[] = {
        {"success, then logged out", success, logout},    {"success, then switched", success, switchUser},
        {"refusal, then logged out", refusal, logout},    {"refusal, then switched", refusal, switchUser},
        {"no reply, then switched", failure, switchUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AuthedInfo user = seedSignedIn(QStringLiteral("u1"), QStringLiteral("tok-1"));
        WebSocketManager::disconnectIfPresent();
        const int depth = root()->depth();
        DevService::Reply reply = c.reply();
        // The service receives the request but keeps the reply until releaseHeld(), which places
        // the user change between the two.
        reply.hold = true;
        dev().queueReply(kLoginPath, reply);
        auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
        // Started without run(), which would wait for the end of a login whose reply is still
        // held. The outcome is shared with the task, which fills it in when it finishes.
        auto running =
            foundations_test::captureTask(ApiLogin::instance().login(asking, silentLogin(user), true), out);
        // One held reply means the request has arrived; a user change before that would test a
        // different situation.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        c.change();
        // Has no value after a logout and is "u2" after a switch; the late reply must leave either
        // as it is.
        const std::optional<QString> changedTo = UserInfoVm::instance().currentUser().user_uid;
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return out->done; }));
        // The late reply is dropped quietly: the call ends normally and raises nothing.
        ASSERT_FALSE(out->error);

        advance(2000ms);
        run(SpUtil::flushSecureWrites());
        EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, changedTo);
        EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed())
            << "no IM started";
        ASSERT_TRUE(storedLogin().has_value());
        // In the success rows the reply carried "tok-new", so finding "tok-1" shows that it was
        // not stored.
        EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-1")) << "the kept login untouched";
        EXPECT_EQ(storedAccounts(), QString::fromLatin1(kSeededAccounts));
        EXPECT_EQ(header("uid"), QStringLiteral("u1"));
        EXPECT_EQ(root()->depth(), depth);
        EXPECT_EQ(root()->topPage(), asking.data());
        EXPECT_EQ(waitingCalls, 0);
    }
}

TEST_F(ApiLoginFlow, TheSameUserAndTokenKeepTheImConnectionANewTokenReplacesIt)
{
    replyLogin(loginData(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    login(passwordLogin());
    // Kept to compare with later: the same pointer means the connection was left alone.
    const auto first = WebSocketManager::current();
    ASSERT_NE(first, nullptr);
    WAIT_TRUE(dev().im().connectionCount() == 1, 10000);

    // The same user and token as before, so this second login has no reason to reconnect.
    replyLogin(loginData(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    login(passwordLogin());
    EXPECT_EQ(WebSocketManager::current(), first);
    EXPECT_FALSE(first->isDisposed());

    // Only the token differs, and that is enough to dispose the old manager and build another with
    // the new token.
    replyLogin(loginData(userRecord(QStringLiteral("u1"), QStringLiteral("tok-2"))));
    login(passwordLogin());
    ASSERT_NE(WebSocketManager::current(), nullptr);
    EXPECT_NE(WebSocketManager::current(), first);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(WebSocketManager::current()->loginInfo().loginToken, QStringLiteral("tok-2"));
    WAIT_TRUE(dev().im().connectionCount() == 2, 10000);
}

TEST_F(ApiLoginFlow, SigningInAgainKeepsOneAccountEntryNowLastAndTheOnlyOneChecked)
{
    // The list goes from a1, to a1 b2, to b2 a1: the second sign-in of a1 moves its entry to the
    // end and takes the check mark from b2.
    for (const char *uid : {"a1", "b2", "a1"}) {
        replyLogin(
            loginData(userRecord(QString::fromLatin1(uid), QStringLiteral("tok-") + QLatin1String(uid))));
        login(passwordLogin());
        // Finishes the writes of this login before the next one adds to the list.
        run(SpUtil::flushSecureWrites());
    }
    const auto list = json_util::parse(storedAccounts().value_or(QString()));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]["user_uid"], "b2");
    EXPECT_EQ((*list)[0]["check"], false);
    EXPECT_EQ((*list)[1]["user_uid"], "a1");
    EXPECT_EQ((*list)[1]["check"], true);
}

TEST_F(ApiLoginFlow, WithoutADeviceCodeNothingIsSentAndOnlyAMountedForegroundCallerIsTold)
{
    // The preferences file lies under a path that is a regular file: no device code can be kept.
    QFile blocker(dirPath(QStringLiteral("blocker")));
    // Creates an empty regular file. No directory can exist beneath it, so the preferences file
    // named below cannot be written.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpUtil::resetForTest(dirPath(QStringLiteral("blocker/prefs.ini")),
                         std::make_unique<InMemorySecureStore>());

    struct Case {
        const char *name;
        bool background;
        bool mounted;
        bool toast;
    };
    // The toast needs both a foreground login and a page that still exists; each of the last two
    // rows lacks one of them.
    const Case cases[] = {
        {"foreground", false, true, true},
        {"background", true, true, false},
        {"foreground, page gone", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete IMToast::currentToast();
        // A QPointer turns null when its widget is destroyed, so the third row hands the login a
        // null page instead of a dangling one.
        QPointer<QWidget> page = new QWidget;
        root()->pushPage(page, Navigator::Transition::none);
        if (!c.mounted)
            root()->removeRoute(page), test_wait::drain();
        const BaseResponse response = run(ApiLogin::instance().login(
            page, c.background ? silentLogin(AuthedInfo()) : passwordLogin(), c.background));
        // The same pair as for a reply without a complete user: 500 from the client itself, with
        // `error` false.
        EXPECT_EQ(response.status, 500);
        EXPECT_FALSE(response.error);
        test_wait::drain();
        // Compares two truth values, so the row fails both when the toast is missing and when it
        // appears unasked.
        EXPECT_EQ(toastText() == S::current()->login_device_code_failed(), c.toast);
        // Requests add up over the rows, so an empty list here means that no row so far has sent
        // one.
        EXPECT_TRUE(dev().requestsFor(kLoginPath).isEmpty()) << "no request";
        if (c.mounted)
            root()->removeRoute(page);
    }
}

TEST_F(ApiLoginFlow, AnUnreadableSuccessfulReplyRaisesAndChangesNothing)
{
    const AuthedInfo user = seedSignedIn(QStringLiteral("u1"), QStringLiteral("tok-1"));
    struct Case {
        const char *name;
        std::function<DevService::Reply()> reply;
    };
    // Every reply reports the success status 10000 and fails at a later step: deciphering,
    // parsing, the type of the data, the type of a member. Each also contains the word SECRET,
    // which is looked for in the error text.
    const Case cases[] = {
        {"data not enciphered", [] { return DevService::plainReply(10000, "tok-SECRET in the clear"); }},
        {"data not JSON",
         [this] {
             return DevService::jsonReply(
                 Json{{"status", 10000}, {"data", dev().encrypt("{tok-SECRET").toStdString()}, {"msg", ""}});
         }},
        {"data not an object", [this] { return dev().envelopeReply(10000, Json("tok-SECRET")); }},
        {"member not a text",
         [this] {
             return dev().envelopeReply(10000, Json{{"authed_info", userRecord("u1", "tok-SECRET")}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().queueReply(kLoginPath, c.reply());
        // Caught by hand rather than with EXPECT_THROW, because the message and the type name are
        // examined as well.
        try {
            login(silentLogin(user), true);
            // Reached only when the login returns normally. It records a failure but lets the
            // checks after the catch block still run.
            ADD_FAILURE() << "expected the login to raise";
        } catch (const LoginReplyError &e) {
            // The error text must not repeat any content of the reply, since that may hold a
            // token.
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("SECRET"))) << e.what();
            // current_exception() refers to this error only while the handler is running, so the
            // name is taken here.
            EXPECT_EQ(DesktopDiagnostics::exceptionTypeName(std::current_exception()),
                      QStringLiteral("LoginReplyError"));
        }
        advance(2000ms);
        // Unlike a refusal or an incomplete user, an unreadable reply does not sign the user out:
        // user, kept login and friends all stay.
        EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-1"));
        EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-1"));
        EXPECT_EQ(FriendVm::instance().friendList().size(), 1);
        EXPECT_EQ(waitingCalls, 0);
    }
}

} // namespace api_login_flow_test
