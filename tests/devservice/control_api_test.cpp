// The control API of the stand-in service, run the same way in-process and over HTTP under
// "/devservice/": every case runs through both.
#include "devservice/account_endpoints.h"
#include "devservice/control_endpoints.h"
#include "tests/devservice/message_test_fixture.h"

namespace control_api_test {

namespace {

const QString kA = QStringLiteral("4001");
const QString kB = QStringLiteral("4002");
const QString kC = QStringLiteral("4003");

// The test parameter: how the helpers of ControlApiTest reach the control operations.
enum class Transport { inProcess, http };

} // namespace

// Each helper picks the transport itself, so a test body is written once. Both ways act on the
// fixture's one service, which lets the tests inspect accounts, groups and messages directly even
// when the change was made over HTTP.
class ControlApiTest : public MessageServiceTest, public ::testing::WithParamInterface<Transport> {
protected:
    ControlEndpoints &control() { return ControlEndpoints::of(service); }
    bool http() const { return GetParam() == Transport::http; }

    // Posts a control operation and returns the data part of the answer. A status other than 10000
    // is recorded as a failure but does not stop the test, so callers supply a fallback for fields
    // that are then absent.
    Json call(const QString &op, const Json &params)
    {
        const Answer answer = postPlain(QStringLiteral("devservice/") + op, params);
        EXPECT_EQ(answer.status(), 10000) << op.toStdString() << " " << answer.msg().toStdString();
        return answer.data();
    }
    // The query item is left out only when the key is empty. An empty value is still sent, as
    // requests(QString()) does with its "path" key.
    Json read(const QString &op, const QString &key = QString(), const QString &value = QString())
    {
        QUrlQuery q;
        if (!key.isEmpty())
            q.addQueryItem(key, value);
        const Answer answer = get(QStringLiteral("devservice/") + op, q);
        EXPECT_EQ(answer.status(), 10000) << op.toStdString();
        return answer.data();
    }

