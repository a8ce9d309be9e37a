/*
 * Tests who may remove, leave, invite and join in a group, by sending the app's own ApiGroup calls
 * to the dev service and then checking two things: the service's member and request records, and
 * the frames pushed to the logged-in ImTestClients. A call runs as the user signIn() named last,
 * so the order of the sign-ins decides which role is tested. The fixture rebuilds the same
 * five-member group before each test. A type-45 frame holds JSON whose "m" field is JSON text
 * again, so its payload is parsed twice. The last test makes no HTTP call and asks GroupEndpoints
 * directly who a request's caller is.
 */
#include <gtest/gtest.h>

#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/group/api_group.h"
#include "devservice/account_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/im_test_client.h"

namespace group_member_routes_test {

namespace {

const QString kGid = QStringLiteral("g1");

// Takes the uid first, as the tests read, but fills the entity nickname first. Both fields are
// strings, so a swapped order would still compile.
CreateGroupEntity routesPick(const char *uid, const char *nickname)
{
    return CreateGroupEntity{QString::fromUtf8(nickname), QString::fromLatin1(uid)};
}

// The "ty" of a group message frame.
std::int64_t routesMessageType(const Protocol &frame)
{
    // A frame without content is parsed as empty text. A body that does not parse, or has no "ty",
    // gives -1, so the comparison in the test fails with a readable value.
    const auto body = json_util::parse(frame.dataContent.value_or(QString()));
    return body ? body->value("ty", Json(-1)).get<std::int64_t>() : -1;
}

} // namespace

// Group g1: the owner O (uO), the admins A1 and A2 (uA1, uA2), the members M1 and M2 (uM1, uM2).
class GroupMemberRoutesTest : public HttpTestBase {
protected:
    // The base runs first because resetGroup() already works on the dev service.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        resetGroup();
    }
    // Removes the group before adding it, so it can also be called in the middle of a test. The
    // role table needs this: an allowed removal would otherwise leave the next case without its
    // target.
    void resetGroup()
    {
        groups().removeGroup(kGid);
        groups().addGroup(kGid, Json{{"g_name", "Club"}, {"g_owner_user_uid", "uO"}});
        // The owner is named in the group record and also added as a member. Only the admins get
        // the fourth argument, true.
        groups().addMember(kGid, QStringLiteral("uO"), QStringLiteral("O"));
        groups().addMember(kGid, QStringLiteral("uA1"), QStringLiteral("A1"), true);
        groups().addMember(kGid, QStringLiteral("uA2"), QStringLiteral("A2"), true);
        groups().addMember(kGid, QStringLiteral("uM1"), QStringLiteral("M1"));
        groups().addMember(kGid, QStringLiteral("uM2"), QStringLiteral("M2"));
    }
    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    // Signs in as the given user and sends the picks. The nickname is the uid without its first
    // letter, so "uA1" signs in as "A1". Leaving uses the same route: the caller picks themselves.
    // The user stays signed in afterwards.
    BaseResponse remove(const char *as, QList<CreateGroupEntity> picks)
    {
        signIn(QString::fromLatin1(as), QString::fromLatin1(as).mid(1));
        return run(ApiGroup::instance().deleteGroupPerson(kGid, picks));
    }
};

