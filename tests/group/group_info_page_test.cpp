/*
 * Drives the group pages of the user "me" (info, editing, notice) against a development service
 * running inside the test. A test usually puts a group into the service, loads it into the global
 * view models as the open chat, pushes a page on a navigator and clicks. It then compares what the
 * page shows, what the view models hold and which requests or frames the service received. Replies
 * arrive asynchronously, so checks come after waiting for a condition or draining pending events.
 * The view models, clocks and language are shared by all tests, which is why setup and teardown
 * reset several of them.
 */
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/components/cached_network_image.h"
#include "app/components/confirm_dialog.h"
#include "app/components/crop_head_image.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/generated/toolkit_locale.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/edit_group_info.h"
#include "app/views/chat/group/edit_group_notice.h"
#include "app/views/chat/group/group_notice.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/manage_group.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/screen/chat_group_info.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/widget/chat_conversation_settings.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/chat/widget/input_dialog.h"
#include "app/views/message/session_vm.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "l10n/s.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/support/http_test_support.h"
#include "tests/support/im_test_client.h"

namespace group_info_page_test {

// A narrow string, because it is compared directly with values in the service's JSON; Qt calls
// convert it where they need a QString.
constexpr const char *kGid = "g1";
constexpr const char *kGroupPrefix = "io-im/api/group/";

// My standing in the test group. The owner is also added with the admin flag, and the owner uid of
// the group is what sets the two apart.
enum class Role { owner, admin, member };

// The group pages of "me" against the devservice: a group "g1" whose chat is open, pages pushed on a root
// navigator (a page below, so they can be popped).
class GroupInfoPageTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        // With no transition time, a pushed or popped page is settled once the pending events are
        // drained.
        Navigator::setTransitionDurationMs(0);
        signIn(QStringLiteral("me"), QStringLiteral("Me"));
        // The conversations of an earlier test could still be in the shared list. They are dropped
        // before the restore, which needs the user signed in above.
        SessionVm::instance().clearAll();
        run(SessionVm::instance().restoreForUser(QStringLiteral("me")));
        GroupVm::instance().clearAll();
        m_host = std::make_unique<Navigator>();
        m_host->setRoot(true);
        m_host->resize(480, 760);
        // The blank bottom page makes the depth 1 when all pages under test are gone; tests of
        // leaving and closing wait for that number.
        m_host->pushPage(new QWidget, Navigator::Transition::none);
        m_host->show();
    }

    void TearDown() override
    {
        // Most tests never connect, so this must also work with no socket there. It comes first,
        // so that no message reaches pages or view models which are being taken down.
        WebSocketManager::disconnectIfPresent();
        // The pages go before the group records are cleared, so that clearing doesn't make them
        // redraw. The open chat is reset afterwards, when no page depends on it any more.
        m_host.reset();
        ChatVM::instance().setTargetId(QString(), 2);
        GroupVm::instance().clearAll();
        // Lets work queued by the teardown finish while the base fixture still stands.
        test_wait::drain();
        HttpTestBase::TearDown();
    }

    Navigator &host() { return *m_host; }
    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }

    // "g1" with me in `role` and `others` more members; its chat is open and loaded.
    void makeGroup(Role role, int others = 2, Json fields = Json::object())
    {
        // A test can pass its own name or further fields; without a name the group is called
        // "Trip", which several checks expect.
        fields["g_name"] = fields.value("g_name", "Trip");
        fields["g_owner_user_uid"] = role == Role::owner ? "me" : "u1";
        fields["max_member_count"] = "500";
        groups().addGroup(QString::fromLatin1(kGid), fields);
        groups().addMember(QString::fromLatin1(kGid), QStringLiteral("me"), QStringLiteral("Me"),
                           role != Role::member);
        // The further members are plain ones with predictable names: u1 is "Name1", u2 is "Name2"
        // and so on.
        for (int i = 1; i <= others; ++i)
            groups().addMember(QString::fromLatin1(kGid), QStringLiteral("u%1").arg(i),
                               QStringLiteral("Name%1").arg(i), false);
        if (role != Role::owner)
            groups().updateGroup(QString::fromLatin1(kGid), Json{{"g_owner_user_uid", "u1"}});
        // The count is a field of its own, stored as text, and includes me: three others give "4",
        // which the info page shows as 4/500.
        groups().updateGroup(QString::fromLatin1(kGid), Json{{"g_member_count", std::to_string(others + 1)}});
        openChat();
    }

    // The group pages show their content for the group whose chat is open, so the target is set
    // before the state is loaded. Without it they would show nothing but their title.
    void openChat()
    {
        ChatVM::instance().setTargetId(QString::fromLatin1(kGid), 2);
        run(GroupVm::instance().prepareCurrentGroupState(QString::fromLatin1(kGid)));
        test_wait::drain();
    }

    // Returns the page in its own type for the checks that follow. The navigator deletes a page
    // once it is popped, so the pointer must not be used after that.
    template <class Page> Page *push(Page *page)
    {
        m_host->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    ChatGroupInfo *openInfo()
    {
        auto *page = push(new ChatGroupInfo(QString::fromLatin1(kGid)));
        // The page's own reloads land before the test looks.
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        // An empty request list means that the replies are in; draining then runs what they queued
        // on the page.
        test_wait::drain();
        return page;
    }

    // Takes the last part of the path, for example "updateGroupName" for
    // io-im/api/group/updateGroupName, and returns the requests received for it in this test.
    QList<DevService::Request> groupRequests(const char *endpoint)
    {
        return dev().requestsFor(QString::fromLatin1(kGroupPrefix) + QString::fromLatin1(endpoint));
    }

    static void click(QAbstractButton *button)
    {
        // A fatal failure leaves this helper and not the calling test, so a test that reads on
        // through the same widget needs its own check for null.
        ASSERT_NE(button, nullptr);
        button->click();
        test_wait::drain();
    }

    // Null when the topmost widget is of another type, so the same call serves to show that a
    // dialog opened and that it closed.
    template <class W> W *top() { return qobject_cast<W *>(m_host->topWidget()); }

    // Needed before looking at frames, as group messages travel over the socket and not over HTTP.
    // The wait matters: without it a message could be sent before the connection stands.
    void connectIm()
    {
        WebSocketManager::create(ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(QStringLiteral("me")),
                                             QStringLiteral("tok-me"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }, 5000));
    }

    // The typeu-44 frames the service received from the client.
    QList<Json> groupMessageBodies()
    {
        QList<Json> bodies;
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            // A body that can't be parsed is added as null instead of being skipped, so the length
            // of the list stays the number of frames and can be compared with an earlier count.
            if (recorded.frame && recorded.frame->typeu == 44)
                bodies << json_util::parse(recorded.frame->dataContent.value_or(QString())).value_or(Json());
        }
        return bodies;
    }

    static SessionEntity conversation(const QString &id, bool pinned, qint64 time)
    {
        SessionEntity s;
        // The test group becomes a group conversation (2), any other id a one-to-one one (0).
        // Lookups pass the chat type along with the id, so it has to match.
        s.chatType = id == QLatin1String(kGid) ? 2 : 0;
        s.id = id;
        s.nickName = id;
        // Pinning is kept as the text "1" or "0", the same form the pin request sends.
        s.topping = pinned ? QStringLiteral("1") : QStringLiteral("0");
        s.msgTime2 = time;
        return s;
    }

