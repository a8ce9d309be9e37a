/*
 * Exercises the starred friends page, the black list page and the confirm dialog they share,
 * inside a real navigator and against the test service. Friends are first created in the service
 * and, where a page or a profile needs them, loaded into the friend cache; then a page is pushed,
 * rows are tapped by named region and the dialog is answered. The results are checked in the row
 * model, in the cache or in the service. The two removals differ: a star row goes at once and
 * comes back on refusal, while unblocking waits for the answer and then reloads the list.
 */
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/api/api_contact.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/shared_outcome.h"
#include "app/views/contact/black_list.h"
#include "app/views/contact/entity/black_list_entity.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/star_marking_list.h"
#include "l10n/s.h"
#include "tests/contact/contact_pages_fixture.h"

namespace contact_lists_test {

// Tests use these paths to make an endpoint refuse and to count or read its requests, so they must
// equal the ones the client sends.
const QString kUnmarkStarPath = QStringLiteral("io-im/api/friends/unmarkStar");
const QString kBlackPath = QStringLiteral("io-im/api/friends/blackmailFriends");
const QString kBlackListPath = QStringLiteral("io-im/api/friends/queryBlackFriends");

class ContactListsTest : public ContactPagesTest {
protected:
    static QStringList names(ContactRowList *list)
    {
        QStringList out;
        for (const ContactListRow &row : list->model()->rows())
            out << row.name;
        return out;
    }

    // A navigator inside a marked detail pane, shown beside the root one.
    Navigator *detailPane()
    {
        // A second call deletes the earlier pane with its navigator and pages, so pointers from
        // the first call must not be used afterwards.
        m_pane = std::make_unique<QWidget>();
        m_pane->resize(480, 760);
        // The mark sits on the parent widget, so code on a page has to look up through its
        // ancestors to learn that it is in a pane.
        desktop_workspace::markDetailPane(m_pane.get());
        auto *layout = new QVBoxLayout(m_pane.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(m_pane.get());
        layout->addWidget(navigator);
        // A first page lies under whatever a test pushes, just as in the root navigator.
        navigator->pushPage(new QWidget, Navigator::Transition::none);
        m_pane->show();
        return navigator;
    }

    void TearDown() override
    {
        // The pane and its pages go first, while the root navigator and the service of the base
        // fixture still exist.
        m_pane.reset();
        ContactPagesTest::TearDown();
    }

    std::unique_ptr<QWidget> m_pane;
};

TEST_F(ContactListsTest, TheConfirmDialogClosesOnlyWhenItsActionSaysSo)
{
    struct Case {
        const char *name;
        bool answer;
        bool openAfter;
    };
    // The action's result decides: false leaves the dialog open for another try, true closes it.
    for (const Case &c : {Case{"refused", false, true}, Case{"done", true, false}}) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        // A local copy for the lambda to capture by value, so the action does not refer to the
        // loop variable.
        const bool answer = c.answer;
        // A QPointer, because a dialog that has closed may be deleted; it then reads as null where
        // a raw pointer would dangle.
        QPointer<ConfirmDialog> dialog = ConfirmDialog::open(firstPage(), QStringLiteral("确定？"),
                                                             [&runs, answer]() -> QCoro::Task<bool> {
                                                                 ++runs;
                                                                 co_return answer;
                                                             });
        test_wait::drain();
        ASSERT_EQ(dialogOn(host()), dialog.data());
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定？"));
        EXPECT_EQ(dialog->cancelButton()->text(), S::current()->cancel());
        EXPECT_EQ(dialog->confirmButton()->text(), S::current()->sure());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        test_wait::drain();
        // Counted in both cases, so a refusal is not retried by the dialog itself.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(dialogOn(host()) != nullptr, c.openAfter);
        // Holds for the refused case alone; in the other one the dialog is gone and there is
        // nothing to cancel.
        if (dialog && dialogOn(host())) {
            // "取消" closes without running the action again.
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            test_wait::drain();
            EXPECT_EQ(dialogOn(host()), nullptr);
            EXPECT_EQ(runs, 1);
        }
    }
}

TEST_F(ContactListsTest, ASecondConfirmWhileTheActionRunsStartsNothing)
{
    // Keeps the action suspended until the test completes it, which opens a window for the second
    // click.
    SharedOutcome<void> gate;
    int runs = 0;
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(firstPage(), QStringLiteral("确定？"), [&runs, &gate]() -> QCoro::Task<bool> {
            ++runs;
            // Awaits a copy held in the coroutine's own frame; the copy shares its outcome with
            // `gate`, so gate.complete() resumes the action.
            SharedOutcome<void> answered = gate;
            co_await answered;
            co_return true;
        });
    test_wait::drain();
    ASSERT_TRUE(dialog);
    // click() delivers at once and no events run in between, so the second click meets the action
    // still waiting at the gate.
    dialog->confirmButton()->click();
    dialog->confirmButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialog->isRunning());
    gate.complete();
    test_wait::drain();
    EXPECT_EQ(dialogOn(host()), nullptr);
}

