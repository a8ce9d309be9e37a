// The linked groups of a circle (members' and leader's), the group picker and the joins they start.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/event/event_bus.h"
#include "app/event/group_square_join_event.h"
#include "app/main.h"
#include "app/router/router_manager.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/widget/circle_group_rows.h"
#include "app/views/message/session_entity.h"
#include "devservice/group_endpoints.h"
#include "tests/circle_admin/circle_members_fixture.h"
#include "tests/support/caught_chats.h"

namespace circle_linked_groups_test {

using namespace circle_members_fixture;

// Circle 5 led by the signed-in 1001. Groups: "g1" "一二三四五六七八九" (1001 in it), "g2" "读书会" (1001 in
// it), "g3" "跑团" (open, 1002 owns it), "g4" "摄影棚" (approval on, 1002 owns it). Chats the rows open are
// caught where the desktop pane would take them.
class CircleLinkedGroupsTest : public CircleMembers {
protected:
    // The base set-up has to come first and seedCircle(0) second: it creates the accounts 1001 and
    // 1002, signs in 1001 and opens the window, which the groups and pages below rely on.
    void SetUp() override
    {
        CircleMembers::SetUp();
        seedCircle(0);
        GroupEndpoints &groups = GroupEndpoints::of(dev());
        groups.addGroup("g1", Json{{"g_name", "一二三四五六七八九"}, {"g_owner_user_uid", "1001"}});
        groups.addMember("g1", "1001", "Leader");
        groups.addGroup("g2", Json{{"g_name", "读书会"}, {"g_owner_user_uid", "1001"}});
        groups.addMember("g2", "1001", "Leader");
        // No approval setting is given here, and the last test relies on that: a request to join
        // "g3" makes 1001 a member at once, while "g4" with "1" only records a pending request.
        groups.addGroup("g3", Json{{"g_name", "跑团"}, {"g_owner_user_uid", "1002"}});
        groups.addMember("g3", "1002", "Bob");
        groups.addGroup(
            "g4", Json{{"g_name", "摄影棚"}, {"g_owner_user_uid", "1002"}, {"groupingVerification", "1"}});
        groups.addMember("g4", "1002", "Bob");
        catchChatsInDetailPane(chats);
    }

    // The opener is set through a static call and so would outlive this test, while the vector of
    // caught chats dies with the fixture object. It is taken out before the base tears down the
    // rest.
    void TearDown() override
    {
        RouterManager::setDetailPaneOpener(nullptr);
        CircleMembers::TearDown();
    }

    // Settling before returning lets the page's first group list be answered, so callers can check
    // rows or the empty text straight away. `manage` true gives the leader's page, false the
    // member's.
    CircleLeaderAddGroupView *openGroups(bool manage)
    {
        auto *page = push(new CircleLeaderAddGroupView(5, manage));
        settle();
        return page;
    }

    static QString row(CircleLeaderAddGroupView *page, int r, const char *region)
    {
        return textOf(page->delegate(), page->list(), r, region);
    }

    int requests(const QString &path) const { return requestsTo(path); }