private:
    std::unique_ptr<Navigator> m_host;
};

// ---- The info page ---------------------------------------------------------------------------------

TEST_F(GroupInfoPageTest, RowsAndEditRightsFollowTheRole)
{
    // What one role may see: the manage row, the exit row and the remove tile. `manage` also
    // stands for the right to edit, which is checked on the notice and edit pages.
    struct Case {
        Role role;
        bool manage;
        bool exit;
        bool removeTile;
    };
    // The owner can manage but finds no exit row, a plain member has the exit row and nothing to
    // manage, and an admin has both.
    const Case cases[] = {
        {Role::owner, true, false, true},
        {Role::admin, true, true, true},
        {Role::member, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.role));
        makeGroup(c.role);
        ChatGroupInfo *page = openInfo();
        // Asks whether the row is hidden within its page. Plain isVisible() would also depend on
        // whether the page and its parents are on show at that moment.
        EXPECT_EQ(page->manageRow()->isVisibleTo(page), c.manage);
        EXPECT_EQ(page->exitRow()->isVisibleTo(page), c.exit);
        QStringList tiles;
        for (QPushButton *tile : page->tiles())
            tiles << tile->accessibleName();
        // The tiles are compared in order: me first, then the others as they were added, then
        // invite, and last the remove tile for those who may use it.
        QStringList expected{QStringLiteral("me"), QStringLiteral("u1"), QStringLiteral("u2"),
                             QStringLiteral("invite")};
        if (c.removeTile)
            expected << QStringLiteral("remove");
        EXPECT_EQ(tiles, expected);

        auto *notice = push(new GroupNotice(QVariant(QString::fromLatin1(kGid))));
        EXPECT_EQ(notice->editButton()->isVisibleTo(notice), c.manage);
        auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));
        EXPECT_EQ(edit->changeAvatarButton()->isVisibleTo(edit), c.manage);
        // The row can be clicked in any role; what the role decides is whether a dialog opens. The
        // description row is checked in the same way below.
        click(edit->nameRow());
        EXPECT_EQ(top<InputLineDialog>() != nullptr, c.manage);
        // Closed only where it opened, so that the next row is clicked with the edit page on top
        // again, as the check of the top widget after both rows confirms.
        if (auto *dialog = top<InputLineDialog>())
            click(dialog->cancelButton());
        click(edit->descRow());
        EXPECT_EQ(top<InputDialog>() != nullptr, c.manage);
        if (auto *dialog = top<InputDialog>())
            click(dialog->cancelButton());
        EXPECT_EQ(host().topWidget(), edit);
        // The predicate accepts no page, so this clears the stack above the bottom page before the
        // next role is tried.
        host().popUntil([](QWidget *) { return false; });
        test_wait::drain();
        // The next round uses the same group id, so the group has to go from the service and from
        // the local records, or the old role could show through.
        groups().removeGroup(QString::fromLatin1(kGid));
        GroupVm::instance().clearAll();
    }
}

TEST_F(GroupInfoPageTest, TilesCountNamesAndTheirRoutes)
{
    // Four members: the first three, the invite and remove tiles.
    makeGroup(Role::owner, 3);
    // Five characters against four, either side of the limit for a tile: "ABCDE" is cut to
    // "ABCD..." and "ABCD" stays whole.
    groups().updateMember(QString::fromLatin1(kGid), QStringLiteral("u1"), Json{{"nickname", "ABCDE"}});
    groups().updateMember(QString::fromLatin1(kGid), QStringLiteral("u2"), Json{{"nickname", "ABCD"}});
    ChatGroupInfo *page = openInfo();
    // Three member tiles although there are four members, then invite at index 3 and remove at
    // index 4; the taps below use these indexes.
    ASSERT_EQ(page->tiles().size(), 5);
    auto nameOf = [](QPushButton *tile) {
        return tile->findChild<QLabel *>(QStringLiteral("groupInfoTileName"))->text();
    };
    EXPECT_EQ(page->tiles()[1]->accessibleName(), QStringLiteral("u1"));
    EXPECT_EQ(nameOf(page->tiles()[1]), QStringLiteral("ABCD..."));
    EXPECT_EQ(nameOf(page->tiles()[2]), QStringLiteral("ABCD"));
    // The complete text is read from the accessible name, so the check doesn't depend on how the
    // label lays it out.
    EXPECT_EQ(static_cast<QLabel *>(page->memberCount())->accessibleName(), QStringLiteral("4/500"));

    struct Tap {
        int tile;
        int use;
    };
    // Both tiles lead to the same member page, and the use type alone tells it whether to invite
    // or to remove.
    for (const Tap &tap :
         {Tap{3, MemberGroupArguments::inviteFriends}, Tap{4, MemberGroupArguments::removeMembers}}) {
        click(page->tiles()[tap.tile]);
        auto *picker = top<MemberGroup>();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->argument().has_value());
        EXPECT_EQ(picker->argument()->value<MemberGroupArguments>(),
                  (MemberGroupArguments{tap.use, QString::fromLatin1(kGid)}));
        // Brings the info page back on top before the next tile is tapped.
        host().pop();
        test_wait::drain();
    }
    click(page->membersRow());
    ASSERT_NE(top<MemberGroup>(), nullptr);
    // The members row opens the same page with use type 1, for this group.
    EXPECT_EQ(top<MemberGroup>()->argument()->value<MemberGroupArguments>().useType, 1);
    host().pop();
    test_wait::drain();
    click(page->manageRow());
    ASSERT_NE(top<ManageGroup>(), nullptr);
    // The manage page takes the bare group id as its argument, unlike the member page with its
    // structure of use and id.
    EXPECT_EQ(top<ManageGroup>()->argument()->toString(), QString::fromLatin1(kGid));
    host().pop();
    test_wait::drain();
    click(page->searchRow());
    ASSERT_NE(top<SearchChatHistory>(), nullptr);
}

