/*
 * Drives the GroupVm singleton with scripted service replies and checks the state it ends up with:
 * cached records, the open group's record and members, mute flags and the filtered list. A test
 * typically signs a user in, points ChatVM at a group, queues replies by path and runs a GroupVm
 * task to its end, or holds the reply to look at the state while the request is pending. ChatVM
 * decides which group counts as open, so it has to be set before the open-group calls. Both view
 * models are shared instances, so several table-driven tests begin each case with clearAll.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include "app/http/forced_logout.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "tests/support/http_test_support.h"

namespace group_vm_test {

namespace {

// Replies are queued and requests counted by exact path. With a path GroupVm does not use, a check
// for zero requests would pass without proving anything.
const QString kListPath = QStringLiteral("io-im/api/group/queryGroupList");
const QString kInfoPath = QStringLiteral("io-im/api/group/queryGroupInfo");
const QString kMembersPath = QStringLiteral("io-im/api/group/queryGroupPersonList");

// Builds a group record as the service sends it, with flags as text rather than numbers or
// booleans. The defaults describe a live group in which the signed-in user is no admin.
Json group(const char *gid, const char *owner, Json extra = Json::object())
{
    Json g = Json::object();
    g["g_id"] = gid;
    g["g_name"] = std::string("group ") + gid;
    g["g_owner_user_uid"] = owner;
    g["g_status"] = "1";
    g["isAdmin"] = "0";
    // Copied last so that extra wins over the defaults: group("77", "o1", {{"g_name", "New"}}) is
    // named "New", not "group 77". Keys without a default, such as allPersonProhibitMsg, are
    // simply added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        g[it.key()] = it.value();
    return g;
}

// The defaults give an ordinary member who may write. In prohibitMsg "1" means muted and "2" means
// not muted, so "0" is not the off value here as it is for isAdmin.
Json member(const char *uid, const char *isAdmin = "0", const char *prohibitMsg = "2")
{
    return Json{{"user_uid", uid},
                {"nickname", std::string("nick ") + uid},
                {"isAdmin", isAdmin},
                {"prohibitMsg", prohibitMsg}};
}

// Goes through the entity's own parser, so the tests hand GroupVm what reading such JSON yields
// instead of an entity filled in by hand.
GroupInfoEntity record(const Json &json)
{
    return GroupInfoEntity::read(json);
}

// Keeps the order of the list, so comparing the result checks the order of the members as well as
// who is in it.
QStringList uidsOf(const QList<GroupMemberInfoEntity> &members)
{
    QStringList out;
    for (const GroupMemberInfoEntity &m : members)
        out << m.uid();
    return out;
}

QStringList idsOf(const QList<GroupInfoEntity> &groups)
{
    QStringList out;
    for (const GroupInfoEntity &g : groups)
        out << g.gid();
    return out;
}

} // namespace

// Wraps the scripted service in short calls: reply and refuse queue an answer, requestsTo counts
// what was asked, and openWithMembers brings GroupVm to the state most role and mute checks start
// from.
class GroupVmTest : public HttpTestBase {
protected:
    static GroupVm &vm() { return GroupVm::instance(); }
    // Chat type 2 marks the target as a group. The id alone is not enough: with type 0 the same id
    // is a one-to-one chat, and GroupVm treats the group as not open.
    static void openGroup(const QString &gid) { ChatVM::instance().setTargetId(gid, 2); }

    // Queues a success envelope, status 10000. With hold set the service keeps the answer back
    // until releaseHeld, which gives a test time to inspect or change state while the request is
    // in flight.
    void reply(const QString &path, const Json &data, bool hold = false)
    {
        DevService::Reply r = dev().envelopeReply(10000, data);
        r.hold = hold;
        dev().queueReply(path, r);
    }
    // Queues an envelope without data under a failing status. The message matters for 50015, where
    // GroupVm shows it to the user; for 10010 it shows nothing.
    void refuse(const QString &path, std::int64_t status, const QString &msg = QString())
    {
        dev().queueReply(path, dev().envelopeReply(status, std::nullopt, msg));
    }
    int requestsTo(const QString &path) const
    {
        int n = 0;
        // dev() cannot be called on a const fixture, hence the cast; the loop only reads the
        // recorded requests.
        for (const auto &r : const_cast<GroupVmTest *>(this)->dev().requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    // Opens `gid` with this record cached and applied, then loads these members.
    void openWithMembers(const char *gid, const Json &groupJson, const Json &members)
    {
        // The order matters. getGroupMemberList returns without a request unless the group is
        // open, and the owner in the record has to be known when the members are sorted into
        // roles. The reply is queued before the call that consumes it.
        openGroup(QString::fromLatin1(gid));
        vm().updateGroupInfoByGroupInfoEntity(record(groupJson));
        reply(kMembersPath, members);
        run(vm().getGroupMemberList(QString::fromLatin1(gid)));
    }
    // Reads the persisted flag, not GroupVm's copy. The key contains the signed-in user, so the
    // answer depends on who is signed in at the time of the call.
    static bool storedMute(const QString &gid) { return foundations_test::run(SpUtil::getGroupMute(gid)); }
};

TEST_F(GroupVmTest, StartsWithItsInitialValues)
{
    // With no group loaded the state still reads as "present" with status "1". A group counts as
    // gone only once something says so, so a chat does not open looking dissolved.
    EXPECT_TRUE(vm().hasGroup());
    EXPECT_FALSE(vm().amMuted());
    EXPECT_FALSE(vm().amAdmin());
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("1"));
    EXPECT_FALSE(vm().groupInfo().has_value());
    EXPECT_TRUE(vm().groupMap().isEmpty());
}

// Opening a group shows what is known at once (cached record, stored mute flag) and only then asks the
// service, record first and members after it.
TEST_F(GroupVmTest, PrepareAppliesTheCachedRecordAndStoredFlagBeforeRequesting)
{
    signIn(QStringLiteral("u1"));
    // Cached while the group is not yet open. The held reply below carries the name "New", so the
    // name shown tells which of the two records was applied.
    vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1", {{"g_name", "Old"}})));
    run(SpUtil::setGroupMute(QStringLiteral("77"), true));
    openGroup(QStringLiteral("77"));
    // Drops the requests made so far, so that the count of member requests below covers
    // prepareCurrentGroupState alone.
    dev().clearRequests();
    reply(kInfoPath, group("77", "o1", {{"g_name", "New"}}), true);
    reply(kMembersPath, Json::array({member("o1", "1"), member("u1")}));

    auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
    // Started without waiting for its end: the record reply is held, so running it to completion
    // here would block.
    auto running = foundations_test::captureVoid(vm().prepareCurrentGroupState(QStringLiteral("77")), out);
    // One held reply means the task has reached the record request. Whatever is visible now came
    // from the cache and the stored flag, and a member request count of zero shows that the
    // members wait for the record.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    ASSERT_TRUE(vm().groupInfo().has_value());
    EXPECT_EQ(vm().groupInfo()->g_name, QStringLiteral("Old"));
    EXPECT_TRUE(vm().hasGroup());
    EXPECT_TRUE(vm().amMuted());
    EXPECT_EQ(vm().muteCache().value(QStringLiteral("77")), true);
    EXPECT_EQ(requestsTo(kMembersPath), 0);

    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    EXPECT_FALSE(out->error);
    EXPECT_EQ(vm().groupInfo()->g_name, QStringLiteral("New"));
    // The record of the open chat is not written to the cache by getGroupInfo.
    EXPECT_EQ(vm().groupMap().find(QStringLiteral("77"))->g_name, QStringLiteral("Old"));
    EXPECT_EQ(uidsOf(vm().memberList()), (QStringList{"o1", "u1"}));
    // The own member record is not muted, so the stored flag follows.
    EXPECT_FALSE(vm().amMuted());
    EXPECT_FALSE(storedMute(QStringLiteral("77")));
}

TEST_F(GroupVmTest, OpenGroupOperationsDoNothingForAGroupThatIsNotOpen)
{
    signIn(QStringLiteral("u1"));
    struct Case {
        const char *name;
        const char *targetId;
        int chatType;
    };
    // The id and the chat type must both match. The second case has the right id but type 0, the
    // third has type 2 but no id.
    for (const Case &c : {Case{"another group open", "78", 2},
                          Case{"a one-to-one chat with that id", "77", 0}, Case{"nothing open", "", 2}}) {
        SCOPED_TRACE(c.name);
        ChatVM::instance().setTargetId(QString::fromLatin1(c.targetId), c.chatType);
        dev().clearRequests();
        // Created after setTargetId, so a signal caused by switching the chat itself is not
        // counted against the three calls.
        QSignalSpy changed(&vm(), &GroupVm::changed);
        run(vm().prepareCurrentGroupState(QStringLiteral("77")));
        run(vm().updateGroupInfo(QStringLiteral("77")));
        run(vm().getGroupMemberList(QStringLiteral("77")));
        EXPECT_TRUE(dev().requests().isEmpty());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(vm().groupInfo().has_value());
    }
}

TEST_F(GroupVmTest, PreviewTilesAdminsAndOwnStanding)
{
    // o1 owns the group and is marked admin too; a1 is an admin; m1 and m2 are ordinary members.
    const Json four = Json::array({member("o1", "1"), member("a1", "1"), member("m1"), member("m2")});
    const Json three = Json::array({member("o1", "1"), member("a1", "1"), member("m1")});
    struct Case {
        const char *me;
        bool fourMembers;
        bool amAdmin;
        QStringList preview;
    };
    // The preview takes at most three members and then adds the tiles. The owner and the admins
    // get both tiles, an ordinary member only the invite tile. Of four members m2 is cut off, even
    // when m2 is the one looking.
    const QStringList owner3{"o1", "a1", "m1", "invite", "remove"};
    const QStringList member3{"o1", "a1", "m1", "invite"};
    // o1 carries isAdmin "1" in the member list and yet amAdmin stays false: ownership is a role
    // of its own, although it brings the same tiles.
    const Case cases[] = {
        {"o1", false, false, owner3}, {"o1", true, false, owner3},   {"a1", false, true, owner3},
        {"a1", true, true, owner3},   {"m1", false, false, member3}, {"m2", true, false, member3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.me) + (c.fourMembers ? " of 4" : " of 3"));
        // Empties the shared instance, so lists left by the previous case cannot satisfy the
        // checks of this one.
        vm().clearAll();
        signIn(QString::fromLatin1(c.me));
        openWithMembers("77", group("77", "o1"), c.fourMembers ? four : three);
        EXPECT_EQ(vm().memberList().size(), c.fourMembers ? 4 : 3);
        EXPECT_EQ(uidsOf(vm().adminList()), QStringList{"a1"}); // the owner is not counted among the admins
        EXPECT_EQ(vm().amAdmin(), c.amAdmin);
        EXPECT_EQ(uidsOf(vm().previewList()), c.preview);
        EXPECT_FALSE(vm().amMuted());
    }
    // The last case ran as m2, so the preview is o1, a1, m1, invite and index 3 is the invite
    // tile. It has no remove tile, which is why that one is taken from removeTile() below.
    const GroupMemberInfoEntity invite = vm().previewList().at(3);
    EXPECT_EQ(invite.nickname, QStringLiteral("邀请"));
    EXPECT_EQ(invite.userAvatarFileName, QString::fromLatin1(GroupVm::kInviteTileAvatar));
    EXPECT_EQ(GroupVm::removeTile().nickname, QStringLiteral("移除"));
    // The two tiles' pictures ship with the app.
    for (const char *asset : {GroupVm::kInviteTileAvatar, GroupVm::kRemoveTileAvatar}) {
        // QImage is null both when the resource is absent and when it cannot be decoded, so this
        // catches a wrong path as well as a missing image format.
        SCOPED_TRACE(asset);
        EXPECT_FALSE(QImage(QStringLiteral(":/") + QLatin1String(asset)).isNull());
    }
}

TEST_F(GroupVmTest, MuteFollowsWholeGroupMuteRoleAndOwnMemberRecord)
{
    struct Case {
        const char *name;
        const char *me;
        const char *allMute;
        const char *ownProhibit;
        bool muted;
        // The stored flag is the user's own standing: the whole-group mute is read from the record.
        bool stored;
    };
    // Role comes first: the owner is never muted in these cases, whether by the whole group or by
    // their own record, and the whole-group mute passes the admin by. For an ordinary member
    // either mute is enough, but just their own one is stored.
    const Case cases[] = {
        {"whole group muted, ordinary member", "m1", "1", "2", true, false},
        {"whole group muted, admin", "a1", "1", "2", false, false},
        {"whole group muted, owner who is no admin", "o1", "1", "2", false, false},
        {"whole group muted, muted member", "m1", "1", "1", true, true},
        {"muted member", "m1", "2", "1", true, true},
        {"muted owner", "o1", "2", "1", false, false},
        {"free member", "m1", "2", "2", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm().clearAll();
        signIn(QString::fromLatin1(c.me));
        // m1 is the user in four cases and the flag is kept per user and group, so each case
        // starts from a known false instead of what an earlier one stored.
        run(SpUtil::setGroupMute(QStringLiteral("77"), false));
        // The owner is given isAdmin "0" here, so the exemption in the owner cases can come from
        // ownership alone.
        Json members = Json::array({member("o1", "0"), member("a1", "1")});
        // m1 joins the list only when m1 is the user. For o1 and a1 a record already exists at
        // index 0 or 1, and its mute value is replaced instead of adding the same person twice.
        if (QLatin1String(c.me) == QLatin1String("m1"))
            members.push_back(member("m1", "0", c.ownProhibit));
        else
            members[QLatin1String(c.me) == QLatin1String("o1") ? 0 : 1]["prohibitMsg"] = c.ownProhibit;
        openWithMembers("77", group("77", "o1", {{"allPersonProhibitMsg", c.allMute}}), members);
        EXPECT_EQ(vm().amMuted(), c.muted);
        EXPECT_EQ(storedMute(QStringLiteral("77")), c.stored);
        EXPECT_EQ(vm().muteCache().value(QStringLiteral("77")), c.stored);

        // The whole-group mute lifted (the record reloaded, as its event does): only the own mute is left.
        reply(kInfoPath, group("77", "o1", {{"allPersonProhibitMsg", "2"}}));
        // No member reply is queued, so the own mute has to come from what GroupVm already holds
        // when it works out the standing again.
        run(vm().updateGroupInfo(QStringLiteral("77")));
        // A plain member of a muted group has muted true and stored false, so the release frees
        // them. With an own mute both are true and the user stays muted.
        EXPECT_EQ(vm().amMuted(), c.muted && c.stored) << "after the whole-group release";
        EXPECT_EQ(storedMute(QStringLiteral("77")), c.stored);
    }

    // The whole-group mute wins over a stored "not muted" when the chat opens.
    vm().clearAll();
    signIn(QStringLiteral("m1"));
    vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1", {{"allPersonProhibitMsg", "1"}})));
    openGroup(QStringLiteral("77"));
    run(SpUtil::setGroupMute(QStringLiteral("77"), false));
    // No members are loaded in this part. The cached record alone says the group is muted, and m1,
    // who is not its owner and not marked as admin, falls under it.
    run(vm().applyLocalMuteCache(QStringLiteral("77")));
    EXPECT_TRUE(vm().amMuted());
}

TEST_F(GroupVmTest, MutedFlagIsStoredPerUserAndGroup)
{
    signIn(QStringLiteral("1001"));
    openWithMembers("77", group("77", "o1"), Json::array({member("1001", "0", "1")}));
    ASSERT_TRUE(vm().amMuted());
    // User id, the word groupMute and group id joined together. The user part keeps two accounts
    // on one device apart.
    EXPECT_EQ(SpUtil::groupMuteKey(QStringLiteral("77")), QStringLiteral("1001groupMute77"));
    EXPECT_TRUE(storedMute(QStringLiteral("77")));
    // Same group, other user: the key now begins with 1002, nothing was stored under it, and a
    // missing flag reads as not muted.
    signIn(QStringLiteral("1002"));
    EXPECT_FALSE(storedMute(QStringLiteral("77")));
}

TEST_F(GroupVmTest, RefusedGroupIsMarkedAndALaterSuccessRestoresIt)
{
    signIn(QStringLiteral("u1"));
    openGroup(QStringLiteral("77"));
    vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1")));

    // Any other failure leaves everything and says nothing.
    refuse(kInfoPath, 10010, QStringLiteral("忙"));
    // One spy serves both refusals, so its count runs on: 0 after status 10010 and 1 after status
    // 50015.
    QSignalSpy changed(&vm(), &GroupVm::changed);
    run(vm().updateGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("1"));
    EXPECT_EQ(toastText(), QString());

    // Status 50015 is the one refusal here that says something about the group itself. It marks
    // the open state and the cached record alike, so the group list and the chat agree.
    refuse(kInfoPath, 50015, QStringLiteral("你已不在该群"));
    run(vm().updateGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("0"));
    EXPECT_EQ(vm().groupMap().find(QStringLiteral("77"))->g_status, QStringLiteral("0"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toastText(), QStringLiteral("你已不在该群"));

    // The record says g_status "0", but updateGroupInfo takes the successful answer itself as
    // proof that the group is usable and sets "1". getGroupInfo differs: it adopts the status in
    // the record.
    reply(kInfoPath, group("77", "o1", {{"isAdmin", "1"}, {"g_status", "0"}, {"g_name", "Back"}}));
    run(vm().updateGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("1"));
    EXPECT_TRUE(vm().amAdmin());
    EXPECT_EQ(vm().groupInfo()->g_name, QStringLiteral("Back"));
    // updateGroupInfo also writes to the cache, whereas getGroupInfo refreshes only the record of
    // the open chat. Callers that need the list to follow depend on this difference.
    EXPECT_EQ(vm().groupMap().find(QStringLiteral("77"))->g_name, QStringLiteral("Back"));

    // A record of another group changes nothing.
    reply(kInfoPath, group("78", "o1", {{"g_name", "Other"}}));
    run(vm().updateGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(vm().groupInfo()->g_name, QStringLiteral("Back"));
    EXPECT_FALSE(vm().groupMap().contains(QStringLiteral("78")));
}

TEST_F(GroupVmTest, GetGroupInfoAppliesARecordWithoutIdButDropsAnotherId)
{
    signIn(QStringLiteral("u1"));
    openGroup(QStringLiteral("77"));
    vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1")));

    reply(kInfoPath, group("78", "o1"));
    run(vm().getGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(vm().groupInfo()->g_id, QStringLiteral("77"));
    EXPECT_TRUE(vm().hasGroup());

    // Unreadable data changes nothing either.
    reply(kInfoPath, Json{{"g_id", 77}});
    run(vm().getGroupInfo(QStringLiteral("77")));
    EXPECT_EQ(vm().groupInfo()->g_id, QStringLiteral("77"));

    // Without an id there is nothing that contradicts the request, so the record is applied. Its
    // status "0" then makes hasGroup false.
    Json noId = group("77", "o1", {{"g_status", "0"}});
    noId.erase("g_id");
    reply(kInfoPath, noId);
    run(vm().getGroupInfo(QStringLiteral("77")));
    // The record replaces the old one entirely; the missing id is not filled in from the request
    // or from the previous record.
    EXPECT_FALSE(vm().groupInfo()->g_id.has_value());
    EXPECT_FALSE(vm().hasGroup());
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("0"));
}

TEST_F(GroupVmTest, GroupListKeepsReplyOrderAndOnlySuccessRunsTheCallback)
{
    signIn(QStringLiteral("u1"));
    int called = 0;
    const auto callback = [&] { ++called; };
    // A list entry without an id cannot be keyed. It is skipped without failing the reply, so g3,
    // g1, x, g2 gives the keys g3, g1, g2, in reply order and not sorted.
    Json noId = group("x", "o1");
    noId.erase("g_id");
    reply(kListPath, Json::array({group("g3", "o1"), group("g1", "o1"), noId, group("g2", "o1")}));
    run(vm().getGroupList(callback));
    EXPECT_EQ(vm().groupMap().keys(), (QStringList{"g3", "g1", "g2"}));
    EXPECT_EQ(called, 1);

    // A reload replaces in place, appends new groups and keeps those it does not mention.
    reply(kListPath, Json::array({group("g2", "o1", {{"g_name", "renamed"}}), group("g0", "o1")}));
    run(vm().getGroupList(callback));
    EXPECT_EQ(vm().groupMap().keys(), (QStringList{"g3", "g1", "g2", "g0"}));
    EXPECT_EQ(vm().groupMap().find(QStringLiteral("g2"))->g_name, QStringLiteral("renamed"));
    EXPECT_EQ(called, 2);

    struct Case {
        const char *name;
        std::function<void()> script;
    };
    // Each script queues its reply just before its own request. In the second case g9 is readable
    // but still must not appear: the list is parsed completely before the cache is touched, so a
    // bad record cannot leave half a list behind.
    const Case failures[] = {
        {"refused", [&] { refuse(kListPath, 10010); }},
        {"one unreadable record",
         [&] {
             reply(kListPath, Json::array({group("g9", "o1"), Json{{"g_id", 5}}}));
         }},
        {"not a list", [&] { reply(kListPath, Json::object()); }},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        c.script();
        QSignalSpy changed(&vm(), &GroupVm::changed);
        run(vm().getGroupList(callback));
        // Still 2 from the two successful loads: the callback tells a caller that the list is
        // usable, so a failure must not run it.
        EXPECT_EQ(called, 2);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(vm().groupMap().keys(), (QStringList{"g3", "g1", "g2", "g0"}));
    }
}

TEST_F(GroupVmTest, UnreadableMembersKeepTheListButEmptyAdminsAndMuted)
{
    signIn(QStringLiteral("u1"));
    // a1 is both admin and muted, so one member fills both derived lists and the later check that
    // they are empty means something.
    openWithMembers("77", group("77", "o1"), Json::array({member("a1", "1", "1"), member("u1")}));
    ASSERT_EQ(vm().adminList().size(), 1);
    ASSERT_EQ(vm().muteList().size(), 1);
    const auto preview = vm().previewList();
    // One member with a numeric uid spoils the whole reply, including the readable a1 before it.
    reply(kMembersPath, Json::array({member("a1"), Json{{"user_uid", 3}}}));
    QSignalSpy changed(&vm(), &GroupVm::changed);
    run(vm().getGroupMemberList(QStringLiteral("77")));
    EXPECT_EQ(uidsOf(vm().memberList()), (QStringList{"a1", "u1"}));
    EXPECT_EQ(vm().previewList(), preview);
    EXPECT_TRUE(vm().adminList().isEmpty());
    EXPECT_TRUE(vm().muteList().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(GroupVmTest, FilterSplitsOwnedAndAdministeredFromJoined)
{
    signIn(QStringLiteral("u1"));
    vm().updateGroupInfoByGroupInfoEntity(record(group("joined", "o1")));
    vm().updateGroupInfoByGroupInfoEntity(record(group("owned", "u1")));
    vm().updateGroupInfoByGroupInfoEntity(record(group("admin", "o2", {{"isAdmin", "1"}})));
    // Argument 0 selects the groups the user runs, 1 the others. "owned" qualifies through its
    // owner id u1, "admin" through the isAdmin flag of the record, though its owner is o2. The
    // result keeps the order of the cache.
    vm().filterGroupListByGroupId(0);
    EXPECT_EQ(idsOf(vm().groupList()), (QStringList{"owned", "admin"}));
    vm().filterGroupListByGroupId(1);
    EXPECT_EQ(idsOf(vm().groupList()), QStringList{"joined"});
}

TEST_F(GroupVmTest, LookupsOwnershipAndNicknames)
{
    // Signed out, an empty owner id is nobody's.
    vm().updateGroupInfoByGroupInfoEntity(record(group("e", "")));
    EXPECT_FALSE(vm().isGroupOwner(QStringLiteral("e")));
    EXPECT_EQ(vm().getMyNickNameInGroup(QStringLiteral("e")), QString());

    // The account name Ann is the fallback: group 78 has no nickname_ingroup and yields "Ann",
    // while 77 has one and yields "Annie".
    signIn(QStringLiteral("u1"), QStringLiteral("Ann"));
    vm().updateGroupInfoByGroupInfoEntity(
        record(group("77", "u1", {{"nickname_ingroup", "Annie"}, {"avatarUpdateTime", "5"}})));
    vm().updateGroupInfoByGroupInfoEntity(record(group("78", "o1")));
    EXPECT_TRUE(vm().isGroupOwner(QStringLiteral("77")));
    EXPECT_FALSE(vm().isGroupOwner(QStringLiteral("78")));
    EXPECT_FALSE(vm().isGroupOwner(QStringLiteral("79")));
    EXPECT_EQ(vm().getMyNickNameInGroup(QStringLiteral("77")), QStringLiteral("Annie"));
    EXPECT_EQ(vm().getMyNickNameInGroup(QStringLiteral("78")), QStringLiteral("Ann"));
    EXPECT_EQ(vm().queryGroupAvatarUpdateTime(QStringLiteral("77")), QStringLiteral("5"));
    EXPECT_EQ(vm().queryGroupAvatarUpdateTime(QStringLiteral("79")), QString());
    // An unknown id gives an empty entity, and asking must not create an entry for it; otherwise a
    // mere lookup would make a group appear in the list.
    EXPECT_EQ(vm().queryGroupInfoEntity(QStringLiteral("79")), GroupInfoEntity());
    EXPECT_FALSE(vm().groupMap().contains(QStringLiteral("79")));

    // Owner from the cache; admins from the members last loaded for that group, whichever chat is open.
    openWithMembers("78", group("78", "o1"),
                    Json::array({member("o1", "1"), member("a1", "1"), member("m1")}));
    EXPECT_TRUE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("o1")));
    EXPECT_TRUE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("a1")));
    EXPECT_FALSE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("m1")));
    EXPECT_TRUE(vm().isGroupOwnerOrAdmin(QStringLiteral("77"), QStringLiteral("u1")));
    // Opening 77 must not discard the roles known for 78. Messages or pickers of a group can need
    // them after the chat has moved on.
    openGroup(QStringLiteral("77"));
    EXPECT_TRUE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("a1")));
    EXPECT_FALSE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("m1")));
    EXPECT_TRUE(vm().isGroupOwnerOrAdmin(QStringLiteral("78"), QStringLiteral("o1")));
    // A group whose members were never loaded: no admin is known without asking.
    EXPECT_EQ(vm().knownRole(QStringLiteral("77"), QStringLiteral("x9")), std::nullopt);

    // The open record wins over the cached one for the open group only.
    openGroup(QStringLiteral("78"));
    reply(kInfoPath, group("78", "o1", {{"g_name", "fresh"}}));
    // getGroupInfo renews the open record but not the cache. So getGroupInfoEntity gives "fresh"
    // while 78 is open, and queryGroupInfoEntity, which reads the cache, still gives "group 78".
    run(vm().getGroupInfo(QStringLiteral("78")));
    EXPECT_EQ(vm().getGroupInfoEntity(QStringLiteral("78")).g_name, QStringLiteral("fresh"));
    EXPECT_EQ(vm().queryGroupInfoEntity(QStringLiteral("78")).g_name, QStringLiteral("group 78"));
    openGroup(QStringLiteral("77"));
    EXPECT_EQ(vm().getGroupInfoEntity(QStringLiteral("78")).g_name, QStringLiteral("group 78"));
}

TEST_F(GroupVmTest, AvatarStampAndRemoval)
{
    signIn(QStringLiteral("u1"));
    QSignalSpy changed(&vm(), &GroupVm::changed);
    // The group is not cached yet, so there is nothing to stamp: no entry is created and no signal
    // goes out.
    vm().updateGroupAvatarUpdateTime(QStringLiteral("77"), QStringLiteral("9"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(vm().groupMap().contains(QStringLiteral("77")));

    vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1")));
    vm().updateGroupAvatarUpdateTime(QStringLiteral("77"), QStringLiteral("9"));
    EXPECT_EQ(vm().queryGroupAvatarUpdateTime(QStringLiteral("77")), QStringLiteral("9"));
    // One signal for caching the record and one for the stamp; the first attempt on the unknown
    // group added none.
    EXPECT_EQ(changed.count(), 2);

    // Removing another group leaves the open chat alone; removing the open one marks it gone.
    vm().updateGroupInfoByGroupInfoEntity(record(group("78", "o1")));
    openGroup(QStringLiteral("77"));
    run(vm().removeGroup(QStringLiteral("78")));
    EXPECT_TRUE(vm().hasGroup());
    run(vm().removeGroup(QStringLiteral("77")));
    EXPECT_FALSE(vm().hasGroup());
    EXPECT_TRUE(vm().groupMap().isEmpty());
}

// A reply that arrives after another group opened, another user signed in or the cache was cleared is
// dropped.
TEST_F(GroupVmTest, LateRepliesChangeNothing)
{
    // Op is the request left in flight, Then is what happens before its answer arrives. The cases
    // pair them, since the grounds for dropping a reply differ between operations.
    enum class Op { members, update, info, list };
    enum class Then { otherGroup, otherUser, cleared };
    struct Case {
        const char *name;
        Op op;
        Then then;
    };
    const Case cases[] = {
        {"members after another group opened", Op::members, Then::otherGroup},
        {"members after a user change", Op::members, Then::otherUser},
        {"members after a clear", Op::members, Then::cleared},
        {"update after another group opened", Op::update, Then::otherGroup},
        {"update after a user change", Op::update, Then::otherUser},
        {"update after a clear", Op::update, Then::cleared},
        {"info after another group opened", Op::info, Then::otherGroup},
        {"info after a user change", Op::info, Then::otherUser},
        {"list after a user change", Op::list, Then::otherUser},
        {"list after a clear", Op::list, Then::cleared},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm().clearAll();
        signIn(QStringLiteral("u1"));
        openGroup(QStringLiteral("77"));
        vm().updateGroupInfoByGroupInfoEntity(record(group("77", "o1")));
        dev().clearRequests();
        // The lambda contains no co_await, so it is a plain function that returns the task of the
        // GroupVm call. Its captures by reference are used before it returns and do not have to
        // outlive it.
        QCoro::Task<void> task = [&]() -> QCoro::Task<void> {
            switch (c.op) {
            case Op::members:
                // The held replies carry values the earlier state lacks, such as a member who is
                // an admin or the name "late", so a reply that slipped through would show in the
                // checks.
                reply(kMembersPath, Json::array({member("u1", "1", "1")}), true);
                return vm().getGroupMemberList(QStringLiteral("77"));
            case Op::update:
                reply(kInfoPath, group("77", "o1", {{"g_name", "late"}, {"isAdmin", "1"}}), true);
                return vm().updateGroupInfo(QStringLiteral("77"));
            case Op::info:
                reply(kInfoPath, group("77", "o1", {{"g_name", "late"}, {"isAdmin", "1"}}), true);
                return vm().getGroupInfo(QStringLiteral("77"));
            case Op::list:
                break;
            }
            reply(kListPath, Json::array({group("late", "o1")}), true);
            return vm().getGroupList();
        }();
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto running = foundations_test::captureVoid(std::move(task), out);
        // The change below must happen while the request is in flight. Without this wait the user
        // or the group could change before the request was even made.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        switch (c.then) {
        case Then::otherGroup:
            openGroup(QStringLiteral("78"));
            break;
        case Then::otherUser:
            signIn(QStringLiteral("u2"));
            break;
        case Then::cleared:
            vm().clearAll();
            break;
        }
        // Taken after the change and before the release, because a clear or a switch may alter
        // this state itself. The comparison then covers just what the late reply does.
        const auto info = vm().groupInfo();
        const auto keys = vm().groupMap().keys();
        const auto status = vm().groupStatus();
        const bool admin = vm().amAdmin();
        const bool muted = vm().amMuted();
        QSignalSpy changed(&vm(), &GroupVm::changed);
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return out->done; }));
        EXPECT_FALSE(out->error);
        // No members were loaded before the request in any of the cases, so a filled list could
        // come only from the late reply.
        EXPECT_TRUE(vm().memberList().isEmpty());
        EXPECT_EQ(vm().groupInfo(), info);
        EXPECT_EQ(vm().groupMap().keys(), keys);
        EXPECT_EQ(vm().groupStatus(), status);
        EXPECT_EQ(vm().amAdmin(), admin);
        EXPECT_EQ(vm().amMuted(), muted);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(GroupVmTest, ForcedLogOutEmptiesTheCacheKeepsPreferencesAndTheNextUserSeesOnlyTheirs)
{
    signIn(QStringLiteral("u1"));
    reply(kListPath, Json::array({group("g1", "u1")}));
    run(vm().getGroupList());
    // b1 is a muted admin, so the admin, mute and preview lists have content that the log-out must
    // remove.
    openWithMembers("g1", group("g1", "u1"), Json::array({member("u1", "0", "1"), member("b1", "1", "1")}));
    ASSERT_EQ(vm().memberList().size(), 2);
    vm().filterGroupListByGroupId(0);
    ASSERT_EQ(vm().groupList().size(), 1);
    // Set by hand, because u1 owns g1 and the mute on an owner's own member record is not stored
    // as true.
    run(SpUtil::setGroupMute(QStringLiteral("g1"), true));
    const quint64 generation = vm().generation();

    ForcedLogout::run();
    // The generation grows while the rest returns to its starting values, so a task begun before
    // the log-out can be told from one begun after it.
    EXPECT_GT(vm().generation(), generation);
    EXPECT_TRUE(vm().groupMap().isEmpty());
    EXPECT_TRUE(vm().groupList().isEmpty());
    EXPECT_FALSE(vm().groupInfo().has_value());
    EXPECT_TRUE(vm().memberList().isEmpty());
    EXPECT_TRUE(vm().adminList().isEmpty());
    EXPECT_TRUE(vm().muteList().isEmpty());
    EXPECT_TRUE(vm().previewList().isEmpty());
    EXPECT_TRUE(vm().muteCache().isEmpty());
    EXPECT_TRUE(vm().hasGroup());
    EXPECT_FALSE(vm().amMuted());
    EXPECT_FALSE(vm().amAdmin());
    EXPECT_EQ(vm().groupStatus(), QStringLiteral("1"));

    // Just g2 may remain. As a reload keeps groups it does not mention, a g1 left by the log-out
    // would still be in the list of the next user.
    signIn(QStringLiteral("u2"));
    reply(kListPath, Json::array({group("g2", "o9")}));
    run(vm().getGroupList());
    EXPECT_EQ(vm().groupMap().keys(), QStringList{"g2"});

    // Signing in as u1 again finds the flag: the log-out clears GroupVm's copy but leaves what was
    // stored for that user.
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(storedMute(QStringLiteral("g1")));
}

// The people pickers open a group with known members without a request.
TEST_F(GroupVmTest, PickersCanOpenAGroupWithKnownMembers)
{
    vm().applyOpenGroupMembers(QStringLiteral("g5"), {GroupMemberInfoEntity::read(member("x1"))});
    // The call also makes the group the open one, id and chat type 2 together, so later open-group
    // operations for g5 are not turned away.
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("g5"));
    EXPECT_EQ(ChatVM::instance().targetChatType(), 2);
    EXPECT_EQ(uidsOf(vm().groupMemberList()), QStringList{"x1"});
}

} // namespace group_vm_test
