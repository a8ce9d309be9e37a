/*
 * Drives the contacts tab and the pages reached from it (new friends, adding a friend, confirming
 * a request) against the test service, with taps, typed text and a manual clock. HTTP answers come
 * from the service, while friend requests and their answers travel as data frames over the IM
 * link, which a test must bring up with connectIm before a frame can leave. The base fixture signs
 * in "me" and saves the static delays it changes; a second one puts the tab into a window wide
 * enough for list and detail. Tests compare three places: what the widgets show, what the friend
 * cache holds and what the service received.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/components/card_menu.h"
#include "app/components/f_nav_bar.h"
#include "app/components/qr_code_view.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/router/login_router.h"
#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/sp_util.h"
#include "app/utils/utils.h"
#include "app/views/contact/add_friend_confirm.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/new_friends.h"
#include "app/views/contact/utils/friend_frames.h"
#include "app/views/contact/utils/qr_data_util.h"
#include "app/views/contact/utils/qr_suc_entity.h"
#include "app/views/contact/vm/contact_view_model.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/index_bar.h"
#include "app/views/my/my_info.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "l10n/s.h"
#include "tests/contact/contact_pages_fixture.h"

namespace contact_tab_test {

namespace {

const QString kMe = QStringLiteral("me");
const QString kRequestPath = QStringLiteral("io-im/api/friends/getOfflineFriendsRequest");
const QString kCheckPath = QStringLiteral("io-im/api/friends/addFriendsCheckCount");
const QString kSearchPath = QStringLiteral("io-im/api/friends/getFriendsInfo");
// Looked up at each call, so the text follows the language in force at that moment.
QString noNetwork()
{
    return S::current()->general_check_network();
}

// Returns the keys in the order the object holds them, which lets the tests pin the order in which
// a frame's body is written.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// "me" (with a phone, so signed in) against the devservice, the IM link up on request.
class ContactTabTest : public ContactPagesTest {
protected:
    // Extends the base setup, which has already signed in "me"; the patch at the end needs that
    // current user.
    void SetUp() override
    {
        ContactPagesTest::SetUp();
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(10);
        // These durations are static and outlive a test, so the values found here are put back in
        // TearDown.
        m_reloadDelay = NewFriends::reloadDelay;
        m_letterScroll = Contact::letterScrollDuration;
        // With no duration a letter scroll ends at once, and a test may read the scroll bar
        // straight after it. The test of the eased scroll sets its own value.
        Contact::letterScrollDuration = std::chrono::milliseconds(0);
        UserInfoVm::instance().patchCurrentUser(
            [](AuthedInfo &me) {
                // The phone is what makes "me" count as signed in here: without it the tab does
                // not ask for the request count. The search page also compares typed text with the
                // phone and the account number.
                me.phone = QStringLiteral("13900000000");
                me.accountNumber = QStringLiteral("me001");
            },
            true);
    }

    void TearDown() override
    {
        NewFriends::reloadDelay = m_reloadDelay;
        Contact::letterScrollDuration = m_letterScroll;
        // The link is closed and pending events run while the service it talks to still exists;
        // the base teardown comes last.
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        ContactPagesTest::TearDown();
    }

    void connectIm()
    {
        WebSocketManager::create(
            ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(kMe), QStringLiteral("tok"), 0},
            std::make_shared<ChatMessageEventListener>());
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on without a link.
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }));
    }

    // Data frames of one kind the client sent, as the service received them.
    QList<Protocol> framesSent(std::int64_t typeu)
    {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : dev().im().framesOfType(Protocol::kData)) {
            // Recorded entries without a readable frame are skipped. In these tests 5 is a friend
            // request, 8 an acceptance and 9 a refusal.
            if (f.frame && f.frame->typeu == typeu)
                out << *f.frame;
        }
        return out;
    }

    static Json bodyOf(const Protocol &frame)
    {
        // Content that is absent or is no JSON gives a null value, for which keysOf returns an
        // empty list, so the comparison fails without a crash.
        return json_util::parse(frame.dataContent.value_or(QString())).value_or(Json());
    }

    // A pending request of `uid` to "me".
    void requestFrom(const QString &uid, const QString &nickname,
                     const QString &message = QStringLiteral("hi"))
    {
        // The sender has to exist in the service before the request that names them.
        person(uid, nickname);
        contacts().addFriendRequest(kMe, uid, message, 1700000000000);
    }

    NewFriends *openNewFriends()
    {
        auto *page = push(new NewFriends);
        // Waits for the first load, so the rows are there when the page is returned.
        settle();
        return page;
    }

    static QString regionText(NewFriends *page, int row, const QString &region)
    {
        const QModelIndex index = page->list()->model()->index(row, 0);
        // Reads the text from the layout the delegate paints by, as the rows are painted and have
        // no widgets to ask.
        return page->delegate()->layoutInView(page->list(), index).text(region);
    }

    static void tapRegion(NewFriends *page, int row, const QString &region)
    {
        const QModelIndex index = page->list()->model()->index(row, 0);
        // The region is located anew for each tap, since its place changes when rows leave the
        // list.
        const QRect rect = page->delegate()->layoutInView(page->list(), index).rect(region);
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, rect.center());
        test_wait::drain();
    }

    static int rows(NewFriends *page) { return page->list()->model()->rowCount(); }

    // Puts up a toast of its own, so that the next one a page shows is told apart from an earlier one.
    static void markToast()
    {
        // Without it, the second of two equal messages could not be told from the first still
        // being shown.
        IMToast::showDetached(QStringLiteral("-"));
        test_wait::drain();
        ASSERT_EQ(toastText(), QStringLiteral("-"));
    }

    // "同意" and then "拒绝" on the first row when no frame can go out: the row stays, the page says why and
    // nothing reloads after the delay.
    void expectAnswersKeepTheFirstRow(NewFriends *page)
    {
        // The second pass works on the same row, which is possible only because the first one left
        // it in place.
        for (const QString &region : {QStringLiteral("button:agree"), QStringLiteral("button:refuse")}) {
            SCOPED_TRACE(region.toStdString());
            markToast();
            // Counted before the tap, so a reload started at once would show as well as one after
            // the delay.
            const int loads = requestCount(kRequestPath);
            tapRegion(page, 0, region);
            settle();
            EXPECT_EQ(rows(page), 1);
            EXPECT_EQ(toastText(), noNetwork());
            // Moves the clock by the full delay; a reload wrongly scheduled by the failed answer
            // would fire now.
            ui_clock::advance(NewFriends::reloadDelay);
            settle();
            EXPECT_EQ(requestCount(kRequestPath), loads) << "nothing reloads";
        }
    }

    std::chrono::milliseconds m_reloadDelay{};
    std::chrono::milliseconds m_letterScroll{};
};

// ---- New friends ------------------------------------------------------------------------------------

TEST_F(ContactTabTest, NewFriendsListsRequestsCutsLongNamesAndSetsTheBadge)
{
    // Nine letters are cut to eight with "..." behind them, while the next name has exactly eight
    // characters and stays whole.
    requestFrom(QStringLiteral("a"), QStringLiteral("ABCDEFGHI"), QStringLiteral("我是甲"));
    requestFrom(QStringLiteral("b"), QStringLiteral("乙八个字的名字呀"));
    requestFrom(QStringLiteral("c"), QStringLiteral("Cat"));
    NewFriends *page = openNewFriends();
    ASSERT_EQ(rows(page), 3);
    // Loading the list sets the badge too: three requests, three on the badge.
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 3);
    EXPECT_EQ(regionText(page, 0, QStringLiteral("name")), QStringLiteral("ABCDEFGH..."));
    EXPECT_EQ(regionText(page, 1, QStringLiteral("name")), QStringLiteral("乙八个字的名字呀")); // 8: not cut
    EXPECT_EQ(regionText(page, 0, QStringLiteral("message")), QStringLiteral("我是甲"));
    // The moment is the one requestFrom stores. The expected text goes through the same formatter,
    // so the check does not depend on the machine's time zone.
    EXPECT_EQ(regionText(page, 0, QStringLiteral("time")),
              Utils::timestampToDateNoYear(QStringLiteral("1700000000000")));
    EXPECT_FALSE(regionText(page, 0, QStringLiteral("time")).isEmpty());
    EXPECT_EQ(regionText(page, 0, QStringLiteral("button:agree")), QStringLiteral("同意"));
    EXPECT_EQ(regionText(page, 0, QStringLiteral("button:refuse")), QStringLiteral("拒绝"));
}

TEST_F(ContactTabTest, NewFriendsEmptyListZeroesTheBadgeAndNoDataChangesNothing)
{
    // Starts from a wrong value, so the 0 below can only come from the load.
    vm().resetUnhandledFriendRequestCount(5);
    NewFriends *page = openNewFriends();
    EXPECT_EQ(rows(page), 0);
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 0) << "\"[]\" sets the badge to 0";
    // A loaded empty list is a value and not the same as nothing loaded yet.
    ASSERT_TRUE(page->viewModel()->requests().has_value());

    requestFrom(QStringLiteral("a"), QStringLiteral("Ann"));
    run(page->viewModel()->getNewFriendList());
    ASSERT_EQ(rows(page), 1);
    // A success status without data. It is used up by one request, so the queue has to be filled
    // again for the next case.
    dev().queueReply(kRequestPath, dev().envelopeReply(10000, std::nullopt));
    // Seven matches neither the single row nor zero, so a badge recomputed from the list would be
    // noticed.
    vm().resetUnhandledFriendRequestCount(7);
    run(page->viewModel()->getNewFriendList());
    EXPECT_EQ(rows(page), 1) << "a reply without data keeps the list";
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 7) << "and the badge";
    // Data is present this time but has the wrong shape; the list must survive that too.
    dev().queueReply(kRequestPath, dev().envelopeReply(10000, Json::object()));
    run(page->viewModel()->getNewFriendList());
    EXPECT_EQ(rows(page), 1) << "data that is no list keeps the list";
}

// Follows one acceptance from the tap to the delayed reload: frame sent, row dropped at once,
// friendship made by the service, then friends, badge and list loaded again.
TEST_F(ContactTabTest, AcceptSendsOneFrameDropsTheRowAndReloadsAfterTheDelay)
{
    connectIm();
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    requestFrom(QStringLiteral("bob"), QStringLiteral("Bob"));
    NewFriends *page = openNewFriends();
    ASSERT_EQ(rows(page), 2);
    tapRegion(page, 0, QStringLiteral("button:agree"));
    settle();
    // Waited for, because the frame arrives at the service through a socket and not within the
    // tap.
    ASSERT_TRUE(test_wait::until([&] { return framesSent(8).size() == 1; }));
    const Protocol frame = framesSent(8).first();
    // Addressed to "0" and not to Ann; she appears only in the body, as srcUserUid.
    EXPECT_EQ(frame.to, QStringLiteral("0"));
    EXPECT_EQ(frame.from, ImClientPlatform::desktop.sessionIdFor(kMe));
    const Json body = bodyOf(frame);
    EXPECT_EQ(keysOf(body), (QStringList{"srcUserUid", "localUserUid", "localUserNickName"}));
    EXPECT_EQ(json_util::text(body, "srcUserUid"), QStringLiteral("ann"));
    EXPECT_EQ(json_util::text(body, "localUserUid"), kMe);
    EXPECT_EQ(json_util::text(body, "localUserNickName"), QStringLiteral("Me"));
    // The row has gone before any reload, so Bob has moved up to index 0.
    ASSERT_EQ(rows(page), 1);
    EXPECT_EQ(regionText(page, 0, QStringLiteral("name")), QStringLiteral("Bob"));

    // The service made the friendship; the reloads come a second later, not before.
    ASSERT_TRUE(test_wait::until([&] { return contacts().isFriend(kMe, QStringLiteral("ann")); }));
    // Taken after the friendship exists, so the reload is measured from here on.
    const int loadsBefore = requestCount(kRequestPath);
    // One millisecond short of the delay nothing may load; the last one below sets it off. At a
    // delay of 1000 ms these steps would be 999 and 1.
    ui_clock::advance(NewFriends::reloadDelay - std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(requestCount(kRequestPath), loadsBefore);
    ui_clock::advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test_wait::until([&] { return vm().isFriend(QStringLiteral("ann")); }));
    settle();
    EXPECT_GT(requestCount(kRequestPath), loadsBefore);
    // Ann's request is settled and Bob's remains, so the reloaded badge and list both show one.
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 1);
    EXPECT_EQ(rows(page), 1);
}

TEST_F(ContactTabTest, AcceptRefusedByTheCheckKeepsTheRowAndSendsNothing)
{
    connectIm();
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    // An acceptance asks the service first whether another friend is allowed; this makes that
    // check fail with its own message.
    contacts().setCheckCountRefusal(std::make_pair(qint64(10001), QStringLiteral("好友已满")));
    NewFriends *page = openNewFriends();
    tapRegion(page, 0, QStringLiteral("button:agree"));
    settle();
    // The check went out once and stopped the rest: no frame leaves, the row stays and the
    // service's message is shown.
    EXPECT_EQ(requestCount(kCheckPath), 1);
    EXPECT_EQ(rows(page), 1);
    EXPECT_TRUE(framesSent(8).isEmpty());
    EXPECT_EQ(toastText(), QStringLiteral("好友已满"));
}

TEST_F(ContactTabTest, RefuseSendsOneFrameWithoutHttpAndReloadsOnlyTheCache)
{
    connectIm();
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    NewFriends *page = openNewFriends();
    // The baseline after the page's own load, against which the reload below is counted.
    const int loads = requestCount(kRequestPath);
    tapRegion(page, 0, QStringLiteral("button:refuse"));
    ASSERT_TRUE(test_wait::until([&] { return framesSent(9).size() == 1; }));
    const Json body = bodyOf(framesSent(9).first());
    EXPECT_EQ(keysOf(body), (QStringList{"srcUserUid", "localUserUid", "localUserNickName"}));
    EXPECT_EQ(framesSent(9).first().to, QStringLiteral("0"));
    // Refusing needs no permission, so unlike accepting it skips the count check and sends its
    // frame straight away.
    EXPECT_EQ(requestCount(kCheckPath), 0);
    EXPECT_EQ(rows(page), 0);
    // Waits until the service has dropped the request, as otherwise the delayed count could still
    // include it.
    ASSERT_TRUE(test_wait::until([&] { return contacts().pendingRequestsFor(kMe).isEmpty(); }));
    ui_clock::advance(NewFriends::reloadDelay);
    settle();
    EXPECT_EQ(requestCount(kRequestPath), loads + 1) << "only the cache's count reload, not the page's list";
    EXPECT_FALSE(vm().isFriend(QStringLiteral("ann")));
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 0);
}

TEST_F(ContactTabTest, AnswersWithoutAnImLinkKeepTheRowAndSayWhy)
{
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    NewFriends *page = openNewFriends();
    // No connectIm before this, so there is no link at all; a later test covers a link that exists
    // but is down.
    expectAnswersKeepTheFirstRow(page);
    EXPECT_TRUE(dev().im().framesOfType(Protocol::kData).isEmpty());
}

TEST_F(ContactTabTest, TheServiceCountsFriendFramesOnlyForTheSendingUser)
{
    // (with a data file: what the frames change is kept for the next service)
    QTemporaryDir folder;
    // Everything after this relies on a file in this folder, so the test ends here if it could not
    // be created.
    ASSERT_TRUE(folder.isValid());
    const QString usersFile = folder.filePath(QStringLiteral("users.json"));
    ASSERT_TRUE(contacts().useDataFile(usersFile));
    connectIm();
    person(QStringLiteral("zed"), QStringLiteral("Zed"));
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    WebSocketManager &link = *WebSocketManager::current();
    // Builds a body by hand with any sender, which the client's own helpers would not do, as they
    // fill in the signed-in user. The key for the other person differs between a request and an
    // acceptance.
    const auto body = [](const char *own, const char *other, const char *otherKey) {
        Json b = Json::object();
        b[otherKey] = other;
        b["localUserUid"] = own;
        return json_util::dump(b);
    };
    // Speaking for someone else: refused, nothing changes.
    link.sendMessage(QStringLiteral("0"), kMe, Utils::uuid(), 5, body("zed", "me", "friendUserUid"));
    // Claims to be Ann on a link that belongs to "me"; the service goes by the link's user and
    // refuses it.
    link.sendMessage(QStringLiteral("0"), kMe, Utils::uuid(), 8, body("ann", "me", "srcUserUid"));
    ASSERT_TRUE(test_wait::until([&] { return contacts().refusedFrames().size() == 2; }));
    // Checked only after both refusals are recorded, so the frames have certainly been handled.
    EXPECT_TRUE(contacts().pendingRequestsFor(QStringLiteral("me")) == QStringList{QStringLiteral("ann")});
    EXPECT_FALSE(contacts().isFriend(QStringLiteral("ann"), kMe));

    // Speaking for itself: a request to zed, and ann's request accepted with a notice to "me".
    link.sendMessage(QStringLiteral("0"), kMe, Utils::uuid(), 5,
                     friend_frames::requestBody(QStringLiteral("zed"), QStringLiteral("yo")));
    // The same frame kind as the refused one, now with the sender's own uid, and so it counts.
    link.sendMessage(QStringLiteral("0"), kMe, Utils::uuid(), 8,
                     friend_frames::answerBody(QStringLiteral("ann")));
    ASSERT_TRUE(test_wait::until([&] { return contacts().isFriend(QStringLiteral("ann"), kMe); }));
    // One acceptance makes the friendship in both directions.
    EXPECT_TRUE(contacts().isFriend(kMe, QStringLiteral("ann")));
    EXPECT_TRUE(contacts().pendingRequestsFor(kMe).isEmpty());
    EXPECT_EQ(contacts().pendingRequestsFor(QStringLiteral("zed")), QStringList{kMe});
    bool noticed = false;
    // The acceptance is also delivered back to "me" as a frame of kind 8; other deliveries may lie
    // beside it, so all are looked through.
    for (const MessageEndpoints::Delivery &d : MessageEndpoints::of(dev()).deliveriesTo(kMe))
        noticed = noticed || d.frame.typeu == 8;
    EXPECT_TRUE(noticed);
    // Still the two from before, so neither of the genuine frames was refused.
    EXPECT_EQ(contacts().refusedFrames().size(), 2);
    // The notice makes the client reload its friends.
    EXPECT_TRUE(test_wait::until([] { return FriendVm::instance().isFriend(QStringLiteral("ann")); }));

    // A second service reading the same file shows that friendship and open request were written
    // out and do not live in memory alone.
    DevService next;
    ContactEndpoints &kept = ContactEndpoints::of(next);
    ASSERT_TRUE(kept.useDataFile(usersFile));
    EXPECT_TRUE(kept.isFriend(QStringLiteral("ann"), kMe));
    EXPECT_TRUE(kept.isFriend(kMe, QStringLiteral("ann")));
    EXPECT_TRUE(kept.pendingRequestsFor(kMe).isEmpty());
    EXPECT_EQ(kept.pendingRequestsFor(QStringLiteral("zed")), QStringList{kMe});
}

// ---- Adding friends ---------------------------------------------------------------------------------

TEST_F(ContactTabTest, SearchTrimsOpensTheFoundProfileAndHoldsTheButtonUntilItCloses)
{
    // Zed is a stranger found by phone and Fay a friend found by account number, so the two cases
    // open the profile in its two forms.
    person(QStringLiteral("zed"), QStringLiteral("Zed"), Json{{"phone", "13800000000"}});
    friendOfMe(QStringLiteral("fay"), QStringLiteral("Fay"), Json::object(),
               Json{{"accountNumber", "fay01"}});
    loadFriends();
    auto *page = push(new AddFriends);
    struct Case {
        QString typed;
        QString sent;
        bool friendSections;
    };
    // The first text has blanks on both sides, and the request must carry the number without them.
    const Case cases[] = {{QStringLiteral(" 13800000000 "), QStringLiteral("13800000000"), false},
                          {QStringLiteral("fay01"), QStringLiteral("fay01"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        page->searchField()->setText(c.typed);
        QTest::mouseClick(page->searchButton(), Qt::LeftButton);
        // Checked before any event runs: the button goes off within the click, so a quick second
        // click starts no second search.
        EXPECT_FALSE(page->searchButton()->isEnabled());
        FriendInfo *profile = nullptr;
        // The assignment is intended: the lambda keeps the page it finds and yields false while
        // the top page is something else.
        ASSERT_TRUE(
            test_wait::until([&] { return (profile = qobject_cast<FriendInfo *>(host().topPage())); }));
        settle();
        const DevService::Request last = dev().requestsFor(kSearchPath).last();
        EXPECT_EQ(json_util::text(sent(last), "friend_mail"), c.sent);
        EXPECT_EQ(profile->showsFriend(), c.friendSections);
        // isVisibleTo asks whether the button would be shown within the profile, whatever the
        // state of the windows above it.
        EXPECT_EQ(profile->addButton()->isVisibleTo(profile), !c.friendSections);
        EXPECT_FALSE(page->searchButton()->isEnabled()) << "off while the profile is open";
        // Closing the profile is what ends the search; only then does the button come back for the
        // next case.
        host().pop();
        ASSERT_TRUE(test_wait::until([&] { return page->searchButton()->isEnabled(); }));
    }
}

TEST_F(ContactTabTest, SearchOfOwnPhoneOrAccountOpensTheOwnProfileWithoutARequest)
{
    auto *page = push(new AddFriends);
    // The second text has a leading blank, so trimming must come before the comparison with the
    // own account.
    for (const QString &own : {QStringLiteral("13900000000"), QStringLiteral(" me001")}) {
        page->searchField()->setText(own);
        // The search ends only when the opened profile closes, so awaiting it here would block; it
        // is started and left running.
        startDetached(page->_searchUser(), "test search");
        ASSERT_TRUE(test_wait::until([&] { return qobject_cast<MyInfo *>(host().topPage()) != nullptr; }));
        EXPECT_TRUE(page->searching());
        host().pop();
        ASSERT_TRUE(test_wait::until([&] { return !page->searching(); }));
    }
    settle();
    // Neither of the two searches reached the service, as the own profile needs no lookup.
    EXPECT_EQ(requestCount(kSearchPath), 0);
}

TEST_F(ContactTabTest, SearchTellsEmptyTextAndNobodyFound)
{
    auto *page = push(new AddFriends);
    page->searchField()->setText(QStringLiteral("   "));
    // Can be awaited, because no page opens: blank text ends the search with a toast and without a
    // request.
    run(page->_searchUser());
    EXPECT_EQ(toastText(), QStringLiteral("请输入手机号或账号"));
    EXPECT_EQ(requestCount(kSearchPath), 0);
    page->searchField()->setText(QStringLiteral("10000000000"));
    run(page->_searchUser());
    EXPECT_EQ(toastText(), QStringLiteral("未查询到此人"));
    // Nobody found leaves the search page on top and its button usable again.
    EXPECT_EQ(host().topPage(), page);
    EXPECT_TRUE(page->searchButton()->isEnabled());
    // A successful reply whose data is not a user. It gets a message other than the one for nobody
    // found.
    dev().queueReply(kSearchPath, dev().envelopeReply(10000, Json::array({1, 2})));
    run(page->_searchUser());
    EXPECT_EQ(toastText(), S::current()->contact_search_failed());
    EXPECT_TRUE(page->searchButton()->isEnabled());
}

TEST_F(ContactTabTest, AddFriendsShowsTheOwnCodeNameAndAccount)
{
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &me) { me.nickname = QStringLiteral("Meg"); });
    auto *page = push(new AddFriends);
    // The nickname patched just above must show, so the page reads the current user and not the
    // name given at sign-in.
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Meg"));
    EXPECT_EQ(page->accountLine()->text(), QStringLiteral("账号:me001"));
    settle();
    // No download URL is configured: the bare entity.
    EXPECT_EQ(page->qrCode()->text(), QStringLiteral("{\"type\":1,\"content\":\"me\"}"));
}

TEST_F(ContactTabTest, AddFriendsCodeIsTheBareJsonUntilTheDownloadAddressArrives)
{
    const QString configPath = QStringLiteral("io-user/api/appConfig/get");
    dev().setAppConfig(QStringLiteral("apk_download_url"), Json("https://dl.example/telvi"));
    // Held before the page opens, so its request for the address cannot be answered until the test
    // allows it.
    dev().holdPath(configPath);
    auto *page = push(new AddFriends);
    const QString bare = QStringLiteral(R"({"type":1,"content":"me"})");
    EXPECT_EQ(page->qrCode()->text(), bare);
    // The request is out but unanswered, and the code has to stay usable in its bare form
    // meanwhile.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(page->qrCode()->text(), bare);
    // The hold is lifted first, so later requests pass, and then the one already held is answered.
    dev().unholdPath(configPath);
    dev().releaseHeld();
    // Built by the app's own helper, so the check concerns when the code changes and not how
    // prefix and JSON are joined.
    const QString prefixed = QrDataUtil::buildQrDataWithPrefix(QStringLiteral("https://dl.example/telvi"),
                                                               QrSucEntity{1, QStringLiteral("me")});
    EXPECT_TRUE(test_wait::until([&] { return page->qrCode()->text() == prefixed; }));
    EXPECT_EQ(page->qrCode()->size(), QSize(AddFriends::kQrSide, AddFriends::kQrSide));
}

TEST_F(ContactTabTest, ConfirmSendsTheRequestFrameAndCloses)
{
    connectIm();
    person(QStringLiteral("zed"), QStringLiteral("Zed"));
    Json zed{{"user_uid", "zed"}, {"nickname", "Zed"}};
    struct Case {
        bool emptied; // else the prefill as it is
        QString desc;
    };
    // The untouched prefill goes out as it is, and an emptied field sends an empty desc; neither
    // keeps the request back.
    const Case cases[] = {{false, QStringLiteral("我是Me")}, {true, QString()}};
    QStringList fps;
    for (const Case &c : cases) {
        auto *page = push(new AddFriendConfirm(QVariant::fromValue(*AuthedInfo::fromJson(zed))));
        EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("我是Me"));
        if (c.emptied)
            page->field()->clear();
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // Frames of both passes add up in the service, so the first pass waits for one and the
        // second for two.
        ASSERT_TRUE(test_wait::until([&] { return framesSent(5).size() == fps.size() + 1; }));
        const Protocol frame = framesSent(5).last();
        // The frames' own ids are kept for comparison after the loop.
        fps << frame.fp.value_or(QString());
        EXPECT_EQ(frame.to, QStringLiteral("0"));
        const Json body = bodyOf(frame);
        EXPECT_EQ(keysOf(body), (QStringList{"localUserUid", "friendUserUid", "desc"}));
        EXPECT_EQ(json_util::text(body, "localUserUid"), kMe);
        EXPECT_EQ(json_util::text(body, "friendUserUid"), QStringLiteral("zed"));
        EXPECT_EQ(json_util::text(body, "desc"), c.desc);
        EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
        // The page closes by itself after sending, back to the first page, so the next pass starts
        // from the same state.
        ASSERT_TRUE(test_wait::until([&] { return host().topPage() == firstPage(); }));
    }
    ASSERT_EQ(fps.size(), 2);
    // The same request sent twice must carry two different ids.
    EXPECT_NE(fps[0], fps[1]);
    for (const QString &fp : fps)
        EXPECT_EQ(QUuid::fromString(fp).version(), QUuid::Time) << fp.toStdString() << ": a version-1 fp";
    EXPECT_FALSE(fps[0].isEmpty());
    // The service holds the request with its message.
    ASSERT_TRUE(
        test_wait::until([&] { return contacts().pendingRequestsFor(QStringLiteral("zed")).size() == 1; }));
}

TEST_F(ContactTabTest, ConfirmWithoutAnImLinkStaysAndSaysWhy)
{
    Json zed{{"user_uid", "zed"}, {"nickname", "Zed"}};
    auto *page = push(new AddFriendConfirm(QVariant::fromValue(*AuthedInfo::fromJson(zed))));
    // Called directly for its result: false means no frame went out, and the page stays open so
    // the text is not lost.
    EXPECT_FALSE(page->sendAddFriend());
    EXPECT_EQ(toastText(), noNetwork());
    EXPECT_EQ(host().topPage(), page);
}

TEST_F(ContactTabTest, ConfirmFieldHoldsTypingToThirtyButKeepsALongerPrefill)
{
    // Forty letters after the two characters of 我是 make a prefill of 42, above the limit of 30.
    const QString longName(40, QLatin1Char('n'));
    UserInfoVm::instance().patchCurrentUser([&](AuthedInfo &me) { me.nickname = longName; });
    auto *page = push(new AddFriendConfirm());
    const QString prefill = QStringLiteral("我是") + longName;
    EXPECT_EQ(page->requestText(), prefill) << "sent unchanged unless edited";
    page->field()->moveCursor(QTextCursor::End);
    // The limit stops growth and does not shorten: at 42 the key is refused and the text stays at
    // 42.
    QTest::keyClicks(page->field(), QStringLiteral("x"));
    EXPECT_EQ(page->requestText(), prefill) << "no growth beyond the limit";
    page->field()->setPlainText(QStringLiteral("short"));
    EXPECT_EQ(page->requestText(), QStringLiteral("short"));
    page->field()->moveCursor(QTextCursor::End);
    // From the five characters of "short", forty more would give 45; typing stops at 30, so 25 of
    // them are taken.
    QTest::keyClicks(page->field(), QString(40, QLatin1Char('y')));
    EXPECT_EQ(page->requestText().size(), AddFriendConfirm::kMaxLength);
    EXPECT_EQ(page->counter()->text(), QStringLiteral("30/30"));
}

TEST_F(ContactTabTest, FramesThatCannotBeWrittenOnALinkThatIsDownKeepTheRowsAndTheRequestPage)
{
    connectIm();
    requestFrom(QStringLiteral("ann"), QStringLiteral("Ann"));
    person(QStringLiteral("zed"), QStringLiteral("Zed"));
    // Opened while the link is still up, so only the answers meet the broken connection.
    NewFriends *page = openNewFriends();
    // The link object stays, its connection is gone and cannot come back.
    dev().im().stopListening();
    // Listening stops before the connections are cut, because with a reconnect delay of 10 ms the
    // client could be back before the rows are tapped.
    dev().im().abortAll();
    ASSERT_TRUE(test_wait::until([] { return !GlobalWebSocketVm::instance().isConnected(); }));
    // A check for the mere presence of a link would let the frame through here, so the app has to
    // notice that it is down.
    ASSERT_NE(WebSocketManager::current(), nullptr);
    expectAnswersKeepTheFirstRow(page);
    EXPECT_EQ(contacts().pendingRequestsFor(kMe), QStringList{QStringLiteral("ann")});

    Json zed{{"user_uid", "zed"}, {"nickname", "Zed"}};
    auto *confirm = push(new AddFriendConfirm(QVariant::fromValue(*AuthedInfo::fromJson(zed))));
    // The earlier failures showed the same message, so the toast is reset before the one that
    // counts.
    markToast();
    QTest::mouseClick(confirm->sendButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(toastText(), noNetwork()) << "not \"操作成功\"";
    EXPECT_EQ(host().topPage(), confirm);
    EXPECT_TRUE(contacts().pendingRequestsFor(QStringLiteral("zed")).isEmpty());
    // None of the three frame kinds reached the service, so nothing was kept back and sent late.
    for (const std::int64_t typeu : {5, 8, 9})
        EXPECT_TRUE(framesSent(typeu).isEmpty()) << typeu;
    dev().im().resumeListening();
}

TEST_F(ContactTabTest, BothRequestPagesTakeTheOwnIdentityFromTheSignedInUserNotTheStoredLogin)
{
    // The stored login record (it also holds the token) names someone else.
    Json stored{{"user_uid", "stale"},
                {"nickname", "Old"},
                {"phone", "13700000000"},
                {"accountNumber", "old001"},
                {"token", "secret"}};
    ASSERT_TRUE(run(SpUtil::saveUserLoginInfo(json_util::dump(stored))));
    // Makes sure the stale record really can be read; otherwise the checks below would hold
    // without testing anything.
    ASSERT_TRUE(run(SpUtil::getUserLoginInfo()).has_value());
    // Gives the current user a name found neither in the stored record nor at sign-in, so the
    // source of a shown name is plain.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &me) { me.nickname = QStringLiteral("Meg"); });

    auto *page = push(new AddFriends);
    settle();
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Meg"));
    EXPECT_EQ(page->accountLine()->text(), QStringLiteral("账号:me001"));
    EXPECT_EQ(page->qrCode()->text(), QStringLiteral("{\"type\":1,\"content\":\"me\"}"));
    // The stored phone is not the own one: searching it asks the service, as "me".
    page->searchField()->setText(QStringLiteral("13700000000"));
    // Had the stored login been used, this number would have counted as the own one and opened the
    // own profile without a request.
    run(page->_searchUser());
    ASSERT_EQ(requestCount(kSearchPath), 1);
    EXPECT_EQ(json_util::text(sent(dev().requestsFor(kSearchPath).last()), "my_uid"), kMe);
    EXPECT_EQ(toastText(), QStringLiteral("未查询到此人"));

    Json zed{{"user_uid", "zed"}, {"nickname", "Zed"}};
    auto *confirm = push(new AddFriendConfirm(QVariant::fromValue(*AuthedInfo::fromJson(zed))));
    EXPECT_EQ(confirm->requestText(), QStringLiteral("我是Meg"));
    // The bodies of both frame kinds are checked as well, since the identity is filled in there
    // and not handed over by the page.
    EXPECT_EQ(json_util::text(*json_util::parse(friend_frames::requestBody(QStringLiteral("zed"), QString())),
                              "localUserUid"),
              kMe);
    EXPECT_EQ(json_util::text(*json_util::parse(friend_frames::answerBody(QStringLiteral("zed"))),
                              "localUserNickName"),
              QStringLiteral("Meg"));
}

TEST_F(ContactTabTest, TheAccountLineCopiesTheAccountNumber)
{
    // Emptied first, so the text found afterwards must come from the tap.
    QGuiApplication::clipboard()->clear();
    auto *page = push(new AddFriends);
    QTest::mouseClick(page->accountLine(), Qt::LeftButton);
    test_wait::drain();
    // The bare number is copied, without the label 账号: that the line shows before it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("me001"));
    EXPECT_EQ(toastText(), S::current()->general_copied());
    EXPECT_EQ(page->accountLine()->iconSize(), QSize(14, 14));
}

TEST_F(ContactTabTest, ConfirmFieldRefusesAFifthLineAndLeavesTheCursorWhereTheKeyWent)
{
    auto *page = push(new AddFriendConfirm());
    QPlainTextEdit *field = page->field();
    // Four lines, exactly the number allowed, so the field is full in lines though far from full
    // in characters.
    field->setPlainText(QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(page->requestText(), QStringLiteral("a\nb\nc\nd"));
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->requestText(), QStringLiteral("a\nb\nc\nd")) << "a fifth line is refused";
    // Asks the document itself as well, so a line break hidden from the request text would still
    // be found.
    EXPECT_EQ(field->document()->blockCount(), AddFriendConfirm::kMaxLines);

    // A full field: the refused key leaves the cursor where it was, at the end or inside.
    const QString full(AddFriendConfirm::kMaxLength, QLatin1Char('x'));
    field->setPlainText(full);
    struct Case {
        int at;
    };
    // The end, the middle and the very start: a field that undoes the key by setting its text
    // again would move the cursor in at least some of them.
    for (const Case c : {Case{AddFriendConfirm::kMaxLength}, Case{10}, Case{0}}) {
        SCOPED_TRACE(c.at);
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(c.at);
        field->setTextCursor(cursor);
        QTest::keyClicks(field, QStringLiteral("y"));
        EXPECT_EQ(page->requestText(), full);
        // The refused key must not carry the cursor along, so typing goes on where the user left
        // it.
        EXPECT_EQ(field->textCursor().position(), c.at);
    }
}

// ---- Contacts tab -----------------------------------------------------------------------------------

// The tab in a window of its own (two panes at 1000 wide), with `filler` pixels of other content under it.
class ContactTabPageTest : public ContactTabTest {
protected:
    Contact *openTab(int height = 760, int filler = 0)
    {
        // Opening again deletes the earlier window and its tab, so a page from an earlier call
        // must not be used any more.
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *page = new Contact;
        // The tab takes all the height the fixed filler leaves over.
        column->addWidget(page, 1);
        if (filler > 0) {
            auto *rest = new QWidget;
            rest->setFixedHeight(filler);
            column->addWidget(rest);
        }
        m_window->resize(1000, height);
        m_window->show();
        // Several tests ask which widget has the focus, and Qt gives it only within the active
        // window.
        QApplication::setActiveWindow(m_window.get());
        EXPECT_TRUE(test_wait::forExposed(m_window.get()));
        settle();
        return page;
    }

    void TearDown() override
    {
        // The tab goes while the cache, the service and the link it refers to are still there.
        m_window.reset();
        test_wait::drain();
        ContactTabTest::TearDown();
    }

    // The keys of the rows from top to bottom: "path:" plus a route for a shortcut, "user:" plus a
    // uid for a friend.
    static QStringList keys(Contact *page)
    {
        QStringList out;
        for (const FriendsCell &cell : page->list()->cellModel()->cells())
            out << cell.key();
        return out;
    }

    static const FriendsCell &cell(Contact *page, const QString &key)
    {
        const int row = page->list()->cellModel()->rowOfKey(key);
        // An unknown key gives -1: the failure is recorded and row 0 is used in its place, so the
        // index never goes below zero.
        EXPECT_GE(row, 0) << key.toStdString();
        return page->list()->cellModel()->cellAt(std::max(row, 0));
    }

    static void activate(Contact *page, const QString &key)
    {
        // Goes through the list's own activation by key, so it works for rows scrolled out of
        // view, where a click would miss.
        page->list()->activate(page->list()->cellModel()->rowOfKey(key));
        test_wait::drain();
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(ContactTabPageTest, EmptyCacheShowsTheFourShortcutsWithTheirBadges)
{
    Contact *page = openTab();
    EXPECT_EQ(keys(page), (QStringList{"path:/newfriends", "path:/interactiveMessage", "path:/myGroup",
                                       "path:/starMarkingList"}));
    // Zero shows no badge at all and not a badge with 0 in it.
    EXPECT_FALSE(cell(page, QStringLiteral("path:/newfriends")).dot.has_value()) << "no badge at 0";
    vm().resetUnhandledFriendRequestCount(3);
    // The cell is fetched anew, because the change rebuilds what the list shows without the tab
    // being opened again.
    EXPECT_EQ(cell(page, QStringLiteral("path:/newfriends")).dot, 3);
    EXPECT_TRUE(page->detailNavigator()->pageKey() == std::nullopt);
    EXPECT_EQ(qobject_cast<QLabel *>(page->detailNavigator()->placeholder())->text(),
              QStringLiteral("请选择用户"));
}

TEST_F(ContactTabPageTest, SearchMatchesAnyOfFiveTextsInAnyCaseWithHeadersOnEachLettersFirstHit)
{
    // The test spreads the matching texts over four friends: nickname, phone, account number,
    // remark and friendMobileNum each appear in at least one of them.
    friendOfMe(QStringLiteral("a1"), QStringLiteral("Ann"), Json::object(), Json{{"phone", "13811112222"}});
    friendOfMe(QStringLiteral("a2"), QStringLiteral("Abe"), Json::object(), Json{{"accountNumber", "XY77"}});
    friendOfMe(QStringLiteral("b1"), QStringLiteral("Bob"), Json{{"friendRemark", "Boss"}},
               Json{{"friendMobileNum", "555000"}});
    friendOfMe(QStringLiteral("c1"), QStringLiteral("陈"), Json::object(), Json{{"accountNumber", "xy78"}});
    loadFriends();
    Contact *page = openTab();
    struct Case {
        QString query;
        QStringList uids;
        QStringList headers; // the letter of each hit's header, "" for none
    };
    // For "xy7", Abe's XY77 and 陈's xy78 both match whatever the case. For "a", Ann and Abe share
    // a letter, so only Ann's row, the first, carries the header A.
    const Case cases[] = {
        {QStringLiteral("  1111 "), {"a1"}, {"A"}},     {QStringLiteral("xy7"), {"a2", "c1"}, {"A", "C"}},
        {QStringLiteral("BOSS"), {"b1"}, {"B"}},        {QStringLiteral("5550"), {"b1"}, {"B"}},
        {QStringLiteral("a"), {"a1", "a2"}, {"A", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        page->searchField()->setText(c.query);
        QStringList uids;
        QStringList headers;
        for (const FriendsCell &hit : page->list()->cellModel()->cells()) {
            // A shortcut row has no user id and would show as "?", so this also proves that
            // shortcuts are left out of the results.
            uids << hit.userId.value_or(QStringLiteral("?"));
            headers << hit.letter.value_or(QString());
        }
        EXPECT_EQ(uids, c.uids);
        EXPECT_EQ(headers, c.headers);
        EXPECT_FALSE(page->emptySearchLabel()->isVisible());
        EXPECT_FALSE(page->indexBarShown()) << "no index bar while searching";
    }
    page->searchField()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(page->emptySearchLabel()->isVisible());
    EXPECT_EQ(page->emptySearchLabel()->text(), QStringLiteral("未查询到此人"));
    // The label takes the place of the list, so the two are not visible together.
    EXPECT_FALSE(page->list()->isVisible());
    page->searchField()->clear();
    // Clearing the text brings back the four shortcuts above the four friends.
    EXPECT_EQ(page->list()->cellModel()->rowCount(), 4 + 4);
}

TEST_F(ContactTabPageTest, SignedOutThereIsNoAddMenuAndTheFieldTakesNoInput)
{
    Contact *page = openTab();
    EXPECT_FALSE(page->addButton()->isHidden());
    // Ends the session while the tab is open, so it has to react to the change and not only look
    // once when built.
    UserInfoVm::instance().logout();
    test_wait::drain();
    EXPECT_TRUE(page->addButton()->isHidden());
    EXPECT_TRUE(page->searchField()->isReadOnly());
    // Typed as real keys, because setText would get past a read-only field.
    QTest::keyClicks(page->searchField(), QStringLiteral("abc"));
    EXPECT_TRUE(page->searchField()->text().isEmpty());
}

TEST_F(ContactTabPageTest, InteractionNoticesZeroTheLikesOnlyAndTheBadgeFollows)
{
    contacts().setInteractionCounts(Json{{"comment", "2"}, {"point", "3"}, {"likes", "4"}});
    run(vm().updateInteractionMsgCount(true));
    Contact *page = openTab();
    // One badge for the three counts together: 2 + 3 + 4 = 9.
    EXPECT_EQ(cell(page, QStringLiteral("path:/interactiveMessage")).dot, 9);
    activate(page, QStringLiteral("path:/interactiveMessage"));
    settle();
    ASSERT_TRUE(vm().interactionCounts().has_value());
    // Opening the notices clears the likes alone, so the badge falls to 2 + 3 = 5 and does not
    // vanish.
    EXPECT_EQ(vm().interactionCounts()->likes, 0);
    EXPECT_EQ(vm().interactionCounts()->comment, 2);
    EXPECT_EQ(vm().interactionCounts()->point, 3);
    EXPECT_EQ(cell(page, QStringLiteral("path:/interactiveMessage")).dot, 5);
    EXPECT_EQ(page->detailNavigator()->pageKey(), QStringLiteral("/interactiveMessage"));
    EXPECT_TRUE(cell(page, QStringLiteral("path:/interactiveMessage")).selected);
}

TEST_F(ContactTabPageTest, MenuPageReplacesTheProfileAndClosingRestoresTheFocus)
{
    friendOfMe(QStringLiteral("a1"), QStringLiteral("Ann"));
    loadFriends();
    Contact *page = openTab();
    const QString row = QStringLiteral("user:a1");
    activate(page, row);
    // The tab tracks its choice as either a uid or a path; a friend's row sets the uid.
    EXPECT_EQ(page->selectedUid(), QStringLiteral("a1"));
    EXPECT_TRUE(cell(page, row).selected);
    EXPECT_TRUE(page->workspace()->showDetail());
    ASSERT_TRUE(qobject_cast<FriendInfo *>(page->detailNavigator()->topPage()));

    // Closing the profile gives the focus back to its row.
    page->detailNavigator()->pop();
    test_wait::drain();
    EXPECT_FALSE(page->selectedUid().has_value());
    EXPECT_FALSE(cell(page, row).selected);
    EXPECT_TRUE(page->list()->hasFocus());
    // The row is found through its key, as its index depends on the shortcuts above it and on the
    // friends loaded.
    EXPECT_EQ(page->list()->currentIndex().row(), page->list()->cellModel()->rowOfKey(row));

    // "添加朋友" over an open profile replaces it and un-highlights the row.
    activate(page, row);
    // The third entry of the menu; the test of the menu's order pins the same place.
    page->addMenu()->actions().at(2)->trigger();
    test_wait::drain();
    EXPECT_EQ(page->selectedPath(), QStringLiteral("/addFriend"));
    // Choosing a path clears the uid, so a row and a menu page are not marked as open together.
    EXPECT_FALSE(page->selectedUid().has_value());
    EXPECT_FALSE(cell(page, row).selected);
    ASSERT_TRUE(qobject_cast<AddFriends *>(page->detailNavigator()->topPage()));
    // Closing a page of the menu focuses the search field.
    page->list()->setFocus();
    // The list was given the focus just before, so the search field can only have it through the
    // closing of the page.
    page->detailNavigator()->pop();
    test_wait::drain();
    EXPECT_TRUE(page->searchField()->hasFocus());
    EXPECT_FALSE(page->workspace()->showDetail());
}

TEST_F(ContactTabPageTest, AFriendWhoLeavesTheCacheLeavesThePlaceholder)
{
    friendOfMe(QStringLiteral("a1"), QStringLiteral("Ann"));
    loadFriends();
    Contact *page = openTab();
    activate(page, QStringLiteral("user:a1"));
    ASSERT_EQ(page->detailNavigator()->pageKey(), QStringLiteral("a1"));
    // Plays the event of a deletion for "me" without asking the service, while the friend's
    // profile is open.
    vm().removeFriendFromDeleteEvent(QStringLiteral("a1"), kMe);
    test_wait::drain();
    EXPECT_FALSE(page->detailNavigator()->pageKey().has_value());
    EXPECT_FALSE(page->workspace()->showDetail());
    // The profile is taken down and the placeholder is on top again, so no page stays open for
    // someone who is no longer a friend.
    EXPECT_EQ(page->detailNavigator()->topPage(), page->detailNavigator()->placeholder());
}

TEST_F(ContactTabPageTest, TheIndexBarNeedsATallWindowAListOfFiveEighthsAndNoSearch)
{
    struct Case {
        int height;
        int filler;
        bool shown;
    };
    // The second case is too low as a window. In the third the window is high enough, but 380 of
    // its 800 pixels go to the filler, so the tab has at most 420, below the five eighths, which
    // would be 500.
    const Case cases[] = {{760, 0, true}, {539, 0, false}, {800, 380, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " high, " << c.filler << " filler");
        Contact *page = openTab(c.height, c.filler);
        EXPECT_EQ(page->indexBarShown(), c.shown);
    }
}

TEST_F(ContactTabPageTest, ALetterPutsItsFirstFriendAtTheTop)
{
    // Twelve friends under A, ten under C and eight under E: enough rows to scroll, with a gap at
    // B.
    for (int i = 0; i < 30; ++i) {
        const QChar letter = QLatin1Char(i < 12 ? 'A' : (i < 22 ? 'C' : 'E'));
        // The number is padded to two digits, u00 to u29, so sorting the uids as text keeps their
        // order.
        friendOfMe(QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')),
                   QString(letter) + QStringLiteral("name%1").arg(i));
    }
    loadFriends();
    Contact *page = openTab();
    ASSERT_TRUE(page->indexBarShown());
    QScrollBar *bar = page->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int cRow = page->firstRowOfLetter(QStringLiteral("C"));
    // Four shortcuts and twelve friends under A come first, so C starts at row 16.
    ASSERT_EQ(cRow, 4 + 12);
    // A tap on "C" of the strip.
    IndexBar *strip = page->indexBar();
    // The strip's letters start with A at 0, so 2 is C, whether or not B has friends.
    const QPoint onC = strip->letterRect(2).center();
    QTest::mousePress(strip, Qt::LeftButton, {}, onC);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, onC);
    test_wait::drain();
    // A top of 0 means the row touches the upper edge of the view exactly.
    EXPECT_EQ(page->list()->visualRect(page->list()->cellModel()->index(cRow)).top(), 0);
    const int atC = bar->value();
    page->scrollToLetter(QStringLiteral("B")); // no friend with B
    // A letter without friends is ignored; the list does not go to the next letter that has some.
    EXPECT_EQ(bar->value(), atC);
    // "A" starts under the four shortcut rows: they scroll away too.
    page->scrollToLetter(QStringLiteral("A"));
    // Row 4 is the first friend after the shortcuts at 0 to 3.
    EXPECT_EQ(page->list()->visualRect(page->list()->cellModel()->index(4)).top(), 0);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ContactTabPageTest, OpeningTheTabLoadsFriendsAndGroupsAndSignedInTheRequestCount)
{
    const QString friendsPath = QStringLiteral("io-im/api/friends/queryFriendsList");
    const QString groupsPath = QStringLiteral("io-im/api/group/queryGroupList");
    struct Case {
        bool signedIn;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.signedIn);
        // Only the phone is taken away and the uid stays, which is enough to drop the request
        // count while friends and groups still load.
        if (!c.signedIn)
            UserInfoVm::instance().patchCurrentUser([](AuthedInfo &me) { me.phone.reset(); }, true);
        // Counted before each opening, because the service keeps the requests of the case before.
        const int friends = requestCount(friendsPath);
        const int pending = requestCount(kRequestPath);
        const int groups = requestCount(groupsPath);
        openTab();
        settle();
        EXPECT_EQ(requestCount(friendsPath), friends + 1);
        EXPECT_EQ(requestCount(groupsPath), groups + 1);
        // Exactly one more when signed in and none otherwise, so a load made twice would fail as
        // well.
        EXPECT_EQ(requestCount(kRequestPath), pending + (c.signedIn ? 1 : 0));
    }
}

TEST_F(ContactTabPageTest, TheTitleHasNoBackAndTheAddMenuOffersItsThreePagesInOrder)
{
    Contact *page = openTab();
    EXPECT_EQ(page->navBar()->titleLabel()->text(), QStringLiteral("通讯录"));
    // As a tab this page is not opened from another one, so the bar must not offer a way back.
    EXPECT_EQ(page->navBar()->impliedLeading(), nullptr);
    EXPECT_EQ(page->addMenu()->entryHeight(), 48);
    struct Case {
        QString text;
        QString path;
        const char *page;
    };
    const Case cases[] = {
        {S::current()->dynamics_create_group(), QStringLiteral("/createGroup"), "CreateGroup"},
        {S::current()->dynamics_search_group(), QStringLiteral("/searchGroup"), "SearchGroupNumber"},
        {S::current()->contact_add_friend(), QStringLiteral("/addFriend"), "AddFriends"}};
    const QList<QAction *> entries = page->addMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    // The click only has to open the menu; it is hidden again, and the entries are triggered
    // directly, which needs no open menu.
    ASSERT_TRUE(page->addMenu()->isVisible());
    page->addMenu()->hide();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].page);
        EXPECT_EQ(entries.at(i)->text(), cases[i].text);
        EXPECT_FALSE(entries.at(i)->icon().isNull()) << "an icon before the text";
        entries.at(i)->trigger();
        test_wait::drain();
        EXPECT_EQ(page->selectedPath(), cases[i].path);
        EXPECT_EQ(page->detailNavigator()->pageKey(), cases[i].path);
        ASSERT_NE(page->detailNavigator()->topPage(), nullptr);
        // Comparing class names lets the test recognise the group pages without including their
        // headers.
        EXPECT_STREQ(page->detailNavigator()->topPage()->metaObject()->className(), cases[i].page);
    }
}

TEST_F(ContactTabPageTest, SignedOutATapOnTheSearchFieldAsksToLogIn)
{
    int asked = 0;
    // Replaces the login dialog by a label and counts how often one is wanted.
    LoginRouter::setDialogBuilder([&asked] {
        ++asked;
        return new QLabel(S::current()->error_40000());
    });
    Contact *page = openTab();
    QTest::mouseClick(page->searchField(), Qt::LeftButton);
    test_wait::drain();
    // A signed-in user's tap must reach the field, so no dialog is built; after the logout the
    // same tap builds one.
    EXPECT_EQ(asked, 0) << "signed in, the field takes the tap";
    UserInfoVm::instance().logout();
    test_wait::drain();
    QTest::mouseClick(page->searchField(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(asked, 1);
    // The builder refers to the local counter, so it has to be removed before this function
    // returns.
    LoginRouter::setDialogBuilder(nullptr);
}

TEST_F(ContactTabPageTest, ClosingAProfileWhoseRowLeftTheListFocusesTheSearchField)
{
    friendOfMe(QStringLiteral("a1"), QStringLiteral("Ann"));
    friendOfMe(QStringLiteral("b1"), QStringLiteral("Bob"));
    loadFriends();
    Contact *page = openTab();
    activate(page, QStringLiteral("user:a1"));
    ASSERT_TRUE(qobject_cast<FriendInfo *>(page->detailNavigator()->topPage()));
    // A search hides Ann's row while her profile stays open.
    page->searchField()->setText(QStringLiteral("bob"));
    // Her row is really gone, so closing the profile has no row to give the focus back to.
    ASSERT_EQ(page->list()->cellModel()->rowOfKey(QStringLiteral("user:a1")), -1);
    // Puts the focus on the list first; otherwise the search field might have it already and the
    // last check would prove nothing.
    page->list()->setFocus();
    ASSERT_TRUE(page->list()->hasFocus());
    page->detailNavigator()->pop();
    test_wait::drain();
    EXPECT_TRUE(page->searchField()->hasFocus());
}

TEST_F(ContactTabPageTest, ALetterScrollsEasedOverItsDurationAndEndsWithItsFirstFriendAtTheTop)
{
    for (int i = 0; i < 30; ++i)
        friendOfMe(QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')),
                   QString(QLatin1Char(i < 15 ? 'A' : 'K')) + QStringLiteral("name%1").arg(i));
    loadFriends();
    // Overrides the zero set by the fixture before the tab is opened; TearDown puts the original
    // value back.
    Contact::letterScrollDuration = std::chrono::milliseconds(10);
    Contact *page = openTab();
    ASSERT_TRUE(page->indexBarShown());
    QScrollBar *bar = page->list()->verticalScrollBar();
    const int kRow = page->firstRowOfLetter(QStringLiteral("K"));
    // Four shortcuts and fifteen friends under A come first, so K starts at row 19.
    ASSERT_EQ(kRow, 4 + 15);
    page->scrollToLetter(QStringLiteral("K"));
    // Read before any event has run, so a scroll that jumped to its end would show here.
    EXPECT_EQ(bar->value(), 0) << "the scroll runs over its duration, not at once";
    EXPECT_TRUE(test_wait::until(
        [&] { return page->list()->visualRect(page->list()->cellModel()->index(kRow)).top() == 0; }));
    // A letter while a scroll runs takes over: the list ends at that letter.
    page->scrollToLetter(QStringLiteral("A"));
    // Three letters in a row without events between them; the last one, A, must win over the
    // scrolls before it.
    page->scrollToLetter(QStringLiteral("K"));
    page->scrollToLetter(QStringLiteral("A"));
    EXPECT_TRUE(test_wait::until(
        [&] { return page->list()->visualRect(page->list()->cellModel()->index(4)).top() == 0; }));
    test_wait::drain();
    // Asked once more after the pending events, because a replaced scroll that was still running
    // would now move the list away.
    EXPECT_EQ(page->list()->visualRect(page->list()->cellModel()->index(4)).top(), 0);
}

TEST_F(ContactTabPageTest, TheListFollowsTheFontSize)
{
    friendOfMe(QStringLiteral("a1"), QStringLiteral("Ann"));
    loadFriends();
    Contact *page = openTab();
    // A search without hits makes the label visible, so its font can be followed through the
    // change.
    page->searchField()->setText(QStringLiteral("nobody"));
    ASSERT_TRUE(page->emptySearchLabel()->isVisible());
    const int before = page->emptySearchLabel()->font().pixelSize();
    int resets = 0;
    // Counts full rebuilds of the rows; at least one is required, and more than one is allowed.
    QObject::connect(page->list()->cellModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    FontSizeProvider::instance().setFontSize(4);
    test_wait::drain();
    EXPECT_GE(resets, 1) << "the rows are built anew";
    // Takes the expected size after the change from the shared style, rounded because a pixel size
    // is a whole number.
    EXPECT_EQ(page->emptySearchLabel()->font().pixelSize(), qRound(FStyle::fontSize14()));
    EXPECT_GT(page->emptySearchLabel()->font().pixelSize(), before);
    // The font size is shared by the whole process, so it is set back to 0, and the label has to
    // return to its first size.
    FontSizeProvider::instance().setFontSize(0);
    test_wait::drain();
    EXPECT_EQ(page->emptySearchLabel()->font().pixelSize(), before);
}

} // namespace contact_tab_test