// The desktop messages pane: the info page of a group I am a member of is open over its chat when I pick my
// own group in the list. The chat that leaves with it keeps away from the open conversation, so my group's
// chat stays the open one and its info page shows its tiles.
TEST_F(GroupInfoPageTest, TilesShowAfterThePaneMovedFromAnotherGroupsInfoPage)
{
    makeGroup(Role::owner, 2);
    const QString other = QStringLiteral("g0");
    groups().addGroup(other,
                      Json{{"g_name", "Other"}, {"g_owner_user_uid", "u1"}, {"max_member_count", "500"}});
    groups().addMember(other, QStringLiteral("u1"), QStringLiteral("Name1"), true);
    groups().addMember(other, QStringLiteral("me"), QStringLiteral("Me"), false);
    // makeGroup() left "g1" as the open chat. Closing it makes sure that the later target comes
    // from the chat page built by the pane.
    ChatVM::instance().setTargetId(QString(), 2);
    // Both groups are in my cached list, as after signing in.
    run(GroupVm::instance().getGroupList());

    // Pairs a key with a function that builds the chat when the pane asks for it. The inner
    // function copies the id, because `gid` is a reference that is gone by the time the page is
    // built.
    const auto chatOf = [](const QString &gid) {
        return Navigator::KeyedPage{gid, [gid]() -> QWidget * {
                                        SessionEntity conversation;
                                        conversation.id = gid;
                                        conversation.chatType = 2;
                                        conversation.nickName = gid;
                                        return new ChatGroup(QVariant::fromValue(conversation), [] {});
                                    }};
    };
    // Two steps on purpose: first the replies come in, then the work they queued runs.
    const auto settle = [] {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    };
    DesktopDetailNavigator pane(new QWidget, chatOf(other), [] {});
    pane.resize(480, 760);
    pane.show();
    settle();
    // Confirms the starting point: building the chat page has made its group the open
    // conversation. Without this the move below would prove nothing.
    ASSERT_EQ(ChatVM::instance().targetId(), other);
    pane.pushPage(new ChatGroupInfo(other), Navigator::Transition::none);
    settle();

    // The new key replaces the chat, and the info page above it goes too. The old chat is taken
    // down around the time the new one opens, which is the order this test is about.
    pane.setPage(chatOf(QString::fromLatin1(kGid)));
    settle();
    EXPECT_EQ(ChatVM::instance().targetId(), QString::fromLatin1(kGid));
    auto *info = new ChatGroupInfo(QString::fromLatin1(kGid));
    pane.pushPage(info, Navigator::Transition::none);
    settle();
    // Ownership is read from the record of the open group, so a target lost in the move would show
    // up here before the tiles are counted.
    EXPECT_TRUE(info->isOwner());
    // Three members, the invite and the remove tiles.
    ASSERT_EQ(info->tiles().size(), 5);
    EXPECT_EQ(info->tiles()[3]->accessibleName(), QStringLiteral("invite"));
    EXPECT_EQ(info->tiles()[4]->accessibleName(), QStringLiteral("remove"));
}

TEST_F(GroupInfoPageTest, GroupNumberRowAndCopy)
{
    // An empty group number counts as none, and the row is hidden instead of showing a blank
    // value.
    makeGroup(Role::member, 2, Json{{"groupNumber", ""}});
    ChatGroupInfo *page = openInfo();
    EXPECT_FALSE(page->numberRow()->isVisibleTo(page));

    groups().updateGroup(QString::fromLatin1(kGid),
                         Json{{"groupNumber", "8888888"}, {"beautifulAccount", true}});
    // Loads the record again without reopening the page; the page has to follow the change in the
    // view model by itself.
    run(GroupVm::instance().getGroupInfo(QString::fromLatin1(kGid)));
    test_wait::drain();
    ASSERT_TRUE(page->numberRow()->isVisibleTo(page));
    EXPECT_EQ(page->numberLabel()->text(), QStringLiteral("8888888"));
    EXPECT_TRUE(page->numberLabel()->font().bold());
    // The special look, bold and red, goes with the beautifulAccount flag and not with the number
    // itself. Once the flag is off again, the label loses its bold.
    EXPECT_EQ(page->numberLabel()->palette().color(QPalette::WindowText).rgba(), 0xFFE53935u);
    click(page->copyButton());
    EXPECT_EQ(toastText(), S::current()->general_copied());

    groups().updateGroup(QString::fromLatin1(kGid), Json{{"beautifulAccount", false}});
    run(GroupVm::instance().getGroupInfo(QString::fromLatin1(kGid)));
    test_wait::drain();
    EXPECT_FALSE(page->numberLabel()->font().bold());
}