    // Returns the new user's token. The phone is derived from the uid, so 4001 gets 1384001, which
    // a test recomputes to check the account.
    QString addUser(const QString &uid, const QString &nickname)
    {
        if (!http())
            return control().addUser(uid, QStringLiteral("138") + uid, QStringLiteral("pw"), nickname);
        return json_util::text(call(QStringLiteral("users"), Json{{"uid", uid},
                                                                  {"phone", QStringLiteral("138") + uid},
                                                                  {"password", "pw"},
                                                                  {"nickname", nickname}}),
                               "token");
    }
    // The owner is passed apart from the members and must not be repeated in the list; the service
    // puts the owner first itself.
    void addGroup(const QString &gid, const QString &name, const QString &owner,
                  const QList<ControlEndpoints::Member> &members)
    {
        if (!http())
            return control().addGroup(gid, name, owner, QStringLiteral("owner-nick"), members);
        // Starting from an explicit array makes an empty member list travel as [] instead of null.
        Json list = Json::array();
        for (const auto &m : members)
            list.push_back(Json{{"uid", m.uid}, {"nickname", m.nickname}, {"admin", m.admin}});
        call(QStringLiteral("groups"), Json{{"gid", gid},
                                            {"name", name},
                                            {"owner", owner},
                                            {"ownerNickname", "owner-nick"},
                                            {"members", list}});
    }
    // Returns how many sessions the frame was sent to. Over HTTP a missing "sent" becomes -1,
    // which stays distinct from 0, the valid answer for a user with no session.
    int inject(const QString &uid, std::int64_t typeu, const QString &content, const QString &from,
               const QString &fp)
    {
        if (!http())
            return control().injectFrame(uid, typeu, content, from, fp);
        return int(json_util::integer(
            call(QStringLiteral("frames/inject"),
                 Json{{"uid", uid}, {"typeu", typeu}, {"dataContent", content}, {"from", from}, {"fp", fp}}),
            "sent", -1));
    }
    // Sends an earlier frame, found by its fp, to the user's sessions again and returns how many
    // were reached, with the same -1 fallback as inject().
    int redeliver(const QString &fp, const QString &uid)
    {
        if (!http())
            return control().redeliver(fp, uid);
        return int(json_util::integer(
            call(QStringLiteral("frames/redeliver"), Json{{"fp", fp}, {"uid", uid}}), "sent", -1));
    }
    int notice(const QString &uid, std::int64_t typeu, const QString &content)
    {
        if (!http())
            return control().sendNotice(uid, typeu, content);
        return int(json_util::integer(
            call(QStringLiteral("notices"), Json{{"uid", uid}, {"typeu", typeu}, {"dataContent", content}}),
            "sent", -1));
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only: the
    // calling test goes on. Over HTTP the status check in call() does the same job.
    void failures(const Json &switches)
    {
        if (!http())
            ASSERT_TRUE(control().setFailures(switches));
        else
            call(QStringLiteral("failures"), switches);
    }
    // What the service received from the user's sessions; deliveries() is the opposite direction,
    // what it sent to them.
    Json frames(const QString &uid)
    {
        return http() ? read(QStringLiteral("frames"), "uid", uid) : control().frames(uid);
    }
    Json deliveries(const QString &uid)
    {
        return http() ? read(QStringLiteral("deliveries"), "uid", uid) : control().deliveries(uid);
    }
    Json requests(const QString &path)
    {
        return http() ? read(QStringLiteral("requests"), "path", path) : control().requests(path);
    }
};

TEST_P(ControlApiTest, UsersGetATokenAndARecordAndGroupsTheirMembersInOrder)
{
    const QString token = addUser(kA, QStringLiteral("甲"));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_TRUE(AccountEndpoints::of(service).tokenValid(kA, token));
    EXPECT_EQ(AccountEndpoints::of(service).account(kA)->phone, QStringLiteral("138") + kA);
    EXPECT_EQ(json_util::text(*service.userRecord(kA), "nickname"), QStringLiteral("甲"));

    addGroup(QStringLiteral("g1"), QStringLiteral("小组"), kA,
             {{kB, QStringLiteral("乙"), false}, {kC, QStringLiteral("丙"), true}});
    QStringList uids;
    QStringList admins;
    for (const Json &m : groups().members(QStringLiteral("g1"))) {
        uids.append(json_util::text(m, "user_uid"));
        admins.append(json_util::text(m, "isAdmin"));
    }
    // Only kB and kC were in the member list. The owner kA appears ahead of them and counts as
    // admin, so the flags false and true give "0" and "1" after a leading "1".
    EXPECT_EQ(uids, (QStringList{kA, kB, kC}));
    EXPECT_EQ(admins, (QStringList{"1", "0", "1"}));
    EXPECT_EQ(json_util::text(*groups().group(QStringLiteral("g1")), "g_name"), QStringLiteral("小组"));

    // The group works for messages at once (once accounts exist, only users with an account may log in).
    addUser(kC, QStringLiteral("丙"));
    // kA already has an account from the start of the test. kB has none and is left out of the
    // logins.
    auto a = login(kA);
    auto c = login(kC);
    sendGroupChat(*a, QStringLiteral("g1"), QStringLiteral("hi"));
    // C became a member through the control API alone, so receiving the message shows that the
    // relay uses that membership.
    EXPECT_TRUE(waitFrames(*c, MessageEndpoints::kGroupChatIn, 1));
}

TEST_P(ControlApiTest, InjectedFramesReachEverySessionAndRedeliveryRepeatsThemUnchanged)
{
    // No accounts are created in this test, so these users can log in without one. Two sessions
    // for B let the counts below tell "each session" from "one session".
    auto b1 = login(kB);
    auto b2 = login(kB);
    auto c = login(kC);
    const QString content = json_util::dump(body(kA, kB, QStringLiteral("injected")));
    // A never logs in here: the sender is just a value carried by the frame. The result is 2, one
    // for each session of B.
    EXPECT_EQ(inject(kB, MessageEndpoints::kChat, content, sessionOf(kA), QStringLiteral("fp-1")), 2);
    for (ImTestClient *client : {b1.get(), b2.get()}) {
        ASSERT_TRUE(waitFrames(*client, MessageEndpoints::kChat, 1));
        const Protocol got = client->dataFrames(MessageEndpoints::kChat).first();
        EXPECT_EQ(got.from, sessionOf(kA));
        EXPECT_EQ(got.fp, QStringLiteral("fp-1"));
        // The injection names only a uid, so the service fills in the receiver's session itself.
        EXPECT_EQ(got.to, sessionOf(kB));
        EXPECT_EQ(got.dataContent, content);
    }
    // The wait below is for 2 frames because the count includes the injected one. Comparing entry
    // 1 with entry 0 checks the complete frame, not just its fp.
    EXPECT_EQ(redeliver(QStringLiteral("fp-1"), kB), 2);
    for (ImTestClient *client : {b1.get(), b2.get()}) {
        ASSERT_TRUE(waitFrames(*client, MessageEndpoints::kChat, 2));
        EXPECT_EQ(client->dataFrames(MessageEndpoints::kChat)[1],
                  client->dataFrames(MessageEndpoints::kChat)[0]);
    }
    // C is online, so the 0 comes from fp-1 never having been sent to C. In the next line it comes
    // from a user with no session.
    EXPECT_EQ(redeliver(QStringLiteral("fp-1"), kC), 0);
    EXPECT_EQ(inject(QStringLiteral("nobody"), 20, QStringLiteral("{}"), QString(), QString()), 0);

    // Without a sender the frame comes from the service identity, as a notice does.
    EXPECT_EQ(inject(kC, 20, QStringLiteral("{}"), QString(), QString()), 1);
    EXPECT_EQ(notice(kC, 7, QStringLiteral("x")), 1);
    // Waiting for type 7 is enough for both: the type 20 frame was sent first on the same
    // connection and has arrived by then.
    ASSERT_TRUE(waitFrames(*c, 7, 1));
    EXPECT_EQ(c->dataFrames(20).first().from, QStringLiteral("0"));
    EXPECT_EQ(c->dataFrames(7).first().from, QStringLiteral("0"));
    EXPECT_EQ(c->dataFrames(7).first().dataContent, QStringLiteral("x"));
}

TEST_P(ControlApiTest, FailureSwitchesRefusePathsAndDropRelaysUntilReset)
{
    auto a = login(kA);
    auto b = login(kB);
    const QString path = QStringLiteral("io-im/api/cloudMessagesRecord/clearMessages");
    // The message and status given with the path are returned as they stand in the refusal, which
    // is why 10002 and the text are checked below.
    failures(Json{{"refusePath", path}, {"msg", "关闭了"}, {"status", 10002}});
    Answer answer = postPlain(path, Json{{"fromId", kB}, {"loginId", kA}});
    EXPECT_EQ(answer.status(), 10002);
    EXPECT_EQ(answer.msg(), QStringLiteral("关闭了"));

    // Dropping affects delivery only. The message still has to be stored, as the lookup by its fp
    // shows, while B gets nothing.
    failures(Json{{"dropRelays", true}});
    const QString dropped = sendChat(*a, kB, QStringLiteral("dropped"));
    EXPECT_TRUE(messages().message(dropped));
    // One reset clears both switches: the refused path answers 10000 again and the next chat
    // message reaches B.
    failures(Json{{"reset", true}});
    EXPECT_EQ(postPlain(path, Json{{"fromId", kB}, {"loginId", kA}}).status(), 10000);
    // Absence cannot be awaited, so a second message serves as a marker. Had the dropped one been
    // relayed, it would have come before the probe and B would hold 2 frames instead of 1.
    const QString probe = sendChat(*a, kB, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 1));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).size(), 1);
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).first().fp, probe);
}