// A dialog belongs to the navigator around the widget it is opened from, so two can be open at the
// same time, one in the pane and one in the root.
TEST_F(ContactListsTest, AConfirmationFromADetailPaneStaysInThePane)
{
    Navigator *pane = detailPane();
    auto *inPane = push(new QWidget, pane);
    ConfirmDialog::open(inPane, QStringLiteral("pane"), []() -> QCoro::Task<bool> { co_return true; });
    ConfirmDialog::open(firstPage(), QStringLiteral("root"), []() -> QCoro::Task<bool> { co_return true; });
    // Drained once after both were opened, so that each has to find its own navigator with the
    // other one pending.
    test_wait::drain();
    ASSERT_NE(dialogOn(*pane), nullptr);
    EXPECT_EQ(dialogOn(*pane)->messageLabel()->text(), QStringLiteral("pane"));
    ASSERT_NE(dialogOn(host()), nullptr);
    EXPECT_EQ(dialogOn(host())->messageLabel()->text(), QStringLiteral("root"));
}

TEST_F(ContactListsTest, TheStarListShowsCachedStarredFriendsWithCutNames)
{
    // Nine characters, one more than a row shows: the first eight stay and "..." follows.
    friendOfMe(QStringLiteral("s1"), QStringLiteral("一二三四五六七八九"), Json{{"isStar", "1"}},
               Json{{"accountNumber", "1001"}});
    // Not starred, so three cached friends must give two rows.
    friendOfMe(QStringLiteral("n1"), QStringLiteral("Plain"));
    friendOfMe(QStringLiteral("s2"), QStringLiteral("Bea"), Json{{"isStar", "1"}},
               Json{{"accountNumber", "1002"}});
    loadFriends();
    auto *page = push(new StarMarkingList);
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("标星好友"));
    ContactRowList *list = page->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const RowLayout first = list->delegate()->layoutInView(list->view(), list->model()->index(0, 0));
    const RowLayout second = list->delegate()->layoutInView(list->view(), list->model()->index(1, 0));
    // Compared as sets, because the test does not fix the order of the two starred friends.
    EXPECT_EQ(QSet<QString>({first.text("name"), second.text("name")}),
              QSet<QString>({QStringLiteral("一二三四五六七八..."), QStringLiteral("Bea")}));
    // Either friend may come first, so only the part common to 1001 and 1002 is checked.
    EXPECT_TRUE(first.text("account").startsWith(QStringLiteral("账号:100")));
    EXPECT_EQ(first.text("button"), QStringLiteral("取消标星"));
    EXPECT_GE(first.rect("button").width(), 60);
    EXPECT_GE(first.rect("button").height(), 30);
    EXPECT_EQ(first.rect("avatar").size(), QSize(50, 50));
    EXPECT_TRUE(list->card()->isVisible());
}

TEST_F(ContactListsTest, EmptyListsShowAnEmptyBox)
{
    auto *stars = push(new StarMarkingList);
    EXPECT_EQ(stars->list()->model()->rowCount(), 0);
    EXPECT_FALSE(stars->list()->card()->isVisible());
    auto *black = new BlackList;
    // Attached before the push, because the page may load as soon as it is shown and a signal sent
    // earlier would be missed.
    QSignalSpy loaded(black, &BlackList::loaded);
    push(black);
    ASSERT_TRUE(test_wait::forSpy(loaded));
    EXPECT_EQ(black->list()->model()->rowCount(), 0);
    EXPECT_FALSE(black->list()->card()->isVisible());
}

