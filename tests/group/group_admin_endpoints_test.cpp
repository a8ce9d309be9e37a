/*
 * Drives the group administration routes of the development service through the real client and
 * checks the reply, the stored group and the events members receive. Each test starts from the
 * same seeded group, signs in as one of its people and makes the call. Where events matter, a
 * second client is logged in beforehand as a listener and its frames are counted. The signed-in
 * user is shared state that stays after a call, so a test has to switch users before acting as
 * somebody else.
 */
#include <gtest/gtest.h>

#include "app/views/chat/group/api_group.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "devservice/group_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/im_test_client.h"

namespace group_admin_endpoints_test {

namespace {

// Lives at namespace scope so that the lambdas in the tables can use it without a capture; with
// one they would no longer convert to plain function pointers.
const QString kGid = QStringLiteral("g1");

// Unpacks an event in two steps: the frame's content is JSON whose "m" is a text holding JSON
// again. If the content is missing or either step does not parse, the result is an empty object.
Json payloadOf(const Protocol &frame)
{
    const Json body = json_util::parse(frame.dataContent.value_or(QString())).value_or(Json::object());
    return json_util::parse(json_util::text(body, "m")).value_or(Json::object());
}

// The event type sits in the outer JSON, next to "m". A frame without it counts as type 0, which
// matches none of the types expected here.
std::int64_t typeOf(const Protocol &frame)
{
    const Json body = json_util::parse(frame.dataContent.value_or(QString())).value_or(Json::object());
    return body.value("ty", Json(0)).get<std::int64_t>();
}

} // namespace

// The administration routes of the stand-in service through the real client: who may do what, the values on
// the wire and the events the members receive. Group g1: owner "own", admin "adm", members "mem" and "oth".
class GroupAdminEndpointsTest : public HttpTestBase {
protected:
    // The base runs first, as the group is seeded into the service that dev() returns. "own" is
    // added with the same true flag as "adm"; what makes it the owner is g_owner_user_uid in the
    // group record.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        groups().addGroup(kGid,
                          Json{{"g_name", "Team"}, {"g_owner_user_uid", "own"}, {"g_owner_name", "Own"}});
        groups().addMember(kGid, QStringLiteral("own"), QStringLiteral("Own"), true);
        groups().addMember(kGid, QStringLiteral("adm"), QStringLiteral("Adm"), true);
        groups().addMember(kGid, QStringLiteral("mem"), QStringLiteral("Mem"));
        groups().addMember(kGid, QStringLiteral("oth"), QStringLiteral("Oth"));
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    // Signed in as the service sees it too: the request headers name the user.
    void signInAs(const QString &uid, const QString &nickname = QStringLiteral("Me"))
    {
        signIn(uid, nickname);
        // The body of a request takes its uid from the sign-in above, the headers take theirs from
        // this map. If just one of them changed, the service would judge the call by the previous
        // user.
        AppInitConfig::instance().baseRequestParam().updateOnceBaseMap(uid, QStringLiteral("tok-") + uid);
    }
    ApiGroup &api() { return ApiGroup::instance(); }

    // Takes a function and not a finished task, so that the request is built after the sign-in and
    // carries the right user. The uid also serves as the nickname, and the user remains signed in
    // afterwards.
    BaseResponse as(const char *uid, QCoro::Task<BaseResponse> (*call)(ApiGroup &))
    {
        signInAs(QString::fromLatin1(uid), QString::fromLatin1(uid));
        return run(call(api()));
    }
    // Returns a copy of the record as it is now, so it must be fetched anew after a change. An
    // unknown uid gives a null value.
    Json memberRecord(const QString &uid)
    {
        for (const Json &m : groups().members(kGid))
            if (json_util::idText(m, "user_uid") == uid)
                return m;
        return Json();
    }
    // Takes the uid first and the name second, the reverse of the entity it fills; person("mem",
    // "Mem") gives name Mem and uid mem.
    static OperateGroupEntity person(const char *uid, const char *name)
    {
        return OperateGroupEntity{QString::fromLatin1(name), QString::fromLatin1(uid)};
    }
};

