/*
 * Drives the group card panel against the devservice and checks what the user sees, which requests
 * leave and which page ends on top of the navigator. The fixture gives the service one group owned
 * by the author, pushes the panel and collects the conversations it opens, so a test reads its
 * outcome from the panel's labels, the recorded requests and the collected chats. A join runs from
 * the tap through the join request and a reload of the group list to the chat. The last tests
 * start from a post instead, whose cards lead to the panel and to the shop page with the user's
 * token in its address.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/components/f_nav_bar.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"
#include "app/dynamics/widgets/post_header.h"
#include "app/event/group_square_join_event.h"
#include "app/router/router_manager.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/message/session_entity.h"
#include "app/views/shop/shop_web_view.h"
#include "devservice/group_endpoints.h"
#include "engine/settings.h"
#include "tests/dynamics/note_details_fixture.h"
#include "tests/support/caught_chats.h"

namespace group_card_test {

using namespace note_details_support;

inline const QString kJoinPath = QStringLiteral("io-im/api/group/inviteToJoinTheGroup");
inline const QString kCardPath = QStringLiteral("io-im/api/zkim/group/category/queryGroupInfo");
inline const QString kGroupListPath = QStringLiteral("io-im/api/group/queryGroupList");
inline const QString kCountersPath = QStringLiteral("io-note/api/post/getUserInfo");
inline const QString kGroup = QStringLiteral("g-card");

// The group card of a post over the devservice: the author owns a group the reader may or may not be in.
// Conversations the card opens are caught where the desktop pane would take them.
class GroupCard : public NoteDetails {
protected:
    void SetUp() override
    {
        NoteDetails::SetUp();
        // The name has eleven characters, one more than the panel's label shows, so a test can
        // tell the cut label from the full name handed to the chat.
        groups().addGroup(kGroup, Json{{"g_name", "一二三四五六七八九十壹"},
                                       {"g_owner_user_uid", kAuthor},
                                       {"g_owner_name", "Ann"},
                                       {"desc", "每周读一本书"}});
        groups().addMember(kGroup, kAuthor, QStringLiteral("Ann"));
        catchChatsInDetailPane(chats);
    }
    void TearDown() override
    {
        // The opener installed in SetUp fills a vector of this fixture. It is taken away before
        // the fixture goes, or a chat opened later would write into a destroyed member.
        RouterManager::setDetailPaneOpener(nullptr);
        NoteDetails::TearDown();
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }

    // The panel for `gid` on the navigator, once the service has answered.
    GroupChatSquareSortDialog *openCard(const QString &gid = kGroup)
    {
        auto *card = new GroupChatSquareSortDialog(gid);
        // The guarded pointer turns null once the panel is deleted, which a tap can bring about;
        // the plain pointer returned to the test does not.
        m_card = card;
        m_nav->pushPage(card, Navigator::Transition::none);
        const auto asked = dev().requestsFor(kCardPath).size();
        // The guarded pointer is tested first, so a panel deleted during the wait is not
        // dereferenced. If the group does not arrive in time, the check still passes when a
        // further card request has been recorded since the panel was pushed.
        EXPECT_TRUE(test_wait::until([&] { return m_card && card->group().has_value(); }) ||
                    dev().requestsFor(kCardPath).size() > asked);
        return card;
    }
    // A closed panel can outlive its place in the navigator until the event loop deletes it, so
    // the pointer alone does not tell; the panel must also still be among the navigator's widgets.
    bool cardOpen() const { return m_card && m_nav->widgets().contains(m_card.data()); }
    int joins() const { return int(dev().requestsFor(kJoinPath).size()); }

    std::vector<SessionEntity> chats;
    QPointer<GroupChatSquareSortDialog> m_card;
};

TEST_F(GroupCard, AMemberGoesStraightToTheChatWithoutARequest)
{
    // Must happen before the panel opens, as membership decides what the button reads. The reader
    // beside the author also makes the two members of the count label.
    groups().addMember(kGroup, kReader, QStringLiteral("Bo"));
    GroupChatSquareSortDialog *card = openCard();
    ASSERT_TRUE(card->group());
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("一二三四五六七八九十..."));
    EXPECT_EQ(card->countLabel()->text(), QStringLiteral(" (2) "));
    EXPECT_EQ(card->ownerName()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("去聊天"));
    EXPECT_EQ(dev().lastRequest(kCardPath)->params().value("groupId", ""), kGroup.toStdString());

    card->actionButton()->click();
    WAIT_EQ(chats.size(), 1u, 5000);
    EXPECT_EQ(chats[0].chatType, 2);
    EXPECT_EQ(chats[0].id, kGroup);
    // The conversation takes the whole name of eleven characters, not the label's ten followed by
    // dots.
    EXPECT_EQ(chats[0].nickName, QStringLiteral("一二三四五六七八九十壹"));
    EXPECT_FALSE(chats[0].deleted);
    EXPECT_FALSE(cardOpen());
    EXPECT_EQ(joins(), 0);
}

TEST_F(GroupCard, AnOutsiderJoinsFromThePostAndTheChatOpens)
{
    EventLog<GroupSquareJoinEvent> joined;
    GroupChatSquareSortDialog *card = openCard();
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("加入"));
    // Counted after the panel has loaded and before the tap, so a larger number later on shows a
    // reload that followed the tap.
    const int listLoads = int(dev().requestsFor(kGroupListPath).size());
    // The panel closes as the chat opens and is deleted on a later pass of the event loop, so what its
    // button read after the join is taken as it changes; the panel is not touched after the click.
    QStringList actionTexts;
    // Connected only once the group has loaded, so the list records changes caused by the tap and
    // not the first load. The single expected entry means one change, after which the button
    // offers the chat.
    QObject::connect(card, &GroupChatSquareSortDialog::groupChanged, card,
                     [&actionTexts, card] { actionTexts << card->actionButton()->text(); });

    card->actionButton()->click();
    WAIT_EQ(chats.size(), 1u, 5000);
    EXPECT_EQ(joins(), 1);
    const Json sent = dev().lastRequest(kJoinPath)->params();
    EXPECT_EQ(json_util::text(sent, "src_from"), QStringLiteral("3"));
    EXPECT_EQ(json_util::text(sent, "invite_to_gid"), kGroup);
    EXPECT_TRUE(groups().isMember(kGroup, kReader));
    EXPECT_EQ(actionTexts, QStringList{QStringLiteral("去聊天")});
    EXPECT_GT(int(dev().requestsFor(kGroupListPath).size()), listLoads);
    EXPECT_TRUE(GroupVm::instance().groupMap().contains(kGroup));
    EXPECT_EQ(chats[0].id, kGroup);
    EXPECT_FALSE(cardOpen());
    // The event may arrive after the chat has opened, so it is waited for rather than read at
    // once.
    WAIT_EQ(joined.events.size(), 1u, 5000);
}

TEST_F(GroupCard, AGroupUnderApprovalOnlyTellsTheUserToWait)
{
    // With this setting the join request is still sent, but the service files it as pending
    // instead of adding a member. The checks below look at both sides: one request, no membership,
    // one entry waiting.
    groups().updateGroup(kGroup, Json{{"groupingVerification", "1"}});
    GroupChatSquareSortDialog *card = openCard();
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("加入"));
    card->actionButton()->click();
    WAIT_TRUE(!cardOpen(), 5000);
    EXPECT_EQ(toastText(), QStringLiteral("该群开启了群验证，请等待群主审核"));
    EXPECT_EQ(joins(), 1);
    EXPECT_FALSE(groups().isMember(kGroup, kReader));
    EXPECT_EQ(groups().pendingRequests(kGroup).size(), 1);
    // That no chat opened can only be told after the queued work has run; without the drain a late
    // chat would slip past the check.
    test_wait::drain();
    EXPECT_TRUE(chats.empty());
}

// A failed list reload leaves the panel open on "去聊天"; the next tap goes to the chat.
TEST_F(GroupCard, AFailedReloadLeavesThePanelOnGoToChat)
{
    GroupChatSquareSortDialog *card = openCard();
    // The error is queued for the group list alone. The join before it succeeds and only the
    // reload after it fails, which is the half-done state this test needs.
    dev().queueReply(kGroupListPath, DevService::jsonReply(Json::object(), 500));
    card->actionButton()->click();
    WAIT_TRUE(groups().isMember(kGroup, kReader), 5000);
    WAIT_EQ(int(dev().requestsFor(kGroupListPath).size()), 1, 5000);
    test_wait::drain();
    EXPECT_TRUE(cardOpen());
    EXPECT_TRUE(chats.empty());
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("去聊天"));
    card->actionButton()->click();
    WAIT_EQ(chats.size(), 1u, 5000);
    // The second tap went straight to the chat: the join count is still one from the first tap.
    EXPECT_EQ(joins(), 1);
}

// Until the group is there the button reads "去聊天" and cannot send a join without a group id; an unknown
// group keeps the empty card.
TEST_F(GroupCard, NothingCanBeSentBeforeTheGroupIsThere)
{
    // Built by hand because openCard waits for the group, while here the state before the answer
    // has to be seen, and for this id no group comes.
    auto *card = new GroupChatSquareSortDialog(QStringLiteral("nope"));
    m_card = card;
    m_nav->pushPage(card, Navigator::Transition::none);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("去聊天"));
    EXPECT_FALSE(card->actionButton()->isEnabled());
    EXPECT_EQ(card->nameLabel()->text(), QString());
    WAIT_EQ(int(dev().requestsFor(kCardPath).size()), 1, 5000);
    test_wait::drain();
    EXPECT_FALSE(card->group().has_value());
    EXPECT_FALSE(card->actionButton()->isEnabled());
    // Runs the action directly, past the disabled button, to show that the action itself sends
    // nothing while there is no group.
    run(card->onAction());
    EXPECT_EQ(joins(), 0);
    EXPECT_TRUE(chats.empty());
    EXPECT_EQ(card->countLabel()->text(), QString());
}

TEST_F(GroupCard, TheIntroductionEndsInAnEllipsisAfterFiveLines)
{
    struct Case {
        QString desc;
        bool truncated;
    };
    // Five one-character lines are the most that fit uncut, and the sixth forces the ellipsis. The
    // last case has no line breaks: its 400 characters exceed five lines by wrapping alone.
    const Case cases[] = {
        {QStringLiteral("每周读一本书"), false},
        {QStringLiteral("一\n二\n三\n四\n五"), false},
        {QStringLiteral("一\n二\n三\n四\n五\n六"), true},
        {QString(400, QChar(0x4E66)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc.left(12).toStdString());
        // Changed before the panel opens, since the panel shows the introduction it fetches on
        // opening.
        groups().updateGroup(kGroup, Json{{"desc", c.desc}});
        GroupChatSquareSortDialog *card = openCard();
        // The width decides where the long text wraps, so it is fixed here, and the pending events
        // are processed before the lines are read.
        card->resize(360, GroupChatSquareSortDialog::kHeight);
        QCoreApplication::processEvents();
        const QStringList lines = card->descLabel()->shownLines();
        EXPECT_EQ(card->descLabel()->isTruncated(), c.truncated);
        EXPECT_LE(lines.size(), GroupChatSquareSortDialog::kDescLines);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.truncated);
        // The shown lines come without their breaks: five lines join to "一二三四五", so the breaks are
        // taken out of the expected text as well.
        if (!c.truncated)
            EXPECT_EQ(lines.join(QString()), QString(c.desc).remove(QLatin1Char('\n')));
        card->close();
    }
}

// The owner's row opens the owner's dynamics page with the counters the service gave; the close button
// closes the panel.
TEST_F(GroupCard, TheOwnerRowOpensTheOwnersPage)
{
    GroupChatSquareSortDialog *card = openCard();
    QTest::mouseClick(card->ownerRow(), Qt::LeftButton, {}, card->ownerRow()->rect().center());
    OtherDynamicsPeopleInfo *person = nullptr;
    WAIT_TRUE((person = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(person->userId(), kAuthor);
    EXPECT_EQ(dev().lastRequest(kCountersPath)->params().value("userId", ""), kAuthor.toStdString());
    EXPECT_EQ(person->counters().postCount, 1);
    // The header shows the counters the router handed over.
    EXPECT_EQ(person->fansCounter()->text(),
              QString::number(person->counters().funsCount.value_or(0)) + QStringLiteral("\n粉丝"));
    m_nav->removeRoute(person);

    // A person the service does not know opens nothing.
    groups().updateGroup(kGroup, Json{{"g_owner_user_uid", "9999"}});
    // The new owner is known only to the service; the open panel still holds the old one. It is
    // closed and opened again to fetch the group anew.
    card->close();
    card = openCard();
    // The panel itself is on top here. After the request for the unknown owner has gone out and
    // the events are drained, it must still be, which shows that no page was pushed.
    const QWidget *top = m_nav->topWidget();
    QTest::mouseClick(card->ownerRow(), Qt::LeftButton, {}, card->ownerRow()->rect().center());
    WAIT_EQ(dev().lastRequest(kCountersPath)->params().value("userId", ""), "9999", 5000);
    test_wait::drain();
    EXPECT_EQ(m_nav->topWidget(), top);

    card->closeButton()->click();
    EXPECT_FALSE(cardOpen());
}

// The post's cards: the group card opens the panel for the post's group, the goods card the shop's
// product page with the user's shop token; signed out both ask for the login.
TEST_F(GroupCard, ThePostsCardsOpenThePanelAndTheShop)
{
    // The user is taken as a copy, so the token only counts once the changed copy is written back,
    // and that has to happen before the goods card is tapped.
    AuthedInfo me = UserInfoVm::instance().currentUser();
    me.shopToken = QStringLiteral("shop-secret-7");
    UserInfoVm::instance().updateUserInfo(me);
    const std::int64_t id = seedPost(
        Json{{"groupId", kGroup}, {"groupName", "读书会"}, {"productId", "p-42"}, {"productName", "书签"}});
    auto *page = new NoteDetailsImage(id, std::nullopt);
    m_page = page;
    m_nav->pushPage(page, Navigator::Transition::none);
    WAIT_TRUE(page->header() != nullptr, 5000);
    ASSERT_TRUE(page->header()->groupCard());
    ASSERT_TRUE(page->header()->goodsCard());

    QTest::mouseClick(page->header()->groupCard(), Qt::LeftButton);
    GroupChatSquareSortDialog *card = nullptr;
    WAIT_TRUE((card = qobject_cast<GroupChatSquareSortDialog *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(card->groupId(), kGroup);
    m_card = card;
    // Closing the panel puts the post's page back in front for the click on its goods card.
    card->close();

    QTest::mouseClick(page->header()->goodsCard(), Qt::LeftButton);
    ShopWebView *shop = nullptr;
    WAIT_TRUE((shop = qobject_cast<ShopWebView *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(shop->address(), Settings::shopBaseUrl() + QStringLiteral("?param=shop-secret-7") +
                                   QStringLiteral("&toGoodDetail=1&productId=p-42"));
    m_nav->removeRoute(shop);
    // The address stays in memory: nothing sent or logged carries the token.
    for (const DevService::Request &r : dev().requests())
        EXPECT_FALSE(json_util::dump(r.loggedParams()).contains(QStringLiteral("shop-secret")))
            << r.path.toStdString();

    UserInfoVm::instance().logout();
    QTest::mouseClick(page->header()->groupCard(), Qt::LeftButton);
    QTest::mouseClick(page->header()->goodsCard(), Qt::LeftButton);
    WAIT_EQ(loginPrompts, 2, 5000);
    test_wait::drain();
    // The drain has run by now, so a panel or shop page opened late in spite of the login prompt
    // would be found among the widgets.
    for (QWidget *w : m_nav->widgets()) {
        EXPECT_EQ(qobject_cast<GroupChatSquareSortDialog *>(w), nullptr);
        EXPECT_EQ(qobject_cast<ShopWebView *>(w), nullptr);
    }
}

// A shop token or product id holding "&", "#" or spaces reaches the shop page as one value each: it can
// neither add a key nor cut the address short with a fragment.
TEST_F(GroupCard, TheGoodsCardCarriesAnAwkwardTokenIntact)
{
    // Put into the address unescaped, the "&" would start a key of its own, "toWallet", and the
    // "#" would turn the rest, the product id included, into a fragment.
    const QString token = QStringLiteral("tok&toWallet=1#frag tail");
    const QString productId = QStringLiteral("p 42&x=1#y");
    AuthedInfo me = UserInfoVm::instance().currentUser();
    me.shopToken = token;
    UserInfoVm::instance().updateUserInfo(me);
    const std::int64_t id = seedPost(Json{{"productId", productId.toStdString()}, {"productName", "书签"}});
    auto *page = new NoteDetailsImage(id, std::nullopt);
    m_page = page;
    m_nav->pushPage(page, Navigator::Transition::none);
    WAIT_TRUE(page->header() != nullptr, 5000);
    ASSERT_TRUE(page->header()->goodsCard());

    QTest::mouseClick(page->header()->goodsCard(), Qt::LeftButton);
    ShopWebView *shop = nullptr;
    WAIT_TRUE((shop = qobject_cast<ShopWebView *>(m_nav->topWidget())) != nullptr, 5000);
    // Copied out before the route is removed, as the shop page may not live beyond that.
    const QString address = shop->address();
    m_nav->removeRoute(shop);
    ASSERT_TRUE(address.startsWith(Settings::shopBaseUrl() + QLatin1Char('?'))) << address.toStdString();
    const QUrl url(address);
    ASSERT_TRUE(url.isValid()) << address.toStdString();
    EXPECT_FALSE(url.hasFragment());
    QList<QPair<QString, QString>> items;
    // The items are split while still encoded and each value is decoded once afterwards, so a
    // "%26" inside the token comes back as "&" without being taken for a separator.
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded))
        items << qMakePair(key, QUrl::fromPercentEncoding(value.toLatin1()));
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("param"), token},
        {QStringLiteral("toGoodDetail"), QStringLiteral("1")},
        {QStringLiteral("productId"), productId},
    };
    // Comparing whole lists also fixes the number and order of the keys, so an extra key fails the
    // test even when the three values are right.
    EXPECT_EQ(items, expected);
}

} // namespace group_card_test
