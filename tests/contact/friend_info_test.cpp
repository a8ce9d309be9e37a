/*
 * Drives the profile page and the router that opens it, then checks the widgets, the navigator's
 * stack and the requests the dev service recorded. Tests first seed users and friendships, then
 * call loadFriends(), which fills the cache that the router and the pages read. A user seeded
 * without a friendship is not in that cache and so plays the stranger. Profiles are opened through
 * the router, or built by hand and pushed when a test needs to watch them from the start or pass
 * constructor arguments. The last test uses no page and checks the posts request by itself.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/choice_sheet.h"
#include "app/components/name_badge.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/dynamics/api_dynamics.h"
#include "app/views/chat/chat.h"
#include "app/views/contact/add_friend_confirm.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_info_set.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/my/my_info.h"
#include "app/views/uzone/friend_circle_home.h"
#include "devservice/notes_endpoints.h"
#include "l10n/s.h"
#include "tests/contact/contact_pages_fixture.h"

namespace friend_info_test {

// These paths must match the ones the app requests exactly, as they are the keys for counting,
// refusing and looking up requests at the dev service.
const QString kInfoPath = QStringLiteral("io-im/api/friends/getFriendsInfo");
const QString kPostsPath = QStringLiteral("io-note/api/post/getMyList");
const QString kCheckPath = QStringLiteral("io-im/api/friends/addFriendsCheckCount");

// Adds to the contact fixture a way to open a profile and two ways to read the result: the name on
// the badge and the number of chats in a stack.
class FriendInfoTest : public ContactPagesTest {
protected:
    // Opens a profile through the router from the top page and answers it once it is on top.
    FriendInfo *openProfile(const QString &uid, int srcFrom = 0, std::optional<QString> gId = std::nullopt)
    {
        // Kept for the check at the end: if no page opens, the old top page is still there, and it
        // may itself be a profile.
        QWidget *before = host().topPage();
        run(FriendInfoRouter::goToFriendInfo(host().topPage(), uid, srcFrom, gId));
        test_wait::drain();
        auto *page = qobject_cast<FriendInfo *>(host().topPage());
        // The cast alone is not enough. With f2 opened over f1, a failed opening would leave f1 on
        // top and the cast would succeed, so an unchanged top page gives nullptr and the caller's
        // ASSERT_NE stops the test.
        return page != before ? page : nullptr;
    }

    static QString shownName(FriendInfo *page) { return page->nameBadge()->nameLabel()->text(); }

    // Looks through the whole stack, so a second chat hidden under the top page is counted too.
    // qobject_cast gives null for other widgets, which then add 0.
    int chatsOn(Navigator &navigator)
    {
        int count = 0;
        for (QWidget *w : navigator.widgets())
            count += qobject_cast<Chat *>(w) != nullptr;
        return count;
    }
};

TEST_F(FriendInfoTest, TheRouterOpensTheOwnPageACachedFriendAtOnceAndFetchesAStranger)
{
    // Seeding comes before loadFriends(): f1 reaches the cache through the friend list, while s1
    // exists at the service without a friendship and must be fetched.
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    person(QStringLiteral("s1"), QStringLiteral("Sam"));
    loadFriends();

    run(FriendInfoRouter::goToFriendInfo(firstPage(), QStringLiteral("me")));
    test_wait::drain();
    EXPECT_NE(qobject_cast<MyInfo *>(host().topPage()), nullptr);
    host().pop();

    // Starts the count afresh, so the 0 below speaks for this one opening and not for what loading
    // the list or the own page requested.
    dev().clearRequests();
    FriendInfo *friendPage = openProfile(QStringLiteral("f1"));
    ASSERT_NE(friendPage, nullptr);
    EXPECT_EQ(requestCount(kInfoPath), 0) << "a cached friend needs no request";
    // FriendRecord acts as a pointer, so this asks for the cache's own record and not for another
    // one with equal contents.
    EXPECT_EQ(friendPage->displayedFriend(), vm().getFriendInfoByUid(QStringLiteral("f1")));

    FriendInfo *stranger = openProfile(QStringLiteral("s1"), 1, QStringLiteral("g9"));
    ASSERT_NE(stranger, nullptr);
    // Nothing was requested for f1, so the single request belongs to the stranger. The assertion
    // also guards the dereference of lastRequest() on the next line.
    ASSERT_EQ(requestCount(kInfoPath), 1);
    EXPECT_EQ(json_util::text(sent(*dev().lastRequest(kInfoPath)), "g_id"), QStringLiteral("g9"));
    EXPECT_EQ(stranger->srcFrom(), 1);
    EXPECT_EQ(shownName(stranger), QStringLiteral("Sam"));
}

TEST_F(FriendInfoTest, FriendsGetTheFriendSectionsAndOthersOnlyAdding)
{
    // The remark belongs to the relation and is seen from my side, while the account number and
    // sex belong to the user's own record. The profile has to combine both.
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"), Json{{"friendRemark", "老王"}},
               Json{{"accountNumber", "8801"}, {"user_sex", "1"}});
    friendOfMe(QStringLiteral("b1"), QStringLiteral("Bea"), Json{{"isBlackmail", "1"}},
               Json{{"user_sex", "2"}});
    person(QStringLiteral("s1"), QStringLiteral("Sam"));
    loadFriends();
    // One row per kind of person, with the texts the page must show. f1 has a remark, so "老王" wins
    // over the nickname "Ann"; b1 has none, so "Bea" stays. Without an account number the label
    // keeps its bare prefix.
    struct Case {
        const char *uid;
        bool isFriend;
        const char *name;
        const char *account;
        const char *sex; // object name of the sex icon, "" for none
    };
    const Case cases[] = {
        {"f1", true, "老王", "账号: 8801", "sexMan"},
        {"b1", true, "Bea", "账号: ", "sexWoman"}, // a blocked friend looks like any friend
        {"s1", false, "Sam", "账号: ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid);
        FriendInfo *page = openProfile(QString::fromLatin1(c.uid));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shownName(page), QString::fromUtf8(c.name));
        // A QLabel left on its default format would render a nickname containing markup as rich
        // text. Plain text shows the name as typed.
        EXPECT_EQ(page->nameBadge()->nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(page->accountLabel()->text(), QString::fromUtf8(c.account));
        // sexIcon() may be null, so its object name is read only when there is an icon.
        EXPECT_EQ(page->sexIcon() ? page->sexIcon()->objectName() : QString(), QString::fromLatin1(c.sex));
        // isVisibleTo(page) tells whether the section would show along with the page, so the
        // result does not depend on the window itself being visible. The friend and stranger
        // sections must be exact opposites.
        EXPECT_EQ(page->friendSection()->isVisibleTo(page), c.isFriend);
        EXPECT_EQ(page->moreButton()->isVisibleTo(page), c.isFriend);
        EXPECT_EQ(page->strangerSection()->isVisibleTo(page), !c.isFriend);
        EXPECT_EQ(page->sendButton()->text(), QStringLiteral("发消息"));
        // Each profile is taken off again, so every case starts from the same top page.
        host().pop();
        test_wait::drain();
    }
}

// Two profiles lie on top of each other while the view model has just one current friend. The
// lower page must not take on the upper one's user.
TEST_F(FriendInfoTest, TheNameFollowsTheCacheAndAnUncoveredProfileShowsItsOwnUser)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    friendOfMe(QStringLiteral("f2"), QStringLiteral("Bea"));
    loadFriends();
    FriendInfo *first = openProfile(QStringLiteral("f1"));
    ASSERT_NE(first, nullptr);
    FriendInfo *second = openProfile(QStringLiteral("f2"));
    ASSERT_NE(second, nullptr);
    // Opening f2 moved the shared current friend away from f1. This is the state in which a page
    // relying on it alone would show "Bea" after the pop below.
    EXPECT_EQ(vm().currentFriend()->uid(), QStringLiteral("f2"));
    host().pop();
    test_wait::drain();
    EXPECT_EQ(shownName(first), QStringLiteral("Ann"));

    const FriendRecord record = vm().getFriendInfoByUid(QStringLiteral("f1"));
    // The record is changed in place and then passed to updateFriendInfo(). The open page is
    // expected to pick up the new remark without being reopened.
    record->friendRemark = QStringLiteral("阿安");
    vm().updateFriendInfo(record);
    test_wait::drain();
    EXPECT_EQ(shownName(first), QStringLiteral("阿安"));
}

TEST_F(FriendInfoTest, TheMomentsRowShowsTheFirstThreeNonEmptyPictures)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    QList<Json> posts;
    for (int i = 0; i < 5; ++i) {
        // Post 0 gets an empty first picture. Read in order, the pictures are "", 0b, 1a, 1b, 2a
        // and so on; skipping the empty one and stopping at three leaves 0b, 1a, 1b. The later
        // posts provide the surplus that must be cut.
        const std::string a = i == 0 ? std::string() : "https://img.example/" + std::to_string(i) + "a.jpg";
        posts << Json{{"postType", "2"},
                      {"fileUrls", Json::array({a, "https://img.example/" + std::to_string(i) + "b.jpg"})}};
    }
    NotesEndpoints::of(dev()).setPosts(QStringLiteral("f1"), posts);

    // Built by hand rather than through the router, so that the spy is connected before the page
    // is pushed and cannot miss an early previewsLoaded.
    auto *page = new FriendInfo(QVariant::fromValue(vm().getFriendInfoByUid(QStringLiteral("f1"))));
    QSignalSpy loaded(page, &FriendInfo::previewsLoaded);
    push(page);
    ASSERT_TRUE(test_wait::forSpy(loaded));
    EXPECT_EQ(page->previewUrls(), QStringList({QStringLiteral("https://img.example/0b.jpg"),
                                                QStringLiteral("https://img.example/1a.jpg"),
                                                QStringLiteral("https://img.example/1b.jpg")}));
    // Counts the picture widgets by object name, so the row is checked as well as the list of
    // addresses behind it.
    EXPECT_EQ(page->previewRow()->findChildren<QWidget *>(QStringLiteral("friendInfoPreview")).size(), 3);
    ASSERT_EQ(requestCount(kPostsPath), 1);
    const Json params = dev().lastRequest(kPostsPath)->params();
    EXPECT_EQ(json_util::idText(params, "showType"), QStringLiteral("1"));
    EXPECT_EQ(json_util::idText(params, "userId"), QStringLiteral("f1"));
    EXPECT_EQ(json_util::idText(params, "postType"), QStringLiteral("2"));
    // The key must be absent altogether, not sent with an empty value.
    EXPECT_FALSE(params.contains("keyword"));

    // The row opens the moments page with the profile's source.
    QTest::mouseClick(page->circleRow(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<FriendCircleHome *>(host().topPage()) != nullptr, 5000);
    auto *circle = qobject_cast<FriendCircleHome *>(host().topPage());
    EXPECT_EQ(circle->userId(), QStringLiteral("f1"));
    EXPECT_EQ(circle->title(), S::current()->contact_info_circle_tip());
}

TEST_F(FriendInfoTest, ARefusedOrMalformedPostsReplyLeavesTheRowEmpty)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    // Two ways for the reply to fail: the service refuses the request, or it answers with an
    // object where the page expects a list of posts.
    struct Case {
        const char *name;
        bool refused;
        Json data;
    };
    const Case cases[] = {{"refused", true, Json()}, {"not a list", false, Json{{"fileUrls", "x"}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused)
            refuse(kPostsPath);
        else
            dev().queueReply(kPostsPath, dev().envelopeReply(10000, c.data));
        auto *page = new FriendInfo(QVariant::fromValue(vm().getFriendInfoByUid(QStringLiteral("f1"))));
        QSignalSpy loaded(page, &FriendInfo::previewsLoaded);
        push(page);
        // Gives the reply time to arrive, since an empty row checked right after the push would
        // prove nothing.
        settle();
        EXPECT_TRUE(page->previewUrls().isEmpty());
        EXPECT_FALSE(page->previewRow()->isVisibleTo(page));
        host().pop();
        // Lifts the refusal of the first case, so that the next one is judged by its own malformed
        // reply.
        MessageEndpoints::of(dev()).allowPath(kPostsPath);
    }
}

TEST_F(FriendInfoTest, SendingAMessageReplacesAPlainProfileOnceAndCutsTheStackFromAChat)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"), Json{{"friendRemark", "老王"}});
    loadFriends();
    // Both profiles below are built from this one record and differ only in the source type, 0 or
    // 4, which decides how the chat enters the stack.
    const QVariant record = QVariant::fromValue(vm().getFriendInfoByUid(QStringLiteral("f1")));

    // Type 0: the chat takes the profile's place; two quick clicks open one chat.
    auto *plain = push(new FriendInfo(record, 0));
    // Measured with the profile already on top. An equal depth afterwards means that the chat took
    // its place, as a plain push would make it one deeper.
    const int depth = host().depth();
    plain->sendButton()->click();
    // No events are handled between the two clicks by the test, so the second one comes while the
    // first may still be under way. It must not open another chat.
    plain->sendButton()->click();
    test_wait::drain();
    EXPECT_EQ(host().depth(), depth);
    ASSERT_NE(qobject_cast<Chat *>(host().topPage()), nullptr);
    EXPECT_EQ(chatsOn(host()), 1);
    // The session is optional, so it is checked before the next two lines dereference it.
    ASSERT_TRUE(qobject_cast<Chat *>(host().topPage())->workspaceSession().has_value());
    EXPECT_EQ(qobject_cast<Chat *>(host().topPage())->workspaceSession()->id, QStringLiteral("f1"));
    // The chat is named by the remark, not by the nickname "Ann".
    EXPECT_EQ(qobject_cast<Chat *>(host().topPage())->workspaceSession()->nickName, QStringLiteral("老王"));
    host().pop();
    test_wait::drain();

    // Type 4 (from a chat): back to the first page, then the chat.
    push(new QWidget);
    // The stack is now three deep: first page, plain widget, profile. The expected depth of 2
    // means both upper pages went and the chat was put on the first page.
    auto *fromChat = push(new FriendInfo(record, 4));
    fromChat->sendButton()->click();
    WAIT_TRUE(qobject_cast<Chat *>(host().topPage()) != nullptr, 5000);
    EXPECT_EQ(host().depth(), 2);
    EXPECT_EQ(host().widgets().first(), firstPage());
}

TEST_F(FriendInfoTest, InTheShellTheChatOpensInTheMessagesPaneOrThroughTheContactPage)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    const QVariant record = QVariant::fromValue(vm().getFriendInfoByUid(QStringLiteral("f1")));

    QList<SessionEntity> pane;
    // Stands in for the messages pane: the callback collects the sessions it is given, so the test
    // can see what was handed over without a real pane.
    DesktopChatNavigation shell([&pane](const SessionEntity &s) { pane << s; });
    auto *navigator = new Navigator;
    shell.setChild(navigator);
    shell.resize(480, 760);
    // A base page under the profile makes the depth 2 once the profile is pushed. It must still be
    // 2 after the click.
    navigator->pushPage(new QWidget, Navigator::Transition::none);
    shell.show();
    auto *page = push(new FriendInfo(record, 0), navigator);
    page->sendButton()->click();
    test_wait::drain();
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(pane.size(), 1);
    EXPECT_EQ(pane.first().idText(), QStringLiteral("f1"));
    EXPECT_EQ(pane.first().chatType, 0);
    EXPECT_EQ(navigator->depth(), 2) << "nothing pushed";

    QList<SessionEntity> handed;
    // The second way out: the page sits on the host instead of the shell, and a callback given to
    // the constructor receives the session. No chat may then be pushed on the host.
    auto *contactPage = push(new FriendInfo(record, 0, [&handed](const SessionEntity &s) { handed << s; }));
    contactPage->sendButton()->click();
    test_wait::drain();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(chatsOn(host()), 0);
}

TEST_F(FriendInfoTest, AddingAStrangerPassesTheServiceCheckFirst)
{
    person(QStringLiteral("s1"), QStringLiteral("Sam"));
    FriendInfo *page = openProfile(QStringLiteral("s1"), 2);
    ASSERT_NE(page, nullptr);

    // The refusal is set before the click, because adding asks the service first. With it in force
    // the profile must stay on top.
    contacts().setCheckCountRefusal(std::make_pair(qint64(10001), QStringLiteral("对方拒绝添加")));
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(host().topPage(), page);
    // The source passed to openProfile(), 2, travels on as the type of the check.
    EXPECT_EQ(json_util::idText(dev().lastRequest(kCheckPath)->params(), "type"), QStringLiteral("2"));

    // With the refusal gone, the same button on the same page leads on, which shows that the first
    // attempt did not leave it blocked.
    contacts().setCheckCountRefusal(std::nullopt);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<AddFriendConfirm *>(host().topPage()) != nullptr, 5000);
    const auto argument = qobject_cast<AddFriendConfirm *>(host().topPage())->argument();
    // Checked first, as the page's argument is optional and is unpacked on the next line.
    ASSERT_TRUE(argument.has_value());
    EXPECT_EQ(argument->value<AuthedInfo>().uid(), QStringLiteral("s1"));
}

TEST_F(FriendInfoTest, TheCallAndSettingsActionsUseTheShownFriend)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"), Json{{"friendRemark", "老王"}});
    loadFriends();
    FriendInfo *page = openProfile(QStringLiteral("f1"));
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->voiceButton(), Qt::LeftButton);
    // The call choice comes up over the profile; its "取消" takes it away and nothing else happens.
    ChoiceSheet *sheet = nullptr;
    // The sheet is searched from the window, as it lies over the page and need not be its child.
    // The condition also assigns the pointer, so it is set once the wait succeeds.
    WAIT_TRUE((sheet = page->window()->findChild<ChoiceSheet *>(QStringLiteral("CallSelectSheet"))) !=
                  nullptr,
              5000);
    QStringList rows;
    for (const QPushButton *row : sheet->findChildren<QPushButton *>())
        rows << row->text();
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("视频通话"), QStringLiteral("语音通话"), S::current()->cancel()}));
    // QPointer turns null when the sheet is deleted. The wait below can thus accept either a
    // deleted or a hidden sheet without touching a dangling pointer.
    QPointer<ChoiceSheet> shown(sheet);
    sheet->findChild<QPushButton *>(QStringLiteral("callCancel"))->click();
    WAIT_TRUE(shown.isNull() || !shown->isVisible(), 5000);
    EXPECT_FALSE(VideoChatVM::instance().callInProgress());

    QTest::mouseClick(page->moreButton(), Qt::LeftButton);
    WAIT_TRUE(qobject_cast<FriendInfoSet *>(host().topPage()) != nullptr, 5000);
    // The settings page must work on the cache's record, so that changes made there reach the
    // profile as well.
    EXPECT_EQ(qobject_cast<FriendInfoSet *>(host().topPage())->record(),
              vm().getFriendInfoByUid(QStringLiteral("f1")));
}

TEST_F(FriendInfoTest, TheOwnPostsRowSendsKeywordAndTypeOnlyWhenGivenAndTheServiceFilters)
{
    // The third post has no type on purpose: it shows how the service treats such posts when a
    // type is asked for.
    NotesEndpoints::of(dev()).setPosts(QStringLiteral("u1"), {Json{{"postType", "1"}, {"content", "早安"}},
                                                              Json{{"postType", "2"}, {"content", "晚安"}},
                                                              Json{{"content", "无类型"}}});
    struct Case {
        const char *name;
        QString keyword;
        QString postType;
        int posts;
    };
    // Asking for type 2 yields two posts, the one marked "2" and the one without a type; the post
    // marked "1" drops out. The keyword "早" matches just "早安".
    const Case cases[] = {
        {"all", QString(), QString(), 3},
        {"circle posts", QString(), QStringLiteral("2"), 2},
        {"keyword", QStringLiteral("早"), QString(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BaseResponse response =
            run(ApiDynamics::instance().getMyDynamicsList(1, QStringLiteral("u1"), c.keyword, c.postType));
        const auto data = response.read<Json>();
        // A reply that cannot be read ends the test here, before it is dereferenced.
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->is_array());
        EXPECT_EQ(int(data->size()), c.posts);
        const Json params = dev().lastRequest(kPostsPath)->params();
        EXPECT_EQ(dev().lastRequest(kPostsPath)->method, QByteArray("GET"));
        // The expectation follows from the case itself: an empty argument must leave its key out
        // of the request, and a given one must put it in.
        EXPECT_EQ(params.contains("keyword"), !c.keyword.isEmpty());
        EXPECT_EQ(params.contains("postType"), !c.postType.isEmpty());
    }
}

} // namespace friend_info_test