// Each route against the three roles: allowed (10000) or refused (10001 with a message).
TEST_F(GroupAdminEndpointsTest, EachRouteAllowsOnlyItsRoles)
{
    using Call = QCoro::Task<BaseResponse> (*)(ApiGroup &);
    // The three flags say who is allowed, in the order in which the loop tries them.
    struct Case {
        const char *name;
        Call call;
        bool owner, admin, member;
    };
    // All 18 calls run on one group without a reset, so no row may change a role. Taking admin
    // rights from "mem", who has none, succeeds for the owner and leaves the three roles as
    // seeded.
    const Case cases[] = {
        {"request list", [](ApiGroup &a) { return a.queryGroupInviteList(kGid); }, true, true, false},
        {"approval switch", [](ApiGroup &a) { return a.setVerification(kGid, 2); }, true, true, false},
        {"privacy switch", [](ApiGroup &a) { return a.setPrivacyGroups(kGid, false); }, true, false, false},
        {"whole-group mute",
         [](ApiGroup &a) { return a.muteMember(kGid, {}, QStringLiteral("2"), QString()); }, true, true,
         false},
        {"unmute a member",
         [](ApiGroup &a) {
             return a.muteMember(kGid, {person("oth", "Oth")}, QString(), QStringLiteral("2"));
         },
         true, true, false},
        {"remove an admin",
         [](ApiGroup &a) {
             return a.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("2"),
                                    {person("mem", "Mem")});
         },
         true, false, false},
    };
    for (const Case &c : cases) {
        for (const auto &[uid, allowed] :
             {std::pair{"own", c.owner}, std::pair{"adm", c.admin}, std::pair{"mem", c.member}}) {
            SCOPED_TRACE(std::string(c.name) + " by " + uid);
            const BaseResponse reply = as(uid, c.call);
            EXPECT_EQ(reply.isSuccess(), allowed);
            if (!allowed) {
                // A refusal must carry a text too, because the client shows that message to the
                // user.
                EXPECT_EQ(reply.status, 10001);
                EXPECT_FALSE(reply.getMsg().isEmpty());
            }
        }
    }
    // Nobody but the owner dissolves or hands over; a member of another group is no member here.
    EXPECT_EQ(as("adm", [](ApiGroup &a) { return a.dissolutionGroup(QStringLiteral("Team"), kGid); }).status,
              10001);
    // The admin names itself as the old owner, so the refusal has to come from the stored owner
    // and not from the uid in the body.
    EXPECT_EQ(as("adm",
                 [](ApiGroup &a) {
                     return a.transferGroup(QStringLiteral("Team"), kGid, QStringLiteral("adm"),
                                            QStringLiteral("Adm"), QStringLiteral("mem"),
                                            QStringLiteral("Mem"));
                 })
                  .status,
              10001);
    // "nobody" is signed in but was never added to g1.
    EXPECT_EQ(as("nobody", [](ApiGroup &a) { return a.setVerification(kGid, 1); }).status, 10001);
    // The status alone does not prove a refusal; the group must also still exist under its old
    // owner.
    EXPECT_FALSE(groups().isDissolved(kGid));
    EXPECT_EQ(json_util::text(*groups().group(kGid), "g_owner_user_uid"), QStringLiteral("own"));
}

// The switches change the group's fields: approval only from the integer, privacy only from the text.
TEST_F(GroupAdminEndpointsTest, SwitchesTakeTheirWireKinds)
{
    // The client sends the integer 1, and the stored value is compared as text.
    EXPECT_TRUE(as("adm", [](ApiGroup &a) { return a.setVerification(kGid, 1); }).isSuccess());
    EXPECT_EQ(json_util::text(*groups().group(kGid), "groupingVerification"), QStringLiteral("1"));
    EXPECT_TRUE(as("own", [](ApiGroup &a) { return a.setPrivacyGroups(kGid, true); }).isSuccess());
    EXPECT_EQ(json_util::text(*groups().group(kGid), "privacyGroups"), QStringLiteral("1"));

    // The approval switch as text, or another number, is refused and changes nothing.
    signInAs(QStringLiteral("own"));
    dev().clearRequests();
    for (const Json &value : {Json("2"), Json(3)}) {
        SCOPED_TRACE(value.dump());
        // The request is built by hand and given straight to the service, because setVerification
        // sends an integer and so cannot produce the text "2".
        DevService::Request fake;
        fake.method = "POST";
        fake.path = QStringLiteral("io-im/api/group/setGroupingVerification");
        fake.json = Json{{"groupingVerification", value}, {"groupId", "g1"}, {"ownerUid", "own"}};
        const auto reply = groups().handle(fake);
        ASSERT_TRUE(reply.has_value());
        // The raw body is searched for the code, as this reply does not pass through the client
        // that would decode it.
        EXPECT_TRUE(reply->body.contains("10001"));
    }
    // Still the 1 set by the admin above; had the text "2" been accepted, this would have changed.
    EXPECT_EQ(json_util::text(*groups().group(kGid), "groupingVerification"), QStringLiteral("1"));
}