    // Holds the chats in the order they were opened; the tests use its size to tell that a tap
    // opened one chat or none.
    std::vector<SessionEntity> chats;
};

TEST_F(CircleLinkedGroupsTest, NoLinkedGroupShowsTheEmptyTextAndTheLeaderKeepsAdd)
{
    for (const bool manage : {false, true}) {
        SCOPED_TRACE(manage);
        CircleLeaderAddGroupView *page = openGroups(manage);
        EXPECT_EQ(sent(kGroupListPath, "circleId"), "5");
        EXPECT_TRUE(page->emptyLabel()->isVisibleTo(page));
        EXPECT_EQ(page->emptyLabel()->text(), QStringLiteral("暂未关联群聊"));
        EXPECT_FALSE(page->list()->isVisibleTo(page));
        // The member's page has no button object at all, so the pointer itself is compared and the
        // text is read only on the leader's pass.
        EXPECT_EQ(page->addButton() != nullptr, manage);
        if (manage)
            EXPECT_EQ(page->addButton()->text(), QStringLiteral("添加"));
        // Taking the page off again gives the second pass the same starting stack as the first.
        nav->removeRoute(page);
    }
}

TEST_F(CircleLinkedGroupsTest, TheLeaderPicksTwoGroupsLinksThemInOneRequestAndUnlinksFromTheHoveredRow)
{
    // GroupVm is a shared instance, so the records are put into it directly. Only the two groups
    // 1001 belongs to are added, and these are the two the picker must offer; the count "1" is
    // what its rows show as "(1)".
    for (const QString &gid : {QStringLiteral("g1"), QStringLiteral("g2")}) {
        GroupInfoEntity record;
        record.g_id = gid;
        record.g_name = json_util::text(*GroupEndpoints::of(dev()).group(gid), "g_name");
        record.g_member_count = QStringLiteral("1");
        GroupVm::instance().updateGroupInfoByGroupInfoEntity(record);
    }
    CircleLeaderAddGroupView *page = openGroups(true);
    // Back from the picker links nothing.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_NE(topAs<CircleSelectGroupView>(), nullptr);
    // A row is chosen before going back, so the check covers a choice that gets dropped and not
    // merely an untouched picker.
    tapRow(topAs<CircleSelectGroupView>()->delegate(), topAs<CircleSelectGroupView>()->list(), 0, "name");
    nav->pop();
    settle();
    EXPECT_EQ(topAs<CircleLeaderAddGroupView>(), page);
    EXPECT_EQ(requests(kBindPath), 0);

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    auto *picker = topAs<CircleSelectGroupView>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->offered().size(), 2);
    EXPECT_EQ(textOf(picker->delegate(), picker->list(), 0, "name"), QStringLiteral("一二三四五六七八九"));
    EXPECT_EQ(textOf(picker->delegate(), picker->list(), 0, "count"), QStringLiteral("(1)"));

    // Done is pressed with nothing chosen in this second picker. The toast also proves that the
    // row tapped in the first picker was not carried over.
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("请选择群聊"));
    EXPECT_EQ(topAs<CircleSelectGroupView>(), picker);
    // The rows are tapped in the reverse of their listed order, so "g2", "g1" can only come from
    // the order of choice. The same order is then expected in the request, in the service and on
    // the page. Tapping the name or the mark chooses alike.
    tapRow(picker->delegate(), picker->list(), 1, "name");
    tapRow(picker->delegate(), picker->list(), 0, "mark");
    EXPECT_EQ(picker->chosen(), (QStringList{"g2", "g1"}));
    EXPECT_EQ(textOf(picker->delegate(), picker->list(), 0, "mark"), QStringLiteral("chosen"));
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    // Linking and the reload after it finish later than the click, so the test waits for the rows
    // instead of reading them at once.
    ASSERT_TRUE(test_wait::until([&] { return page->groups().size() == 2; }));
    EXPECT_EQ(requests(kBindPath), 1);
    // Two plain strings in braces form a JSON array, not an object. The outer parentheses keep the
    // comma from splitting the macro's arguments.
    EXPECT_EQ(dev().lastRequest(kBindPath)->params()["groupIds"], (Json{"g2", "g1"}));
    EXPECT_EQ(CircleEndpoints::of(dev()).linkedGroups(5), (QStringList{"g2", "g1"}));
    // The leader's rows carry no pill; the name is cut to eight characters.
    EXPECT_EQ(row(page, 1, "name"), QStringLiteral("一二三四五六七八..."));
    EXPECT_EQ(row(page, 1, "count"), QStringLiteral(" (1) "));
    EXPECT_EQ(row(page, 0, "pill"), QStringLiteral("<none>"));
    EXPECT_EQ(row(page, 0, "delete"), QStringLiteral("<none>"));

    // Hovering a row uncovers "删除", which unlinks at once and reloads.
    page->list()->doItemsLayout();
    // Row 1 is "g1", because the list follows the order of linking. The rectangle is in viewport
    // coordinates and is only valid after the layout forced just before.
    const QRect second = page->list()->visualRect(page->model()->index(1, 0));
    // The pointer moves over the second row (sent straight to the list: the test cursor may sit there
    // already, and then no move would be seen).
    QWidget *viewport = page->list()->viewport();
    // The event needs the same point twice, local to the viewport and in global coordinates. No
    // button is held, so this is a plain hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(second.center()),
                     viewport->mapToGlobal(QPointF(second.center())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // A hard stop, because the delete region is laid out only for the hovered row and the tap
    // below would otherwise land elsewhere in the row.
    ASSERT_EQ(page->delegate()->hoverRow(), 1);
    EXPECT_EQ(row(page, 1, "delete"), QStringLiteral("删除"));
    EXPECT_EQ(row(page, 0, "delete"), QStringLiteral("<none>"));
    // Counted just before the tap, so that loads + 1 measures the one reload caused by unlinking
    // and not the earlier ones.
    const int loads = requests(kGroupListPath);
    tapRow(page->delegate(), page->list(), 1, "delete");
    ASSERT_TRUE(test_wait::until([&] { return page->groups().size() == 1; }));
    EXPECT_EQ(sent(kUnbindPath, "groupId"), "g1");
    EXPECT_EQ(requests(kGroupListPath), loads + 1);
    // The tap on the delete region must not also count as a tap on the row, which would open the
    // chat.
    EXPECT_TRUE(chats.empty());

    // The right-click menu unlinks too.
    QMenu *menu = page->rowMenu(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("删除"));
    // Triggering the action directly runs its handler without popping up the menu, whose event
    // loop would have to be ended by the test. Row 0 is now "g2", the last one left.
    menu->actions().front()->trigger();
    ASSERT_TRUE(test_wait::until([&] { return page->groups().isEmpty(); }));
    EXPECT_TRUE(page->emptyLabel()->isVisibleTo(page));
}