// Follows the removal of a star through its two stages: the row disappears on confirming, and
// cache and service agree once the request is answered.
TEST_F(ContactListsTest, RemovingAStarAsksThenRemovesTheRow)
{
    friendOfMe(QStringLiteral("s1"), QStringLiteral("Ann"), Json{{"isStar", "1"}});
    friendOfMe(QStringLiteral("s2"), QStringLiteral("Bea"), Json{{"isStar", "1"}});
    loadFriends();
    auto *page = push(new StarMarkingList);
    ContactRowList *list = page->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // The uid is taken from the row itself, since the order of Ann and Bea is not assumed.
    const QString removed = list->model()->rows().first().uid;
    tapRow(list, 0, QStringLiteral("button"));
    ConfirmDialog *dialog = dialogOn(host());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定取消标星？"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Only drained and not settled, so the row count below is meant to be read before the request
    // has been answered.
    test_wait::drain();
    EXPECT_EQ(dialogOn(host()), nullptr);
    EXPECT_EQ(list->model()->rowCount(), 1) << "gone before the answer";
    settle();
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_NE(list->model()->rows().first().uid, removed);
    // The cached friend carries "0" after the removal and is still a friend; the next line checks
    // the same in the service.
    EXPECT_EQ(vm().getFriendInfoByUid(removed)->isStar, QStringLiteral("0"));
    EXPECT_EQ(contacts().relation(QStringLiteral("me"), removed)["isStar"], "0");
}