// A fourth admin besides the owner is refused by the service, whatever the client counted.
TEST_F(GroupAdminEndpointsTest, TheServiceRefusesAFourthAdmin)
{
    // Logged in before the change, so that the event finds a connected client.
    auto a = ImTestClient::login(dev(), QStringLiteral("mem"));
    // With "adm" already seeded, these two bring the group to three admins besides the owner,
    // which is the limit.
    const BaseResponse two = as("own", [](ApiGroup &api) {
        return api.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("1"),
                                 {person("mem", "Mem"), person("oth", "Oth")});
    });
    ASSERT_TRUE(two.isSuccess());
    EXPECT_EQ(json_util::text(memberRecord(QStringLiteral("mem")), "isAdmin"), QStringLiteral("1"));
    // Two people promoted in one call give one event that lists both, not one event each.
    ASSERT_TRUE(test_wait::until([&] { return a->dataFrames(45).size() == 1; }));
    const Json payload = payloadOf(a->dataFrames(45).first());
    EXPECT_EQ(typeOf(a->dataFrames(45).first()), 95);
    // A number in the event, although the request carried the flag as the text "1".
    EXPECT_EQ(payload["isAdmin"], 1);
    EXPECT_EQ(payload["userId"], "own");
    EXPECT_EQ(payload["members"].size(), 2u);

    // Added after the first event was checked; the newcomer is the one who would be the fourth
    // admin.
    groups().addMember(kGid, QStringLiteral("new"), QStringLiteral("New"));
    const BaseResponse fourth = as("own", [](ApiGroup &api) {
        return api.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("1"), {person("new", "New")});
    });
    EXPECT_EQ(fourth.status, 10001);
    // The refused call must not have touched the record, so the flag is still "0".
    EXPECT_EQ(json_util::text(memberRecord(QStringLiteral("new")), "isAdmin"), QStringLiteral("0"));
    // The owner is never named.
    EXPECT_EQ(as("own",
                 [](ApiGroup &api) {
                     return api.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("2"),
                                              {person("own", "Own")});
                 })
                  .status,
              10001);
    // Taking it back frees a place.
    ASSERT_TRUE(as("own", [](ApiGroup &api) {
                    // From three admins to two, so that the next call can make "new" the third
                    // again.
                    return api.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("2"),
                                             {person("oth", "Oth")});
                }).isSuccess());
    EXPECT_TRUE(as("own", [](ApiGroup &api) {
                    return api.setGroupAdmin(QStringLiteral("Team"), kGid, QStringLiteral("1"),
                                             {person("new", "New")});
                }).isSuccess());
}

