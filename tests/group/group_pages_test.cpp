/*
 * Drives the group pages as a user would, against the dev service: creating a group from ticked
 * friends, listing one's own groups, searching by number and joining from the card found. A test
 * pushes a page on the navigator, acts on it, waits for the service's answer and then checks the
 * texts shown, the request sent and the service's records. Pages share state through the
 * SearchUserVm and GroupVm singletons, so friends or groups loaded before a page opens are part of
 * its input. Holding a path keeps an answer back, which lets a test look at a page while its
 * request is under way.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/components/list/row_delegate.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/create_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/chat/group/my_group_list.h"
#include "app/views/chat/group/search_group_info.h"
#include "app/views/chat/group/search_group_number.h"
#include "app/views/message/session_entity.h"
#include "tests/picker/picker_test_support.h"
#include "tests/support/approot_test_support.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace group_pages_test {

namespace {

using picker_test::kOwn;

const QString kCreatePath = QStringLiteral("io-im/api/group/createGroup");
const QString kByNumberPath = QStringLiteral("io-im/api/group/queryGroupInfoByGroupNumber");
const QString kInvitePath = QStringLiteral("io-im/api/group/inviteToJoinTheGroup");

} // namespace

class GroupPagesTest : public picker_test::PickerTest {
protected:
    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    // Also adds the owner as a member, so a new group counts one person. The number is empty
    // unless a test searches for it.
    void addGroup(const char *gid, const char *name, const char *owner, const char *number = "")
    {
        groups().addGroup(QString::fromLatin1(gid),
                          Json{{"g_name", name}, {"g_owner_user_uid", owner}, {"groupNumber", number}});
        groups().addMember(QString::fromLatin1(gid), QString::fromLatin1(owner), QStringLiteral("Owner"));
    }
    // The members of the last group created, in order.
    QStringList createdMembers()
    {
        QStringList out;
        // Takes the last id as the newest group, so it needs at least one group to exist.
        const QString gid = groups().groupIds().last();
        // Each member becomes "uid:nickname", for example "u1:Ann".
        for (const Json &m : groups().members(gid))
            out.append(json_util::text(m, "user_uid") + QLatin1Char(':') + json_util::text(m, "nickname"));
        return out;
    }
    // Reads the rows through the delegate's layout and not from the model, so the shortened names
    // and the owner mark are checked as drawn. A row gives its name, its count and, if the owner
    // mark has an area, "[owner]".
    QStringList shownNames(MyGroup *page)
    {
        QStringList out;
        for (int row = 0; row < page->list()->model()->rowCount(); ++row) {
            const RowLayout layout =
                page->rowDelegate()->layoutInView(page->list(), page->list()->model()->index(row, 0));
            out.append(
                layout.text(QStringLiteral("name")) + layout.text(QStringLiteral("count")) +
                (layout.rect(QStringLiteral("owner")).isEmpty() ? QString() : QStringLiteral("[owner]")));
        }
        return out;
    }
};

// ---- Creating a group ----------------------------------------------------------------------------

TEST_F(GroupPagesTest, CreatingPutsTheUserFirstThenTheTicksInListOrder)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    befriend(QStringLiteral("u3"), QStringLiteral("Cat"));
    befriend(QStringLiteral("u2"), QStringLiteral("Bob"), QStringLiteral("Bobby"));
    befriend(QStringLiteral("u4"), QStringLiteral("Dan"));
    loadFriends();
    auto *page = new CreateGroup(QVariant(QStringLiteral("u4")));
    // watch() keeps the route's result, so the test can tell when the page has closed.
    auto result = approot_test::watch(nav().pushPage(page, Navigator::Transition::none));
    ASSERT_TRUE(test_wait::until([&] { return page->isLoaded(); }));
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("发起群聊"));
    // The route's friend comes ticked; Bob is ticked after it but stands above it.
    ASSERT_EQ(page->ticked().size(), 1);
    EXPECT_EQ(page->ticked().first()->fakeUid, QStringLiteral("u4"));
    SearchUserVm::instance().setSelectStatus(QStringLiteral("u2"), true);
    page->complete();
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    EXPECT_EQ(toastText(), QStringLiteral("创建群聊成功"));
    // Bob appears as "Bobby", the third argument of befriend(), and stands before Dan although Dan
    // was ticked first.
    EXPECT_EQ(createdMembers(), (QStringList{"u1:Ann", "u2:Bobby", "u4:Dan"}));
}

TEST_F(GroupPagesTest, CreatingWithoutFriendsSendsNothingAndNoneTickedMeansTheUserAlone)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto *lonely = open(new CreateGroup());
    // Clears the log so that the check below sees only what complete() sends.
    dev().clearRequests();
    lonely->complete();
    // The result is not asserted, because no submission may have started at all. The drain after
    // it gives a wrongly sent request time to reach the service.
    test_wait::until([&] { return !lonely->isSubmitting(); });
    test_wait::drain();
    EXPECT_TRUE(dev().requestsFor(kCreatePath).isEmpty());
    // Takes the first page away before the second part opens a new one.
    nav().removeRoute(lonely);

    befriend(QStringLiteral("u2"), QStringLiteral("Bob"));
    loadFriends();
    auto *page = new CreateGroup();
    auto result = approot_test::watch(nav().pushPage(page, Navigator::Transition::none));
    ASSERT_TRUE(test_wait::until([&] { return page->isLoaded(); }));
    page->complete();
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    EXPECT_EQ(createdMembers(), (QStringList{"u1:Ann"}));
}

// The page is covered between its request and the answer. The group is still made, but the page
// underneath must not show a message or close itself.
TEST_F(GroupPagesTest, ACoveredCreationPageNeitherToastsNorCloses)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    befriend(QStringLiteral("u2"), QStringLiteral("Bob"));
    loadFriends();
    auto *page = open(new CreateGroup());
    // Keeps back the answer to the creation, which opens the gap in which the cover is pushed.
    dev().holdPath(kCreatePath);
    page->complete();
    // The request must have reached the service before the cover goes on; otherwise the test would
    // cover a page that has sent nothing yet.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    auto *cover = new QWidget;
    nav().pushPage(cover, Navigator::Transition::none);
    dev().releaseHeld();
    // The end of the submission shows that the page has handled the answer, so a missing toast is
    // then a decision and not a delay.
    ASSERT_TRUE(test_wait::until([&] { return !page->isSubmitting(); }));
    test_wait::drain();
    EXPECT_EQ(groups().groupIds().size(), 1); // the service made it
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_TRUE(nav().widgets().contains(page));
}

// ---- My groups -----------------------------------------------------------------------------------

TEST_F(GroupPagesTest, MyGroupsSplitsOwnedAndAdministeredFromTheRest)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The groups cover the four relations u1 can have: owner of g1, admin of g2, plain member of
    // g3 and no member of g4. The last must appear on neither tab.
    addGroup("g1", "Owned group", "u1");
    addGroup("g2", "Admins here", "u9");
    groups().addMember(QStringLiteral("g2"), kOwn, QStringLiteral("Ann"), true);
    addGroup("g3", "Just joined", "u9");
    groups().addMember(QStringLiteral("g3"), kOwn, QStringLiteral("Ann"));
    addGroup("g4", "Not mine", "u9");
    // The cache is empty when the page opens: the reload alone brings the groups, and the shown tab
    // follows it at once.
    auto *page = new MyGroup();
    nav().pushPage(page, Navigator::Transition::none);
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("我的群聊"));
    EXPECT_EQ(page->tabButton(0)->text(), QStringLiteral("我管理的群"));
    EXPECT_EQ(page->tabButton(1)->text(), QStringLiteral("我加入的群"));
    ASSERT_TRUE(test_wait::until([&] { return page->list()->model()->rowCount() == 2; }));
    // Nine characters and more: the first eight and "...".
    EXPECT_EQ(shownNames(page), (QStringList{"Owned gr... (1) [owner]", "Admins h... (2) "}));
    page->setCurrentTab(1);
    // Read without waiting, as the switch alone must show the other rows. g3 counts its owner u9
    // and Ann, and has no owner mark because u1 does not own it.
    EXPECT_EQ(shownNames(page), (QStringList{"Just joi... (2) "}));
    EXPECT_TRUE(page->tabButton(1)->isChecked());
    EXPECT_FALSE(page->tabButton(0)->isChecked());
}

// The same page is opened in both modes. The first hands a session to the callback; the second
// closes with the chosen group as its result and opens no chat.
TEST_F(GroupPagesTest, MyGroupsOpensTheChatOrHandsTheRecordBackInChoosingMode)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addGroup("g1", "Club", "u1");
    // Fills the shared group list before the page opens.
    run(GroupVm::instance().getGroupList());
    QList<SessionEntity> opened;
    // The callback collects the sessions, so the test can check what would be opened.
    auto *page = new MyGroup(false, [&](const SessionEntity &session) { opened.append(session); });
    nav().pushPage(page, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return page->list()->model()->rowCount() == 1; }));
    page->openRow(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().chatType, 2);
    EXPECT_EQ(opened.first().id, QStringLiteral("g1"));
    EXPECT_EQ(opened.first().nickName, QStringLiteral("Club"));
    nav().removeRoute(page);

    auto *chooser = new MyGroup(true);
    auto result = approot_test::watch(nav().pushPage(chooser, Navigator::Transition::none));
    ASSERT_TRUE(test_wait::until([&] { return chooser->list()->model()->rowCount() == 1; }));
    chooser->openRow(0);
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    ASSERT_TRUE(result->value.has_value());
    // The result travels as a QVariant that holds the whole group record, not just its id.
    EXPECT_EQ(result->value->value<GroupInfoEntity>().gid(), QStringLiteral("g1"));
    test_wait::drain();
    // Checked after the drain, so that a chat page opened late would be noticed as well.
    EXPECT_EQ(qobject_cast<ChatGroup *>(nav().topWidget()), nullptr);
}

// ---- Search and join by number -------------------------------------------------------------------

TEST_F(GroupPagesTest, SearchingTrimsTheNumberAndTellsWhenNothingIsFound)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto *page = new SearchGroupNumber;
    nav().pushPage(page, Navigator::Transition::none);
    struct Case {
        const char *input;
        std::optional<DevService::Reply> reply; // none: the service's own answer
        const char *toast;
    };
    // Blank input gets its own message. Each of the others ends in "not found" unless the service
    // sends a message, as for 125. A successful answer without a group id (126) or with data that
    // cannot be read (127) counts as not found too.
    const Case cases[] = {
        {"   ", std::nullopt, "请输入群号"},
        {" 123 ", std::nullopt, "未找到群聊"},
        {"124", dev().envelopeReply(10001, std::nullopt), "未找到群聊"},
        // No "msg" at all: the status line's "OK" is no message.
        {"128", DevService::jsonReply(Json{{"status", 10001}}), "未找到群聊"},
        {"125", dev().envelopeReply(10001, std::nullopt, QStringLiteral("群号有误")), "群号有误"},
        {"126", dev().envelopeReply(10000, Json{{"g_name", "no id"}}), "未找到群聊"},
        {"127", DevService::plainReply(10000, Json("not ciphertext")), "未找到群聊"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // Without this, lastRequest() could return the request of the previous case.
        dev().clearRequests();
        // The reply is queued before the click, so this search is the one that receives it.
        if (c.reply)
            dev().queueReply(kByNumberPath, *c.reply);
        page->input()->setText(QString::fromUtf8(c.input));
        page->searchButton()->click();
        // Several cases in a row expect the same toast, so the text alone could be left from the
        // case before. The end of the search is awaited together with it.
        ASSERT_TRUE(test_wait::until(
            [&] { return !page->isSearching() && toastText() == QString::fromUtf8(c.toast); }));
        const auto sent = dev().lastRequest(kByNumberPath);
        // A request goes out exactly when something is left after trimming: "   " sends none, and
        // " 123 " sends "123".
        EXPECT_EQ(sent.has_value(), QString::fromUtf8(c.input).trimmed().size() > 0);
        if (sent)
            EXPECT_EQ(json_util::text(sent->params(), "group_number"), QString::fromUtf8(c.input).trimmed());
    }
    // None of the failed searches may open a card.
    EXPECT_EQ(nav().topWidget(), page);
}

TEST_F(GroupPagesTest, OneSearchAtATimeAndAFoundGroupOpensItsCard)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addGroup("g1", "A good number group", "u9", "888888");
    groups().updateGroup(QStringLiteral("g1"), Json{{"beautifulAccount", true}});
    auto *page = new SearchGroupNumber;
    nav().pushPage(page, Navigator::Transition::none);
    // Holds the answer so that the searching state lasts long enough to be checked.
    dev().holdPath(kByNumberPath);
    page->input()->setText(QStringLiteral("888888"));
    // Return in the field starts the search, just as the button does.
    QTest::keyClick(page->input(), Qt::Key_Return);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->searchButton()->text(), S::current()->group_searching());
    EXPECT_FALSE(page->searchButton()->isEnabled());
    // The disabled button does not stop the Return key, so the page itself has to ignore a second
    // search while one is under way.
    QTest::keyClick(page->input(), Qt::Key_Return);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kByNumberPath).size(), 1);
    dev().unholdPath(kByNumberPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SearchGroupInfo *>(nav().topWidget()); }));
    EXPECT_EQ(page->searchButton()->text(), QStringLiteral("搜索"));
    auto *card = qobject_cast<SearchGroupInfo *>(nav().topWidget());
    // The card keeps ten characters before the dots, "A good num", where the list of groups keeps
    // eight.
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("A good num..."));
    EXPECT_EQ(card->countLabel()->text(), QStringLiteral("人数: 1"));
    // The label is a pointer that may be null, so this has to stop the test before the label is
    // used below.
    ASSERT_NE(card->numberLabel(), nullptr);
    EXPECT_EQ(card->numberLabel()->text(), QStringLiteral("群号：888888"));
    // fromRgba() keeps the alpha, so the comparison covers opacity as well as the red.
    EXPECT_EQ(card->numberLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFE53935));
    EXPECT_EQ(card->button()->text(), QStringLiteral("加入群聊"));
}

// Runs the same join twice: g1 asks for approval, g2 does not. Under approval the card stays open
// and a request waits; otherwise the user becomes a member and the card closes.
TEST_F(GroupPagesTest, JoiningWaitsUnderApprovalAndOtherwiseJoinsAndCloses)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addGroup("g1", "Strict", "u9", "111");
    groups().updateGroup(QStringLiteral("g1"), Json{{"groupingVerification", "1"}});
    addGroup("g2", "Open", "u9", "222");
    for (const char *gid : {"g1", "g2"}) {
        SCOPED_TRACE(gid);
        const bool approval = QLatin1String(gid) == QLatin1String("g1");
        auto *card = new SearchGroupInfo(QVariant::fromValue(
            GroupInfoEntity::fromJson(*groups().group(QString::fromLatin1(gid))).value()));
        auto result = approot_test::watch(nav().pushPage(card, Navigator::Transition::none));
        QPointer<SearchGroupInfo> guard(card);
        card->button()->click();
        // The two ways end differently, so each has its own signal. For g2 the toast would not do,
        // since the one from g1 may still be showing; the closed route is awaited.
        ASSERT_TRUE(test_wait::until([&] {
            return dev().lastRequest(kInvitePath).has_value() &&
                   (approval ? !toastText().isEmpty() : result->done);
        }));
        const Json params = dev().lastRequest(kInvitePath)->params();
        EXPECT_EQ(json_util::text(params, "src_from"), QStringLiteral("4"));
        // The members are sent as JSON text, a list of [group, uid, nickname]. For g1 that is
        // [["g1","u1","Ann"]].
        EXPECT_EQ(json_util::text(params, "members"),
                  QStringLiteral(R"([["%1","u1","Ann"]])").arg(QLatin1String(gid)));
        EXPECT_EQ(toastText(),
                  approval ? QStringLiteral("该群开启了群验证，请等待群主审核") : QStringLiteral("邀请成功"));
        EXPECT_EQ(groups().isMember(QString::fromLatin1(gid), kOwn), !approval);
        EXPECT_EQ(groups().pendingRequests(QString::fromLatin1(gid)).size(), approval ? 1 : 0);
        if (approval) {
            EXPECT_FALSE(result->done);
            // A request made by the user through a search has status 4, while a member's
            // invitation in the routes test has 0.
            EXPECT_EQ(groups().pendingRequests(QStringLiteral("g1")).first().value("status", Json(-1)),
                      Json(4));
            // Under approval the card does not close by itself, so it is removed before the next
            // group's card opens.
            nav().removeRoute(card);
        }
        // The wait above asks for a logged request, and the one for g1 must not satisfy it for g2.
        dev().clearRequests();
    }
    // The joined group reached the cache: its card now offers to enter it.
    ASSERT_TRUE(
        test_wait::until([] { return GroupVm::instance().groupMap().contains(QStringLiteral("g2")); }));
    auto *member =
        new SearchGroupInfo(QVariant::fromValue(*GroupVm::instance().groupMap().find(QStringLiteral("g2"))));
    nav().pushPage(member, Navigator::Transition::none);
    // This card is built from the cached record, and from that it must know that the user is
    // already in.
    EXPECT_TRUE(member->isMember());
    EXPECT_EQ(member->button()->text(), QStringLiteral("进入群聊"));
}

} // namespace group_pages_test