// Each case starts from the full group, sends one removal and compares the answer with the
// membership that results. The refused cases come first, the allowed ones after them.
TEST_F(GroupMemberRoutesTest, RolesDecideWhoMayRemoveWhomAndWhoMayLeave)
{
    struct Case {
        const char *name;
        const char *caller;
        const char *target;
        bool allowed;
    };
    const Case cases[] = {
        {"a member removes a member", "uM1", "uM2", false},
        {"an admin removes an admin", "uA1", "uA2", false},
        {"an admin removes the owner", "uA1", "uO", false},
        {"an outsider removes a member", "uX", "uM2", false},
        {"the owner leaves", "uO", "uO", false},
        {"an admin removes a member", "uA1", "uM2", true},
        {"the owner removes an admin", "uO", "uA2", true},
        {"a member leaves", "uM1", "uM1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetGroup();
        const BaseResponse response = remove(c.caller, {routesPick(c.target, "T")});
        EXPECT_EQ(response.isSuccess(), c.allowed);
        if (!c.allowed)
            EXPECT_FALSE(response.getMsg().isEmpty());
        // Every target is a member before the call, so it must still be one exactly when the
        // removal was refused. This catches a refusal that removes the person all the same.
        EXPECT_EQ(groups().isMember(kGid, QString::fromLatin1(c.target)), !c.allowed);
        // The others stay.
        EXPECT_TRUE(groups().isMember(kGid, QStringLiteral("uA1")));
    }
}

TEST_F(GroupMemberRoutesTest, ARemovalReachesEveryMemberAndTheRemovedAndALeaveTheOthers)
{
    // The clients log in before the removal so that each one is there to receive its frame. They
    // only listen; the removal itself goes through the signed-in HTTP user.
    auto owner = ImTestClient::login(dev(), QStringLiteral("uO"));
    auto removed = ImTestClient::login(dev(), QStringLiteral("uM2"));
    auto leaver = ImTestClient::login(dev(), QStringLiteral("uM1"));
    ASSERT_TRUE(remove("uO", {routesPick("uM2", "M2")}).isSuccess());
    // The removed user is waited for as well: uM2 must get the notice of its own removal.
    for (const auto &client : {owner, removed, leaver})
        ASSERT_TRUE(test_wait::until([&] { return client->dataFrames(45).size() == 1; }))
            << client->uid.toStdString();
    EXPECT_EQ(routesMessageType(removed->dataFrames(45).first()), GroupEndpoints::kRemoveEvent);
    const auto body = json_util::parse(removed->dataFrames(45).first().dataContent.value_or(QString()));
    const auto payload = json_util::parse(json_util::text(*body, "m"));
    ASSERT_TRUE(payload.has_value());
    // The dump is compared as text, so the key order and the admin mark as the text "0" are part
    // of what is checked.
    EXPECT_EQ(json_util::dump((*payload)["members"]),
              R"([{"user_uid":"uM2","nickname":"M2","isAdmin":"0"}])");

    // The caller and the pick are both uM1, which makes this a leave and not a removal.
    ASSERT_TRUE(remove("uM1", {routesPick("uM1", "M1")}).isSuccess());
    // The owner already holds the removal frame, so the quit notice is the second one.
    ASSERT_TRUE(test_wait::until([&] { return owner->dataFrames(45).size() == 2; }));
    EXPECT_EQ(routesMessageType(owner->dataFrames(45).last()), GroupEndpoints::kQuitEvent);
    // The wait above proves only that the owner's frame came. Draining first gives a stray frame
    // to the other two time to show up before their counts are read.
    test_wait::drain();
    EXPECT_EQ(leaver->dataFrames(45).size(), 1); // gone before the notice
    EXPECT_EQ(removed->dataFrames(45).size(), 1);
}

// One group goes through three stages that build on each other: a member's invitation waits, an
// admin's joins at once, and then an outsider's and one into a full group are refused.
TEST_F(GroupMemberRoutesTest, InvitationsJoinAtOnceOrWaitByRoleAndApproval)
{
    auto owner = ImTestClient::login(dev(), QStringLiteral("uO"));
    auto admin = ImTestClient::login(dev(), QStringLiteral("uA1"));
    auto member = ImTestClient::login(dev(), QStringLiteral("uM1"));
    groups().updateGroup(kGid, Json{{"groupingVerification", "1"}});

    // A member under approval: one request per new invitee (the one already in is skipped), counted to the
    // owner and the admins only.
    signIn(QStringLiteral("uM1"), QStringLiteral("M1"));
    ASSERT_TRUE(run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uN1", "N1"), routesPick("uM2", "M2")},
                                                     QStringLiteral("0"), QStringLiteral("friends")))
                    .isSuccess());
    EXPECT_FALSE(groups().isMember(kGid, QStringLiteral("uN1")));
    // Two people were picked, but uM2 is already in, so one request remains. It is an ASSERT
    // because first() below needs a non-empty list.
    ASSERT_EQ(groups().pendingRequests(kGid).size(), 1);
    const Json request = groups().pendingRequests(kGid).first();
    EXPECT_EQ(json_util::text(request, "userUid"), QStringLiteral("uM1"));
    EXPECT_EQ(json_util::text(request, "beUserUid"), QStringLiteral("uN1"));
    EXPECT_EQ(json_util::text(request, "beDesc"), QStringLiteral("friends"));
    EXPECT_EQ(request.value("status", Json(-1)), Json(0));
    for (const auto &approver : {owner, admin})
        ASSERT_TRUE(test_wait::until([&] { return approver->dataFrames(53).size() == 1; }));
    EXPECT_EQ(json_util::parse(owner->dataFrames(53).first().dataContent.value_or(QString()))->dump(),
              R"({"groupId":"g1","notifyCount":1})");
    test_wait::drain();
    // The inviting member is no approver. Its empty list means something only after the approvers'
    // frames have come and the drain is done.
    EXPECT_TRUE(member->dataFrames(53).isEmpty());

    // An admin's invitation joins at once: one type-92 event by the admin.
    signIn(QStringLiteral("uA1"), QStringLiteral("A1"));
    ASSERT_TRUE(
        run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uN2", "N2")}, QStringLiteral("0"), QString()))
            .isSuccess());
    // Approval is still switched on here, so it is the admin's role that lets uN2 in without a
    // request.
    EXPECT_TRUE(groups().isMember(kGid, QStringLiteral("uN2")));
    // This is the member's first type-45 frame, so the invitation that is still waiting announced
    // nothing to it.
    ASSERT_TRUE(test_wait::until([&] { return member->dataFrames(45).size() == 1; }));
    const auto body = json_util::parse(member->dataFrames(45).first().dataContent.value_or(QString()));
    EXPECT_EQ(json_util::text(*body, "f"), QStringLiteral("uA1"));
    EXPECT_EQ(body->value("ty", Json(0)), Json(92));
    // An invitation carries cGroup 0, while the join by search in the next test carries 15.
    EXPECT_EQ(json_util::parse(json_util::text(*body, "m"))->value("cGroup", Json(-1)), Json(0));

    // An outsider cannot invite; nor can anyone into a full group.
    signIn(QStringLiteral("uX"), QStringLiteral("X"));
    EXPECT_FALSE(
        run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uN3", "N3")}, QStringLiteral("0"), QString()))
            .isSuccess());
    // The five members of the fixture and uN2 make six, so a limit of 6 leaves no room and even
    // the owner is refused.
    groups().updateGroup(kGid, Json{{"groupingVerification", "2"}, {"max_member_count", 6}});
    signIn(QStringLiteral("uO"), QStringLiteral("O"));
    EXPECT_FALSE(
        run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uN3", "N3")}, QStringLiteral("0"), QString()))
            .isSuccess());
    // Covers both refusals above, as both tried to bring in uN3.
    EXPECT_FALSE(groups().isMember(kGid, QStringLiteral("uN3")));
}

