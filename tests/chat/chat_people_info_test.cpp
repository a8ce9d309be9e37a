/*
 * Drives the settings page of a one-to-one chat by clicking its rows and switches, then checks
 * what reached the devservice, the stores and the screen. Friends are put on the devservice and
 * fetched into the friend cache before a page opens; conversations, mute preferences and message
 * histories are seeded straight into their stores. These stores are shared and outlive a page, so
 * set-up resets the conversation list and the cases mostly use a different peer each. Actions
 * finish later than the click, so a test waits for the request, lets the answer settle and only
 * then checks that nothing more happened.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_workspace.h"
#include "app/http/http_request.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/report_detail_view.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/screen/chat_people_info.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/widget/chat_confirm_dialog.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/chat_screen_fixture.h"

namespace chat_people_info_test {

constexpr const char *kClearPath = "io-im/api/cloudMessagesRecord/clearMessages";
constexpr const char *kTopPath = "io-im/api/cloudMessagesRecord/setMessagesToppingStatus";
constexpr const char *kMutePath = "io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus";
// The typeu by which twoWayFrames() picks the two-way clear signal out of the data frames the
// devservice has recorded.
constexpr std::int64_t kTwoWayClearTypeu = 56;

// The chat settings page of a one-to-one conversation against the devservice: "me" signed in, friends in
// the friend cache, the page pushed on a root navigator.
class ChatPeopleInfoTest : public ChatScreenTest {
protected:
    // The base set-up comes first because it provides the navigator and the signed-in user that
    // the next steps rely on.
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        host().setRoot(true);
        resetSessions();
    }

    // An empty conversation list owned by "me" (its changes are refused for anyone else).
    void resetSessions()
    {
        // The clear comes before the restore, so conversations left by an earlier test are gone
        // when "me" becomes the owner.
        SessionVm::instance().clearAll();
        run(SessionVm::instance().restoreForUser(QStringLiteral("me")));
    }

    // Registers "me" and the given friends on the devservice, then loads them the way the app
    // does, through FriendVm. Each friend is named "Nick-" plus the id, and relation carries extra
    // fields such as friendRemark. Call it before opening a page, which reads the cache.
    void addFriends(const std::vector<std::pair<const char *, Json>> &friends)
    {
        ContactEndpoints &contacts = ContactEndpoints::of(dev());
        contacts.addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
        for (const auto &[uid, relation] : friends) {
            contacts.addUser(Json{{"user_uid", uid}, {"nickname", std::string("Nick-") + uid}});
            contacts.addFriend(QStringLiteral("me"), QString::fromUtf8(uid), relation);
        }
        foundations_test::run(FriendVm::instance().getFriendList(), 10000);
        // Checks that the cache holds just these friends. A failed ASSERT leaves this helper but
        // not the test that called it.
        ASSERT_EQ(FriendVm::instance().friendList().size(), qsizetype(friends.size()));
    }

    // Pushes the page on the given navigator, or on the root one when none is given, and lets its
    // start-up work run.
    ChatPeopleInfo *openPage(const QString &peer, Navigator *on = nullptr)
    {
        auto *page = new ChatPeopleInfo(peer);
        (on ? on : &host())->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    // A listed conversation with the peer (not pinned, not muted unless asked).
    static void listConversation(const QString &peer, bool pinned = false, bool muted = false)
    {
        SessionEntity s;
        s.chatType = 0;
        s.id = peer;
        s.nickName = peer;
        // The pin state is kept as the text "1" or "0", while the mute state is a number.
        s.topping = pinned ? QStringLiteral("1") : QStringLiteral("0");
        s.nodisturb = muted ? 1 : 0;
        // A last message that is not empty, so a test can see that clearing the history blanks it
        // in the listed row.
        s.message = QStringLiteral("old");
        SessionVm::instance().updateOrAddSession(s);
    }

    // The fingerprint doubles as the text. The sender is "me", and the date decides the place in
    // the history.
    static ChatRecord message(const QString &fp, std::int64_t date)
    {
        ChatRecord r;
        r.fingerPrintOfProtocal = fp;
        r.msgType = 0;
        r.text = fp;
        r.date = date;
        r.senderId = QStringLiteral("me");
        return r;
    }

    // Looks for an open confirm dialog among the navigator's own widgets, null when there is none.
    // Asking a particular navigator is what lets a test tell a dialog over the pane from one over
    // the whole window.
    static ChatConfirmDialog *dialogOn(Navigator &navigator)
    {
        for (QWidget *w : navigator.widgets()) {
            if (auto *dialog = qobject_cast<ChatConfirmDialog *>(w))
                return dialog;
        }
        return nullptr;
    }

    QList<DevService::Request> clears() { return dev().requestsFor(QString::fromLatin1(kClearPath)); }

    QList<Protocol> twoWayFrames()
    {
        QList<Protocol> frames;
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            // Recorded entries without a decoded frame are passed over before their typeu is read.
            if (recorded.frame && recorded.frame->typeu == kTwoWayClearTypeu)
                frames << *recorded.frame;
        }
        return frames;
    }

    // Every request has been answered and what its answer started has run.
    static void settle()
    {
        // An answer can start further work, so the queue is drained after the last request has
        // ended. Tests that expect something not to happen call this first.
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }

    // A conversation without a stored list gives the same empty result as one whose list was
    // emptied.
    static QStringList fps(const ChatVM::MessageList *list)
    {
        QStringList out;
        if (list) {
            for (const ChatRecord &r : *list)
                out << r.fingerPrintOfProtocal.value_or(QString());
        }
        return out;
    }

    // Local history: two messages with the peer and one in another conversation that ChatVM has open.
    static void seedHistories(const QString &peer)
    {
        ChatVM::instance().addMessage(message(QStringLiteral("a"), 1'700'000'000'000), peer, 0);
        ChatVM::instance().addMessage(message(QStringLiteral("b"), 1'700'000'060'000), peer, 0);
        // Opening "p9" last makes the conversation ChatVM shows differ from the page's peer. Code
        // that clears the open conversation instead of the peer's would lose "z" and be noticed.
        ChatVM::instance().setTargetId(QStringLiteral("p9"), 0);
        ChatVM::instance().addMessage(message(QStringLiteral("z"), 1'700'000'000'000), QStringLiteral("p9"),
                                      0);
    }
};

TEST_F(ChatPeopleInfoTest, TheProfileShowsThePeersRemarkElseNicknameAndFollowsTheFriendCache)
{
    addFriends({{"f1", Json{{"friendRemark", "老王"}}}, {"f2", Json::object()}});
    struct Case {
        const char *peer;
        const char *shown;
    };
    // A peer who is no friend shows no name, not the name of whoever the cache looked up last.
    for (const Case &c : {Case{"f1", "老王"}, Case{"f2", "Nick-f2"}, Case{"s1", ""}}) {
        SCOPED_TRACE(c.peer);
        // Leaves f2 as the friend looked up last before each page opens. For "s1", who is no
        // friend, a page that trusted that leftover would show "Nick-f2".
        FriendVm::instance().getFriendInfoByFakeUid(QStringLiteral("f2"));
        ChatPeopleInfo *page = openPage(QString::fromUtf8(c.peer));
        EXPECT_EQ(page->navBar()->title(), QStringLiteral("聊天信息"));
        EXPECT_EQ(page->nameLabel()->text(), QString::fromUtf8(c.shown));
        // Names are typed by other people, so markup in them must show as text and not be
        // rendered.
        EXPECT_EQ(page->nameLabel()->textFormat(), Qt::PlainText);
        // Opened without a listed conversation: a record carrying only the peer's id.
        EXPECT_EQ(page->conversation().idText(), QString::fromUtf8(c.peer));
        EXPECT_FALSE(page->conversation().topping.has_value());
        if (FriendVm::instance().isFriend(QString::fromUtf8(c.peer)))
            EXPECT_EQ(FriendVm::instance().currentFriend()->uid(), QString::fromUtf8(c.peer));
        host().pop();
        test_wait::drain();
    }

    ChatPeopleInfo *page = openPage(QStringLiteral("f1"));
    // The record the cache holds changes: the remark, and without one the name it carries.
    const auto setNames = [](const QString &remark, const QString &nickname) {
        // Changes the cached record and announces it through updateFriendInfo, so the open page
        // has to follow without being reopened.
        FriendRecord f1 = FriendVm::instance().getFriendInfoByUid(QStringLiteral("f1"));
        ASSERT_TRUE(f1);
        f1->friendRemark = remark;
        f1->nickname = nickname;
        FriendVm::instance().updateFriendInfo(f1);
    };
    setNames(QStringLiteral("王哥"), QStringLiteral("老王"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("王哥"));
    // With the remark empty the label falls back to the nickname, which is why both are set in one
    // step.
    setNames(QString(), QStringLiteral("Wang"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Wang"));
}

TEST_F(ChatPeopleInfoTest, TheSwitchesOpenWithTheConversationAndThePreference)
{
    struct Case {
        const char *peer;
        bool listed;
        bool pinned;
        bool mutedPreference;
    };
    const Case cases[] = {
        {"f1", true, true, true},   // listed, pinned and muted
        {"f2", true, false, false}, // listed, neither
        {"f3", false, false, true}, // not listed, muted by its preference
    };
    addFriends({{"f1", Json::object()}, {"f2", Json::object()}, {"f3", Json::object()}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.peer);
        const QString peer = QString::fromUtf8(c.peer);
        if (c.listed)
            listConversation(peer, c.pinned, c.mutedPreference);
        // The preference is written for every case, listed or not, since the mute switch also has
        // to be right for f3, which has no conversation to read it from.
        run(SpUtil::setMessageNotify(peer, 0, c.mutedPreference, QStringLiteral("me")));
        ChatPeopleInfo *page = openPage(peer);
        // The preference is read asynchronously, so the switch says nothing certain until
        // muteRead() is true.
        WAIT_TRUE(page->muteRead(), 5000);
        EXPECT_TRUE(page->muteSwitch()->isEnabled());
        EXPECT_EQ(page->muteSwitch()->isChecked(), c.mutedPreference);
        EXPECT_EQ(page->topSwitch()->isChecked(), c.pinned);
        // nickName is filled in by listConversation, so having one shows that the page took over
        // the listed conversation; otherwise it holds a record with just the id.
        EXPECT_EQ(page->conversation().nickName.has_value(), c.listed);
        host().pop();
        test_wait::drain();
    }
}

// Each case uses its own peer, so a pin or mute accepted for one cannot colour the next. Status
// 10000 is the accepted answer and 10001 the refused one.
TEST_F(ChatPeopleInfoTest, ASwitchShowsItsChangeAtOnceAndSpringsBackWhenTheServiceRefuses)
{
    struct Case {
        const char *name;
        const char *peer;
        bool top; // the pin switch, else do-not-disturb
        bool listed;
        std::int64_t status;
    };
    const Case cases[] = {
        {"pin accepted", "f1", true, true, 10000},
        {"pin refused", "f2", true, true, 10001},
        {"mute accepted", "f3", false, true, 10000},
        {"mute refused", "f4", false, true, 10001},
        {"mute of an unlisted conversation refused", "f5", false, false, 10001},
    };
    addFriends({{"f1", Json::object()},
                {"f2", Json::object()},
                {"f3", Json::object()},
                {"f4", Json::object()},
                {"f5", Json::object()}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString peer = QString::fromUtf8(c.peer);
        // Starts from not muted, so that one click asks for muting and a refusal has a known state
        // to return to.
        run(SpUtil::setMessageNotify(peer, 0, false, QStringLiteral("me")));
        if (c.listed)
            listConversation(peer);
        const QString path = QString::fromLatin1(c.top ? kTopPath : kMutePath);
        dev().clearRequests();
        // The answer is queued before the click that sends the request, so the click meets this
        // answer and not the devservice's normal one.
        dev().queueReply(path, DevService::plainReply(c.status, Json(), QStringLiteral("no")));
        ChatPeopleInfo *page = openPage(peer);
        WAIT_TRUE(page->muteRead(), 5000);
        ChatSettingSwitch *toggle = c.top ? page->topSwitch() : page->muteSwitch();
        ASSERT_FALSE(toggle->isChecked());

        QTest::mouseClick(toggle, Qt::LeftButton);
        // Before the service answers: the switch, the page's record and the listed row show the change.
        EXPECT_TRUE(toggle->isChecked());
        if (c.top) {
            EXPECT_EQ(page->conversation().topping, QStringLiteral("1"));
            // The shared conversation list is changed too, not just the page's copy, so the list
            // shows the pin before the answer arrives.
            EXPECT_TRUE(SessionVm::instance().getSessionByToUid(peer, 0)->isPinned());
        } else {
            EXPECT_TRUE(page->muted());
        }

        const bool accepted = c.status == 10000;
        WAIT_EQ(dev().requestsFor(path).size(), 1, 5000);
        const Json params = dev().requestsFor(path).first().params();
        EXPECT_EQ(params.value("srcUid", ""), c.peer);
        if (c.top)
            EXPECT_EQ(params.value("topping", ""), "1");
        else
            EXPECT_EQ(params.value("nodisturb", Json()).dump(), "1");
        settle();
        WAIT_EQ(toggle->isChecked(), accepted, 5000);
        // When the change is accepted the switch is already on, so the wait above passes at once.
        // Draining and checking again catches a switch that springs back late.
        test_wait::drain();
        EXPECT_EQ(toggle->isChecked(), accepted);
        // The stored preference must end where the switch does: true after an accepted mute, false
        // again after a refused one. This also covers f5, which has no listed row to check.
        if (!c.top)
            EXPECT_EQ(run(SpUtil::getMessageNotify(peer, 0)), accepted);
        if (c.listed) {
            const auto listed = SessionVm::instance().getSessionByToUid(peer, 0);
            EXPECT_EQ(c.top ? listed->isPinned() : listed->isMuted(), accepted);
        }
        host().pop();
        test_wait::drain();
    }
}

TEST_F(ChatPeopleInfoTest, TwoWayRevokeClearsThePagesPeerOnlyAndSignalsThePeerOnce)
{
    addFriends({{"f1", Json::object()}});
    // The signal to the peer travels over the IM connection and not over HTTP, so it has to be up
    // before the revoke.
    connectIm();
    listConversation(QStringLiteral("f1"));
    seedHistories(QStringLiteral("f1"));
    ChatPeopleInfo *page = openPage(QStringLiteral("f1"));

    QTest::mouseClick(page->revokeRow(), Qt::LeftButton);
    ChatConfirmDialog *dialog = dialogOn(host());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->titleLabel()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("双向撤回"));
    EXPECT_EQ(
        dialog->contentLabel()->text(),
        QStringLiteral(
            "聊天记录一键双向撤回，同时删除你和对方设备上的聊天记录，撤回数据多次覆盖删除，不可找回。"));
    // "取消" and "确定" in the app's language.
    EXPECT_EQ(dialog->cancelButton()->text(), S::current()->cancel());
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->sure());
    // Opening the dialog must not clear anything; the request waits for the confirm button.
    EXPECT_TRUE(clears().isEmpty());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    // The page's own request, then the store's: both for the page's peer, though ChatVM shows "p9".
    WAIT_EQ(clears().size(), 2, 5000);
    settle();
    for (const auto &request : clears())
        EXPECT_EQ(request.params().value("fromId", ""), "f1");
    EXPECT_TRUE(fps(ChatVM::instance().messageList(QStringLiteral("f1"), 0)).isEmpty());
    // The conversation ChatVM has open keeps its message, although the clearing ran while it was
    // shown.
    EXPECT_EQ(fps(ChatVM::instance().messageList(QStringLiteral("p9"), 0)), QStringList{QStringLiteral("z")});
    // The row itself stays in the conversation list; its last message is what gets emptied.
    EXPECT_EQ(SessionVm::instance().getSessionByToUid(QStringLiteral("f1"), 0)->message.value_or(QString()),
              QString());
    // Two HTTP requests are expected but just one signal. It is addressed to the peer and carries
    // the id of "me", which names the conversation from the peer's side.
    WAIT_EQ(twoWayFrames().size(), 1, 5000);
    EXPECT_EQ(twoWayFrames().first().to, QStringLiteral("f1"));
    EXPECT_EQ(twoWayFrames().first().dataContent, QStringLiteral("me"));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    EXPECT_EQ(dialogOn(host()), nullptr);
}

// Both cases stop after the page's own request: the store's clear, the signal to the peer and the
// success message belong to an accepted answer that finds the page still there.
TEST_F(ChatPeopleInfoTest, TwoWayRevokeRefusedOrAbandonedClearsAndSendsNothing)
{
    addFriends({{"f1", Json::object()}});
    connectIm();
    struct Case {
        const char *name;
        bool refused;
        bool closePage;
    };
    for (const Case &c : {Case{"refused", true, false}, Case{"page closed before the answer", false, true}}) {
        SCOPED_TRACE(c.name);
        dev().clearRequests();
        seedHistories(QStringLiteral("f1"));
        if (c.refused)
            dev().queueReply(QString::fromLatin1(kClearPath),
                             DevService::plainReply(10001, Json(), QStringLiteral("no")));
        ChatPeopleInfo *page = openPage(QStringLiteral("f1"));
        QTest::mouseClick(page->revokeRow(), Qt::LeftButton);
        ASSERT_NE(dialogOn(host()), nullptr);
        QTest::mouseClick(dialogOn(host())->confirmButton(), Qt::LeftButton);
        // The route goes away right after the click, before the test waits for any answer, so the
        // accepted reply arrives with no page left.
        if (c.closePage)
            host().removeRoute(page);
        WAIT_EQ(clears().size(), 1, 5000);
        settle();
        // A second request would mean that the store's clear had started as well. Counting again
        // after settle() gives it time to show up.
        EXPECT_EQ(clears().size(), 1);
        EXPECT_EQ(fps(ChatVM::instance().messageList(QStringLiteral("f1"), 0)),
                  (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        EXPECT_TRUE(twoWayFrames().isEmpty());
        if (c.refused)
            EXPECT_EQ(toastText(), QStringLiteral("清空失败，请稍后再试！"));
        else
            EXPECT_NE(toastText(), QStringLiteral("操作成功"));
        // In the other case the page has been removed already, and a pop would take away something
        // else.
        if (!c.closePage)
            host().pop();
        test_wait::drain();
    }
}

TEST_F(ChatPeopleInfoTest, TwoWayRevokeWithSomeoneWhoIsNoFriendOnlySaysSo)
{
    addFriends({{"f1", Json::object()}});
    ChatPeopleInfo *page = openPage(QStringLiteral("s1"));
    // The page for someone who is no friend still opens and offers the row; the check comes at the
    // click, before a dialog or request.
    QTest::mouseClick(page->revokeRow(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(toastText(), QStringLiteral("不是好友关系，无法发送消息"));
    EXPECT_EQ(dialogOn(host()), nullptr);
    EXPECT_TRUE(clears().isEmpty());
}

TEST_F(ChatPeopleInfoTest, ClearingTheHistoryAsksWithoutTitleAndClearsOnlyThePagesPeer)
{
    addFriends({{"f1", Json::object()}});
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        dev().clearRequests();
        seedHistories(QStringLiteral("f1"));
        ChatPeopleInfo *page = openPage(QStringLiteral("f1"));
        QTest::mouseClick(page->clearRow(), Qt::LeftButton);
        ChatConfirmDialog *dialog = dialogOn(host());
        ASSERT_NE(dialog, nullptr);
        // This question has no title, unlike the two-way revoke, so the label must be hidden
        // within the dialog and not merely empty.
        EXPECT_FALSE(dialog->titleLabel()->isVisibleTo(dialog));
        EXPECT_EQ(dialog->contentLabel()->text(), QStringLiteral("确定要清空聊天记录？"));
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        test_wait::drain();
        EXPECT_EQ(dialogOn(host()), nullptr);
        if (confirm) {
            // One request here, where the two-way revoke makes two: this path has no separate
            // request of the page's own.
            WAIT_EQ(clears().size(), 1, 5000);
            settle();
            EXPECT_EQ(clears().first().params().value("fromId", ""), "f1");
            EXPECT_TRUE(fps(ChatVM::instance().messageList(QStringLiteral("f1"), 0)).isEmpty());
            EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
        } else {
            // Gives a request wrongly started by "cancel" time to appear before its absence is
            // checked. Both seeded messages must still be there.
            settle();
            EXPECT_TRUE(clears().isEmpty());
            EXPECT_EQ(fps(ChatVM::instance().messageList(QStringLiteral("f1"), 0)).size(), 2);
        }
        EXPECT_EQ(fps(ChatVM::instance().messageList(QStringLiteral("p9"), 0)),
                  QStringList{QStringLiteral("z")});
        host().pop();
        test_wait::drain();
    }
}

TEST_F(ChatPeopleInfoTest, InTheDetailPaneTheDialogsCoverOnlyThePane)
{
    addFriends({{"f1", Json::object()}});
    auto *shell = new QWidget;
    auto *row = new QHBoxLayout(shell);
    auto *pane = new QWidget(shell);
    // Marks the widget as the detail pane before the page opens in it. The pane has its own
    // navigator, nested inside the shell that sits on the root navigator, so there are two places
    // a dialog could go.
    desktop_workspace::markDetailPane(pane);
    auto *paneLayout = new QVBoxLayout(pane);
    auto *paneNavigator = new Navigator(pane);
    paneLayout->addWidget(paneNavigator);
    row->addWidget(new QWidget(shell));
    row->addWidget(pane);
    host().pushPage(shell, Navigator::Transition::none);
    ChatPeopleInfo *inPane = openPage(QStringLiteral("f1"), paneNavigator);

    for (QPushButton *rowButton : {inPane->clearRow(), inPane->revokeRow()}) {
        SCOPED_TRACE(rowButton->objectName().toStdString());
        QTest::mouseClick(rowButton, Qt::LeftButton);
        // The dialog must be on the pane's navigator and absent from the root one, where it would
        // cover the empty column beside the pane as well.
        ASSERT_NE(dialogOn(*paneNavigator), nullptr);
        EXPECT_EQ(dialogOn(host()), nullptr);
        QTest::mouseClick(dialogOn(*paneNavigator)->cancelButton(), Qt::LeftButton);
        test_wait::drain();
        EXPECT_EQ(dialogOn(*paneNavigator), nullptr);
    }
    EXPECT_TRUE(clears().isEmpty());
}

TEST_F(ChatPeopleInfoTest, TheRowsOpenSearchReportAndProfileForThePeer)
{
    addFriends({{"f1", Json{{"friendRemark", "老王"}}}});
    ChatPeopleInfo *page = openPage(QStringLiteral("f1"));

    QTest::mouseClick(page->searchRow(), Qt::LeftButton);
    // The screen may open some time after the click, so the test waits for the type of the top
    // widget before casting it.
    WAIT_TRUE(qobject_cast<SearchChatHistory *>(host().topWidget()) != nullptr, 5000);
    auto *search = qobject_cast<SearchChatHistory *>(host().topWidget());
    EXPECT_EQ(search->targetId(), QStringLiteral("f1"));
    EXPECT_EQ(search->chatType(), 0);
    EXPECT_EQ(search->keyword(), QString());
    EXPECT_EQ(search->title(), QStringLiteral("搜索聊天记录"));
    host().pop();
    test_wait::drain();

    QTest::mouseClick(page->reportRow(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<ReportSelectView *>(host().topWidget()) != nullptr, 5000);
    auto *report = qobject_cast<ReportSelectView *>(host().topWidget());
    EXPECT_EQ(report->reportType(), 0);
    EXPECT_EQ(report->targetId(), QStringLiteral("f1"));
    EXPECT_EQ(report->evidenceIds(), std::nullopt);
    // The report carries the name shown on the page, here the remark and not the nickname
    // "Nick-f1".
    EXPECT_EQ(report->targetName(), QStringLiteral("老王"));
    // "下一步" puts the detail page in the list's place: its back returns to the chat settings.
    QTest::mouseClick(report->nextButton(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<ReportDetailView *>(host().topWidget()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<ReportDetailView *>(host().topWidget())->targetId(), QStringLiteral("f1"));
    host().pop();
    test_wait::drain();
    // One pop is enough to get back to this very page, so the selection page was replaced and not
    // left underneath.
    EXPECT_EQ(host().topWidget(), page);

    QTest::mouseClick(page->avatar(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<FriendInfo *>(host().topWidget()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<FriendInfo *>(host().topWidget())->srcFrom(), 4);
}

} // namespace chat_people_info_test