// Goes through a refused save and then an accepted one with an empty text, with what the dialog
// remembers in between.
TEST_F(GroupInfoPageTest, NicknameDialogSavesOrStays)
{
    makeGroup(Role::member);
    ChatGroupInfo *page = openInfo();
    EXPECT_EQ(page->nicknameText(), QStringLiteral("Me"));

    // Refused: the dialog stays with what was typed, the record keeps its nickname.
    dev().setHandler(QStringLiteral("io-im/api/group/updateGroupUserNickName"),
                     [this](const DevService::Request &) {
                         // Answers with status 10001 and no data, the same status the service
                         // gives when someone may not change a group.
                         return std::optional<DevService::Reply>(
                             dev().envelopeReply(10001, std::nullopt, QStringLiteral("不行")));
                     });
    click(page->nicknameRow());
    auto *dialog = top<InputLineDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Me"));
    dialog->field()->setText(QStringLiteral("Traveller"));
    click(dialog->completeButton());
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    // The same dialog and not a new one, so the typed text is still there for another try.
    EXPECT_EQ(top<InputLineDialog>(), dialog);
    EXPECT_EQ(GroupVm::instance().getGroupInfoEntity(QString::fromLatin1(kGid)).nicknameInGroup(),
              QStringLiteral("Me"));
    click(dialog->cancelButton());

    // Accepted with an empty text: the dialog reopens with the last typed text, and my own nickname shows.
    dev().clearScripts();
    // Puts another nickname into the local record. When the dialog opens next, "Old" and the
    // remembered "Traveller" can be told apart, and a nickname that turns back to "Me" must come
    // from the save.
    GroupVm::instance().updateGroupInfoByGroupInfoEntity([] {
        GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(QString::fromLatin1(kGid));
        record.nickname_ingroup = QStringLiteral("Old");
        return record;
    }());
    click(page->nicknameRow());
    dialog = top<InputLineDialog>();
    ASSERT_NE(dialog, nullptr);
    // What was typed last wins over the record, even though that save was refused and the dialog
    // was then cancelled.
    EXPECT_EQ(dialog->text(), QStringLiteral("Traveller"));
    // Eleven digits go in and ten stay: the field cuts a text that is too long instead of refusing
    // it.
    dialog->field()->setText(QStringLiteral("01234567890"));
    EXPECT_EQ(dialog->text(), QStringLiteral("0123456789"));
    dialog->field()->clear();
    click(dialog->completeButton());
    ASSERT_TRUE(test_wait::until([&] { return top<InputLineDialog>() == nullptr; }, 5000));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    // An empty nickname in the group is allowed and means none, so the text falls back to my
    // account's own nickname, "Me".
    EXPECT_EQ(GroupVm::instance().getGroupInfoEntity(QString::fromLatin1(kGid)).nicknameInGroup(),
              QStringLiteral("Me"));
    EXPECT_EQ(page->nicknameLabel()->accessibleName(), QStringLiteral("Me"));
    const auto sent = groupRequests("updateGroupUserNickName");
    // The refused attempt and the accepted one. The lookup below uses "?" as its default, so a
    // request that leaves the key out would not pass for one that sends it empty.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().params().value("nickname_ingroup", "?"), "");
}

