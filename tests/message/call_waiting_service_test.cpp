/*
 * Exercises the service that records, answers and looks up calls waiting for the user, from
 * parsing a record to opening its screen. Requests go to a dev service inside the test, which
 * keeps records, plays queued replies or holds a path until released. Results are read from the
 * requests it saw, the navigator's stack and the call state in VideoChatVM. That state and the
 * service are singletons that outlive a test case, so loops end the call, leave the room and clear
 * the requests before the next case.
 */
#include "tests/message/receive_test_fixture.h"

#include <QLabel>

#include "app/api/api_login.h"
#include "app/app_init_config.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_call_host.h"
#include "app/router/navigator.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "devservice/call_endpoints.h"
#include "l10n/s.h"
#include "tests/support/refused_port.h"
#include "tests/support/scoped_env.h"

namespace call_waiting_service_test {

namespace {

using namespace receive_test;

const QString kLatest = QStringLiteral("io-im/api/call/waiting/latest");
const QString kAnswer = QStringLiteral("io-im/api/call/waiting/answer");
const QString kCreate = QStringLiteral("io-im/api/call/waiting/create");

// The callee's name is "Me" whoever the callee is, so a test where the user calls p1 also expects
// "Me" as the peer's name. Mode 1 yields the voice invitation text and the default 2 the video
// one.
CallEntity callRecord(const QString &from, const QString &to, const QString &chanId = QStringLiteral("ch-1"),
                      std::int64_t mode = 2, const QString &callerName = QStringLiteral("小林"))
{
    CallEntity call;
    call.mode = mode;
    call.fromUserId = from;
    call.fromUserName = callerName;
    call.toUserId = to;
    call.toUserName = QStringLiteral("Me");
    call.chanId = chanId;
    return call;
}

Json parsed(const char *text)
{
    // Dereferenced without a check, so the text must be valid JSON; broken input is passed to the
    // cases as a Json string instead.
    return *json_util::parse(QString::fromUtf8(text));
}

// Every call screen in the navigator's stack.
int callScreens(const Navigator &navigator)
{
    int n = 0;
    // The cast gives null for any other page, so the plain base pages the tests push are not
    // counted.
    for (QWidget *w : navigator.widgets())
        n += qobject_cast<VideoChatView *>(w) ? 1 : 0;
    return n;
}

TEST(CallWaitingParse, ReadsTheRecordFromTextObjectOrItsCallData)
{
    struct Case {
        const char *name;
        Json data;
        std::optional<QString> chanId; // none: no record
        std::optional<QString> caller = std::nullopt;
    };
    // The record is wrapped as a JSON string holding JSON text, not as an object; the callData
    // cases nest this same string.
    const Json callData = Json(callRecord(QStringLiteral("p1"), kMe).toJsonText().toStdString());
    // Text is parsed first, then a non-empty callData takes precedence over the object's own keys.
    // A callData that cannot be read does not fall back to them:
    // `{"chanId":"ch-1","callData":"{bad"}` gives no record although chanId is there. Types are
    // strict too, so mode "1" as text or chanId 5 as a number rejects the whole record.
    const Case cases[] = {
        {"no data", Json(nullptr), std::nullopt},
        {"the empty text", Json(""), std::nullopt},
        {"text that is no JSON", Json("{bad"), std::nullopt},
        {"a list", parsed(R"([{"chanId":"ch-1","fromUserId":"p1","toUserId":"me"}])"), std::nullopt},
        {"a number", Json(7), std::nullopt},
        {"the record's JSON text", callData, QStringLiteral("ch-1"), QStringLiteral("p1")},
        {"an object with callData \"\" reads the object",
         parsed(R"({"chanId":"ch-9","fromUserId":"p9","toUserId":"me","callData":""})"),
         QStringLiteral("ch-9"), QStringLiteral("p9")},
        {"an object without callData reads the object", parsed(R"({"chanId":"ch-8","fromUserId":"p8"})"),
         QStringLiteral("ch-8"), QStringLiteral("p8")},
        {"callData wins over the object's keys",
         Json{{"chanId", "ch-other"}, {"fromUserId", "p-other"}, {"toUserId", "me"}, {"callData", callData}},
         QStringLiteral("ch-1"), QStringLiteral("p1")},
        {"callData with mode as text",
         Json{{"chanId", "ch-1"}, {"callData", R"({"mode":"1","chanId":"ch-1","fromUserId":"p1"})"}},
         std::nullopt},
        {"callData that is no JSON", Json{{"chanId", "ch-1"}, {"callData", "{bad"}}, std::nullopt},
        {"callData that is a list", Json{{"chanId", "ch-1"}, {"callData", "[1]"}}, std::nullopt},
        {"an object with a mistyped key", parsed(R"({"chanId":5,"fromUserId":"p1"})"), std::nullopt},
        {"text holding an object with callData",
         Json(json_util::dump(Json{{"chanId", "x"}, {"callData", callData}}).toStdString()),
         QStringLiteral("ch-1"), QStringLiteral("p1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CallEntity> call = CallWaitingService::parseCall(c.data);
        // Once this holds, the expected channel is known to be set wherever a call was parsed.
        ASSERT_EQ(call.has_value(), c.chanId.has_value());
        if (call) {
            EXPECT_EQ(call->chanId, c.chanId);
            EXPECT_EQ(call->fromUserId, c.caller);
        }
    }
}

TEST(CallWaitingValid, NeedsChannelCallerAndCalleeNotBlank)
{
    EXPECT_TRUE(CallWaitingService::isValidCall(callRecord(QStringLiteral("p1"), kMe)));
    // Each entry breaks one field of a record that is otherwise valid, so a failure points at that
    // field. Missing, empty, space and tab values must all count as blank.
    const std::function<void(CallEntity &)> spoil[] = {
        [](CallEntity &c) { c.chanId.reset(); },
        [](CallEntity &c) { c.chanId = QStringLiteral(" "); },
        [](CallEntity &c) { c.fromUserId = QString(); },
        [](CallEntity &c) { c.fromUserId = QStringLiteral("\t"); },
        [](CallEntity &c) { c.toUserId.reset(); },
        [](CallEntity &c) { c.toUserId = QStringLiteral("  "); },
    };
    for (const auto &s : spoil) {
        // Built anew for each entry, or the damage of earlier ones would make the later checks
        // pass by themselves.
        CallEntity call = callRecord(QStringLiteral("p1"), kMe);
        s(call);
        EXPECT_FALSE(CallWaitingService::isValidCall(call));
    }
}

class CallWaitingTest : public ReceiveTest {
public:
    // Public because the arrange callbacks reach it through a CallWaitingTest reference, and a
    // derived test class may use protected members only through its own type.
    CallEndpoints &waiting() { return CallEndpoints::of(dev()); }

protected:
    static CallWaitingService &service() { return CallWaitingService::instance(); }
    static VideoChatVM &calls() { return VideoChatVM::instance(); }
    // Counts since the last clearRequests(), which is why loops clear before or after each case.
    int requests(const QString &path) { return int(dev().requestsFor(path).size()); }
    static int drops(const QString &reason)
    {
        // The newline in the searched text ends the reason, so a longer reason that starts with
        // the same word is not counted.
        return int(diagnosticsLog().count(QStringLiteral("call.waiting.dropped %1\n").arg(reason)));
    }
};

// The answer tells the callee whether the caller still waits: only a success without this call's record
// means it gave up; whatever keeps the service from saying so lets the call go ahead.
TEST_F(CallWaitingTest, AnswerGoesAheadUnlessTheServiceNoLongerHoldsTheCall)
{
    const CallEntity call = callRecord(QStringLiteral("p1"), kMe);
    // `on` is the answer expected from the service and `requests` the number of answer requests
    // the case may send; an empty `arrange` leaves the dev service as it is.
    struct Case {
        const char *name;
        std::function<void(CallWaitingTest &)> arrange;
        CallEntity call;
        bool on;
        int requests;
    };
    CallEntity blank = call;
    blank.chanId = QStringLiteral("  ");
    // The order matters. The third case needs a service that holds no record of ch-1, while the
    // fifth keeps one. Kept records stay for the rest of the loop, so ch-1 and ch-t are the two
    // found at the end.
    const Case cases[] = {
        {"an invalid record", {}, blank, true, 0},
        {"status 500",
         [](CallWaitingTest &t) {
             t.dev().queueReply(kAnswer, DevService::plainReply(500, nullptr, QStringLiteral("busy")));
         },
         call, true, 1},
        {"10000 without data (no record of the channel)", {}, call, false, 1},
        {"another call's record",
         [](CallWaitingTest &t) {
             t.dev().queueReply(
                 kAnswer, DevService::plainReply(10000, waitingRecord(callRecord(QStringLiteral("p1"), kMe,
                                                                                 QStringLiteral("ch-2")))));
         },
         call, false, 1},
        {"the same call, kept by the service",
         [call](CallWaitingTest &t) { t.waiting().keep(waitingRecord(call)); }, call, true, 1},
        {"the same call, answered as text",
         [](CallWaitingTest &t) {
             t.waiting().keep(waitingRecord(callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-t"))),
                              true);
         },
         callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-t")), true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().clearRequests();
        // Calling an empty std::function throws, so cases without a setup are skipped here.
        if (c.arrange)
            c.arrange(*this);
        EXPECT_EQ(run(service().answer(c.call)), c.on);
        EXPECT_EQ(requests(kAnswer), c.requests);
    }
    // The kept record was answered by its callee and is no longer offered as waiting.
    ASSERT_EQ(waiting().records().size(), 2);
    // Both records were stored unanswered by the cases above; the answer request is what marks
    // them, whether the reply carries the record as an object or as text.
    EXPECT_TRUE(waiting().records().front().answered);
    EXPECT_TRUE(waiting().records().back().answered);
    EXPECT_EQ(dev().lastRequest(kAnswer)->params().value("toUserId", ""), "me");
}

TEST_F(CallWaitingTest, AnswerGoesAheadWhenTheServiceCannotBeReached)
{
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    // Set before initDio(), which has to run again for the client to take up the new address. The
    // connection is then refused, the dev service sees no request, and the answer still lets the
    // call go ahead.
    const ScopedEnv base("TELVI_API_BASE_URL",
                         QStringLiteral("http://127.0.0.1:%1").arg(refused.port()).toUtf8());
    AppInitConfig::instance().initDio();
    EXPECT_TRUE(run(service().answer(callRecord(QStringLiteral("p1"), kMe))));
    EXPECT_EQ(requests(kAnswer), 0);
}

TEST_F(CallWaitingTest, CreateSendsOnlyAValidRecordAndDeleteOnlyANamedChannel)
{
    // Channel, caller and callee are all blank here, so create() must stop before sending, just as
    // deleteCall() does for an empty channel name.
    CallEntity spaces = callRecord(kMe, QStringLiteral("  "), QStringLiteral(" "));
    spaces.fromUserId = QStringLiteral("   ");
    run(service().create(spaces));
    run(service().deleteCall(QString()));
    EXPECT_EQ(dev().requests().size(), 0);

    const CallEntity call = callRecord(kMe, QStringLiteral("p1"), QStringLiteral("ch-7"), 1);
    run(service().create(call));
    ASSERT_EQ(waiting().records().size(), 1);
    const Json kept = waiting().records().front().record;
    EXPECT_EQ(kept.value("chanId", ""), "ch-7");
    EXPECT_EQ(kept.value("toUserId", ""), "p1");
    // The default is a null Json, so a missing mode fails the check instead of passing as some
    // number. Comparing with Json(1) also rejects the text "1", which parseCall() would refuse.
    EXPECT_EQ(kept.value("mode", Json()), Json(1));
    // The stored record must read back to the same JSON text, so what create() sends is something
    // parseCall() can take in on the callee's side.
    EXPECT_EQ(CallWaitingService::parseCall(kept)->toJsonText(), call.toJsonText());

    // A refused create (the channel exists) is swallowed.
    run(service().create(call));
    EXPECT_EQ(requests(kCreate), 2);
    EXPECT_EQ(waiting().records().size(), 1);

    run(service().deleteCall(QStringLiteral("ch-7")));
    EXPECT_TRUE(waiting().records().isEmpty());
}

// An incoming call opens its screen once, where the window shows calls; nothing is shown when it cannot
// be taken.
TEST_F(CallWaitingTest, AnIncomingCallOpensItsScreenOnlyWhenItCanBeTaken)
{
    const CallEntity call = callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-1"), 1);
    CallEntity blankCaller = call;
    blankCaller.fromUserId = QStringLiteral(" ");
    struct Case {
        const char *name;
        CallEntity call;
        bool root;
        bool host;
        bool inCall;
        bool inRoom;
        bool opened;
    };
    // Having a call host is not enough: "no root navigator" has one and still opens nothing. Being
    // in a call or in a room each blocks the screen by itself, with everything else in order.
    const Case cases[] = {
        {"an invalid record", blankCaller, true, false, false, false, false},
        {"in a call", call, true, false, true, false, false},
        {"in a room", call, true, true, false, true, false},
        {"no root navigator", call, false, true, false, false, false},
        {"on the root navigator", call, true, false, false, false, true},
        {"in the window's call host", call, true, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Navigator root;
        // A plain page at the bottom, so that a call screen is pushed on top of something and can
        // be told apart from it.
        root.pushPage(new QWidget, Navigator::Transition::none);
        root.setRoot(c.root);
        std::unique_ptr<DesktopCallHost> host(c.host ? new DesktopCallHost(new QWidget) : nullptr);
        // Marks the line as busy without opening a screen, so the screen count stays 0 when the
        // service declines.
        calls().setCallInProgress(c.inCall);
        std::optional<RoomPresence> room;
        if (c.inRoom)
            room.emplace();

        EXPECT_EQ(service().openIncomingCall(c.call), c.opened);

        // Adds up both stacks, so a screen opened twice, or once in each place, is noticed.
        const int shown = callScreens(root) + (host ? callScreens(*host->navigator()) : 0);
        EXPECT_EQ(shown, c.opened ? 1 : 0);
        // A declined call must leave the flag as it was: true in the "in a call" case, where
        // nothing opened, and false in the other declined ones.
        EXPECT_EQ(calls().callInProgress(), c.opened || c.inCall);
        if (c.opened) {
            // With a host the screen must be the one it presents; otherwise it must be the root's
            // top page. A screen that opened in the wrong place gives null here.
            auto *screen = qobject_cast<VideoChatView *>(host ? host->presented() : root.topPage());
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(calls().peerId(), QStringLiteral("p1"));
            EXPECT_FALSE(calls().isCaller());
            EXPECT_EQ(screen->nameLabel()->text(), QStringLiteral("小林"));
            EXPECT_EQ(screen->statusLabel()->text(), QStringLiteral("邀请您语音通话..."));
        }
        EXPECT_EQ(dev().requests().size(), 0) << "nothing is sent to the caller";
        // Room presence and the call flag live outside this loop's widgets, so both are put back
        // before the next case expects a free line.
        room.reset();
        calls().setCallInProgress(false);
    }
}

// Leaving the screen ends its call; the call ending elsewhere (the caller's refusal) takes the screen away.
TEST_F(CallWaitingTest, TheScreenAndItsCallEndTogether)
{
    Navigator root;
    root.pushPage(new QWidget, Navigator::Transition::none);
    root.setRoot(true);
    ASSERT_TRUE(service().openIncomingCall(callRecord(QStringLiteral("p1"), kMe)));
    ASSERT_EQ(callScreens(root), 1);
    EXPECT_EQ(qobject_cast<VideoChatView *>(root.topPage())->statusText(),
              QStringLiteral("邀请您视频通话..."));
    // Popping the page must end the call at once, as the flag is read on the next line without
    // letting events run.
    ASSERT_TRUE(root.pop());
    EXPECT_FALSE(calls().callInProgress());

    ASSERT_TRUE(service().openIncomingCall(callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-2"))));
    // The content is not valid JSON, so ending the call must not depend on reading a record from
    // it.
    receive(18, session(QStringLiteral("p1")), QStringLiteral("{msg:拒绝}"));
    EXPECT_FALSE(calls().callInProgress());
    // The flag has already fallen by now, but the screen leaves later through the event loop, so
    // its removal is polled for.
    EXPECT_TRUE(test_wait::until([&] { return callScreens(root) == 0; }));

    // The caller's own screen shows the callee and waits for them.
    VideoChatView caller(callRecord(kMe, QStringLiteral("p1"), QStringLiteral("ch-3")), true);
    // Constructing the view as caller starts the call by itself, with no navigator or service
    // involved.
    EXPECT_TRUE(calls().callInProgress());
    EXPECT_TRUE(calls().isCaller());
    EXPECT_EQ(caller.peerName(), QStringLiteral("Me"));
    EXPECT_EQ(caller.statusText(), S::current()->call_connecting()) << "while it joins the room";
    // The joining text stays until the view model is no longer busy; reading the waiting text
    // earlier would race with the join.
    ASSERT_TRUE(test_wait::until([] { return !calls().busy(); }));
    EXPECT_EQ(caller.statusText(), QStringLiteral("等待对方接受邀请..."));
}

// Adds a registered root navigator to the fixture, so that a call found by a check has somewhere
// to open. The helpers split a check into its request and its reply, which lets a test change the
// state in between.
class LatestCallTest : public CallWaitingTest {
protected:
    void SetUp() override
    {
        CallWaitingTest::SetUp();
        m_root.pushPage(new QWidget, Navigator::Transition::none);
        m_root.setRoot(true);
    }
    void TearDown() override
    {
        // Ended while m_root still exists and before the base fixture is taken down, since the
        // call state is a singleton and its screen sits in m_root.
        endCall();
        CallWaitingTest::TearDown();
    }
    // Starts a check and lets it run until it waits for the service.
    QCoro::Task<void> startCheck()
    {
        // The task is handed back unfinished. The caller has to keep it and run it to the end once
        // the reply is released.
        auto check = service().tryOpenLatestWaitingCall();
        test_wait::drain();
        return check;
    }
    void replyLatest(const Json &data) { dev().queueReply(kLatest, DevService::plainReply(10000, data)); }

    Navigator m_root;
    // A room the user entered meanwhile.
    std::optional<RoomPresence> m_room;
};

// One check at a time: a second call while the reply is held sends nothing; the flag falls with the reply,
// also when the reply holds no call, and the next check asks again.
TEST_F(LatestCallTest, OneCheckAtATimeAndNothingForAReplyWithoutACall)
{
    // Three replies from which parseCall() reads no record: empty text, broken JSON and no data.
    // Each must still end the check normally.
    const Json empties[] = {Json(""), Json("{bad"), Json(nullptr)};
    for (const Json &data : empties) {
        SCOPED_TRACE(data.dump());
        dev().clearRequests();
        dev().holdPath(kLatest);
        replyLatest(data);
        auto first = startCheck();
        // Waits until the request has arrived and is held, so the check is known to be in the
        // middle of its work when the flag is read.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        EXPECT_TRUE(service().isChecking());
        // Must return at once. If it waited for the first check it would block here, as the reply
        // is released further down.
        run(service().tryOpenLatestWaitingCall());
        EXPECT_EQ(requests(kLatest), 1);

        dev().unholdPath(kLatest);
        dev().releaseHeld();
        // The task is move-only, so it is moved into run(); the flag is read after the check has
        // finished.
        run(std::move(first));
        EXPECT_FALSE(service().isChecking());
        EXPECT_EQ(callScreens(m_root), 0);
        EXPECT_FALSE(calls().callInProgress());
    }
    EXPECT_EQ(dev().requestsFor(kLatest).front().params().value("toUserId", ""), "me");
}

TEST_F(LatestCallTest, AWaitingCallIsPresentedUnlessItIsAnotherUsersOrTheLineBecameBusy)
{
    struct Case {
        const char *name;
        CallEntity call;
        // Runs after the request was sent and before its reply, when the check has already found
        // the line free.
        std::function<void()> whileHeld;
        bool presented;
    };
    // The last two cases need the line to be looked at again after the reply. The check starts
    // while it is free, then a call on ch-3 or a room begins, and the reply's ch-1 must no longer
    // be presented.
    const Case cases[] = {
        {"a call for me", callRecord(QStringLiteral("p1"), kMe), {}, true},
        {"a call for another user", callRecord(QStringLiteral("p1"), QStringLiteral("p2")), {}, false},
        {"a call begun while held", callRecord(QStringLiteral("p1"), kMe),
         [] { startCall(callRecord(kMe, QStringLiteral("p3"), QStringLiteral("ch-3")), true); }, false},
        {"a room entered while held", callRecord(QStringLiteral("p1"), kMe), [this] { m_room.emplace(); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases, so the count is compared with its value before
        // this one.
        const int dropsBefore = drops(QStringLiteral("notAddressedToMe"));
        dev().holdPath(kLatest);
        replyLatest(waitingRecord(c.call));
        auto check = startCheck();
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        if (c.whileHeld)
            c.whileHeld();
        dev().unholdPath(kLatest);
        dev().releaseHeld();
        run(std::move(check));

        EXPECT_FALSE(service().isChecking());
        EXPECT_EQ(callScreens(m_root), c.presented ? 1 : 0);
        // Checks both directions: a presented call sets its channel as the room, a declined one
        // does not. All cases use ch-1, so this relies on endCall() having cleared the id left by
        // the case before.
        EXPECT_EQ(calls().roomId() == c.call.chanId, c.presented);
        const bool foreign = c.call.toUserId != kMe;
        EXPECT_EQ(drops(QStringLiteral("notAddressedToMe")), dropsBefore + (foreign ? 1 : 0));
        m_room.reset();
        endCall();
        // The screen goes away after the call has ended, not with it; without the wait it could be
        // counted in the next case.
        ASSERT_TRUE(test_wait::until([&] { return callScreens(m_root) == 0; }));
    }
}

// The sign-in hook finds the call kept while the user was away; the invitation frame of the same call and
// a second check change nothing.
TEST_F(LatestCallTest, ACallReachingTheUserAsRecordAndFrameIsPresentedOnce)
{
    const CallEntity call = callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-5"));
    struct Case {
        const char *name;
        bool frameFirst;
    };
    for (const Case c : {Case{"record, then frame", false}, Case{"frame, then record", true}}) {
        SCOPED_TRACE(c.name);
        waiting().keep(waitingRecord(call));
        if (c.frameFirst)
            receive(17, session(QStringLiteral("p1")), call.toJsonText(), QStringLiteral("fp-a"));
        // The first pair of parentheses fetches the hook from ApiLogin, the second calls it,
        // giving the task to run.
        run(ApiLogin::waitingCallOpener()());
        if (!c.frameFirst)
            receive(17, session(QStringLiteral("p1")), call.toJsonText(), QStringLiteral("fp-b"));
        run(service().tryOpenLatestWaitingCall());

        EXPECT_EQ(callScreens(m_root), 1);
        EXPECT_EQ(calls().roomId(), QStringLiteral("ch-5"));
        // With the frame first, the line is busy before the hook runs, so neither check asks: 0.
        // With the record first, the hook asks once and presents the call, then the second check
        // finds the line busy: 1.
        EXPECT_EQ(requests(kLatest), c.frameFirst ? 0 : 1) << "a busy line does not ask";
        endCall();
        ASSERT_TRUE(test_wait::until([&] { return callScreens(m_root) == 0; }));
        // Removes the record kept for this case, and the request list is cleared afterwards so
        // that the deletion is not left in it.
        run(service().deleteCall(QStringLiteral("ch-5")));
        dev().clearRequests();
    }
}

TEST_F(LatestCallTest, NothingIsAskedSignedOutOrWithoutARootNavigator)
{
    m_root.setRoot(false);
    run(service().tryOpenLatestWaitingCall());
    // Put back before signing out, so that the missing user is the one reason left for the second
    // check to stay silent.
    m_root.setRoot(true);
    UserInfoVm::instance().logout();
    run(service().tryOpenLatestWaitingCall());
    EXPECT_EQ(requests(kLatest), 0);
    EXPECT_FALSE(service().isChecking());
}

// In the background an invitation is announced only when its screen opened.
TEST_F(LatestCallTest, OnlyAPresentedInvitationIsAnnounced)
{
    // Stays paused to the end of the test, so the invitations that must stay silent and the one
    // that must be announced arrive under the same conditions.
    app_state::setLifecycleState(AppLifecycleState::paused);
    CallEntity blank = callRecord(QStringLiteral("p1"), kMe, QStringLiteral(" "), 1);
    receive(17, session(QStringLiteral("p1")), blank.toJsonText());
    // This record is valid and fails for lack of a root navigator alone; it is restored below so
    // that the undecodable frames fail through their content alone.
    m_root.setRoot(false);
    receive(17, session(QStringLiteral("p1")),
            callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-1"), 1).toJsonText(),
            QStringLiteral("fp-2"));
    m_root.setRoot(true);
    // Content that does not read as a call record drops the frame.
    const QString undecodable[] = {
        QStringLiteral("{bad"),
        QStringLiteral(R"({"mode":"1","fromUserId":"p1","toUserId":"me","chanId":"ch-4"})"),
    };
    for (const QString &content : undecodable)
        receive(17, session(QStringLiteral("p1")), content, QStringLiteral("fp-4"));
    // Lets queued work finish first, or the zero counts could merely mean that nothing had been
    // shown yet.
    test_wait::drain();
    EXPECT_EQ(notifications(), 0);
    EXPECT_EQ(callScreens(m_root), 0);
    EXPECT_FALSE(calls().callInProgress());

    // A valid call with the root in place, still in the background. It shows that the silence
    // above came from the declined calls and not from notifications being off.
    receive(17, session(QStringLiteral("p1")),
            callRecord(QStringLiteral("p1"), kMe, QStringLiteral("ch-2"), 1).toJsonText(),
            QStringLiteral("fp-3"));
    // An assertion, since front() on an empty list below would be undefined.
    ASSERT_TRUE(test_wait::until([&] { return notifications() == 1; }));
    EXPECT_EQ(fakes.notifications->shown.front().title, QStringLiteral("小林"));
    EXPECT_EQ(fakes.notifications->shown.front().body, QStringLiteral("邀请您语音通话..."));
    EXPECT_EQ(callScreens(m_root), 1);
}

} // namespace

} // namespace call_waiting_service_test
