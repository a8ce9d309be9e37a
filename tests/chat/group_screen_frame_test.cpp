/*
 * Drives the group chat screen against the test's devservice and compares what it shows and what
 * it asks for. A test seeds groups and members first, then opens the screen through openGroup(),
 * which returns after the first history page. The screen shares GroupVm, ChatVM and SessionVm,
 * each a single instance, with the test, so the test can change their state behind an open screen
 * or look at what leaving it has cleared.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "app/components/f_nav_bar.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/screen/chat_group_info.h"
#include "app/views/message/session_vm.h"
#include "devservice/group_endpoints.h"
#include "tests/chat/chat_screen_fixture.h"

namespace group_screen_frame_test {

// The group screen: the open group's state decides the title, the settings button, the notices and the
// input area; the join-approval banner; leaving by a system back.
class GroupScreenTest : public ChatScreenTest {
protected:
    // The group data kept by this test's devservice. Seed it before opening a screen, since the
    // screen asks for its group while it opens.
    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }

    // Opens the group and waits for its first history page.
    ChatGroup *openGroup(const QString &gid)
    {
        // Requests made before this opening are dropped, so a test can count those of this screen
        // alone, such as exactly one history page.
        dev().clearRequests();
        auto *screen = openRoute<ChatGroup>(session(2, gid));
        // A function that returns a value cannot use ASSERT, so a timeout is recorded as a failure
        // and the caller still gets the screen.
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        test_wait::drain(60);
        return screen;
    }
};

// The table covers an ordinary member, a muted member and a banned group; being outside the group
// is reached afterwards by removing it under an open screen.
TEST_F(GroupScreenTest, TheOpenGroupsStateDecidesTitleSettingsNoticesAndInput)
{
    groups().addGroup(QStringLiteral("g1"), Json{{"g_name", "周末登山队"}, {"g_owner_user_uid", "boss"}});
    groups().addMember(QStringLiteral("g1"), QStringLiteral("boss"), QStringLiteral("Boss"));
    groups().addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
    groups().addGroup(QStringLiteral("g2"), Json{{"g_name", "禁言组"}, {"g_owner_user_uid", "boss"}});
    groups().addMember(QStringLiteral("g2"), QStringLiteral("boss"), QStringLiteral("Boss"));
    groups().addMember(QStringLiteral("g2"), QStringLiteral("me"), QStringLiteral("Me"), false,
                       Json{{"prohibitMsg", "1"}});
    // The group's own status, not the member's, makes the banned case. The title is still shown,
    // but the settings button and the input area are both missing, whereas a muted member loses
    // just the input.
    groups().addGroup(QStringLiteral("g3"),
                      Json{{"g_name", "被封的群"}, {"g_owner_user_uid", "boss"}, {"g_status", "0"}});
    groups().addMember(QStringLiteral("g3"), QStringLiteral("me"), QStringLiteral("Me"));

    struct Case {
        const char *gid;
        const char *title;
        bool settings;
        bool input;
        bool notInGroup;
        bool muted;
        bool banned;
    };
    const Case cases[] = {
        {"g1", "周末登山队", true, true, false, false, false},
        {"g2", "禁言组", true, false, false, true, false},
        {"g3", "被封的群", false, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gid);
        ChatGroup *screen = openGroup(QString::fromUtf8(c.gid));
        // Title and muted state may arrive after the history, so both are waited for. The
        // remaining checks read the screen once and rely on these waits.
        ASSERT_TRUE(
            test_wait::until([&] { return screen->navBar()->title() == QString::fromUtf8(c.title); }));
        ASSERT_TRUE(test_wait::until([&] { return screen->mutedNotice()->isVisible() == c.muted; }));
        EXPECT_EQ(screen->navBar()->titleLabel()->font().pixelSize(), 18);
        EXPECT_EQ(screen->settingsButton() != nullptr, c.settings);
        EXPECT_EQ(screen->inputArea()->isVisible(), c.input);
        EXPECT_EQ(screen->notInGroupNotice()->isVisible(), c.notInGroup);
        EXPECT_EQ(screen->bannedNotice()->isVisible(), c.banned);
        // The notices hold their texts even while hidden, so both can be compared on every row.
        EXPECT_EQ(screen->mutedNotice()->text(), QStringLiteral("您已被禁言"));
        EXPECT_EQ(screen->bannedNotice()->text(), QStringLiteral("该群已被封禁"));
        // The screen leaves before the next group opens, so that two group screens do not work on
        // the shared view models at once.
        host().removeRoute(screen);
        test_wait::drain();
    }

    // Removed from the group while the chat is open: the notice shows and the controls go at once.
    ChatGroup *screen = openGroup(QStringLiteral("g1"));
    // Without a settings button to begin with, its absence after the removal would prove nothing.
    ASSERT_TRUE(test_wait::until([&] { return screen->settingsButton() != nullptr; }));
    // The removal goes through the view model and not through the devservice. The checks after it
    // do not wait, so the screen has to react before run() returns.
    foundations_test::run(GroupVm::instance().removeGroup(QStringLiteral("g1")));
    EXPECT_TRUE(screen->notInGroupNotice()->isVisible());
    EXPECT_EQ(screen->notInGroupNotice()->text(), QStringLiteral("您不在该群中"));
    EXPECT_EQ(screen->settingsButton(), nullptr);
    EXPECT_FALSE(screen->inputArea()->isVisible());
}

// Opening has effects in three places: ChatVM gets the target, the devservice gets a history and a
// session request, and GroupVm gets the group's record.
TEST_F(GroupScreenTest, OpeningMakesTheGroupTheOpenConversationAndAsksForItsRecordAndHistory)
{
    groups().addGroup(QStringLiteral("g1"), Json{{"g_name", "Team"}});
    groups().addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
    ChatGroup *screen = openGroup(QStringLiteral("g1"));
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("g1"));
    EXPECT_EQ(ChatVM::instance().targetChatType(), 2);
    // One opening asks for one history page. Parameters are compared as text, so chat type 2 is
    // expected as "2".
    ASSERT_EQ(pageRequests().size(), 1);
    EXPECT_EQ(param(pageRequests()[0], "chatType"), "2");
    EXPECT_EQ(param(pageRequests()[0], "queryStatus"), "2");
    // The session check is a request of its own and may come later than the history page, hence
    // the separate wait.
    ASSERT_TRUE(waitForRequests(kCheckSessionPath, 1));
    EXPECT_EQ(param(checkSessionRequests()[0], "chatType"), "2");
    EXPECT_EQ(param(checkSessionRequests()[0], "destUid"), "g1");
    ASSERT_TRUE(GroupVm::instance().groupInfo().has_value());
    EXPECT_EQ(GroupVm::instance().groupInfo()->g_id, QStringLiteral("g1"));

    // The settings open the group's information page.
    qobject_cast<QToolButton *>(screen->settingsButton())->click();
    // The page on top is polled by its type, because the click need not have opened the new route
    // by the time it returns.
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ChatGroupInfo *>(host().topWidget()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ChatGroupInfo *>(host().topWidget())->groupId(), QStringLiteral("g1"));
}

// The pending count belongs to the session, so it is put there before the screen opens; the number
// in the banner is that count.
TEST_F(GroupScreenTest, TheJoinBannerShowsThePendingCountAndItsTapClearsItAndOpensTheApprovals)
{
    groups().addGroup(QStringLiteral("g1"), Json{{"g_name", "Team"}});
    groups().addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
    SessionVm::SessionUpdate pending;
    pending.joinVerifyCount = 2;
    SessionVm::instance().updateSessions(QStringLiteral("g1"), 2, pending);
    // Stops here if there is no session to hold the count. A later check reads the same lookup
    // without testing it for a value.
    ASSERT_TRUE(SessionVm::instance().getSessionByToUid(QStringLiteral("g1"), 2).has_value());

    ChatGroup *screen = openGroup(QStringLiteral("g1"));
    ASSERT_TRUE(screen->joinBanner()->isVisible());
    EXPECT_EQ(screen->joinBannerText()->text(), QStringLiteral("新邀进群申请(2)"));

    QTest::mouseClick(screen->joinBanner(), Qt::LeftButton, {}, QPoint(20, 10));
    // Count and banner are checked before waiting for the approvals page: the tap itself clears
    // them, not a visit to that page.
    EXPECT_EQ(SessionVm::instance().getSessionByToUid(QStringLiteral("g1"), 2)->joinVerifyCount, 0);
    EXPECT_FALSE(screen->joinBanner()->isVisible());
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ApplyGroupMember *>(host().topWidget()) != nullptr; }));
    const auto *approvals = qobject_cast<ApplyGroupMember *>(host().topWidget());
    // The group id travels as the route's argument, which is optional, so it is tested before it
    // is read.
    ASSERT_TRUE(approvals->argument().has_value());
    EXPECT_EQ(approvals->argument()->toString(), QStringLiteral("g1"));

    // No pending invitations, no banner.
    host().pop();
    test_wait::drain();
    // This group was added neither to the devservice nor to the sessions. The screen must still
    // finish loading, as openGroup() expects, and show no banner.
    ChatGroup *other = openGroup(QStringLiteral("g9"));
    EXPECT_FALSE(other->joinBanner()->isVisible());
}

// Compares two ways out. Both clear the open conversation's id, but the system back drops the
// group record and the title bar's back keeps it.
TEST_F(GroupScreenTest, ASystemBackAlsoForgetsTheOpenGroupRecord)
{
    groups().addGroup(QStringLiteral("g1"), Json{{"g_name", "Team"}});
    groups().addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
    ChatGroup *screen = openGroup(QStringLiteral("g1"));
    ASSERT_TRUE(test_wait::until([] { return GroupVm::instance().groupInfo().has_value(); }));
    // The pointer turns null when the screen is deleted, which makes its end observable without
    // touching a dead object.
    QPointer<ChatGroup> guard(screen);

    // The answer is false although the screen does leave. Record and target are cleared by the
    // time the call returns; the deletion is waited for separately.
    EXPECT_FALSE(host().maybePop());
    EXPECT_FALSE(GroupVm::instance().groupInfo().has_value());
    EXPECT_EQ(ChatVM::instance().targetId(), QString());
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); }));

    // The title bar's back leaves the record (the screen's end only clears the open conversation).
    ChatGroup *again = openGroup(QStringLiteral("g1"));
    // The record must have arrived before leaving, or finding it afterwards could be the work of a
    // late reply.
    ASSERT_TRUE(test_wait::until([] { return GroupVm::instance().groupInfo().has_value(); }));
    qobject_cast<QToolButton *>(again->navBar()->leading())->click();
    test_wait::drain();
    EXPECT_TRUE(GroupVm::instance().groupInfo().has_value());
    EXPECT_EQ(ChatVM::instance().targetId(), QString());
}

} // namespace group_screen_frame_test