TEST_F(GroupInfoPageTest, SwitchesCarryTheGroupIdWithoutAConversation)
{
    makeGroup(Role::member);
    // Makes sure that the case is really the one without a conversation; otherwise the id could
    // come from the list and the test would prove nothing.
    ASSERT_FALSE(SessionVm::instance().getSessionByToUid(QString::fromLatin1(kGid), 2).has_value());
    ChatGroupInfo *page = openInfo();
    // With no conversation to show, the settings work on one made from the group itself: its id,
    // chat type 2 and its name.
    EXPECT_EQ(page->settings()->conversation().idText(), QString::fromLatin1(kGid));
    EXPECT_EQ(page->settings()->conversation().chatType, 2);
    EXPECT_EQ(page->settings()->conversation().nickName.value_or(QString()), QStringLiteral("Trip"));
    // The switch can't be used until its state is known, and a click on a disabled button would do
    // nothing.
    ASSERT_TRUE(test_wait::until([&] { return page->muteSwitch()->isEnabled(); }, 5000));

    click(page->muteSwitch());
    click(page->topSwitch());
    // The two requests are independent of each other, so the wait covers both before either one is
    // read.
    ASSERT_TRUE(test_wait::until(
        [this] {
            return !dev()
                        .requestsFor(
                            QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus"))
                        .isEmpty() &&
                   !dev()
                        .requestsFor(QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus"))
                        .isEmpty();
        },
        5000));
    const Json mute =
        dev()
            .lastRequest(QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus"))
            ->params();
    // The group id has to reach the service although there was no conversation. An empty id here
    // would mute nothing.
    EXPECT_EQ(mute.value("srcUid", ""), kGid);
    const Json top =
        dev().lastRequest(QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus"))->params();
    EXPECT_EQ(top.value("srcUid", ""), kGid);
    EXPECT_EQ(top.value("topping", ""), "1");
}

TEST_F(GroupInfoPageTest, ARefusedPinSpringsBack)
{
    makeGroup(Role::member);
    // Gives the pin something to act on: a conversation in the list that starts out unpinned.
    SessionVm::instance().updateOrAddSession(conversation(QString::fromLatin1(kGid), false, 1000));
    dev().setHandler(QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus"),
                     [this](const DevService::Request &) {
                         return std::optional<DevService::Reply>(
                             dev().envelopeReply(10001, std::nullopt, QStringLiteral("失败")));
                     });
    ChatGroupInfo *page = openInfo();
    // The switch moves at once (before any reply can come), then springs back.
    page->topSwitch()->click();
    // The button is clicked directly and not through the helper, which would drain events
    // afterwards and could let the refusal undo the switch before this line looks.
    EXPECT_TRUE(page->topSwitch()->isChecked());
    ASSERT_TRUE(test_wait::until([&] { return !page->topSwitch()->isChecked(); }, 5000));
    // The list must agree with the switch: a refused pin leaves the stored conversation unpinned.
    EXPECT_FALSE(SessionVm::instance().getSessionByToUid(QString::fromLatin1(kGid), 2)->isPinned());
}

TEST_F(GroupInfoPageTest, ClearAsksThenClearsThisGroup)
{
    makeGroup(Role::member);
    ChatGroupInfo *page = openInfo();
    click(page->clearRow());
    auto *confirm = host().topWidget()->findChild<QPushButton *>(QStringLiteral("confirmOk"));
    if (!confirm)
        confirm = qobject_cast<ConfirmDialog *>(host().topWidget())
                      ? host().topWidget()->findChild<QPushButton *>(QStringLiteral("confirmOk"))
                      : nullptr;
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    // The confirmation has to be accepted before anything is sent, and the request leaves
    // asynchronously, hence the wait before its fields are read.
    ASSERT_TRUE(test_wait::until(
        [this] {
            return !dev()
                        .requestsFor(QStringLiteral("io-im/api/cloudMessagesRecord/clearMessages"))
                        .isEmpty();
        },
        5000));
    // The group is named by fromId here, whereas the mute and pin requests call the same id
    // srcUid.
    EXPECT_EQ(dev()
                  .lastRequest(QStringLiteral("io-im/api/cloudMessagesRecord/clearMessages"))
                  ->params()
                  .value("fromId", ""),
              kGid);
    ASSERT_TRUE(test_wait::until([] { return toastText() == QStringLiteral("操作成功"); }, 5000));
}

TEST_F(GroupInfoPageTest, LeavingDropsGroupAndConversationAndGoesBackToTheFirstPage)
{
    makeGroup(Role::member);
    // The conversation is put both into the service and into the local list, so that its absence
    // at the end can't be due to its never having been there.
    ConversationEndpoints::of(dev()).putConversation(
        QStringLiteral("me"), Json{{"chatType", 2}, {"id", kGid}, {"nickName", "Trip"}});
    SessionVm::instance().updateOrAddSession(conversation(QString::fromLatin1(kGid), false, 1000));
    ChatGroupInfo *page = openInfo();
    push(new QWidget); // something between, as the chat screen would be
    host().pop();
    test_wait::drain();
    click(page->exitRow());
    // Leaving closes all pages above the bottom one, not just the info page. The requests that
    // follow are waited for separately, since the pages may go first.
    ASSERT_TRUE(test_wait::until([this] { return host().depth() == 1; }, 5000));
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    // Three places have to agree: the local group records, the conversation list and the service's
    // own list of members.
    EXPECT_FALSE(GroupVm::instance().groupMap().contains(QString::fromLatin1(kGid)));
    EXPECT_FALSE(SessionVm::instance().getSessionByToUid(QString::fromLatin1(kGid), 2).has_value());
    EXPECT_FALSE(groups().isMember(QString::fromLatin1(kGid), QStringLiteral("me")));
}

TEST_F(GroupInfoPageTest, CloseEventOfThisGroupClosesThePageAndThoseAbove)
{
    makeGroup(Role::owner);
    ChatGroupInfo *page = openInfo();
    // Turns null when the page is deleted, so the end of the page can be checked without touching
    // a dangling pointer.
    QPointer<ChatGroupInfo> guard(page);
    push(new ManageGroup(QVariant(QString::fromLatin1(kGid))));
    // The bottom page, the info page and the manage page. The info page lies beneath another one,
    // so closing it has to take the upper page along.
    ASSERT_EQ(host().depth(), 3);

    // An event for another group must leave the stack alone, since it goes to whoever listens on
    // the shared bus.
    app_main::eventBus().fire(CloseGroupInfoEvent{QStringLiteral("other"), 1});
    test_wait::drain();
    EXPECT_EQ(host().depth(), 3);

    // Both the info page and the manage page go, which leaves the bottom page and a depth of 1.
    app_main::eventBus().fire(CloseGroupInfoEvent{QString::fromLatin1(kGid), 2});
    ASSERT_TRUE(test_wait::until([this] { return host().depth() == 1; }, 5000));
    EXPECT_TRUE(test_wait::until([&] { return guard.isNull(); }, 5000));
}

// ---- Editing ---------------------------------------------------------------------------------------

TEST_F(GroupInfoPageTest, InputDialogLimitsAndCallsBackWhenEmpty)
{
    int calls = 0;
    // A start value that is not empty, so a callback with an empty text can be told from no
    // callback at all.
    QString got = QStringLiteral("unset");
    auto *dialog = new InputDialog(Qt::white, QStringLiteral("T"), 100, QStringLiteral("hint"), QString(),
                                   [&](const QString &text) {
                                       ++calls;
                                       got = text;
                                   });
    host().showDialogEntry(dialog);
    test_wait::drain();
    EXPECT_FALSE(dialog->field()->hasFocus());
    click(dialog->completeButton());
    // The dialog does not judge the text; whether an empty one is acceptable is left to the
    // callback.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, QString());
    EXPECT_EQ(host().topWidget(), dialog); // "完成" leaves closing to the opener
    // One character over the limit: 201 go in, 200 stay, and the counter shows the length after
    // the cut.
    dialog->field()->setPlainText(QString(201, QLatin1Char('x')));
    EXPECT_EQ(dialog->text().size(), 200);
    EXPECT_EQ(dialog->counter()->text(), QStringLiteral("200/200"));
    click(dialog->cancelButton());
    EXPECT_NE(host().topWidget(), dialog);
    // Still the one call from the complete button, so cancelling does not report a text.
    EXPECT_EQ(calls, 1);
}

TEST_F(GroupInfoPageTest, EmptyNameIsRefusedWithoutARequest)
{
    makeGroup(Role::owner);
    auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));
    EXPECT_EQ(edit->nameText(), QStringLiteral("Trip"));
    click(edit->nameRow());
    auto *dialog = top<InputLineDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->clear();
    click(dialog->completeButton());
    // An empty name closes the dialog and shows a hint, unlike a save refused by the service,
    // which keeps the nickname dialog open.
    EXPECT_EQ(top<InputLineDialog>(), nullptr);
    EXPECT_EQ(toastText(), QStringLiteral("请输入群名称"));
    test_wait::drain();
    EXPECT_TRUE(groupRequests("updateGroupName").isEmpty());

    // Calls the save step directly with an empty text. The description is refused in the same way,
    // with its own hint and again without a request.
    run(edit->editName(QString(), QString(), EditGroupInfo::description));
    EXPECT_EQ(toastText(), QStringLiteral("请输入群简介"));
    EXPECT_TRUE(groupRequests("updateGroupDesc").isEmpty());
}

TEST_F(GroupInfoPageTest, RenameRetitlesAndRaisesBelowThePinnedDescriptionLeavesTheList)
{
    makeGroup(Role::admin);
    // Each added conversation goes on top.
    SessionVm::instance().updateOrAddSession(conversation(QString::fromLatin1(kGid), false, 1000));
    SessionVm::instance().updateOrAddSession(conversation(QStringLiteral("newer"), false, 2000));
    SessionVm::instance().updateOrAddSession(conversation(QStringLiteral("pinned"), true, 3000));
    // The ids in list order, read anew at each call, so that the order can be compared before and
    // after a change.
    auto ids = [] {
        QStringList out;
        const auto &list = SessionVm::instance().sessionList();
        for (qsizetype i = 0; i < list.size(); ++i)
            out << list.at(i).idText();
        return out;
    };
    // The group was added first and therefore lies lowest; the pinned conversation is on top.
    ASSERT_EQ(ids(),
              (QStringList{QStringLiteral("pinned"), QStringLiteral("newer"), QString::fromLatin1(kGid)}));
    auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));

    click(edit->descRow());
    auto *desc = top<InputDialog>();
    ASSERT_NE(desc, nullptr);
    desc->field()->setPlainText(QStringLiteral("About us"));
    click(desc->completeButton());
    EXPECT_EQ(top<InputDialog>(), nullptr);
    ASSERT_TRUE(test_wait::until(
        [&] { return edit->descValue()->accessibleName() == QStringLiteral("About us"); }, 5000));
    // Saving a description must not move the conversation. The check comes after the new text is
    // shown, so the save has been through by then.
    EXPECT_EQ(ids(),
              (QStringList{QStringLiteral("pinned"), QStringLiteral("newer"), QString::fromLatin1(kGid)}));
    EXPECT_EQ(json_util::text(*groups().group(QString::fromLatin1(kGid)), "desc"),
              QStringLiteral("About us"));

    click(edit->nameRow());
    auto *name = top<InputLineDialog>();
    ASSERT_NE(name, nullptr);
    name->field()->setText(QStringLiteral("NewTrip"));
    click(name->completeButton());
    ASSERT_TRUE(test_wait::until(
        [&] { return edit->nameValue()->accessibleName() == QStringLiteral("NewTrip"); }, 5000));
    // The renamed group passes "newer" but stays below the pinned conversation: a rename counts as
    // fresh activity, and pinned ones still come first.
    EXPECT_EQ(ids(),
              (QStringList{QStringLiteral("pinned"), QString::fromLatin1(kGid), QStringLiteral("newer")}));
    EXPECT_EQ(
        SessionVm::instance().getSessionByToUid(QString::fromLatin1(kGid), 2)->nickName.value_or(QString()),
        QStringLiteral("NewTrip"));
    // The record has both edits, so the later rename did not overwrite the description saved
    // before it.
    EXPECT_EQ(edit->nameText(), QStringLiteral("NewTrip"));
    EXPECT_EQ(edit->descText(), QStringLiteral("About us"));
}