TEST_P(ControlApiTest, FramesDeliveriesAndRequestsCanBeRead)
{
    auto a = login(kA);
    auto b = login(kB);
    const QString fp = sendChat(*a, kB, QStringLiteral("read me"));
    // Makes the single getPage request that is looked up in the request log further down.
    getPage(kA, kB, 0, QString(), 2);

    const Json fromA = frames(kA);
    ASSERT_TRUE(fromA.is_array());
    bool found = false;
    // A's login is in this list next to the chat message, so the loop searches for the fp instead
    // of expecting it at a fixed place.
    for (const Json &f : fromA) {
        EXPECT_EQ(json_util::text(f, "user"), kA);
        EXPECT_EQ(json_util::text(f, "session"), sessionOf(kA));
        found = found || json_util::text(f, "text").contains(fp);
    }
    EXPECT_TRUE(found);
    // C never connected; the answer is an empty list and not an error.
    EXPECT_EQ(frames(kC).size(), 0u);

    const Json toB = deliveries(kB);
    // Exactly one entry, although B has also logged in: the chat message from A.
    ASSERT_EQ(toB.size(), 1u);
    EXPECT_EQ(json_util::text(toB[0]["frame"], "fp"), fp);
    EXPECT_EQ(json_util::integer(toB[0]["frame"], "typeu"), MessageEndpoints::kChat);

    const Json pages = requests(QStringLiteral("io-im/api/cloudMessages/getPage"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(json_util::text(pages[0], "method"), QStringLiteral("GET"));
    EXPECT_EQ(json_util::text(pages[0]["params"], "loginId"), kA);
    // In the HTTP run the reads above were themselves requests to the service. They must stay out
    // of the log, or reading it would change what the tests see.
    for (const Json &r : requests(QString()))
        EXPECT_FALSE(json_util::text(r, "path").startsWith(QStringLiteral("devservice/")));
}

// The login frame carries the token inside its dataContent text: the frame list shows it redacted as the
// request log does, keeps the rest of the frame readable, and shows frames without secrets as they came.
TEST_P(ControlApiTest, TheFrameListHidesTheLoginTokenAndKeepsEverythingElse)
{
    // Once accounts exist, only users with one may log in: both get one.
    ASSERT_FALSE(addUser(kA, QStringLiteral("甲")).isEmpty());
    ASSERT_FALSE(addUser(kB, QStringLiteral("乙")).isEmpty());
    auto a = login(kA);
    auto b = login(kB);
    const QString fp = sendChat(*a, kB, QStringLiteral("no secret here"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 1));

    // The token A's login frame carried, as the service received it.
    QString used;
    // The token is taken from the service's own record, since the control list is the thing that
    // must not show it. Text that did not decode has no frame and is skipped, and the uid check
    // separates A's login from B's.
    for (const ImService::RecordedFrame &r : service.im().frames()) {
        if (r.frame && r.frame->type == Protocol::kLogin && r.text.contains(kA))
            used = json_util::text(
                json_util::parse(r.frame->dataContent.value_or(QString())).value_or(Json()), "loginToken");
    }
    // An empty string is contained in any string, so without this stop the checks below would fail
    // for a misleading reason.
    ASSERT_FALSE(used.isEmpty());

    const Json fromA = frames(kA);
    ASSERT_TRUE(fromA.is_array());
    int logins = 0;
    bool chatSeen = false;
    for (const Json &f : fromA) {
        const QString shown = json_util::text(f, "text");
        // Checked for each frame, not just the login, so the token may not surface elsewhere in
        // the list.
        EXPECT_FALSE(shown.contains(used)) << shown.toStdString();
        const std::optional<Protocol> frame = Protocol::decode(shown);
        ASSERT_TRUE(frame) << "a redacted frame is still a frame: " << shown.toStdString();
        if (frame->type == Protocol::kLogin) {
            ++logins;
            // dataContent is JSON text inside the frame's own JSON, so it needs a second parse.
            // Only loginToken is replaced; the user id next to it must survive.
            const Json info = json_util::parse(frame->dataContent.value_or(QString())).value_or(Json());
            EXPECT_EQ(json_util::text(info, "loginToken"), QString::fromLatin1(DevService::kRedacted));
            EXPECT_EQ(json_util::text(info, "loginUserId"), kA);
        }
        if (frame->fp == fp) {
            chatSeen = true;
            // Nothing to hide: the text is the one the service received, byte for byte.
            for (const ImService::RecordedFrame &r : service.im().frames()) {
                if (r.frame && r.frame->fp == fp)
                    EXPECT_EQ(shown, r.text);
            }
        }
    }
    // B's login does not count, because the list was asked for A. Together with chatSeen this
    // proves that the branches inside the loop really ran.
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(chatSeen);
}

// The name function makes the two runs readable in test output, ending in "inProcess" or
// "overHttp" instead of an index.
INSTANTIATE_TEST_SUITE_P(BothWays, ControlApiTest, ::testing::Values(Transport::inProcess, Transport::http),
                         [](const auto &info) {
                             return std::string(info.param == Transport::http ? "overHttp" : "inProcess");
                         });

// Uses the plain fixture because nothing here depends on the transport parameter, so it runs once.
TEST_F(MessageServiceTest, ControlRequestsAreOnlyForLoopbackAndNameAKnownOperation)
{
    DevService::Request request;
    request.method = "POST";
    request.path = QStringLiteral("devservice/users");
    request.json = Json{{"uid", "9"}};
    // A real client in this test would connect from loopback, so the request is built by hand and
    // given to handle() with a peer from outside.
    request.peer = QHostAddress(QStringLiteral("192.0.2.10"));
    const auto remote = ControlEndpoints::of(service).handle(request);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->status, 403);
    // The refusal must come before any effect: the account does not exist yet. The same request
    // with just the peer changed then creates it, and the uid alone is enough for that.
    EXPECT_FALSE(AccountEndpoints::of(service).hasAccount(QStringLiteral("9")));
    request.peer = QHostAddress(QHostAddress::LocalHost);
    EXPECT_EQ(ControlEndpoints::of(service).handle(request)->status, 200);
    EXPECT_TRUE(AccountEndpoints::of(service).hasAccount(QStringLiteral("9")));

    // httpStatus is the status of the HTTP response and status the one inside the JSON body. An
    // unknown operation gives 404 in both, while a known one with unusable parameters gives HTTP
    // 200 and 10001 in the body.
    struct Case {
        const char *name;
        bool post;
        QString op;
        Json params;
        int httpStatus;
        std::int64_t status;
    };
    const Case cases[] = {
        {"unknown operation", true, "nothing", Json::object(), 404, 404},
        {"reading by POST", true, "frames", Json::object(), 404, 404},
        {"user without uid", true, "users", Json{{"nickname", "x"}}, 200, 10001},
        {"inject without typeu", true, "frames/inject", Json{{"uid", "1"}}, 200, 10001},
        {"failures without a switch", true, "failures", Json{{"other", 1}}, 200, 10001},
        {"redeliver without fp", true, "frames/redeliver", Json::object(), 200, 10001},
        {"a change by GET", false, "users", Json::object(), 404, 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The method is part of the operation's name: "frames" by POST and "users" by GET are both
        // unknown. The GET branch does not send params.
        const Answer answer = c.post ? postPlain(QStringLiteral("devservice/") + c.op, c.params)
                                     : get(QStringLiteral("devservice/") + c.op);
        EXPECT_EQ(answer.httpStatus, c.httpStatus);
        EXPECT_EQ(answer.status(), c.status);
    }
}

} // namespace control_api_test