// Muting: the whole group (cGroup 8 / 81) and members (4 / 41); never the owner or an admin; the actor's
// role rides in isAdmin.
TEST_F(GroupAdminEndpointsTest, MuteEventsCarryTheirKindAndTheActorsRole)
{
    // "oth" is neither actor nor target in any case below, which shows that the events go to the
    // group and not just to the person concerned.
    auto listener = ImTestClient::login(dev(), QStringLiteral("oth"));
    using Call = QCoro::Task<BaseResponse> (*)(ApiGroup &);
    struct Case {
        const char *name;
        const char *actor;
        Call call;
        std::int64_t cGroup;
        // Describes who acted, not who was muted: 0 for the owner and 1 for an admin.
        std::int64_t isAdmin;
    };
    // The order counts. "mem" is muted before being unmuted, and the check after the loop reads
    // what the last case left behind.
    const Case cases[] = {
        {"all on by the owner", "own",
         [](ApiGroup &a) { return a.muteMember(kGid, {}, QStringLiteral("1"), QString()); }, 8, 0},
        {"all off by an admin", "adm",
         [](ApiGroup &a) { return a.muteMember(kGid, {}, QStringLiteral("2"), QString()); }, 81, 1},
        {"member muted by an admin", "adm",
         [](ApiGroup &a) {
             return a.muteMember(kGid, {person("mem", "Mem")}, QString(), QStringLiteral("1"));
         },
         4, 1},
        {"member unmuted by the owner", "own",
         [](ApiGroup &a) {
             return a.muteMember(kGid, {person("mem", "Mem")}, QString(), QStringLiteral("2"));
         },
         41, 0},
    };
    // The listener keeps its frames across the cases, so the number to wait for grows by one each
    // time and the newest frame is the last.
    int seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(as(c.actor, c.call).isSuccess());
        ++seen;
        ASSERT_TRUE(test_wait::until([&] { return listener->dataFrames(45).size() == seen; }));
        const Protocol frame = listener->dataFrames(45).last();
        // The event comes from "0" and not from the actor's uid.
        EXPECT_EQ(frame.from, QStringLiteral("0"));
        EXPECT_EQ(typeOf(frame), 96);
        EXPECT_EQ(payloadOf(frame)["cGroup"], c.cGroup);
        EXPECT_EQ(payloadOf(frame)["isAdmin"], c.isAdmin);
        // The stored switches are checked right after they are turned on, since the following case
        // may turn them off again.
        if (c.cGroup == 8)
            EXPECT_EQ(json_util::text(*groups().group(kGid), "allPersonProhibitMsg"), QStringLiteral("1"));
        if (c.cGroup == 4)
            EXPECT_EQ(json_util::text(memberRecord(QStringLiteral("mem")), "prohibitMsg"),
                      QStringLiteral("1"));
    }
    EXPECT_EQ(json_util::text(memberRecord(QStringLiteral("mem")), "prohibitMsg"), QStringLiteral("2"));
    // Even the owner is refused here, both for itself and for an admin, so the target's role
    // decides and not just the actor's.
    for (const char *target : {"own", "adm"}) {
        SCOPED_TRACE(target);
        signInAs(QStringLiteral("own"));
        const BaseResponse refused =
            run(api().muteMember(kGid, {OperateGroupEntity{QString(), QString::fromLatin1(target)}},
                                 QString(), QStringLiteral("1")));
        EXPECT_EQ(refused.status, 10001);
    }
}

// Approving a request: the invitee joins, the request goes and a type-92 event names the inviter; a request
// that is not there is refused.
TEST_F(GroupAdminEndpointsTest, AgreeingLetsTheInviteeInAndAnnouncesIt)
{
    // The owner listens while the admin approves, so the events seen are those sent to another
    // member.
    auto listener = ImTestClient::login(dev(), QStringLiteral("own"));
    // userUid is the one who invites and beUserUid the one to be let in; here "mem" brings in
    // "cee", with status 0.
    groups().addPendingRequest(kGid, Json{{"userUid", "mem"},
                                          {"beUserUid", "cee"},
                                          {"beNickname", "Cee"},
                                          {"nickname", "Mem"},
                                          {"avatar", ""},
                                          {"beTimestamp", "1"},
                                          {"beDesc", "friend"},
                                          {"status", 0}});
    // Somebody asking on their own behalf: "dee" stands in both places, with status 4 and the
    // later timestamp.
    groups().addPendingRequest(kGid, Json{{"userUid", "dee"},
                                          {"beUserUid", "dee"},
                                          {"beNickname", "Dee"},
                                          {"nickname", "Dee"},
                                          {"avatar", ""},
                                          {"beTimestamp", "2"},
                                          {"beDesc", ""},
                                          {"status", 4}});
    // Stays signed in for the whole test, so the admin makes the approvals further down as well.
    signInAs(QStringLiteral("adm"));
    const BaseResponse listed = run(api().queryGroupInviteList(kGid));
    ASSERT_TRUE(listed.isSuccess());
    ASSERT_TRUE(listed.data.is_array()) << "plain, not enciphered";
    ASSERT_EQ(listed.data.size(), 2u);
    EXPECT_EQ(listed.data[0]["beUserUid"], "cee") << "oldest first";

    struct Case {
        const char *inviter;
        const char *invitee;
        std::optional<qint64> status;
        std::int64_t cGroup;
    };
    int seen = 0;
    // The event's cGroup depends on the status of the request: 0 for the invitation with status 0,
    // and 15 for dee's own request with status 4.
    for (const Case &c : {Case{"mem", "cee", 0, 0}, Case{"dee", "dee", 4, 15}}) {
        SCOPED_TRACE(c.invitee);
        const BaseResponse agreed =
            run(api().agreeGroupInvite(kGid, QString::fromLatin1(c.inviter), QString(),
                                       QString::fromLatin1(c.invitee), QString(), c.status));
        ASSERT_TRUE(agreed.isSuccess()) << agreed.getMsg().toStdString();
        EXPECT_TRUE(groups().isMember(kGid, QString::fromLatin1(c.invitee)));
        ++seen;
        // Waiting for the exact count makes sure that last() below is the event of this approval
        // and not the previous one.
        ASSERT_TRUE(test_wait::until([&] { return listener->dataFrames(45).size() == seen; }));
        const Json payload = payloadOf(listener->dataFrames(45).last());
        EXPECT_EQ(typeOf(listener->dataFrames(45).last()), 92);
        // The inviter is named, not the admin who approved; for "dee" that is the same uid as the
        // new member's.
        EXPECT_EQ(payload["userId"], c.inviter);
        EXPECT_EQ(payload["cGroup"], c.cGroup);
        EXPECT_EQ(payload["members"][0]["user_uid"], c.invitee);
    }
    EXPECT_TRUE(groups().pendingRequests(kGid).isEmpty());
    // The same approval a second time: the request was used up in the loop, so it is refused even
    // though "cee" is by now a member.
    EXPECT_EQ(run(api().agreeGroupInvite(kGid, QStringLiteral("mem"), QString(), QStringLiteral("cee"),
                                         QString(), 0))
                  .status,
              10001);
}