TEST_F(GroupInfoPageTest, TwoAvatarChangesEachLoadTheNewPicture)
{
    makeGroup(Role::owner);
    PickerHost pickers;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("pick.png"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    pickers.picker->answer = {picture};

    auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));
    // Before any change the address has no "&t=" part. It is kept as the base from which the later
    // addresses are checked.
    const QString plain = edit->avatarUrl();
    EXPECT_FALSE(plain.contains(QStringLiteral("&t=")));
    QStringList shown;
    const char *rows[] = {"avatarSheetAlbum", "avatarSheetCamera"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Each round has its own fixed time, 10:00 and then 10:01. Two quick uploads under one
        // time could end up with the same address, and the old picture would stay in the cache.
        app_clock::fix(QDateTime(QDate(2026, 5, 1), QTime(10, i)));
        click(edit->changeAvatarButton());
        QWidget *sheet = host().topWidget();
        ASSERT_EQ(sheet->objectName(), QStringLiteral("EditGroupAvatarSheet"));
        click(sheet->findChild<QPushButton *>(QString::fromLatin1(rows[i])));
        ASSERT_TRUE(test_wait::until([&] { return top<CropHeadImage>() != nullptr; }, 5000));
        click(top<CropHeadImage>()->completeButton());
        // Compares with the address shown last: the plain one in the first round, the one from the
        // first upload in the second.
        ASSERT_TRUE(test_wait::until(
            [&] { return edit->avatarUrl() != (shown.isEmpty() ? plain : shown.last()); }, 5000));
        shown << edit->avatarUrl();
        // The image widget must have taken over the new address as well, or the page would go on
        // showing the old picture.
        EXPECT_EQ(edit->avatar()->url(), edit->avatarUrl());
        EXPECT_TRUE(edit->avatarUrl().startsWith(plain + QStringLiteral("&t=")));
    }
    EXPECT_EQ(groupRequests("groupAvatarUploader").size(), 2);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_TRUE(groups().avatar(QString::fromLatin1(kGid)).has_value());

    // A cancelled pick changes nothing.
    pickers.picker->answer = {};
    click(edit->changeAvatarButton());
    click(host().topWidget()->findChild<QPushButton *>(QStringLiteral("avatarSheetAlbum")));
    test_wait::drain();
    EXPECT_EQ(top<EditGroupInfo>(), edit);
    // Still the two uploads from before: an empty answer from the picker leads neither to the crop
    // page nor to a request.
    EXPECT_EQ(groupRequests("groupAvatarUploader").size(), 2);
    // The fixed time is global, and later tests would otherwise go on seeing it.
    app_clock::useSystemClock();
}