TEST_F(CircleLinkedGroupsTest, MembersJoinOrOpenTheChatByTheirMembership)
{
    // The list is a canned reply, so each row can carry exactly the membership and approval values
    // wanted, including kinds and gaps the seeded groups would not give.
    Json linked = Json::array();
    linked.push_back(
        Json{{"groupId", "g1"}, {"gname", "一二三四五六七八九"}, {"gmemberCount", 1}, {"isGroupMember", 1}});
    linked.push_back(Json{{"groupId", "g3"},
                          {"gname", "跑团"},
                          {"gmemberCount", 1},
                          {"isGroupMember", 0},
                          {"groupingVerification", "2"}});
    linked.push_back(Json{{"groupId", "g4"},
                          {"gname", "摄影棚"},
                          {"gmemberCount", 1},
                          {"isGroupMember", 0},
                          {"groupingVerification", 1}});
    // "g3" appears a second time without a membership or an approval value, so the same group
    // shows both how 0 and how a missing value are read.
    linked.push_back(Json{{"groupId", "g3"}, {"gname", "跑团"}, {"gmemberCount", 1}});
    dev().queueReply(kGroupListPath, ok(linked));
    CircleLeaderAddGroupView *page = openGroups(false);
    ASSERT_EQ(page->groups().size(), 4);
    // Membership 1 gives "去聊天" and 0 gives "加入", whatever the approval says. The last row has no
    // membership value and reads like a member's.
    const char *const pills[] = {"去聊天", "加入", "加入", "去聊天"};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(row(page, r, "pill"), QString::fromUtf8(pills[r])) << r;
    EXPECT_EQ(row(page, 0, "name"), QStringLiteral("一二三四五六七八..."));

    // A member: the chat, no request.
    tapRow(page->delegate(), page->list(), 0, "pill");
    ASSERT_TRUE(test_wait::until([&] { return chats.size() == 1; }));
    EXPECT_EQ(chats[0].chatType, 2);
    EXPECT_EQ(chats[0].id, QStringLiteral("g1"));
    // The chat gets all nine characters; the cut to eight belongs only to the painted row.
    EXPECT_EQ(chats[0].nickName, QStringLiteral("一二三四五六七八九"));
    EXPECT_FALSE(chats[0].deleted);
    EXPECT_EQ(requests(kInvitePath), 0);

    // Approval on (sent as a number): the request goes out, the user is told to wait, nothing opens.
    tapRow(page->delegate(), page->list(), 2, "name");
    // Nothing is expected to open here, so there is no condition to wait for and the test lets all
    // work run out instead.
    settle();
    EXPECT_EQ(requests(kInvitePath), 1);
    EXPECT_EQ(sent(kInvitePath, "invite_to_gid"), "g4");
    EXPECT_EQ(sent(kInvitePath, "src_from"), "3");
    EXPECT_EQ(toastText(), QStringLiteral("该群开启了群验证，请等待群主审核"));
    EXPECT_EQ(GroupEndpoints::of(dev()).pendingRequests("g4").size(), 1);
    EXPECT_EQ(chats.size(), 1u);

    // Membership absent reads "去聊天" but a tap asks to join; an open group lets the user in, the list
    // reloads and the chat opens.
    QObject listener;
    // Counts the announcements of a join. The pending request for "g4" came before the listener,
    // so the expected 1 belongs to "g3" alone.
    int joined = 0;
    app_main::eventBus().on<GroupSquareJoinEvent>(&listener,
                                                  [&joined](const GroupSquareJoinEvent &) { ++joined; });
    const int loads = requests(kGroupListPath);
    tapRow(page->delegate(), page->list(), 3, "pill");
    ASSERT_TRUE(test_wait::until([&] { return chats.size() == 2; }));
    // The total includes the earlier request for "g4", so this tap sent exactly one.
    EXPECT_EQ(requests(kInvitePath), 2);
    EXPECT_EQ(sent(kInvitePath, "invite_to_gid"), "g3");
    // The join is checked on both sides: the service now lists 1001 as a member, and below, the
    // app's own group map has the group.
    EXPECT_TRUE(GroupEndpoints::of(dev()).isMember("g3", "1001"));
    EXPECT_EQ(joined, 1);
    EXPECT_TRUE(GroupVm::instance().groupMap().contains(QStringLiteral("g3")));
    EXPECT_EQ(requests(kGroupListPath), loads + 1);
    EXPECT_EQ(chats[1].id, QStringLiteral("g3"));
}

