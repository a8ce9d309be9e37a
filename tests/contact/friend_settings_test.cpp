/*
 * Checks the pages that star, block, delete and rename a friend, comparing three places after each
 * action: the widgets, the cached record and the dev service. Tests seed friends, call
 * loadFriends() and push a page built on the cached record. Many of them first refuse a path to
 * see what a failure leaves behind, then allow it again and repeat the same click. What is checked
 * before settle() is the immediate response to a click, and what is checked after it is the
 * outcome of the reply. Conversations are needed as well, because deleting and renaming a friend
 * also change the session list.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/utils/im_toast.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/edit_friend_remarks.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_info_set.h"
#include "devservice/seed_endpoints.h"
#include "l10n/s.h"
#include "tests/contact/contact_pages_fixture.h"

namespace friend_settings_test {

// Given to refuse() and allowPath() to make a single action fail while the other requests go on
// working.
const QString kMarkStarPath = QStringLiteral("io-im/api/friends/markStar");
const QString kBlackPath = QStringLiteral("io-im/api/friends/blackmailFriends");
const QString kDeletePath = QStringLiteral("io-im/api/friends/deleteFriend");
const QString kRemarkPath = QStringLiteral("io-im/api/friends/updateFriendRemark");

// Adds a short lookup of a cached friend and a way to set up a conversation that both sides know.
class FriendSettingsTest : public ContactPagesTest {
protected:
    // Looks the record up on every call, so a check after an update or a reload sees what the
    // cache holds at that moment.
    FriendRecord cached(const char *uid) { return vm().getFriendInfoByUid(QString::fromLatin1(uid)); }

    // Listed here and known to the service (which confirms deleting it).
    void listConversation(const QString &id)
    {
        SeedEndpoints::of(dev()).seedConversations(QStringLiteral("me"),
                                                   {Json{{"id", id}, {"chatType", 0}, {"nickName", id}}});
        // The local entry repeats the id, type and name given to the service, so both sides
        // describe the same conversation.
        SessionEntity s;
        s.chatType = 0;
        s.id = id;
        s.nickName = id;
        SessionVm::instance().updateOrAddSession(s);
    }
};

TEST_F(FriendSettingsTest, TheStarSwitchFollowsTheRecordSoARefusalTurnsItBack)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    // A route hands a copy: the page still works on the cache's record.
    const FriendInfoSet fromRoute(QVariant::fromValue(AuthedInfo(*cached("f1"))));
    EXPECT_EQ(fromRoute.record(), cached("f1"));
    const EditFriendRemarks editFromRoute(QVariant::fromValue(AuthedInfo(*cached("f1"))));
    // f1 has no remark, so the field starts empty and is not filled with the nickname.
    EXPECT_EQ(editFromRoute.remarkField()->toPlainText(), QString());
    auto *page = push(new FriendInfoSet(QVariant::fromValue(cached("f1"))));
    EXPECT_EQ(page->navBar()->title(), S::current()->my_user_info_set());
    EXPECT_FALSE(page->starSwitch()->isChecked());

    // Set before the click, so that the switch first turns on and then has to go back by itself.
    refuse(kMarkStarPath);
    QTest::mouseClick(page->starSwitch(), Qt::LeftButton);
    // Read before settle(), while the answer is still to be handled.
    EXPECT_TRUE(page->starSwitch()->isChecked()) << "on at once";
    settle();
    EXPECT_FALSE(page->starSwitch()->isChecked()) << "back off after the refusal";
    // The record must not keep the refused value, since the switch follows it.
    EXPECT_NE(cached("f1")->isStar, QStringLiteral("1"));

    MessageEndpoints::of(dev()).allowPath(kMarkStarPath);
    QTest::mouseClick(page->starSwitch(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->starSwitch()->isChecked());
    EXPECT_EQ(cached("f1")->isStar, QStringLiteral("1"));
    // The relation is read from my side, the one that carries the star.
    EXPECT_EQ(contacts().relation(QStringLiteral("me"), QStringLiteral("f1"))["isStar"], "1");
}

// The two directions differ. Blocking waits for the service before the switch moves, while
// unblocking moves it at once.
TEST_F(FriendSettingsTest, BlockingShowsOnlyOnceAgreedAndUnblockingShowsAtOnce)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    auto *page = push(new FriendInfoSet(QVariant::fromValue(cached("f1"))));

    refuse(kBlackPath);
    QTest::mouseClick(page->blackSwitch(), Qt::LeftButton);
    // Checked both before and after settle(): the switch must neither jump on early nor turn on
    // once the refusal has come.
    EXPECT_FALSE(page->blackSwitch()->isChecked());
    settle();
    EXPECT_FALSE(page->blackSwitch()->isChecked()) << "a refused block stays off";

    MessageEndpoints::of(dev()).allowPath(kBlackPath);
    QTest::mouseClick(page->blackSwitch(), Qt::LeftButton);
    EXPECT_FALSE(page->blackSwitch()->isChecked()) << "not before the service agreed";
    settle();
    EXPECT_TRUE(page->blackSwitch()->isChecked());
    EXPECT_EQ(cached("f1")->isBlackmail, QStringLiteral("1"));
    EXPECT_EQ(contacts().blackList(QStringLiteral("me")), QStringList({QStringLiteral("f1")}));

    // f1 is blocked by now, so this click asks to unblock, and the service refuses that.
    refuse(kBlackPath);
    QTest::mouseClick(page->blackSwitch(), Qt::LeftButton);
    EXPECT_FALSE(page->blackSwitch()->isChecked()) << "off at once";
    settle();
    // The switch takes its state from the record again when the page rebuilds. Passing the
    // unchanged record causes that rebuild, and as isBlackmail is still set, the switch shows on.
    vm().updateFriendInfo(cached("f1")); // the next rebuild
    EXPECT_TRUE(page->blackSwitch()->isChecked()) << "the refused unblock shows on again";
}

TEST_F(FriendSettingsTest, DeletingAsksAndARefusalKeepsTheDialogSuccessReturnsToTheFirstPage)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    loadFriends();
    // f1's conversation has to disappear with the friend. The one with o1 is there to show that
    // others are left alone.
    listConversation(QStringLiteral("f1"));
    listConversation(QStringLiteral("o1"));
    // The profile lies under the settings page as in normal use, so a successful delete has to
    // remove two pages to get back to depth 1.
    auto *profile = push(new FriendInfo(QVariant::fromValue(cached("f1"))));
    auto *page = push(new FriendInfoSet(QVariant::fromValue(cached("f1"))));
    Q_UNUSED(profile);

    refuse(kDeletePath);
    QTest::mouseClick(page->deleteRow(), Qt::LeftButton);
    ConfirmDialog *dialog = dialogOn(host());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定要删除该用户？"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    // It must be the very same dialog, since its confirm button is clicked again below for the
    // second attempt.
    EXPECT_EQ(dialogOn(host()), dialog) << "refused: the dialog stays";
    EXPECT_EQ(host().topPage(), page);

    MessageEndpoints::of(dev()).allowPath(kDeletePath);
    // Taken before the second click, so that a higher count later proves the friend list was
    // fetched again because of the delete.
    const int reloads = requestCount(kFriendListPath);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    WAIT_TRUE(host().depth() == 1, 5000);
    EXPECT_EQ(host().topPage(), firstPage());
    EXPECT_EQ(dialogOn(host()), nullptr);
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    // Waited for separately, as the conversation may go later than the pages.
    WAIT_TRUE(!sessionIds().contains(QStringLiteral("f1")), 5000);
    EXPECT_TRUE(sessionIds().contains(QStringLiteral("o1")));
    WAIT_TRUE(requestCount(kFriendListPath) > reloads, 5000);
    // The request having been sent is not enough: its reply must be handled before the cache is
    // asked about f1.
    settle();
    EXPECT_FALSE(vm().isFriend(QStringLiteral("f1")));
}

TEST_F(FriendSettingsTest, AnEmptyRemarkFieldSendsTheRemarkOrTheNicknameAgain)
{
    // sentRemark is what must go out when the field is left empty. f1 sends its present remark
    // "老王" again; f2 has none and sends its nickname, "Nick-f2".
    struct Case {
        const char *uid;
        Json relation;
        const char *sentRemark;
    };
    const Case cases[] = {
        {"f1", Json{{"friendRemark", "老王"}}, "老王"}, // with a remark
        {"f2", Json::object(), "Nick-f2"},              // without one
    };
    // Both friends are created before the single loadFriends(), so that each is in the cache when
    // its case comes.
    for (const Case &c : cases)
        friendOfMe(QString::fromLatin1(c.uid), QStringLiteral("Nick-") + QString::fromLatin1(c.uid),
                   c.relation);
    loadFriends();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid);
        auto *page = push(new EditFriendRemarks(QVariant::fromValue(cached(c.uid))));
        EXPECT_EQ(page->navBar()->title(), QStringLiteral("设置备注描述"));
        // Matters for f1, whose field starts with "老王". The description is filled in, so the save
        // still carries a change.
        page->remarkField()->clear();
        page->descField()->setPlainText(QStringLiteral("同事"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The page leaves after a successful save, so from here on the last request is the one
        // made by this case.
        WAIT_TRUE(host().topPage() != page, 5000);
        const Json params = sent(*dev().lastRequest(kRemarkPath));
        EXPECT_EQ(json_util::text(params, "remark"), QString::fromUtf8(c.sentRemark));
        EXPECT_EQ(json_util::text(params, "more_desc"), QStringLiteral("同事"));
        EXPECT_EQ(json_util::text(params, "friend_user_uid"), QString::fromLatin1(c.uid));
        // The cache takes over the value that was sent, so f2 now has its own nickname as its
        // remark.
        EXPECT_EQ(cached(c.uid)->friendRemark, QString::fromUtf8(c.sentRemark));
        EXPECT_EQ(cached(c.uid)->friendMoreDesc, QStringLiteral("同事"));
    }
}

TEST_F(FriendSettingsTest, ATypedRemarkRenamesAndRaisesTheConversationCreatingIt)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"));
    friendOfMe(QStringLiteral("f2"), QStringLiteral("Bea"));
    loadFriends();
    // f2 is listed between two others and f1 is left out. One save therefore has to move an entry,
    // and the other has to create it.
    listConversation(QStringLiteral("o1"));
    listConversation(QStringLiteral("f2"));
    listConversation(QStringLiteral("o2"));
    struct Case {
        const char *uid;
        bool listed;
    };
    // The order counts: after the first pass f1 leads the list, so f2 must then be raised above an
    // entry that was itself just raised.
    for (const Case &c : {Case{"f1", false}, Case{"f2", true}}) {
        SCOPED_TRACE(c.uid);
        const QString uid = QString::fromLatin1(c.uid);
        // Confirms the starting point, as the checks below could not otherwise tell a created
        // conversation from a moved one.
        EXPECT_EQ(sessionIds().contains(uid), c.listed);
        auto *page = push(new EditFriendRemarks(QVariant::fromValue(cached(c.uid))));
        // The uid makes the name different in each case, so a name left over from the previous
        // pass cannot satisfy the checks.
        page->remarkField()->setPlainText(QStringLiteral("新名字") + uid);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        WAIT_TRUE(host().topPage() != page, 5000);
        // Guards first() and begin() below, which need at least one conversation.
        ASSERT_FALSE(sessionIds().isEmpty());
        EXPECT_EQ(sessionIds().first(), uid);
        EXPECT_EQ(SessionVm::instance().sessionList().begin()->nickName, QStringLiteral("新名字") + uid);
        EXPECT_EQ(cached(c.uid)->friendRemark, QStringLiteral("新名字") + uid);
    }
}

TEST_F(FriendSettingsTest, ARefusedSaveStaysOnThePage)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"), Json{{"friendRemark", "老王"}});
    loadFriends();
    refuse(kRemarkPath);
    auto *page = push(new EditFriendRemarks(QVariant::fromValue(cached("f1"))));
    page->remarkField()->setPlainText(QStringLiteral("别的"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // Gives the refusal time to arrive. Without it the page would still be on top simply because
    // nothing had happened yet.
    settle();
    EXPECT_EQ(host().topPage(), page);
    EXPECT_EQ(cached("f1")->friendRemark, QStringLiteral("老王"));
}

TEST_F(FriendSettingsTest, TheFieldsStartFromTheRecordAndTheLimitAndTheCounterCountCharacters)
{
    friendOfMe(QStringLiteral("f1"), QStringLiteral("Ann"),
               Json{{"friendRemark", "老王"}, {"friendMoreDesc", "你好😀"}});
    friendOfMe(QStringLiteral("f2"), QStringLiteral("Bea"));
    loadFriends();
    auto *page = push(new EditFriendRemarks(QVariant::fromValue(cached("f1"))));
    EXPECT_EQ(page->remarkField()->toPlainText(), QStringLiteral("老王"));
    EXPECT_EQ(page->descField()->toPlainText(), QStringLiteral("你好😀"));
    // The text is 你, 好 and the emoji: three characters, though QString stores four UTF-16 units
    // because the emoji takes two. A counter built on size() would show 4.
    EXPECT_EQ(page->counter()->text(), QStringLiteral("3/500")) << "the emoji counts 1";
    EXPECT_EQ(page->remarkField()->placeholderText(), QStringLiteral("请输入备注名称"));
    EXPECT_EQ(page->descField()->placeholderText(), QStringLiteral("填写描述"));
    auto *empty = push(new EditFriendRemarks(QVariant::fromValue(cached("f2"))));
    EXPECT_EQ(empty->counter()->text(), QStringLiteral("0/500"));

    // Typing past the limits keeps the first characters, an emoji or an accented letter being one.
    const QString emoji = QStringLiteral("😀");
    // 25 emojis are 50 UTF-16 units. The 20 that are kept take up 40, so a limit of 20 units would
    // leave just 10 of them.
    page->remarkField()->setPlainText(emoji.repeated(25));
    EXPECT_EQ(page->remarkField()->toPlainText(), emoji.repeated(20));
    // Each letter is an "e" followed by a combining accent, two code points seen as one character.
    // Of 501 the first 500 stay, which is 1000 units, and no accent may be cut off from its
    // letter.
    page->descField()->setPlainText(QStringLiteral("e\u0301").repeated(501));
    EXPECT_EQ(page->descField()->toPlainText(), QStringLiteral("e\u0301").repeated(500));
    EXPECT_EQ(page->counter()->text(), QStringLiteral("500/500"));
}

} // namespace friend_settings_test