TEST_F(GroupInfoPageTest, NotOpenGroupPagesShowTheirTitleOnly)
{
    makeGroup(Role::owner);
    // The group is loaded but another conversation is now the open one, which is what these pages
    // go by.
    ChatVM::instance().setTargetId(QStringLiteral("other"), 2);
    auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));
    // Null and not merely hidden: the rows are not built at all, so code that uses these getters
    // has to allow for null.
    EXPECT_EQ(edit->nameRow(), nullptr);
    auto *notice = push(new GroupNotice(QVariant(QString::fromLatin1(kGid))));
    EXPECT_EQ(notice->editButton(), nullptr);
    auto *editNotice = push(new EditGroupNotice(QVariant(QString::fromLatin1(kGid))));
    EXPECT_EQ(editNotice->field(), nullptr);
}

// Page titles come from the catalogue, so they follow the language (traditional Chinese here).
TEST_F(GroupInfoPageTest, TheEditPageTitleFollowsTheLanguage)
{
    makeGroup(Role::owner);
    struct Case {
        const char *region;
        QString title;
    };
    // An empty region stands for none: plain "zh" gives the simplified title, "TW" the traditional
    // one.
    const Case cases[] = {{"TW", QStringLiteral("編輯群資料")}, {"", QStringLiteral("编辑群资料")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        const QString region = QString::fromLatin1(c.region);
        // The language is loaded before the page is built, and each round pushes a new page, so no
        // title is carried over from the round before.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt,
                              region.isEmpty() ? std::nullopt : std::optional<QString>(region)});
        auto *edit = push(new EditGroupInfo(QVariant(QString::fromLatin1(kGid))));
        EXPECT_EQ(edit->navBar()->title(), c.title);
    }
}

// ---- Notice ----------------------------------------------------------------------------------------

TEST_F(GroupInfoPageTest, NoticePageShowsTheNoticeOrNothing)
{
    // The times in the simplified Chinese date pattern.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // An empty notice is treated like a missing one, and the whole content area stays hidden.
    makeGroup(Role::member, 2, Json{{"g_notice", ""}});
    auto *notice = push(new GroupNotice(QVariant(QString::fromLatin1(kGid))));
    EXPECT_FALSE(notice->content()->isVisibleTo(notice));

    // A local time turned into milliseconds; the page turns it back into local time, so the
    // expected text holds in any time zone.
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 7));
    groups().updateGroup(QString::fromLatin1(kGid),
                         Json{{"g_notice", "Bring water"},
                              {"g_notice_updateuid", "u1"},
                              {"g_notice_updatename", "Name1"},
                              {"g_notice_updatetime", std::to_string(when.toMSecsSinceEpoch())}});
    run(GroupVm::instance().getGroupInfo(QString::fromLatin1(kGid)));
    test_wait::drain();
    ASSERT_TRUE(notice->content()->isVisibleTo(notice));
    EXPECT_EQ(notice->noticeText()->text(), QStringLiteral("Bring water"));
    EXPECT_EQ(notice->editorName()->text(), QStringLiteral("Name1"));
    // Month, day, hour and minute are padded to two digits: 5 March, 9:07 becomes 03月05日 09:07.
    EXPECT_EQ(notice->timeLabel()->text(), QStringLiteral("03月05日 09:07"));
    EXPECT_EQ(notice->editorUid(), QStringLiteral("u1"));

    // A time that is not a number leaves the label empty instead of showing a made-up date.
    groups().updateGroup(QString::fromLatin1(kGid), Json{{"g_notice_updatetime", "soon"}});
    run(GroupVm::instance().getGroupInfo(QString::fromLatin1(kGid)));
    test_wait::drain();
    EXPECT_EQ(notice->timeLabel()->text(), QString());
}

TEST_F(GroupInfoPageTest, NoticeCounterFollowsTypingAndTemplate)
{
    makeGroup(Role::owner, 2, Json{{"g_notice", "Hi"}});
    auto *edit = push(new EditGroupNotice(QVariant(QString::fromLatin1(kGid))));
    EXPECT_EQ(edit->text(), QStringLiteral("Hi"));
    // The counter starts from the notice already there, "Hi" with 2 characters, and not from zero.
    EXPECT_EQ(edit->counter()->text(), QStringLiteral("2/200"));
    edit->field()->setPlainText(QStringLiteral("Hello"));
    EXPECT_EQ(edit->counter()->text(), QStringLiteral("5/200"));
    click(edit->templateButton());
    const QString tpl = S::current()->chat_group_info_edit_notice_template_content();
    // The template replaces what was typed; it is not added to it.
    EXPECT_EQ(edit->text(), tpl);
    EXPECT_EQ(edit->counter()->text(), QStringLiteral("%1/200").arg(tpl.size()));
    // Text set from code is cut just like typed text: 250 characters become 200 and the counter
    // stops at the limit.
    edit->field()->setPlainText(QString(250, QLatin1Char('n')));
    EXPECT_EQ(edit->counter()->text(), QStringLiteral("200/200"));
}