// uB is not in the group and sends the source "4" in both calls. Picking uC fails and picking
// itself succeeds, so with this source the pick must be the caller.
TEST_F(GroupMemberRoutesTest, AJoinBySearchIsTheCallersOwnAndTellsHowTheyCame)
{
    auto owner = ImTestClient::login(dev(), QStringLiteral("uO"));
    signIn(QStringLiteral("uB"), QStringLiteral("B"));
    // Asking for someone else from a group card is refused.
    EXPECT_FALSE(
        run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uC", "C")}, QStringLiteral("4"), QString()))
            .isSuccess());
    ASSERT_TRUE(
        run(ApiGroup::instance().inviteGroup(kGid, {routesPick("uB", "B")}, QStringLiteral("4"), QString()))
            .isSuccess());
    // Exactly one frame: the refused request for uC announced nothing.
    ASSERT_TRUE(test_wait::until([&] { return owner->dataFrames(45).size() == 1; }));
    const auto body = json_util::parse(owner->dataFrames(45).first().dataContent.value_or(QString()));
    const auto payload = json_util::parse(json_util::text(*body, "m"));
    EXPECT_EQ(payload->value("cGroup", Json(-1)), Json(15));
    EXPECT_EQ(json_util::text(*payload, "userId"), QStringLiteral("uB"));
}

TEST_F(GroupMemberRoutesTest, WithAccountsTheCallerIsWhomTheTokenProves)
{
    AccountEndpoints &accounts = AccountEndpoints::of(dev());
    // Once an account exists, the caller must be proved by a token. addUser() returns the one that
    // belongs to uM1.
    const QString token = accounts.addUser(QStringLiteral("uM1"), QStringLiteral("13800000001"),
                                           QStringLiteral("secret1"), QStringLiteral("M1"));
    DevService::Request request;
    request.headers = {{"uid", "uM1"}, {"satoken", token.toUtf8()}};
    // The second argument names uO as operator, yet the answer is uM1, because the token decides.
    EXPECT_EQ(groups().callerOf(request, QStringLiteral("uO")), QStringLiteral("uM1"));
    // Filled by callerWithRole() when the role is too low: uM1 is a member and admin is asked for.
    std::optional<DevService::Reply> refusal;
    EXPECT_FALSE(
        groups().callerWithRole(request, QString(), kGid, GroupEndpoints::GroupRole::admin, &refusal));
    EXPECT_TRUE(refusal.has_value());
    // The same request passes when the member role is enough, and the result carries the caller's
    // actual role.
    const auto caller = groups().callerWithRole(request, QString(), kGid, GroupEndpoints::GroupRole::member);
    ASSERT_TRUE(caller.has_value());
    EXPECT_EQ(caller->role, GroupEndpoints::GroupRole::member);

    // A forged token or a named operator proves nobody once there are accounts.
    request.headers = {{"uid", "uO"}, {"satoken", token.toUtf8()}};
    EXPECT_TRUE(groups().callerOf(request, QStringLiteral("uO")).isEmpty());
    EXPECT_EQ(groups().roleOf(kGid, QStringLiteral("uO")), GroupEndpoints::GroupRole::owner);
    EXPECT_EQ(groups().roleOf(kGid, QStringLiteral("uA1")), GroupEndpoints::GroupRole::admin);
    // uZ was never added, so it has no role.
    EXPECT_EQ(groups().roleOf(kGid, QStringLiteral("uZ")), GroupEndpoints::GroupRole::none);
    // Dissolving takes away even the owner's role.
    groups().dissolveGroup(kGid);
    EXPECT_EQ(groups().roleOf(kGid, QStringLiteral("uO")), GroupEndpoints::GroupRole::none);
}

} // namespace group_member_routes_test