TEST_F(ContactListsTest, ARefusedStarRemovalPutsTheRowBack)
{
    friendOfMe(QStringLiteral("s1"), QStringLiteral("Ann"), Json{{"isStar", "1"}});
    friendOfMe(QStringLiteral("s2"), QStringLiteral("Bea"), Json{{"isStar", "1"}});
    loadFriends();
    // The refusal is in place before the tap; the dialog still closes, as it does not wait for the
    // answer.
    refuse(kUnmarkStarPath);
    auto *page = push(new StarMarkingList);
    ContactRowList *list = page->list();
    const QString removed = list->model()->rows().first().uid;
    tapRow(list, 0, QStringLiteral("button"));
    ASSERT_NE(dialogOn(host()), nullptr);
    QTest::mouseClick(dialogOn(host())->confirmButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(dialogOn(host()), nullptr);
    settle();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // The row returns to index 0 and not to the end, so the page has to remember its place.
    EXPECT_EQ(list->model()->rows().first().uid, removed) << "back where it was";
    EXPECT_EQ(vm().getFriendInfoByUid(removed)->isStar, QStringLiteral("1"));
}

// The same page behaves in two ways: in a window a tap on the name does nothing and the avatar
// opens the profile, while in a detail pane the name opens it too.
TEST_F(ContactListsTest, InAPaneTheWholeStarRowOpensTheProfileInAWindowOnlyTheAvatar)
{
    friendOfMe(QStringLiteral("s1"), QStringLiteral("Ann"), Json{{"isStar", "1"}});
    loadFriends();

    auto *inWindow = push(new StarMarkingList);
    // Taken after the page is pushed, so any page opened by the tap would raise it.
    const int depth = host().depth();
    tapRow(inWindow->list(), 0, QStringLiteral("name"));
    EXPECT_EQ(host().depth(), depth) << "the name opens nothing in a window";
    tapRow(inWindow->list(), 0, QStringLiteral("avatar"));
    WAIT_TRUE(qobject_cast<FriendInfo *>(host().topPage()) != nullptr, 5000);

    Navigator *pane = detailPane();
    auto *inPane = push(new StarMarkingList, pane);
    tapRow(inPane->list(), 0, QStringLiteral("name"));
    // Looks at the pane's own navigator, because the profile must open there and not in the root.
    WAIT_TRUE(qobject_cast<FriendInfo *>(pane->topPage()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<FriendInfo *>(pane->topPage())->displayedFriend()->uid(), QStringLiteral("s1"));
}

TEST_F(ContactListsTest, BlackListEntriesReadTolerantlyAndWriteTheirSixKeysInOrder)
{
    // One value of each kind: the number 42 is read as the text "42", null and true count as
    // absent, and avatar is not there at all.
    const auto read = BlackListEntity::fromJson(Json{
        {"toUid", 42}, {"nickname", "Ann"}, {"account", nullptr}, {"phone", true}, {"friendUserUid", "f1"}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toUid, QStringLiteral("42"));
    EXPECT_EQ(read->nickname, QStringLiteral("Ann"));
    EXPECT_FALSE(read->account.has_value());
    EXPECT_FALSE(read->phone.has_value());
    // Written in a fixed order that differs from the input's, with null for absent values, so all
    // six keys appear in any case.
    EXPECT_EQ(
        json_util::dump(read->toJson()),
        QStringLiteral(R"({"nickname":"Ann","account":null,"avatar":null,"friendUserUid":"f1","phone":null,)"
                       R"("toUid":"42"})"));
    // Data that is not an object gives no entry, not an empty one.
    EXPECT_FALSE(BlackListEntity::fromJson(Json::array()).has_value());
}

TEST_F(ContactListsTest, UnblockingAsksAndTheUserIsGoneAfterTheReloadARefusalKeepsTheDialog)
{
    friendOfMe(QStringLiteral("b1"), QStringLiteral("Ann"), Json::object(), Json{{"accountNumber", "501"}});
    friendOfMe(QStringLiteral("b2"), QStringLiteral("Bea"), Json::object(), Json{{"accountNumber", "502"}});
    // Blocked through the client before the page opens, so its first load already finds both
    // users.
    for (const char *uid : {"b1", "b2"})
        ASSERT_TRUE(run(ApiContact::instance().addBlackList(QString::fromLatin1(uid), QStringLiteral("1")))
                        .isSuccess());

    auto *page = push(new BlackList);
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("通讯录黑名单"));
    WAIT_EQ(page->list()->model()->rowCount(), 2, 5000);
    EXPECT_EQ(names(page->list()), QStringList({QStringLiteral("Ann"), QStringLiteral("Bea")}));
    const RowLayout row =
        page->list()->delegate()->layoutInView(page->list()->view(), page->list()->model()->index(0, 0));
    EXPECT_EQ(row.text("account"), QStringLiteral("账号:501"));
    EXPECT_EQ(row.text("button"), QStringLiteral("解除拉黑"));

    // Refused: the dialog stays, the rows too.
    refuse(kBlackPath);
    tapRow(page->list(), 0, QStringLiteral("button"));
    ConfirmDialog *dialog = dialogOn(host());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定移出黑名单？"));
    // Counted after the first load, so that any further request would mean the refused answer had
    // caused a reload.
    const int loads = requestCount(kBlackListPath);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    // The very same dialog must still be open, since the test presses its button once more below.
    EXPECT_EQ(dialogOn(host()), dialog);
    EXPECT_EQ(requestCount(kBlackListPath), loads);
    EXPECT_EQ(page->list()->model()->rowCount(), 2);

    // Agreed: the dialog closes, the list reloads without the user.
    MessageEndpoints::of(dev()).allowPath(kBlackPath);
    // A second confirm on the open dialog runs the action again, now with the path allowed.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    WAIT_TRUE(dialogOn(host()) == nullptr, 5000);
    // The row leaves through the reload, so the test waits for the count and does not expect it as
    // soon as the dialog closes.
    WAIT_EQ(page->list()->model()->rowCount(), 1, 5000);
    EXPECT_EQ(names(page->list()), QStringList({QStringLiteral("Bea")}));
    EXPECT_EQ(contacts().blackList(QStringLiteral("me")), QStringList({QStringLiteral("b2")}));
    const auto unblock = dev().lastRequest(kBlackPath);
    ASSERT_TRUE(unblock);
    // The endpoint that blocks with "1" also unblocks; "2" is the value that lifts the block.
    EXPECT_EQ(json_util::text(sent(*unblock), "isBlackmail"), QStringLiteral("2"));
}

TEST_F(ContactListsTest, AFailedBlackListReloadKeepsTheRowsAndTheAvatarOpensTheProfile)
{
    friendOfMe(QStringLiteral("b1"), QStringLiteral("Ann"));
    // Puts Ann into the friend cache before the test opens her profile from the list.
    loadFriends();
    ASSERT_TRUE(
        run(ApiContact::instance().addBlackList(QStringLiteral("b1"), QStringLiteral("1"))).isSuccess());
    auto *page = push(new BlackList);
    WAIT_EQ(page->list()->model()->rowCount(), 1, 5000);
    refuse(kBlackListPath);
    // Reloads directly and runs to completion; the refused answer must leave the one loaded row in
    // place.
    run(page->load());
    EXPECT_EQ(page->list()->model()->rowCount(), 1);

    const int depth = host().depth();
    // As in the star list, the name opens nothing in a window and only the avatar leads to the
    // profile.
    tapRow(page->list(), 0, QStringLiteral("name"));
    EXPECT_EQ(host().depth(), depth);
    tapRow(page->list(), 0, QStringLiteral("avatar"));
    WAIT_TRUE(qobject_cast<FriendInfo *>(host().topPage()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<FriendInfo *>(host().topPage())->displayedFriend()->uid(), QStringLiteral("b1"));
}

} // namespace contact_lists_test