// Takes one notice through a refusal, a save and a clearing, counting after each step how many
// group messages went out.
TEST_F(GroupInfoPageTest, NoticeSaveClearRefuse)
{
    makeGroup(Role::owner, 2, Json{{"g_notice", "Old"}});
    connectIm();
    // Later counts are taken relative to this one, so frames sent while connecting don't matter.
    const int framesBefore = int(groupMessageBodies().size());

    // Refused: the page stays with its text and nothing is announced.
    dev().setHandler(QStringLiteral("io-im/api/group/updateGroupNotice"),
                     [this](const DevService::Request &) {
                         return std::optional<DevService::Reply>(
                             dev().envelopeReply(10001, std::nullopt, QStringLiteral("不行")));
                     });
    auto *edit = push(new EditGroupNotice(QVariant(QString::fromLatin1(kGid))));
    edit->field()->setPlainText(QStringLiteral("Meet at 8"));
    click(edit->completeButton());
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("Meet at 8"));
    // The announcement must wait for the service to accept the notice. Sending it earlier would
    // tell the members about a text that was never saved.
    EXPECT_EQ(groupMessageBodies().size(), framesBefore);

    // Saved: exactly one type-20 group message with the text, the page closes, the record reloads.
    dev().clearScripts();
    QPointer<EditGroupNotice> guard(edit);
    click(edit->completeButton());
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); }, 5000));
    // Waited for separately from the closing of the page, since the frame reaches the service on
    // its own way.
    ASSERT_TRUE(test_wait::until([&] { return groupMessageBodies().size() == framesBefore + 1; }, 5000));
    // The body carries the notice in "m", the group id in "t" and the message type in "ty".
    const Json body = groupMessageBodies().last();
    EXPECT_EQ(body.value("ty", 0), 20);
    EXPECT_EQ(body.value("m", ""), "Meet at 8");
    EXPECT_EQ(body.value("t", ""), kGid);
    ASSERT_TRUE(test_wait::until(
        [] {
            return GroupVm::instance()
                       .getGroupInfoEntity(QString::fromLatin1(kGid))
                       .g_notice.value_or(QString()) == QStringLiteral("Meet at 8");
        },
        5000));
    // The record names me as the editor, so it was loaded again from the service and not merely
    // patched with the new text.
    EXPECT_EQ(GroupVm::instance()
                  .getGroupInfoEntity(QString::fromLatin1(kGid))
                  .g_notice_updateuid.value_or(QString()),
              QStringLiteral("me"));

    // Cleared: asked first, then saved; no message goes out.
    edit = push(new EditGroupNotice(QVariant(QString::fromLatin1(kGid))));
    guard = edit;
    edit->field()->clear();
    click(edit->completeButton());
    auto *dialog = host().topWidget();
    // Clearing is confirmed first, so something other than the edit page has to be on top now.
    ASSERT_NE(dialog, edit);
    auto *question = dialog->findChild<QLabel *>(QStringLiteral("confirmMessage"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("是否清空群公告"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("confirmOk")));
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); }, 5000));
    // After clearing, the notice is unset in the record and not an empty string, so the check is
    // on has_value().
    ASSERT_TRUE(test_wait::until(
        [] {
            return !GroupVm::instance().getGroupInfoEntity(QString::fromLatin1(kGid)).g_notice.has_value();
        },
        5000));
    test_wait::drain();
    // The count has not moved since the save: members get no message about a cleared notice.
    EXPECT_EQ(groupMessageBodies().size(), framesBefore + 1);
    EXPECT_EQ(groupRequests("updateGroupNotice").last().params().value("g_notice", "?"), "");
}

// ---- The service's rules -----------------------------------------------------------------------------

TEST_F(GroupInfoPageTest, ServiceLetsOnlyOwnerAndAdminsEditAndRenamesToMembers)
{
    makeGroup(Role::member);
    // A second member is logged in before the rename, because the test looks at the frames this
    // session receives.
    auto other = ImTestClient::login(dev(), QStringLiteral("u2"));
    const QString gid = QString::fromLatin1(kGid);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("a.jpg"));
    {
        // The inner block closes the file, which writes its bytes out before the upload reads it.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }

    // A plain member changes nothing of the group's.
    EXPECT_EQ(run(ApiGroup::instance().modifyGroupName(gid, QStringLiteral("X"))).status, 10001);
    EXPECT_EQ(run(ApiGroup::instance().modifyGroupDesc(gid, QStringLiteral("X"))).status, 10001);
    EXPECT_EQ(run(ApiGroup::instance().modifyGroupNotice(gid, QStringLiteral("X"))).status, 10001);
    EXPECT_EQ(run(ApiGroup::instance().groupAvatarUploader(gid, picture)).status, 10001);
    // A status alone wouldn't show that nothing was written, so the stored group is compared as
    // well, together with the avatar.
    const Json unchanged = *groups().group(gid);
    EXPECT_EQ(json_util::text(unchanged, "g_name"), QStringLiteral("Trip"));
    EXPECT_EQ(json_util::text(unchanged, "g_notice"), QString());
    EXPECT_EQ(json_util::text(unchanged, "desc"), QString());
    EXPECT_FALSE(groups().avatar(gid).has_value());
    // ... but sets its own nickname in it.
    EXPECT_TRUE(run(ApiGroup::instance().modifyGroupNickName(gid, QStringLiteral("Mia"))).isSuccess());
    // The nickname belongs to a member and not to the group, so it is read from the group as "me"
    // sees it.
    EXPECT_EQ(json_util::text(groups().groupAs(gid, QStringLiteral("me")), "nickname_ingroup"),
              QStringLiteral("Mia"));

    // An admin renames: every member session hears the new name from the service.
    groups().updateMember(gid, QStringLiteral("me"), Json{{"isAdmin", "1"}});
    EXPECT_TRUE(run(ApiGroup::instance().modifyGroupName(gid, QStringLiteral("Hike"))).isSuccess());
    // The rename was sent by "me" over HTTP; the other session hears of it through one frame of
    // type 51 pushed by the service.
    ASSERT_TRUE(test_wait::until([&] { return other->dataFrames(51).size() == 1; }, 5000));
    const Protocol frame = other->dataFrames(51).first();
    // The sender is "0", the service itself, and not the admin who renamed the group.
    EXPECT_EQ(frame.from, QStringLiteral("0"));
    const Json rename = json_util::parse(frame.dataContent.value_or(QString())).value_or(Json());
    EXPECT_EQ(rename.value("nnewGroupName", ""), "Hike");
    EXPECT_EQ(rename.value("gid", ""), kGid);
    // The upload that was refused above succeeds with the same file, so the admin flag is what
    // made the difference.
    EXPECT_TRUE(run(ApiGroup::instance().groupAvatarUploader(gid, picture)).isSuccess());
    EXPECT_TRUE(groups().avatar(gid).has_value());
}

} // namespace group_info_page_test
