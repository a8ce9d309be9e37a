/*
 * Checks the shared SearchUserVm that feeds the people pickers: building its list, the letter
 * offsets beside it, ticking, searching and emptying. A test first seeds friends into the cache or
 * members and follows into the development service, then runs a build, which replaces the list and
 * its offsets. Ticks and searches work on the list of the latest build. Builds that ask the
 * service finish later, so they are run to completion, or held back to show that a newer build
 * wins. Spies count the signals, since a new list and a changed tick are told apart.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/http/forced_logout.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "tests/contact/contact_test_support.h"

namespace search_user_vm_test {

namespace {

// One instance serves all tests here, so a test builds the list it needs rather than counting on
// an empty one.
SearchUserVm &people()
{
    return SearchUserVm::instance();
}

QStringList fakeUids(const QList<SearchUserRecord> &entries)
{
    QStringList out;
    for (const SearchUserRecord &e : entries)
        out << e->fakeUid;
    return out;
}

// Goes by rows, not by people: a uid standing in two ticked rows is listed twice.
QStringList ticked()
{
    QStringList out;
    for (const SearchUserRecord &e : people().userList()) {
        if (e->check)
            out << e->fakeUid;
    }
    return out;
}

// The avatar name is made from the uid, so m1 gets m1.png; isAdmin 1 marks a member that a build
// can be told to leave out.
Json member(const char *uid, const char *nickname, int isAdmin = 0)
{
    return Json{{"user_uid", uid},
                {"nickname", nickname},
                {"userAvatarFileName", std::string(uid) + ".png"},
                {"isAdmin", isAdmin}};
}

const QString kMembersPath = QStringLiteral("io-im/api/group/queryGroupPersonList");
const QString kFollowPath = QStringLiteral("io-note/api/post/getMySubscribePageList");

} // namespace

class PeoplePicker : public ContactTest {
protected:
    void SetUp() override
    {
        ContactTest::SetUp();
        signInAs(QStringLiteral("u1"));
    }
    // Each entry is uid, name and phone. This fills the friend cache alone; the picker's list
    // changes when a test asks for a build afterwards.
    void friends(const std::vector<std::array<const char *, 3>> &list)
    {
        for (const auto &[uid, name, phone] : list)
            befriend(QStringLiteral("u1"), QString::fromLatin1(uid), QString::fromUtf8(name), Json::object(),
                     Json{{"phone", phone}});
        loadFriends();
    }
};

TEST_F(PeoplePicker, FriendListsTakeTheCacheOrderOffsetsAndPreselection)
{
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    people().getSearchUserList();
    EXPECT_TRUE(people().userList().isEmpty());
    EXPECT_TRUE(people().letterOffsets().isEmpty());
    // A build that finds no friends still notifies.
    EXPECT_EQ(changed.count(), 1);

    friends({{"b1", "Bea", "139"}, {"a1", "Amy", "138"}, {"a2", "Abe", "137"}});
    people().getSearchUserList(QStringLiteral("a2"));
    // The friends were added with Bea first, yet the A group leads. Amy comes before Abe, so names
    // are not sorted inside a letter.
    EXPECT_EQ(fakeUids(people().userList()), (QStringList{"a1", "a2", "b1"}));
    // A group of n rows adds 30 + 50 * n in these expectations: the two A rows put B at 130, where
    // a single row would put it at 80.
    EXPECT_EQ(people().letterOffsets(), (QMap<QString, double>{{"A", 0.0}, {"B", 130.0}}));
    EXPECT_EQ(ticked(), QStringList{"a2"});
    const SearchUserEntity &amy = *people().userList().first();
    EXPECT_EQ(amy.nickname, QStringLiteral("Amy"));
    EXPECT_EQ(amy.phone, QStringLiteral("138"));
    EXPECT_EQ(amy.indexLetter, QStringLiteral("A"));
    EXPECT_FALSE(amy.groupId.has_value());
    // Unset fields are written as null, not left out.
    EXPECT_EQ(
        json_util::dump(amy.toJson()),
        QStringLiteral(R"({"avatar":null,"fakeUid":"a1","nickname":"Amy","indexLetter":"A","phone":"138",)"
                       R"("check":false,"groupId":null,"avatarUpdateTime":null})"));
}

TEST_F(PeoplePicker, AStaleLetterOfAnEarlierPickerIsGone)
{
    contacts().setGroupMembers(QStringLiteral("g1"), {member("q1", "Quinn")});
    run(people().getGroupMemberList(QStringLiteral("g1")));
    // Q has to be there first, or its absence after the next build would prove nothing.
    ASSERT_TRUE(people().letterOffsets().contains("Q"));
    friends({{"a1", "Amy", "1"}});
    people().getSearchUserList();
    EXPECT_FALSE(people().letterOffsets().contains("Q"));
    EXPECT_EQ(fakeUids(people().userList()), QStringList{"a1"});
}

// A group starts wherever the letter differs from the row appended before, left-out rows not counting.
TEST_F(PeoplePicker, LeftOutRowsDoNotSplitOrJoinLetterGroups)
{
    friends(
        {{"a1", "Amy", "1"}, {"b1", "Bea", "2"}, {"b2", "Bo", "3"}, {"b3", "Bud", "4"}, {"c1", "Cy", "5"}});
    // Makes g1 the open group with b1 in it, so b1 is the friend the invite list leaves out.
    GroupVm::instance().applyOpenGroupMembers(QStringLiteral("g1"),
                                              {*GroupMemberInfoEntity::fromJson(member("b1", "Bea"))});
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    people().getInviteFriendList();
    // This build sends no changed signal, unlike getSearchUserList and getGroupMemberList.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fakeUids(people().userList()), (QStringList{"a1", "b2", "b3", "c1"}));
    // b1 adds nothing: the one A row puts B at 80, and b2 with b3 add 130, so C starts at 210.
    EXPECT_EQ(people().letterOffsets(), (QMap<QString, double>{{"A", 0.0}, {"B", 80.0}, {"C", 210.0}}));

    struct Row {
        const char *name;
        bool isHaveAdmin;
        bool isHaveSelf;
        QStringList uids;
        QMap<QString, double> offsets;
    };
    contacts().setGroupMembers(QStringLiteral("g2"),
                               {member("m1", "Amy"), member("z1", "Zed", 1), member("u1", "Me"),
                                member("m2", "Abe"), member("m3", "Bob"), member("m4", "Al")});
    // Members keep the order of the reply, so a letter can start several groups, and the last
    // start is the one kept. For everyone the groups begin at A 0, Z 80, M 160, A 240, B 320 and A
    // 400, which leaves A at 400. Without z1 and u1, Amy and Abe become neighbours: B starts at
    // 130 and the second A group at 210.
    const std::vector<Row> rows = {
        {"everyone",
         true,
         true,
         {"m1", "z1", "u1", "m2", "m3", "m4"},
         {{"A", 400.0}, {"Z", 80.0}, {"M", 160.0}, {"B", 320.0}}},
        {"without admins and self", false, false, {"m1", "m2", "m3", "m4"}, {{"A", 210.0}, {"B", 130.0}}},
        {"without self",
         true,
         false,
         {"m1", "z1", "m2", "m3", "m4"},
         {{"A", 320.0}, {"Z", 80.0}, {"B", 240.0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy notified(&people(), &SearchUserVm::changed);
        run(people().getGroupMemberList(QStringLiteral("g2"), row.isHaveAdmin, row.isHaveSelf));
        EXPECT_EQ(fakeUids(people().userList()), row.uids);
        EXPECT_EQ(people().letterOffsets(), row.offsets);
        EXPECT_EQ(notified.count(), 1);
    }
    const SearchUserEntity &first = *people().userList().first();
    EXPECT_EQ(first.avatar, QStringLiteral("m1.png"));
    EXPECT_FALSE(first.phone.has_value());

    // A failed request leaves the list empty and still notifies.
    QSignalSpy notified(&people(), &SearchUserVm::changed);
    // The build before left five entries, so an empty list shows that the failure cleared them.
    run(people().getGroupMemberList(QStringLiteral("nope")));
    EXPECT_TRUE(people().userList().isEmpty());
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(PeoplePicker, FollowedUsersComeAfterFriendsAndAFollowedFriendOnceAsTheFriend)
{
    friends({{"b1", "Bea", "139"}, {"a1", "Amy", "138"}});
    // a1 is already a friend and z1 comes twice, so four follows add two rows, z1 and c1, in the
    // order of the reply. The friend's own nickname and phone stay: Amy, not Amy F.
    contacts().setFollows(QStringLiteral("u1"), {Json{{"userId", "z1"}, {"nickname", "Zoe"}},
                                                 Json{{"userId", "a1"}, {"nickname", "Amy F"}},
                                                 Json{{"userId", "c1"}, {"nickname", "Cal"}},
                                                 Json{{"userId", "z1"}, {"nickname", "Zoe again"}}});
    run(people().getSearchUserAndFlooowList());
    EXPECT_EQ(fakeUids(people().userList()), (QStringList{"a1", "b1", "z1", "c1"}));
    EXPECT_EQ(people().userList().at(0)->phone, QStringLiteral("138"));
    EXPECT_EQ(people().userList().at(0)->nickname, QStringLiteral("Amy"));
    // A followed user has a phone that is set but empty, while a group member's is not set at all.
    EXPECT_EQ(people().userList().at(2)->phone, QString(""));
    EXPECT_EQ(people().userList().at(2)->indexLetter, QStringLiteral("Z"));
    EXPECT_EQ(people().userList().at(3)->nickname, QStringLiteral("Cal"));
    // Only the friends are counted into the offsets.
    EXPECT_EQ(people().letterOffsets(), (QMap<QString, double>{{"A", 0.0}, {"B", 80.0}}));
    const auto sent = dev().lastRequest(kFollowPath);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->query.queryItemValue("pageNo"), "1");
    EXPECT_EQ(sent->query.queryItemValue("pageSize"), "1000");
    EXPECT_EQ(sent->query.queryItemValue("userId"), "u1");

    // The queued error answers the next follow request: the friends are still listed, the followed
    // users of the build before are gone, and one signal comes.
    dev().queueReply(kFollowPath, DevService::plainReply(10010, nullptr, QStringLiteral("忙")));
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    run(people().getSearchUserAndFlooowList());
    EXPECT_EQ(fakeUids(people().userList()), (QStringList{"a1", "b1"}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PeoplePicker, SelectionTogglesOrSelectsExactlyTheMatches)
{
    contacts().setGroupMembers(QStringLiteral("g1"),
                               {member("m1", "Amy"), member("m2", "Bob"), member("m1", "Amy")});
    run(people().getGroupMemberList(QStringLiteral("g1")));
    // With true, the call flips every row of that uid and leaves the others alone; with false, it
    // ticks exactly those rows and clears the rest.
    people().setSelectStatus(QStringLiteral("m2"), true);
    people().setSelectStatus(QStringLiteral("m1"), true);
    EXPECT_EQ(ticked(), (QStringList{"m1", "m2", "m1"}));
    people().setSelectStatus(QStringLiteral("m1"), true);
    EXPECT_EQ(ticked(), QStringList{"m2"});

    people().setSelectStatus(QStringLiteral("m1"), true);
    // The spies start once all three rows are ticked, so they see just the three single selections
    // below.
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    QSignalSpy ticks(&people(), &SearchUserVm::ticksChanged);
    people().setSelectStatus(QStringLiteral("m2"), false);
    EXPECT_EQ(ticked(), QStringList{"m2"});
    EXPECT_EQ(people().tickedCount(), 1);
    people().setSelectStatus(QStringLiteral("m2"), false);
    EXPECT_EQ(ticked(), QStringList{"m2"}); // single selection never unticks the tapped entry
    people().setSelectStatus(QStringLiteral("m1"), false);
    EXPECT_EQ(ticked(), (QStringList{"m1", "m1"}));
    EXPECT_EQ(people().tickedCount(), 2);
    // Each call notifies with exactly the rows whose tick changed (m1 is rows 0 and 2, m2 row 1).
    ASSERT_EQ(ticks.count(), 3);
    // Choosing m2 clears rows 0 and 2; choosing it again changes no row but still notifies, with
    // an empty list; choosing m1 ticks 0 and 2 and clears 1.
    EXPECT_EQ(ticks.at(0).at(0).value<QList<int>>(), (QList<int>{0, 2}));
    EXPECT_EQ(ticks.at(1).at(0).value<QList<int>>(), QList<int>{});
    EXPECT_EQ(ticks.at(2).at(0).value<QList<int>>(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(changed.count(), 0) << "a tick is not a new list";

    // A new list is indexed afresh: its ticks start from its own entries.
    run(people().getGroupMemberList(QStringLiteral("g1")));
    EXPECT_EQ(people().tickedCount(), 0);
    people().setSelectStatus(QStringLiteral("m2"), true);
    EXPECT_EQ(ticked(), QStringList{"m2"});
}

TEST_F(PeoplePicker, SearchMatchesNameOrPhoneCaseSensitivelyOnTheSameEntries)
{
    friends({{"a1", "Amy", "13800"}, {"b1", "BOB", "13911"}, {"c1", "cal", "100"}});
    people().getSearchUserList();
    struct Row {
        QString keyword;
        QStringList found;
    };
    // 00 is found inside both 13800 and 100; a matches cal but not Amy, and bob does not match
    // BOB.
    const std::vector<Row> rows = {
        {"", {"a1", "b1", "c1"}}, {"139", {"b1"}}, {"00", {"a1", "c1"}}, {"bob", {}},
        {"BO", {"b1"}},           {"a", {"c1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.keyword.toStdString());
        EXPECT_EQ(fakeUids(people().searchUser(row.keyword)), row.found);
    }
    const auto &found = people().searchUser(QStringLiteral("Amy"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), people().userList().first());
}

TEST_F(PeoplePicker, ASupersededBuildsReplyChangesNothing)
{
    friends({{"a1", "Amy", "1"}});
    contacts().setGroupMembers(QStringLiteral("g1"), {member("m1", "Max")});
    contacts().setFollows(QStringLiteral("u1"), {Json{{"userId", "z1"}, {"nickname", "Zoe"}}});
    struct Row {
        const char *name;
        QString path;
        // Kept as a function because a QCoro task starts running when it is created, and the held
        // reply has to be queued before the request goes out.
        std::function<QCoro::Task<void>()> build;
        DevService::Reply reply;
    };
    const std::vector<Row> rows = {
        {"member list", kMembersPath, [] { return people().getGroupMemberList(QStringLiteral("g1")); },
         dev().envelopeReply(10000, Json::array({member("m1", "Max")}))},
        {"follow list", kFollowPath, [] { return people().getSearchUserAndFlooowList(); },
         DevService::plainReply(10000,
                                Json{{"lists", Json::array({{{"userId", "z1"}, {"nickname", "Zoe"}}})}})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DevService::Reply held = row.reply;
        held.hold = true;
        dev().queueReply(row.path, held);
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto running = foundations_test::captureVoid(row.build(), out);
        // The request must be waiting at the service before the list is rebuilt, or there would be
        // no older build to supersede.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        people().getSearchUserList();
        // Made after the rebuild, so the rebuild's own signal is not counted.
        QSignalSpy changed(&people(), &SearchUserVm::changed);
        dev().releaseHeld();
        // Waits until the older build has ended, so the checks come after its last chance to
        // write.
        ASSERT_TRUE(test_wait::until([&] { return out->done; }));
        EXPECT_EQ(fakeUids(people().userList()), QStringList{"a1"});
        EXPECT_EQ(people().letterOffsets(), (QMap<QString, double>{{"A", 0.0}}));
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(PeoplePicker, RemovedMembersLeaveAndTheOpenGroupReloads)
{
    contacts().setGroupMembers(QStringLiteral("g1"),
                               {member("m1", "Amy"), member("m2", "Bob"), member("m2", "Bob")});
    run(people().getGroupMemberList(QStringLiteral("g1")));
    const QMap<QString, double> offsets = people().letterOffsets();
    GroupVm::instance().applyOpenGroupMembers(QStringLiteral("g1"), {});
    // The open group was just given no members and the service now has one, so a size of 1 below
    // has to come from a reload.
    contacts().setGroupMembers(QStringLiteral("g1"), {member("m1", "Amy")});
    dev().clearRequests();
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    people().removeGroupMemberList(QStringLiteral("g1"),
                                   {CreateGroupEntity{QStringLiteral("Bob"), QStringLiteral("m2")},
                                    CreateGroupEntity{QStringLiteral("X"), QStringLiteral("x9")}});
    // One entry takes away one row: m2 stood twice and one stays. x9 is in no row and changes
    // nothing.
    EXPECT_EQ(fakeUids(people().userList()), (QStringList{"m1", "m2"}));
    EXPECT_EQ(people().letterOffsets(), offsets);
    EXPECT_EQ(changed.count(), 1);
    // The reload goes on after the call has returned, so its result is waited for.
    ASSERT_TRUE(test_wait::until([] { return GroupVm::instance().groupMemberList().size() == 1; }));
    EXPECT_EQ(GroupVm::instance().groupMemberList().first().user_uid, QStringLiteral("m1"));
}

TEST_F(PeoplePicker, LogOutEmptiesThePicker)
{
    friends({{"a1", "Amy", "1"}});
    people().getSearchUserList();
    // Fills the search results, so finding them empty after the logout means something.
    people().searchUser(QStringLiteral("A"));
    ASSERT_FALSE(people().userList().isEmpty());
    QSignalSpy changed(&people(), &SearchUserVm::changed);
    ForcedLogout::run();
    EXPECT_TRUE(people().userList().isEmpty());
    EXPECT_TRUE(people().searchList().isEmpty());
    EXPECT_TRUE(people().letterOffsets().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

} // namespace search_user_vm_test
