/*
 * Runs the MemberGroup picker in each of its uses, from viewing members to choosing who gets a red
 * packet, against a simulated group service. The page fills the row list of SearchUserVm, ticks
 * are set there, and completing the page checks the choice, may ask in a dialog, and then sends a
 * request or returns the picks through the navigator. The rows are shared between pickers and the
 * roles come from GroupVm. A test that changes the group on the service therefore reopens it
 * before it opens the page.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/components/confirm_dialog.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/create_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/red/red_envelope_select_result.h"
#include "tests/picker/picker_test_support.h"
#include "tests/support/approot_test_support.h"

namespace member_group_test {

namespace {

using picker_test::kOwn;

// The one group of these tests. Both the simulated service and GroupVm know it by this id, and the
// pages receive it as an argument.
const QString kGid = QStringLiteral("g1");
const QString kInvitePath = QStringLiteral("io-im/api/group/inviteToJoinTheGroup");
const QString kMembersPath = QStringLiteral("io-im/api/group/queryGroupPersonList");
const QString kAdminPath = QStringLiteral("io-im/api/group/groupSetAdminPerson");
const QString kDeletePath = QStringLiteral("io-im/api/group/deleteGroupPerson");

// Reads the shared row list, not the page. The result belongs to whichever picker built the rows
// last, which the test with two pickers makes use of.
QStringList memberGroupRowIds()
{
    QStringList ids;
    for (const SearchUserRecord &entry : SearchUserVm::instance().userList())
        ids.append(entry->fakeUid);
    return ids;
}

} // namespace

// Group g1 in join order: the owner Zed (u9), the user Ann (u1), the admin Bob (u2), Cat (u3), Dan (u4).
// Friends of the user: Bob (a member), Eve and Fay (not members). The group is open in the chat, so
// GroupVm holds its record and members.
class MemberGroupTest : public picker_test::PickerTest {
protected:
    // Friends are loaded before the group is opened, and openGroup comes last because GroupVm
    // takes over the record and members as the service holds them at that moment. The third
    // argument for Eve is a remark that is shown in place of her name.
    void SetUp() override
    {
        PickerTest::SetUp();
        befriend(QStringLiteral("u2"), QStringLiteral("Bob"));
        befriend(QStringLiteral("u5"), QStringLiteral("Eve"), QStringLiteral("Evie"));
        befriend(QStringLiteral("u6"), QStringLiteral("Fay"));
        loadFriends();
        groups().addGroup(kGid,
                          Json{{"g_name", "Club"}, {"g_owner_user_uid", "u9"}, {"g_owner_name", "Zed"}});
        groups().addMember(kGid, QStringLiteral("u9"), QStringLiteral("Zed"));
        groups().addMember(kGid, kOwn, QStringLiteral("Ann"));
        groups().addMember(kGid, QStringLiteral("u2"), QStringLiteral("Bob"), true);
        groups().addMember(kGid, QStringLiteral("u3"), QStringLiteral("Cat"));
        groups().addMember(kGid, QStringLiteral("u4"), QStringLiteral("Dan"));
        openGroup();
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    // Fetches the record and the members again. Tests call it after changing roles or settings on
    // the service; without it GroupVm would go on working with the old ones.
    void openGroup()
    {
        ChatVM::instance().setTargetId(kGid, 2);
        run(GroupVm::instance().prepareCurrentGroupState(kGid));
    }

    // Pushes the page for one use and waits for its rows. The outcome passed back through result
    // becomes done when the page finishes, so a test can tell a completed picker from one that
    // stayed open.
    MemberGroup *openUse(int use, std::shared_ptr<approot_test::Outcome> *result = nullptr)
    {
        auto *page = new MemberGroup(QVariant::fromValue(MemberGroupArguments{use, kGid}));
        auto outcome = approot_test::watch(nav().pushPage(page, Navigator::Transition::none));
        if (result)
            *result = outcome;
        // An ASSERT is not possible in a function that returns a value, so a page that fails to
        // load is reported here and the test goes on.
        EXPECT_TRUE(test_wait::until([&] { return page->isLoaded(); }));
        return page;
    }
    // Sets the tick in the shared rows without a click on the page. Calling it again for a ticked
    // row takes the tick off.
    void tick(const char *uid) { SearchUserVm::instance().setSelectStatus(QString::fromLatin1(uid), true); }
    void complete(PeoplePickerPage *page)
    {
        // Completing may close and delete the page, so the wait goes through a guarded pointer and
        // ends when the page is gone or no longer submitting.
        QPointer<PeoplePickerPage> guard(page);
        page->complete();
        test_wait::until([&] { return !guard || !guard->isSubmitting(); });
        test_wait::drain();
    }
};

TEST_F(MemberGroupTest, EachUseHasItsTitleRowsChoiceAndAction)
{
    struct Case {
        int use;
        const char *title;
        QStringList rows;
        const char *action; // nullptr: no action
        bool multi;
    };
    const QStringList allButMe{"u9", "u2", "u3", "u4"};
    // The rows follow from the use. Inviting lists friends who are not in the group, so Bob is
    // missing. Adding admins or muted members leaves out the user, the owner u9 and the admin u2.
    // Removing, transferring, mentioning and the red packet leave out just the user.
    const Case cases[] = {
        {1, "查看群成员", {"u9", "u1", "u2", "u3", "u4"}, nullptr, true},
        {2, "邀请入群", {"u5", "u6"}, "完成", true},
        {3, "管理群成员", allButMe, "移除", true},
        {4, "添加管理员", {"u3", "u4"}, "完成", true},
        {5, "添加禁言成员", {"u3", "u4"}, "完成", true},
        {6, "转让群主", allButMe, "完成", false},
        {7, "选择提醒的人", allButMe, "完成", true},
        {8, "发给谁", allButMe, "完成", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.use);
        MemberGroup *page = openUse(c.use);
        EXPECT_EQ(page->navBar()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(memberGroupRowIds(), c.rows);
        ASSERT_EQ(page->list()->cellModel()->rowCount(), c.rows.size());
        // Asks whether the button would show within the page, so the answer does not depend on the
        // window itself being on screen.
        EXPECT_EQ(page->completeButton()->isVisibleTo(page), c.action != nullptr);
        if (c.action)
            EXPECT_EQ(page->completeButton()->text(), QString::fromUtf8(c.action));
        EXPECT_EQ(page->options().multiSelect, c.multi);
        const FriendsCell &first = page->list()->cellModel()->cellAt(0);
        // Viewing has no tick boxes even though its options say multiple choice; selectMode is
        // what decides how a row reacts.
        EXPECT_EQ(first.selectMode, c.use != 1);
        // The user is not the owner: no everyone row anywhere.
        EXPECT_EQ(page->rowAboveList(), nullptr);
        // Takes the page away before the next use is opened, so that each case works with rows
        // built for its own page.
        nav().removeRoute(page);
        test_wait::drain();
    }
}

TEST_F(MemberGroupTest, ViewingOpensProfilesWithTheGroupAndTicksNothing)
{
    MemberGroup *page = openUse(1);
    // Row 3 is Cat: the join order is u9, u1, u2, u3, u4, counted from 0. The cell carries the
    // group id so that the profile request can name the group.
    const FriendsCell cell = page->list()->cellModel()->cellAt(3);
    EXPECT_FALSE(cell.selectMode);
    EXPECT_EQ(cell.gId, kGid);
    dev().clearRequests();
    page->list()->activate(3);
    ASSERT_TRUE(
        test_wait::until([&] { return dev().lastRequest("io-im/api/friends/getFriendsInfo").has_value(); }));
    const Json params = dev().lastRequest("io-im/api/friends/getFriendsInfo")->params();
    EXPECT_EQ(json_util::text(params, "friend_uid"), QStringLiteral("u3"));
    EXPECT_EQ(json_util::text(params, "g_id"), kGid);
    EXPECT_TRUE(page->ticked().isEmpty());
}

TEST_F(MemberGroupTest, NothingTickedAsksForAMemberAndSendsNothing)
{
    // Use 1 is left out because it has no action button.
    for (int use : {2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(use);
        std::shared_ptr<approot_test::Outcome> result;
        MemberGroup *page = openUse(use, &result);
        dev().clearRequests();
        complete(page);
        EXPECT_EQ(toastText(), QStringLiteral("请选择群成员"));
        EXPECT_TRUE(dev().requests().isEmpty());
        // The page stays open after the message, so the user can tick someone and try again.
        EXPECT_FALSE(result->done);
        nav().removeRoute(page);
        test_wait::drain();
    }
}

TEST_F(MemberGroupTest, AddingAdminsKeepsToThreeInAll)
{
    // The user owns the group; Bob and Gus are its two admins: one more may be made.
    groups().updateGroup(kGid, Json{{"g_owner_user_uid", kOwn}});
    groups().addMember(kGid, QStringLiteral("u7"), QStringLiteral("Gus"), true);
    openGroup();
    ASSERT_EQ(GroupVm::instance().adminList().size(), 2);
    MemberGroup *page = openUse(4);
    EXPECT_EQ(memberGroupRowIds(), (QStringList{"u9", "u3", "u4"}));
    dev().clearRequests();
    tick("u3");
    tick("u4");
    complete(page);
    // Three admins at most, two exist, so one is left. Two ticks exceed that and are stopped
    // before a request is made, and the message names the number left.
    EXPECT_EQ(toastText(), QStringLiteral("还可以设置1名管理员"));
    EXPECT_TRUE(dev().requestsFor(kAdminPath).isEmpty());

    // A second tick on u4 clears it, which leaves Cat as the single choice and fits the limit.
    tick("u4");
    // The scripted answer stands in for the simulated service, so Cat is reported as made admin
    // without becoming one in the group data.
    dev().setReply(kAdminPath, dev().envelopeReply(10000, std::nullopt));
    complete(page);
    const auto sent = dev().lastRequest(kAdminPath);
    ASSERT_TRUE(sent.has_value());
    const Json params = sent->params();
    EXPECT_EQ(json_util::text(params, "isAdmin"), QStringLiteral("1"));
    EXPECT_EQ(json_util::dump(params.value("persons", Json())), R"([{"userName":"Cat","userId":"u3"}])");
    EXPECT_TRUE(test_wait::until([&] { return nav().topWidget() != page; }));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));

    // A third admin: none left.
    groups().updateMember(kGid, QStringLiteral("u4"), Json{{"isAdmin", "1"}});
    openGroup();
    ASSERT_EQ(GroupVm::instance().adminList().size(), 3);
    MemberGroup *again = openUse(4);
    dev().clearRequests();
    tick("u3");
    complete(again);
    EXPECT_EQ(toastText(), QStringLiteral("还可以设置0名管理员"));
    EXPECT_TRUE(dev().requestsFor(kAdminPath).isEmpty());
}

TEST_F(MemberGroupTest, RemovingKeepsThePageAndTheRowsGo)
{
    // As admin the user may remove ordinary members, though not other admins, which the second
    // half relies on.
    groups().updateMember(kGid, kOwn, Json{{"isAdmin", "1"}});
    openGroup();
    MemberGroup *page = openUse(3);
    tick("u3");
    complete(page);
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    EXPECT_EQ(nav().topWidget(), page);
    EXPECT_FALSE(memberGroupRowIds().contains(QStringLiteral("u3")));
    // Four rows, u9, u2, u3 and u4, less the removed u3. Unlike the other uses, removing keeps the
    // page open for further removals.
    EXPECT_EQ(page->list()->cellModel()->rowCount(), 3);
    EXPECT_FALSE(groups().isMember(kGid, QStringLiteral("u3")));

    // An admin removes no admin: the service refuses, the page and rows stay.
    tick("u2");
    complete(page);
    EXPECT_TRUE(groups().isMember(kGid, QStringLiteral("u2")));
    EXPECT_TRUE(memberGroupRowIds().contains(QStringLiteral("u2")));
    EXPECT_EQ(nav().topWidget(), page);
}

TEST_F(MemberGroupTest, InvitingAsksForAReasonOnlyFromAnOrdinaryMemberUnderApproval)
{
    struct Case {
        const char *name;
        bool approval;
        bool admin;
        bool dialog;
    };
    const Case cases[] = {
        {"member, approval", true, false, true},
        {"admin, approval", true, true, false},
        {"member, no approval", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // In groupingVerification "1" means that joining needs approval and "2" that it does not.
        groups().updateGroup(kGid, Json{{"groupingVerification", c.approval ? "1" : "2"}});
        groups().updateMember(kGid, kOwn, Json{{"isAdmin", c.admin ? "1" : "0"}});
        // The admin case really puts u5 and u6 into the group. They have to leave again, because
        // the invite picker does not list friends who are already members.
        for (const char *uid : {"u5", "u6"})
            groups().removeMember(kGid, QString::fromLatin1(uid));
        openGroup();
        std::shared_ptr<approot_test::Outcome> result;
        MemberGroup *page = openUse(2, &result);
        // Ticked in reverse on purpose: the request has to follow the list, u5 before u6, and not
        // the order of ticking.
        tick("u6");
        tick("u5");
        dev().clearRequests();
        complete(page);
        if (c.dialog) {
            ASSERT_TRUE(test_wait::until([&] { return page->reasonDialog() != nullptr; }));
            // The dialog comes before the request, so nothing may be sent until the reason is
            // confirmed.
            EXPECT_TRUE(dev().requestsFor(kInvitePath).isEmpty());
            page->reasonField()->setText(QStringLiteral("old friends"));
            page->reasonDialog()->confirmButton()->click();
        }
        ASSERT_TRUE(test_wait::until([&] { return result->done; }));
        EXPECT_EQ(toastText(), QStringLiteral("邀请成功"));
        const auto sent = dev().lastRequest(kInvitePath);
        ASSERT_TRUE(sent.has_value());
        const Json params = sent->params();
        EXPECT_EQ(json_util::text(params, "desc"), c.dialog ? QStringLiteral("old friends") : QString());
        EXPECT_EQ(json_util::text(params, "src_from"), QStringLiteral("0"));
        // List order, under the shown name (Eve's remark).
        EXPECT_EQ(json_util::text(params, "members"), R"([["g1","u5","Evie"],["g1","u6","Fay"]])");
        test_wait::drain();
        // The members are loaded again only when the invited people have actually joined. An
        // invitation that waits for approval changes no member list.
        EXPECT_EQ(dev().requestsFor(kMembersPath).isEmpty(), c.dialog);
        // Under approval the member's invitation waits; otherwise they are in.
        EXPECT_EQ(groups().isMember(kGid, QStringLiteral("u5")), !c.dialog);
        EXPECT_EQ(groups().pendingRequests(kGid).size(), c.dialog ? 2 : 0);
        // Clears the waiting invitations, so the count in the next case starts from zero.
        for (const Json &request : groups().pendingRequests(kGid))
            groups().removePendingRequest(kGid, request.value("id", Json(0)).get<qint64>());
    }
}

TEST_F(MemberGroupTest, TheMentionOffersEveryoneToTheOwnerOnly)
{
    std::shared_ptr<approot_test::Outcome> result;
    MemberGroup *member = openUse(7, &result);
    EXPECT_EQ(member->rowAboveList(), nullptr);
    // Dan is ticked before Bob, yet the result has Bob first: the picks come back in list order,
    // each as shown name and user id.
    tick("u4");
    tick("u2");
    complete(member);
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    ASSERT_TRUE(result->value.has_value());
    const QList<CreateGroupEntity> picks = CreateGroupEntity::listFromVariant(*result->value);
    EXPECT_EQ(picks, (QList<CreateGroupEntity>{{QStringLiteral("Bob"), QStringLiteral("u2")},
                                               {QStringLiteral("Dan"), QStringLiteral("u4")}}));

    groups().updateGroup(kGid, Json{{"g_owner_user_uid", kOwn}});
    openGroup();
    // openUse replaces the outcome, so done now speaks of this page and not of the finished one
    // before it.
    MemberGroup *owner = openUse(7, &result);
    auto *everyone = qobject_cast<QPushButton *>(owner->rowAboveList());
    ASSERT_NE(everyone, nullptr);
    EXPECT_EQ(everyone->text(), QStringLiteral("所有人"));
    // The row for everyone completes the page at once, without a tick or the action button. Its id
    // "-1" is no user id but stands for the whole group.
    everyone->click();
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    EXPECT_EQ(CreateGroupEntity::listFromVariant(*result->value),
              (QList<CreateGroupEntity>{{QStringLiteral("所有人"), QStringLiteral("-1")}}));
}

TEST_F(MemberGroupTest, TheRedPacketTakesTheFirstTickedRowInListOrder)
{
    std::shared_ptr<approot_test::Outcome> result;
    MemberGroup *page = openUse(8, &result);
    // Two ticks through the search page (multiple), the later one higher in the list.
    SearchUserVm::instance().setSelectStatus(QStringLiteral("u4"), true);
    // This use is a single choice, but ticks set through the shared rows can number more than one.
    // The rows are u9, u2, u3, u4, so u3 comes before u4 and is returned although it was ticked
    // later.
    SearchUserVm::instance().setSelectStatus(QStringLiteral("u3"), true);
    complete(page);
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    ASSERT_TRUE(result->value.has_value());
    EXPECT_EQ(result->value->value<RedEnvelopeSelectResult>(),
              (RedEnvelopeSelectResult{QStringLiteral("u3"), QStringLiteral("Cat")}));
}

TEST_F(MemberGroupTest, APickerShownAgainAfterAnotherHoldsItsOwnRows)
{
    std::shared_ptr<approot_test::Outcome> result;
    MemberGroup *mention = openUse(7, &result);
    tick("u3");
    // Another picker rebuilds the shared rows over it (the friends, Eve ticked).
    auto *create = new CreateGroup(QVariant(QStringLiteral("u5")));
    nav().pushPage(create, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return create->isLoaded(); }));
    // Eve is ticked in the shared rows, but that tick belongs to the other picker. A page that
    // does not own the rows therefore reports no ticks of its own.
    EXPECT_FALSE(mention->ownsRows());
    EXPECT_TRUE(mention->ticked().isEmpty());
    // "完成" on the covered picker would have acted on the friends: it builds its own rows instead.
    mention->complete();
    // The count tells the two lists apart: four group members against three friends, u2, u5 and
    // u6.
    ASSERT_TRUE(test_wait::until([&] { return mention->ownsRows() && memberGroupRowIds().size() == 4; }));
    EXPECT_FALSE(result->done);
    EXPECT_EQ(memberGroupRowIds(), (QStringList{"u9", "u2", "u3", "u4"}));

    // The same when it is shown again after the other picker.
    nav().removeRoute(create);
    // The first round rebuilt the rows through complete(); this one shows that uncovering the page
    // is enough. The new picker takes the rows over, and removing it lets the mention page build
    // them again.
    auto *again = new CreateGroup();
    nav().pushPage(again, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return again->isLoaded(); }));
    nav().removeRoute(again);
    ASSERT_TRUE(test_wait::until([&] { return mention->ownsRows() && memberGroupRowIds().size() == 4; }));
    EXPECT_EQ(memberGroupRowIds(), (QStringList{"u9", "u2", "u3", "u4"}));
    tick("u2");
    complete(mention);
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    // Cat was ticked before the first takeover and is not among the picks: rebuilding the rows
    // drops earlier ticks, so the user has to choose again.
    EXPECT_EQ(CreateGroupEntity::listFromVariant(*result->value),
              (QList<CreateGroupEntity>{{QStringLiteral("Bob"), QStringLiteral("u2")}}));
}

TEST_F(MemberGroupTest, TransferringAsksFirstAndAFailureKeepsTheDialog)
{
    groups().updateGroup(kGid, Json{{"g_owner_user_uid", kOwn}, {"g_owner_name", "Ann"}});
    openGroup();
    std::shared_ptr<approot_test::Outcome> result;
    MemberGroup *page = openUse(6, &result);
    tick("u3");
    complete(page);
    // Completing does not transfer yet. It opens a question that names the chosen member, and the
    // request follows only on its confirm button.
    ASSERT_TRUE(test_wait::until([&] { return page->transferDialog() != nullptr; }));
    EXPECT_EQ(page->transferDialog()->messageLabel()->text(),
              QStringLiteral("您确定要将群主身份转让给Cat吗？"));
    const QString path = QStringLiteral("io-im/api/group/transferenceGroup");
    // Queued for one request, so the first confirmation is refused and the next can be answered
    // differently.
    dev().queueReply(path, dev().envelopeReply(10001, std::nullopt, QStringLiteral("不行")));
    page->transferDialog()->confirmButton()->click();
    // Waits for the request first. A dialog that has not started yet is also not running, so the
    // second wait alone could end too early.
    ASSERT_TRUE(test_wait::until([&] { return dev().lastRequest(path).has_value(); }));
    ASSERT_TRUE(
        test_wait::until([&] { return page->transferDialog() && !page->transferDialog()->isRunning(); }));
    test_wait::drain();
    EXPECT_NE(page->transferDialog(), nullptr);
    EXPECT_FALSE(result->done);

    dev().setReply(path, dev().envelopeReply(10000, std::nullopt));
    // The same dialog is used again: after a failure it stays open with its choice, and the page
    // has not finished, so a second try needs no new selection.
    page->transferDialog()->confirmButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    // Read after the second confirmation, so these are the parameters of the accepted request. The
    // page finishes without a value, since the transfer is its whole effect.
    const Json params = dev().lastRequest(path)->params();
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    EXPECT_FALSE(result->value.has_value());
    EXPECT_EQ(json_util::text(params, "new_owner_uid"), QStringLiteral("u3"));
    EXPECT_EQ(json_util::text(params, "new_owner_nickname"), QStringLiteral("Cat"));
    EXPECT_EQ(json_util::text(params, "old_owner_uid"), kOwn);
    EXPECT_EQ(json_util::text(params, "groupName"), QStringLiteral("Club"));
}

} // namespace member_group_test