TEST_F(GroupAdminEndpointsTest, TransferAndDissolution)
{
    // Stays connected through both steps and so counts two events, one for the handover and one
    // for the end of the group.
    auto mem = ImTestClient::login(dev(), QStringLiteral("mem"));
    signInAs(QStringLiteral("own"), QStringLiteral("Own"));
    ASSERT_TRUE(run(api().transferGroup(QStringLiteral("Team"), kGid, QStringLiteral("own"),
                                        QStringLiteral("Own"), QStringLiteral("adm"), QStringLiteral("Adm")))
                    .isSuccess());
    // Read after the handover, as this is a copy that later changes would not reach. Uid and name
    // of the owner have to move together.
    const Json group = *groups().group(kGid);
    EXPECT_EQ(json_util::text(group, "g_owner_user_uid"), QStringLiteral("adm"));
    EXPECT_EQ(json_util::text(group, "g_owner_name"), QStringLiteral("Adm"));
    // The old owner falls to plain member and not to admin, despite the true flag it was seeded
    // with.
    EXPECT_EQ(groups().roleOf(kGid, QStringLiteral("own")), GroupEndpoints::GroupRole::member);
    ASSERT_TRUE(test_wait::until([&] { return mem->dataFrames(45).size() == 1; }));
    EXPECT_EQ(typeOf(mem->dataFrames(45).first()), 97);
    // The member listed in the handover event is the new owner.
    EXPECT_EQ(payloadOf(mem->dataFrames(45).first())["members"][0]["user_uid"], "adm");

    // The old owner may no longer dissolve; the new one does, and every member hears it first.
    EXPECT_EQ(run(api().dissolutionGroup(QStringLiteral("Team"), kGid)).status, 10001);
    // The new owner has to sign in first; until here the requests still came from "own", which is
    // why the attempt above was refused.
    signInAs(QStringLiteral("adm"), QStringLiteral("Adm"));
    ASSERT_TRUE(run(api().dissolutionGroup(QStringLiteral("Team"), kGid)).isSuccess());
    // Two frames in total. The refused attempt sent none, otherwise the count would already have
    // gone past this.
    ASSERT_TRUE(test_wait::until([&] { return mem->dataFrames(45).size() == 2; }));
    EXPECT_EQ(typeOf(mem->dataFrames(45).last()), 98);
    EXPECT_TRUE(groups().isDissolved(kGid));
    // Dissolving empties the member list as well as marking the group.
    EXPECT_TRUE(groups().members(kGid).isEmpty());
}

} // namespace group_admin_endpoints_test