TEST(CircleGroupEntityTest, ApprovalIsTheTextOfWhateverWasSentAndOtherKindsFail)
{
    // Each case gives only the approval value, so the other keys are missing in all of them and
    // parsing must still succeed. Missing and null both become the four-letter text "null", not an
    // empty string.
    struct Case {
        const char *name;
        Json json;
        const char *verification;
    } const cases[] = {
        {"text", Json{{"groupingVerification", "1"}}, "1"},
        {"number", Json{{"groupingVerification", 1}}, "1"},
        {"missing", Json::object(), "null"},
        {"null", Json{{"groupingVerification", nullptr}}, "null"},
        {"boolean", Json{{"groupingVerification", true}}, "true"},
    };
    for (const Case &c : cases) {
        const auto group = CircleGroupEntity::fromJson(c.json);
        ASSERT_TRUE(group.has_value()) << c.name;
        EXPECT_EQ(group->groupingVerification, QString::fromUtf8(c.verification)) << c.name;
    }
    // Only the approval takes any kind. The id must be text, and the count and the membership must
    // be numbers; a wrong kind fails the whole record instead of falling back to a default.
    EXPECT_FALSE(CircleGroupEntity::fromJson(Json{{"groupId", 5}}).has_value());
    EXPECT_FALSE(CircleGroupEntity::fromJson(Json{{"gmemberCount", "3"}}).has_value());
    EXPECT_FALSE(CircleGroupEntity::fromJson(Json{{"isGroupMember", true}}).has_value());
    // One bad element fails the whole list; it is not skipped.
    EXPECT_FALSE(CircleGroupEntity::listFromJson(Json::array({Json{{"gname", 1}}})).has_value());
    const Json full = Json{{"groupId", "g1"}, {"desc", "d"},        {"gmemberCount", 3},
                           {"gname", "n"},    {"isGroupMember", 1}, {"groupingVerification", "2"}};
    // Reading and writing back must keep every key and its kind, so the approval given as text "2"
    // comes out as text.
    EXPECT_EQ(CircleGroupEntity::fromJson(full)->toJson(), full);
}

} // namespace circle_linked_groups_test
