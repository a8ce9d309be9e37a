/*
 * Opens the group administration pages in a navigator, clicks their controls and checks the
 * requests sent, the toasts and what the pages show afterwards. Most tests call openGroup() to
 * fill the service and load GroupVm, then push a page, click, and call settle() before reading the
 * recorded requests. The join-request tests queue whole list replies instead and need no loaded
 * group. A queued reply must be in place before the click or load it answers. GroupVm and ChatVM
 * are shared by all tests, so TearDown() resets them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "app/app_routes.h"
#include "app/components/confirm_dialog.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/generated/toolkit_locale.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/router/routes.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/manage_group.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/group/set_group_admin.h"
#include "app/views/chat/group/set_group_prohibit_msg.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"

namespace group_admin_pages_test {

namespace {

const QString kGid = QStringLiteral("g1");
// These paths serve both to queue replies and to find recorded requests, so they have to match
// what the client sends.
const QString kVerifyPath = QStringLiteral("io-im/api/group/setGroupingVerification");
const QString kPrivacyPath = QStringLiteral("io-im/api/group/setPrivacyGroups");
const QString kAdminPath = QStringLiteral("io-im/api/group/groupSetAdminPerson");
const QString kMutePath = QStringLiteral("io-im/api/group/groupSetProhibitMsg");
const QString kDissolvePath = QStringLiteral("io-im/api/group/dissolutionGroup");
const QString kListPath = QStringLiteral("io-im/api/group/inviteToGroupReqList");
const QString kAgreePath = QStringLiteral("io-im/api/group/agreeGroup");

// Prefers newData when the request carries it and falls back to the ordinary parameters, so a test
// can check values without caring which form was used.
Json sentParams(const DevService::Request &request)
{
    return request.newData.value_or(request.params());
}

} // namespace

// The four administration pages against the devservice: "me" signed in, group g1 open in the group chat,
// its record and members loaded into GroupVm, and a root navigator with a first page under the pages.
class GroupAdminPagesTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // With no transition time, a push or pop does not leave a test waiting for an animation.
        Navigator::setTransitionDurationMs(0);
        // pushRoute() builds pages from route names, so the builders have to be registered before
        // any test body runs.
        app_routes::registerPageBuilders();
        m_host = std::make_unique<Navigator>();
        m_host->setRoot(true);
        m_host->resize(420, 760);
        m_firstPage = new QWidget;
        // This page accounts for depth 1, the depth the dissolution test expects once the group's
        // pages are gone.
        m_host->pushPage(m_firstPage, Navigator::Transition::none);
        m_host->show();
    }

    void TearDown() override
    {
        // The navigator goes first, so that the pages are gone before the group data they read is
        // cleared.
        m_host.reset();
        test_wait::drain();
        GroupVm::instance().clearAll();
        ChatVM::instance().setTargetId(QString(), 0);
        HttpTestBase::TearDown();
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    // Signed in as the service sees it too: the request headers name the user.
    void signInAs(const QString &uid, const QString &nickname = QStringLiteral("Me"))
    {
        signIn(uid, nickname);
        AppInitConfig::instance().baseRequestParam().updateOnceBaseMap(uid, QStringLiteral("tok-") + uid);
    }
    Navigator &host() { return *m_host; }

    // g1 owned by "boss" with the members listed (uid, admin), me among them as `myRole` says; opened and
    // loaded as the group chat does.
    enum class Me { owner, admin, member };
    // Besides the owner and me, this adds admins a0, a1 and so on, muted members m0, m1 and so on,
    // and one plain member. For example, extraAdmins = 2 and muted = 1 with me as owner gives me,
    // a0, a1, m0 and plain.
    void openGroup(Me me, const Json &fields = Json::object(), int extraAdmins = 0, int muted = 0)
    {
        const QString owner = me == Me::owner ? QStringLiteral("me") : QStringLiteral("boss");
        Json all = Json{{"g_name", "Team"}, {"g_owner_user_uid", owner.toStdString()}};
        // Entries in `fields` win over the defaults, so a test can start with approval already on,
        // for example.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            all[it.key()] = it.value();
        groups().addGroup(kGid, all);
        groups().addMember(
            kGid, owner, owner == QLatin1String("me") ? QStringLiteral("Me") : QStringLiteral("Boss"), true);
        if (me != Me::owner)
            groups().addMember(kGid, QStringLiteral("me"), QStringLiteral("Me"), me == Me::admin);
        for (int i = 0; i < extraAdmins; ++i)
            groups().addMember(kGid, QStringLiteral("a%1").arg(i), QStringLiteral("Admin%1").arg(i), true);
        for (int i = 0; i < muted; ++i)
            groups().addMember(kGid, QStringLiteral("m%1").arg(i), QStringLiteral("Muted%1").arg(i), false,
                               Json{{"prohibitMsg", "1"}});
        groups().addMember(kGid, QStringLiteral("plain"), QStringLiteral("Plain"));
        signInAs(QStringLiteral("me"), QStringLiteral("Me"));
        // The chat target is set as well as the group record and members loaded, since the pages
        // act only on the group that is open; the assertion below confirms that state.
        ChatVM::instance().setTargetId(kGid, 2);
        run(GroupVm::instance().updateGroupInfo(kGid));
        run(GroupVm::instance().getGroupMemberList(kGid));
        ASSERT_TRUE(group_admin::isOpenGroup(kGid));
        // Loading sent requests of its own. Dropping them lets a test expect exactly one request
        // after one click.
        dev().clearRequests();
    }

    template <class Page> Page *push(Page *page)
    {
        m_host->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }
    // Builds the page by route name with the group id as argument, which also checks that the
    // route leads to the expected page class.
    template <class Page> Page *pushRoute(const char *route, const QString &gid)
    {
        QWidget *page = app_index::onGenerateRoute(QString::fromLatin1(route), QVariant(gid));
        auto *typed = qobject_cast<Page *>(page);
        EXPECT_NE(typed, nullptr) << route;
        return push(typed);
    }

    // Waits up to five seconds for the running requests to end, then lets pending work finish.
    // Where a change arrives with a later reload, tests also wait for that change itself with
    // test_wait::until().
    static void settle()
    {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }
    QList<DevService::Request> sent(const QString &path) { return dev().requestsFor(path); }
    // Queues a single refusal with code 10001. It answers the next request to this path, and later
    // requests get the service's usual answer, which the dissolution test relies on for its second
    // attempt.
    void refuseOnce(const QString &path, const QString &message)
    {
        dev().queueReply(path, dev().envelopeReply(10001, std::nullopt, message));
    }

    // Visibility is asked relative to the page, so a page covered by another one can still be
    // checked. A null widget counts as not shown.
    static bool shown(QWidget *w, QWidget *page) { return w && w->isVisibleTo(page); }

    // The picker the last tap opened, with its arguments.
    std::optional<MemberGroupArguments> pickerOnTop()
    {
        test_wait::until([&] { return qobject_cast<MemberGroup *>(host().topWidget()) != nullptr; }, 3000);
        auto *picker = qobject_cast<MemberGroup *>(host().topWidget());
        // Without a picker or its argument the result is empty, and the callers assert on it
        // before reading any field.
        if (!picker || !picker->argument())
            return std::nullopt;
        return picker->argument()->value<MemberGroupArguments>();
    }

    // Row buttons are regions in the delegate's layout, not widgets. The click therefore goes to
    // the viewport, at the centre of the rectangle the delegate reports for that row.
    void tapRegion(QListView *view, int row, const QString &region)
    {
        const QModelIndex index = view->model()->index(row, 0);
        const auto *delegate = qobject_cast<RowDelegate *>(view->itemDelegate());
        const QRect rect = delegate->layoutInView(view, index).rect(region);
        // An unknown or hidden region would have no area, so this fails by name instead of
        // clicking at a meaningless point.
        ASSERT_FALSE(rect.isEmpty()) << region.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        test_wait::drain();
    }

    // Returns the members' uids, not their nicknames, in model order.
    static QStringList names(const GroupMemberRowModel *model)
    {
        QStringList out;
        for (const GroupMemberInfoEntity &m : model->members())
            out << m.uid();
        return out;
    }

private:
    std::unique_ptr<Navigator> m_host;
    QWidget *m_firstPage = nullptr;
};

// Who sees which entry, through the route as the info page opens it; approval off hides the request row.
TEST_F(GroupAdminPagesTest, ManageGroupShowsEachRoleItsEntries)
{
    struct Case {
        const char *name;
        Me me;
        int extraAdmins;
        bool adminPart;
        bool ownerPart;
        const char *adminCount;
    };
    // The owner is added with the admin flag too but does not count: a0, a1 and a2 give "3/3", and
    // an owner alone gives "0/3". The count is null where the admin row is hidden.
    const Case cases[] = {
        {"owner with three admins", Me::owner, 3, true, true, "3/3"},
        {"owner without admins", Me::owner, 0, true, true, "0/3"},
        {"admin", Me::admin, 1, true, false, nullptr},
        {"member", Me::member, 0, false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openGroup(c.me, Json::object(), c.extraAdmins);
        auto *page = pushRoute<ManageGroup>("/manageGroup", kGid);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shown(page->approvalSwitch(), page), c.adminPart);
        EXPECT_EQ(shown(page->muteRow(), page), c.adminPart);
        EXPECT_FALSE(shown(page->approvalRequestsRow(), page)) << "approval is off";
        // These five entries belong to the owner alone; an admin sees only the approval switch and
        // the mute row.
        for (QWidget *ownerEntry :
             {static_cast<QWidget *>(page->setAdminRow()), static_cast<QWidget *>(page->removeMembersRow()),
              static_cast<QWidget *>(page->privacySwitch()), static_cast<QWidget *>(page->transferRow()),
              static_cast<QWidget *>(page->disbandRow())})
            EXPECT_EQ(shown(ownerEntry, page), c.ownerPart) << ownerEntry->objectName().toStdString();
        if (c.adminCount)
            EXPECT_EQ(page->setAdminRow()->value(), QString::fromLatin1(c.adminCount));
        // Each case reuses g1, so the page, the cached group and the service's record all go
        // before the next role is set up.
        host().removeRoute(page);
        test_wait::drain();
        GroupVm::instance().clearAll();
        groups().removeGroup(kGid);
    }
}

// A page of a group that is not the open one shows nothing to tap and sends nothing.
TEST_F(GroupAdminPagesTest, PagesOfAGroupThatIsNotOpenShowNothingAndSendNothing)
{
    openGroup(Me::owner, Json{{"groupingVerification", "1"}}, 1, 1);
    groups().addGroup(QStringLiteral("g2"), Json{{"g_owner_user_uid", "me"}});
    auto *manage = pushRoute<ManageGroup>("/manageGroup", QStringLiteral("g2"));
    auto *admins = pushRoute<SetGroupAdmin>("/setGroupAdmin", QStringLiteral("g2"));
    auto *mute = pushRoute<SetGroupProhibitMsg>("/setGroupProhibitMsg", QStringLiteral("g2"));
    EXPECT_FALSE(shown(manage->approvalSwitch(), manage));
    EXPECT_FALSE(shown(manage->disbandRow(), manage));
    EXPECT_FALSE(shown(admins->content(), admins));
    EXPECT_EQ(admins->adminModel()->rowCount(), 0);
    EXPECT_FALSE(shown(mute->content(), mute));
    EXPECT_EQ(mute->muteModel()->rowCount(), 0);

    // With nothing on the pages to tap, the actions are called directly; each has to stop by
    // itself before sending.
    manage->setVerify(true);
    manage->setPrivacyGroups(true);
    manage->dissolutionGroup();
    mute->setPersonProhibitMsg(true);
    admins->removeAdmin(GroupVm::instance().adminList().first());
    mute->prohibitMsg(GroupVm::instance().muteList().first());
    settle();
    for (const QString &path : {kVerifyPath, kPrivacyPath, kDissolvePath, kMutePath, kAdminPath})
        EXPECT_TRUE(sent(path).isEmpty()) << path.toStdString();
    // The mute page was pushed last, so finding it on top shows that not even the dissolve call
    // opened a question.
    EXPECT_EQ(host().topWidget(), mute) << "no dialog opened";
}

// Switching approval on sends the integer 1, confirms, and the request row appears with the reloaded record;
// the privacy switch sends the text.
TEST_F(GroupAdminPagesTest, ManageGroupSwitchesSendTheirWireValuesAndFollowTheReload)
{
    openGroup(Me::owner);
    auto *page = push(new ManageGroup(QVariant(kGid)));
    QTest::mouseClick(page->approvalSwitch(), Qt::LeftButton);
    // This is read before settle(), so it shows the switch moving on the click and not on the
    // answer.
    EXPECT_TRUE(page->approvalSwitch()->isChecked()) << "moves at once";
    settle();
    ASSERT_EQ(sent(kVerifyPath).size(), 1);
    const Json verify = sentParams(sent(kVerifyPath).first());
    EXPECT_TRUE(verify["groupingVerification"].is_number_integer());
    EXPECT_EQ(verify["groupingVerification"], 1);
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    // The row follows the reloaded record and not the switch, so it may appear later than the
    // toast. The record keeps the text "1" although the request carried the number 1.
    ASSERT_TRUE(test_wait::until([&] { return shown(page->approvalRequestsRow(), page); }));
    EXPECT_EQ(GroupVm::instance().groupInfo()->groupingVerification, QStringLiteral("1"));

    QTest::mouseClick(page->privacySwitch(), Qt::LeftButton);
    settle();
    ASSERT_EQ(sent(kPrivacyPath).size(), 1);
    // Unlike approval, which travels as a number, this value is the text "1"; the comparison would
    // fail for the number.
    EXPECT_EQ(sentParams(sent(kPrivacyPath).first())["privacyGroups"], "1");
    ASSERT_TRUE(test_wait::until(
        [] { return GroupVm::instance().groupInfo()->privacyGroups == QStringLiteral("1"); }));
    EXPECT_TRUE(page->privacySwitch()->isChecked());

    // Off again: the number 2.
    QTest::mouseClick(page->approvalSwitch(), Qt::LeftButton);
    settle();
    ASSERT_EQ(sent(kVerifyPath).size(), 2);
    EXPECT_EQ(sentParams(sent(kVerifyPath).last())["groupingVerification"], 2);
    // After the second click, the row disappears only once the record has been reloaded with
    // approval off.
    ASSERT_TRUE(test_wait::until([&] { return !shown(page->approvalRequestsRow(), page); }));
}

// A refused switch goes back to the record's value; the service's message is what the user reads.
TEST_F(GroupAdminPagesTest, ARefusedSwitchSpringsBackWithTheServicesMessage)
{
    openGroup(Me::owner);
    auto *page = push(new ManageGroup(QVariant(kGid)));
    struct Case {
        const char *name;
        QString path;
        ChatSettingSwitch *toggle;
    };
    // Both switches start off. The click turns each on at once, and the refusal has to bring it
    // back to off, so the state is checked on both sides of settle().
    for (const Case &c : {Case{"approval", kVerifyPath, page->approvalSwitch()},
                          Case{"privacy", kPrivacyPath, page->privacySwitch()}}) {
        SCOPED_TRACE(c.name);
        refuseOnce(c.path, QStringLiteral("无权操作"));
        QTest::mouseClick(c.toggle, Qt::LeftButton);
        EXPECT_TRUE(c.toggle->isChecked());
        settle();
        EXPECT_FALSE(c.toggle->isChecked());
        EXPECT_EQ(toastText(), QStringLiteral("无权操作"));
    }
    // The refused approval never reached the record, so the request row stays hidden.
    EXPECT_FALSE(shown(page->approvalRequestsRow(), page));
}

TEST_F(GroupAdminPagesTest, ManageGroupEntriesOpenTheirPagesForTheGroup)
{
    // Approval starts on because the request row is hidden otherwise and could not be clicked.
    openGroup(Me::owner, Json{{"groupingVerification", "1"}});
    auto *page = push(new ManageGroup(QVariant(kGid)));
    struct Case {
        const char *name;
        QAbstractButton *entry;
        const char *pageClass;
        // Zero marks an entry that opens a page of its own; any other value is the use type
        // expected in the member picker's arguments.
        int useType;
    };
    const Case cases[] = {
        {"requests", page->approvalRequestsRow(), "ApplyGroupMember", 0},
        {"mute", page->muteRow(), "SetGroupProhibitMsg", 0},
        {"admins", page->setAdminRow(), "SetGroupAdmin", 0},
        {"remove", page->removeMembersRow(), "MemberGroup", MemberGroupArguments::removeMembers},
        {"transfer", page->transferRow(), "MemberGroup", MemberGroupArguments::transferOwner},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(c.entry, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return host().topWidget() != page; }));
        QWidget *opened = host().topWidget();
        EXPECT_STREQ(opened->metaObject()->className(), c.pageClass);
        if (c.useType) {
            const auto arguments = pickerOnTop();
            ASSERT_TRUE(arguments.has_value());
            EXPECT_EQ(arguments->useType, c.useType);
            EXPECT_EQ(arguments->gId, kGid);
        } else {
            // Each page class has its own argument(), so the opened page is tried against the
            // three classes in turn. The pointer stays null for any other class, and the assertion
            // below catches that.
            const std::optional<QVariant> *given = nullptr;
            if (auto *p = qobject_cast<ApplyGroupMember *>(opened))
                given = &p->argument();
            else if (auto *p = qobject_cast<SetGroupProhibitMsg *>(opened))
                given = &p->argument();
            else if (auto *p = qobject_cast<SetGroupAdmin *>(opened))
                given = &p->argument();
            ASSERT_TRUE(given && given->has_value());
            EXPECT_EQ((*given)->toString(), kGid);
        }
        // The next case waits for the top widget to differ from the management page, so that page
        // has to be on top again first.
        host().pop();
        settle();
    }
}

// Dissolving: the dialog closes first; on success the group leaves the cache, its conversation the list, the
// close event goes out and the navigator is back at its first page. Refused, nothing changes.
TEST_F(GroupAdminPagesTest, DissolvingRemovesTheGroupEverywhereAndARefusalChangesNothing)
{
    openGroup(Me::owner);
    // openGroup() creates only the group, so the conversation is put on the service separately and
    // then read into the session list.
    ConversationEndpoints::of(dev()).putConversation(
        QStringLiteral("me"), Json{{"chatType", 2}, {"id", "g1"}, {"nickName", "Team"}});
    SessionVm::instance().clearAll();
    run(SessionVm::instance().restoreForUser(QStringLiteral("me")));
    SessionVm::SessionUpdate update;
    SessionVm::instance().updateSessions(kGid, 2, update);
    // The session must exist now, or its absence at the end would prove nothing.
    ASSERT_TRUE(SessionVm::instance().getSessionByToUid(kGid, 2).has_value());
    QList<CloseGroupInfoEvent> closed;
    QObject listener;
    app_main::eventBus().on<CloseGroupInfoEvent>(&listener,
                                                 [&](const CloseGroupInfoEvent &e) { closed.append(e); });
    auto *page = push(new ManageGroup(QVariant(kGid)));

    // Used for both attempts: it opens the question, waits for the dialog, confirms, and lets the
    // request finish. The early return avoids using a dialog that never appeared.
    const auto confirm = [&] {
        QTest::mouseClick(page->disbandRow(), Qt::LeftButton);
        ConfirmDialog *dialog = nullptr;
        test_wait::until(
            [&] { return (dialog = qobject_cast<ConfirmDialog *>(host().topWidget())) != nullptr; });
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return;
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定解散该群？"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // Checked before settle(), so the dialog has to be gone without waiting for the service's
        // answer.
        EXPECT_FALSE(qobject_cast<ConfirmDialog *>(host().topWidget())) << "the dialog closes first";
        settle();
    };

    refuseOnce(kDissolvePath, QStringLiteral("解散失败"));
    confirm();
    // After the refusal the page, the cached group, the open-group state and the session are all
    // still there, no close event was sent, and the toast carries the service's message.
    EXPECT_EQ(host().topWidget(), page);
    EXPECT_TRUE(GroupVm::instance().groupMap().contains(kGid));
    EXPECT_TRUE(GroupVm::instance().hasGroup());
    EXPECT_TRUE(SessionVm::instance().getSessionByToUid(kGid, 2).has_value());
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(toastText(), QStringLiteral("解散失败"));

    confirm();
    // The count includes the refused attempt, so the parameters are read from the last request.
    ASSERT_EQ(sent(kDissolvePath).size(), 2);
    const Json params = sentParams(sent(kDissolvePath).last());
    EXPECT_EQ(params["g_id"], "g1");
    EXPECT_EQ(params["groupName"], "Team");
    EXPECT_TRUE(test_wait::until([&] { return closed.size() == 1; }));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().groupId, kGid);
    EXPECT_EQ(closed.first().reason, 1);
    EXPECT_FALSE(GroupVm::instance().groupMap().contains(kGid));
    EXPECT_FALSE(GroupVm::instance().hasGroup());
    // The session may leave the list later than the group leaves the cache, so this waits instead
    // of checking once.
    EXPECT_TRUE(
        test_wait::until([] { return !SessionVm::instance().getSessionByToUid(kGid, 2).has_value(); }));
    EXPECT_EQ(host().depth(), 1) << "no page of the dissolved group stays";
    EXPECT_TRUE(groups().isDissolved(kGid));
}

TEST_F(GroupAdminPagesTest, SetGroupAdminListsTheAdminsAndRemovesOneWithoutAQuestion)
{
    openGroup(Me::owner, Json::object(), 2);
    auto *page = push(new SetGroupAdmin(QVariant(kGid)));
    // The two extra admins appear in the order they were added, although the owner carries the
    // admin flag on the service too.
    EXPECT_EQ(names(page->adminModel()), (QStringList{"a0", "a1"})) << "the owner is not listed";
    const RowLayout row =
        page->adminDelegate()->layoutInView(page->adminView(), page->adminModel()->index(0, 0));
    EXPECT_EQ(row.text(QStringLiteral("name")), QStringLiteral("  Admin0"));
    EXPECT_EQ(row.rect(QStringLiteral("button:remove")).size(), QSize(58, 24));
    EXPECT_EQ(row.rect(QStringLiteral("avatar")).size(), QSize(26, 26));

    // Row 1 is a1. Tapping the second row shows that the request names the tapped member and not
    // simply the first one.
    tapRegion(page->adminView(), 1, QStringLiteral("button:remove"));
    EXPECT_FALSE(qobject_cast<ConfirmDialog *>(host().topWidget()));
    settle();
    ASSERT_EQ(sent(kAdminPath).size(), 1);
    const Json params = sentParams(sent(kAdminPath).first());
    EXPECT_EQ(params["isAdmin"], "2");
    EXPECT_EQ(params["groupName"], "Team");
    EXPECT_EQ(params["persons"], Json::parse(R"([{"userName":"Admin1","userId":"a1"}])"));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    // The row goes when the member list has been reloaded, which can be after the toast, and a0
    // must remain.
    EXPECT_TRUE(test_wait::until([&] { return names(page->adminModel()) == QStringList{"a0"}; }));

    QTest::mouseClick(page->addRow(), Qt::LeftButton);
    const auto arguments = pickerOnTop();
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(arguments->useType, MemberGroupArguments::addAdmins);
    EXPECT_EQ(arguments->gId, kGid);
}

// The all-member switch turned on stays off until the reloaded record holds "1"; off moves at once. Unmuting
// asks nothing and the row goes with the reload.
TEST_F(GroupAdminPagesTest, SetGroupProhibitMsgSwitchAndUnmute)
{
    openGroup(Me::admin, Json::object(), 0, 2);
    auto *page = push(new SetGroupProhibitMsg(QVariant(kGid)));
    EXPECT_EQ(names(page->muteModel()), (QStringList{"m0", "m1"}));
    EXPECT_FALSE(page->muteAllSwitch()->isChecked());

    // Holding the reply keeps the request open, which makes the moment between the click and the
    // answer observable.
    DevService::Reply held = dev().envelopeReply(10000, std::nullopt);
    held.hold = true;
    dev().queueReply(kMutePath, held);
    QTest::mouseClick(page->muteAllSwitch(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_FALSE(page->muteAllSwitch()->isChecked()) << "on only after the reload";
    // The record is changed while the reply is held, so the reload that follows the release finds
    // "1" and the switch can turn on.
    groups().updateGroup(kGid, Json{{"allPersonProhibitMsg", "1"}});
    dev().releaseHeld();
    settle();
    ASSERT_TRUE(test_wait::until([&] { return page->muteAllSwitch()->isChecked(); }));
    Json params = sentParams(sent(kMutePath).first());
    // This request has no newData, so sentParams() reads its ordinary parameters.
    EXPECT_FALSE(sent(kMutePath).first().newData.has_value()) << "plain JSON";
    EXPECT_EQ(params["allPersonProhibitMsg"], "1");
    // For the whole group, the personal flag stays empty and the list of persons is an empty
    // array, not a missing key.
    EXPECT_EQ(params["prohibitMsg"], "");
    EXPECT_EQ(params["persons"], Json::array());

    // No reply is queued this time; the service handles the request itself, and its record becomes
    // "2".
    QTest::mouseClick(page->muteAllSwitch(), Qt::LeftButton);
    EXPECT_FALSE(page->muteAllSwitch()->isChecked()) << "off at once";
    settle();
    EXPECT_EQ(sentParams(sent(kMutePath).last())["allPersonProhibitMsg"], "2");
    ASSERT_TRUE(test_wait::until(
        [] { return GroupVm::instance().groupInfo()->allPersonProhibitMsg == QStringLiteral("2"); }));
    EXPECT_FALSE(page->muteAllSwitch()->isChecked());

    tapRegion(page->muteView(), 0, QStringLiteral("button:unmute"));
    EXPECT_FALSE(qobject_cast<ConfirmDialog *>(host().topWidget()));
    settle();
    // Unmuting one person mirrors the request above: now the flag for all is empty, the personal
    // one is "2", and only m0 from row 0 is listed.
    params = sentParams(sent(kMutePath).last());
    EXPECT_EQ(params["allPersonProhibitMsg"], "");
    EXPECT_EQ(params["prohibitMsg"], "2");
    EXPECT_EQ(params["persons"], Json::parse(R"([{"userName":"Muted0","userId":"m0"}])"));
    EXPECT_TRUE(test_wait::until([&] { return names(page->muteModel()) == QStringList{"m1"}; }));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));

    QTest::mouseClick(page->addRow(), Qt::LeftButton);
    const auto arguments = pickerOnTop();
    ASSERT_TRUE(arguments.has_value());
    // The add row opens the same picker as the admin page does, told apart only by its use type.
    EXPECT_EQ(arguments->useType, MemberGroupArguments::muteMembers);
}

// Prepares replies for the join-request page. Its tests only sign in and queue lists, without
// opening g1 through openGroup(), so every row comes from a prepared reply.
class ApplyGroupMemberTest : public GroupAdminPagesTest {
protected:
    // Builds a complete request in which plain keys such as "nickname" belong to the inviter and
    // the "be" keys to the invitee. Entries in `extra` replace defaults; a nullptr there keeps the
    // key with a null value.
    static Json request(const char *inviter, const char *invitee, Json extra = Json::object())
    {
        Json r = Json{{"id", 1},
                      {"groupId", "g1"},
                      {"userUid", "u1"},
                      {"beUserUid", "u2"},
                      {"beNickname", invitee},
                      {"nickname", inviter},
                      {"avatar", ""},
                      {"beTimestamp", "1700000000000"},
                      {"beDesc", "同事"},
                      {"status", 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        return r;
    }
    // Replies are used up one per load, so a test queues one before opening the page and another
    // before each action that reloads it.
    void listReply(const Json &data, std::int64_t status = 10000)
    {
        dev().queueReply(kListPath, DevService::plainReply(status, data, QString()));
    }
    // The page loads its list on opening. After settle() that first load is done and its rows can
    // be read.
    ApplyGroupMember *openPage()
    {
        auto *page = push(new ApplyGroupMember(QVariant(kGid)));
        settle();
        return page;
    }
    // Returns the layout the delegate uses for the row, which gives the texts and rectangles
    // without comparing pixels.
    RowLayout rowOf(ApplyGroupMember *page, int row)
    {
        return page->requestDelegate()->layoutInView(page->requestView(),
                                                     page->requestModel()->index(row, 0));
    }
};

TEST_F(ApplyGroupMemberTest, RowsShowCutNamesReasonAndTime)
{
    // The times in the simplified Chinese date pattern.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    signInAs(QStringLiteral("me"));
    // The second request has a null reason and a time that is not a number; both must leave their
    // text empty without costing the row.
    listReply(Json::array({request("七个字的名字呀", "六个字的名字", Json{{"beTimestamp", "1700000000000"}}),
                           request("Bob", "Cy", Json{{"beDesc", nullptr}, {"beTimestamp", "soon"}}),
                           request("六个字的名字", "五个字名字", Json::object())}));
    auto *page = openPage();
    ASSERT_EQ(page->requestModel()->rowCount(), 3);
    struct Case {
        int row;
        const char *title;
        const char *inviter;
        const char *invitee;
        const char *desc;
        bool hasTime;
    };
    // The inviter's name is cut after six characters and the invitee's after five. So "六个字的名字"
    // stays whole as inviter in row 2 but becomes "六个字的名..." as invitee in row 0, and the title
    // uses the same cut names.
    const Case cases[] = {
        {0, "七个字的名字...邀请六个字的名...进群", "七个字的名字...", "六个字的名...", "同事", true},
        {1, "Bob邀请Cy进群", "Bob", "Cy", "", false},
        {2, "六个字的名字邀请五个字名字进群", "六个字的名字", "五个字名字", "同事", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const RowLayout row = rowOf(page, c.row);
        EXPECT_EQ(row.text(QStringLiteral("title")), QString::fromUtf8(c.title));
        EXPECT_EQ(row.text(QStringLiteral("name:inviter")), QString::fromUtf8(c.inviter));
        EXPECT_EQ(row.text(QStringLiteral("name:invitee")), QString::fromUtf8(c.invitee));
        EXPECT_EQ(row.text(QStringLiteral("desc")), QString::fromUtf8(c.desc));
        EXPECT_EQ(row.text(QStringLiteral("time")).isEmpty(), !c.hasTime);
        // Only the shape of the time is matched, because the displayed hour depends on the local
        // time zone.
        if (c.hasTime)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d月\\d\\d日 \\d\\d:\\d\\d$"))
                            .match(row.text(QStringLiteral("time")))
                            .hasMatch());
        EXPECT_EQ(row.text(QStringLiteral("button:agree")), QStringLiteral("同意"));
        // The button has minimum sizes only, while the avatar must measure exactly 50 by 50.
        EXPECT_GE(row.rect(QStringLiteral("button:agree")).width(), 49);
        EXPECT_GE(row.rect(QStringLiteral("button:agree")).height(), 30);
        EXPECT_EQ(row.rect(QStringLiteral("avatar")).size(), QSize(50, 50));
    }
}

// "同意" sends the status back as it came (a number, or null), then reloads whatever the answer.
TEST_F(ApplyGroupMemberTest, AgreeSendsTheStatusBackAndReloadsEitherWay)
{
    signInAs(QStringLiteral("me"));
    // One status is a number and the other null, to follow both kinds through the agree request.
    listReply(Json::array(
        {request("Ann", "Bea", Json{{"status", 4}}), request("Cat", "Dan", Json{{"status", nullptr}})}));
    auto *page = openPage();
    ASSERT_EQ(page->requestModel()->rowCount(), 2);
    EXPECT_EQ(sent(kListPath).size(), 1);

    // The reload's answer is queued before the tap and lacks the agreed request, so the drop from
    // two rows to one shows that the new list was used.
    listReply(Json::array({request("Cat", "Dan", Json{{"status", nullptr}})}));
    tapRegion(page->requestView(), 0, QStringLiteral("button:agree"));
    settle();
    ASSERT_EQ(sent(kAgreePath).size(), 1);
    Json params = sentParams(sent(kAgreePath).first());
    // Comparing the dumped text checks the order of the keys along with their values, and that
    // srcFrom is the number 4 and not a text.
    EXPECT_EQ(
        params.dump(),
        R"({"gid":"g1","inviteUid":"u1","inviteNickName":"Ann","uid":"u2","nickName":"Bea","srcFrom":4})");
    // One list request came from opening the page and the second from agreeing.
    EXPECT_EQ(sent(kListPath).size(), 2);
    EXPECT_EQ(page->requestModel()->rowCount(), 1);

    refuseOnce(kAgreePath, QStringLiteral("处理失败"));
    // The empty list makes the reload after a refusal visible: the remaining row disappears
    // although agreeing failed.
    listReply(Json::array());
    tapRegion(page->requestView(), 0, QStringLiteral("button:agree"));
    settle();
    params = sentParams(sent(kAgreePath).last());
    // A null status has to stay null; turning it into 0 would fail here.
    EXPECT_TRUE(params["srcFrom"].is_null());
    EXPECT_EQ(sent(kListPath).size(), 3) << "reloaded after the refusal too";
    EXPECT_EQ(page->requestModel()->rowCount(), 0);
    EXPECT_EQ(toastText(), QStringLiteral("处理失败"));
}

// Only a successful list of readable requests replaces the rows.
TEST_F(ApplyGroupMemberTest, AFailedOrUnreadableLoadKeepsTheRows)
{
    signInAs(QStringLiteral("me"));
    listReply(Json::array({request("Ann", "Bea")}));
    auto *page = openPage();
    ASSERT_EQ(page->requestModel()->rowCount(), 1);
    struct Case {
        const char *name;
        std::int64_t status;
        Json data;
    };
    // The refused case carries an empty list, so accepting its data would clear the row. In the
    // third case one good request stands beside one with a numeric groupId, and the whole list
    // must be rejected, not just the bad element.
    const Case cases[] = {
        {"refused", 10001, Json::array()},
        {"not a list", 10000, Json::object()},
        {"an element of the wrong kind", 10000, Json::array({request("X", "Y"), Json{{"groupId", 7}}})},
        {"not an object", 10000, Json::array({"text"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        listReply(c.data, c.status);
        // Loading is called directly and run to its end, so the rows can be compared at once.
        run(page->loadData());
        ASSERT_EQ(page->requestModel()->rowCount(), 1);
        // The count alone could hide a replaced row, so the name confirms that it is still the
        // first request.
        EXPECT_EQ(page->requestModel()->requests().first().nickname, QStringLiteral("Ann"));
    }
    // This is the counterpart to the refused case: the same empty array with a success status does
    // replace the rows.
    listReply(Json::array());
    run(page->loadData());
    EXPECT_EQ(page->requestModel()->rowCount(), 0) << "an empty list empties the card";
}

} // namespace group_admin_pages_test
