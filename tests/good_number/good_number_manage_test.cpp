// Good-number management and the group chooser against the devservice: the owned numbers of each kind,
// equipping a personal number, binding a group number through the chooser, and the chooser's rights marks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include "app/components/f_nav_bar.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group_list.h"
#include "app/views/my/good_number_manage_page.h"
#include "app/views/my/select_group_for_good_number.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/group_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace good_number_manage_test {

namespace {

const QString kMinePath = QStringLiteral("io-user/api/goodnumber/selectMyGoodNumbers");
const QString kEquipPath = QStringLiteral("io-user/api/goodnumber/equipGoodNumber");

// Builds a group as the cache stores it. The admin mark is text, "1" or "0", and the name is read
// as UTF-8 because the tests pass Chinese names.
GroupInfoEntity groupRecord(const char *gId, const char *name, const char *owner, const char *isAdmin)
{
    GroupInfoEntity record;
    record.g_id = QString::fromLatin1(gId);
    record.g_name = QString::fromUtf8(name);
    record.g_owner_user_uid = QString::fromLatin1(owner);
    record.isAdmin = QString::fromLatin1(isAdmin);
    record.g_member_count = QStringLiteral("3");
    return record;
}

// Drives the real pages in a navigator against the test service. GroupVm is a singleton, so its
// groups are cleared on both sides of a test; otherwise row numbers and list sizes would depend on
// the test that ran before.
class GoodNumberManageTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        GroupVm::instance().clearAll();
    }
    void TearDown() override
    {
        GroupVm::instance().clearAll();
        RedWalletFixture::TearDown();
    }

    GoodNumberEndpoints &numbers() { return GoodNumberEndpoints::of(dev()); }

    // Pushes the page without a transition and lets it settle, so that on return the first load,
    // of the personal numbers, has normally been answered.
    GoodNumberManagePage *openPage()
    {
        auto *page = new GoodNumberManagePage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        return page;
    }

    // Puts each card into one line, "number|state|button", with "|inert" added when the button is
    // disabled. Comparing the whole list checks the order and number of the cards along with their
    // texts.
    static QStringList cardTexts(GoodNumberManagePage *page)
    {
        QStringList out;
        for (QPushButton *button : page->actionButtons()) {
            QWidget *card = button->parentWidget();
            out << card->findChild<QLabel *>(QStringLiteral("goodNumberNumber"))->text() + QLatin1Char('|') +
                       card->findChild<QLabel *>(QStringLiteral("goodNumberSub"))->text() + QLatin1Char('|') +
                       button->text() + (button->isEnabled() ? QString() : QStringLiteral("|inert"));
        }
        return out;
    }

    // The group chooser as the top page, once the page under it pushed it.
    SelectGroupForGoodNumber *chooser()
    {
        // A method that returns a value cannot use ASSERT, so on a timeout this records a failure
        // and the null result goes to the caller, which asserts on it.
        EXPECT_TRUE(test_wait::until([this] { return topPageAs<SelectGroupForGoodNumber>() != nullptr; }));
        settle();
        return topPageAs<SelectGroupForGoodNumber>();
    }
};

} // namespace

TEST_F(GoodNumberManageTest, PersonalNumberInUseIsInertAndEquippingAnotherMakesItTheAccountNumber)
{
    numbers().addOwned(kMe, 1, QStringLiteral("666666"), true);
    const std::int64_t other = numbers().addOwned(kMe, 1, QStringLiteral("888888"));
    // A group number, kind 2. It is missing from the expected cards because the page opens on the
    // personal kind.
    numbers().addOwned(kMe, 2, QStringLiteral("55555"));
    GoodNumberManagePage *page = openPage();
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("666666|当前正在使用|使用中|inert"),
                                            QStringLiteral("888888|可切换为账号靓号|切换使用")}));

    dev().clearRequests();
    QTest::mouseClick(page->actionButtons().at(0), Qt::LeftButton);
    // Gives a wrongly sent request the chance to go out before its absence is checked.
    test_wait::drain();
    EXPECT_TRUE(dev().requestsFor(kEquipPath).isEmpty()) << "the number in use does not react";

    QTest::mouseClick(page->actionButtons().at(1), Qt::LeftButton);
    settle();
    const auto sent = dev().lastRequest(kEquipPath);
    ASSERT_TRUE(sent && sent->json);
    // A personal number is sent with an empty gId. The comparison is on the dumped text, so it
    // also fixes the order of the keys and the id being a number.
    EXPECT_EQ(json_util::dump(*sent->json),
              QStringLiteral(R"({"userId":"50001","gId":"","id":%1})").arg(other));
    EXPECT_EQ(UserInfoVm::instance().currentUser().accountNumber, QStringLiteral("888888"));
    EXPECT_EQ(toastText(), S::current()->good_number_switched());
    // The cards keep their places and exchange their states: the old number can be chosen again
    // and the new one is inert.
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("666666|可切换为账号靓号|切换使用"),
                                            QStringLiteral("888888|当前正在使用|使用中|inert")}));
}

TEST_F(GoodNumberManageTest, FailedEquipShowsTheServiceMessageAndChangesNothing)
{
    numbers().addOwned(kMe, 1, QStringLiteral("888888"));
    GoodNumberManagePage *page = openPage();
    // Limited to the equip call, so the list itself still loads and the card can be clicked.
    numbers().setFailure(GoodNumberEndpoints::Endpoint::equip, 10005, QStringLiteral("靓号已过期"));
    // The account number is optional; a missing one is read as empty text here and after the
    // click, so both sides compare alike.
    const QString before = UserInfoVm::instance().currentUser().accountNumber.value_or(QString());
    QTest::mouseClick(page->actionButtons().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("靓号已过期"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().accountNumber.value_or(QString()), before);
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("888888|可切换为账号靓号|切换使用")}));
}

// The state line follows the bound group's name and the button follows the active mark. The seeds
// set the two against each other: 55555 is active without a group and reads "not bound", while
// 77777 is inactive yet names its group.
TEST_F(GoodNumberManageTest, GroupNumbersShowTheirBindingWhateverActiveSays)
{
    numbers().addOwned(kMe, 2, QStringLiteral("55555"), true);
    numbers().addOwned(kMe, 2, QStringLiteral("77777"), false, QStringLiteral("读书会"));
    GoodNumberManagePage *page = openPage();
    page->switchType(2);
    settle();
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("55555|未绑定群聊|切换群聊"),
                                            QStringLiteral("77777|已绑定：读书会|绑定群聊")}));
}

TEST_F(GoodNumberManageTest, BindingAGroupNumberGoesThroughTheChooser)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The user owns g1, which is what lets the chooser accept its row later on.
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "读书会"}, {"g_owner_user_uid", kMe.toStdString()}});
    groups.addMember(QStringLiteral("g1"), kMe, QStringLiteral("我"));
    const std::int64_t id = numbers().addOwned(kMe, 2, QStringLiteral("55555"));
    GoodNumberManagePage *page = openPage();
    page->switchType(2);
    settle();
    dev().clearRequests();

    // Leaving the chooser sends nothing.
    QTest::mouseClick(page->actionButtons().at(0), Qt::LeftButton);
    SelectGroupForGoodNumber *first = chooser();
    ASSERT_TRUE(first);
    // Takes the chooser away without a group having been picked. The page must read that as a
    // cancel: no request and no message.
    root->removeRoute(first);
    settle();
    EXPECT_EQ(root->topPage(), page);
    EXPECT_TRUE(dev().requestsFor(kEquipPath).isEmpty());
    EXPECT_TRUE(toastText().isEmpty());

    QTest::mouseClick(page->actionButtons().at(0), Qt::LeftButton);
    SelectGroupForGoodNumber *second = chooser();
    ASSERT_TRUE(second);
    // Makes sure the group has arrived before row 0 is opened.
    ASSERT_EQ(GroupVm::instance().groupList().size(), 1);
    second->openRow(0);
    ASSERT_TRUE(test_wait::until([this] { return dev().lastRequest(kEquipPath).has_value(); }));
    settle();
    // After the equip reply the page loads its list again, so the cards are read once that loading
    // has ended.
    ASSERT_TRUE(test_wait::until([page] { return !page->isLoading(); }));
    const auto sent = dev().lastRequest(kEquipPath);
    ASSERT_TRUE(sent && sent->json);
    EXPECT_EQ(json_util::dump(*sent->json),
              QStringLiteral(R"({"userId":"50001","gId":"g1","id":%1})").arg(id));
    // The binding and the active mark both changed, which gives the group's name in the state line
    // and the "switch" wording on the button.
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("55555|已绑定：读书会|切换群聊")}));
    EXPECT_EQ(json_util::text(*groups.group(QStringLiteral("g1")), "groupNumber"), QStringLiteral("55555"));
}

TEST_F(GoodNumberManageTest, ListThatIsNoArrayShowsTheEmptyState)
{
    // The first shape is an object with the array one level down. The second is a JSON string
    // whose text merely looks like an array, as it is constructed and not parsed. The page unwraps
    // neither and shows its empty label.
    const Json shapes[] = {Json{{"list", Json::array({Json{{"id", 1}, {"number", "888"}}})}},
                           Json(R"([{"id":1,"number":"888"}])")};
    for (const Json &shape : shapes) {
        numbers().setOwnedData(kMe, 1, shape);
        GoodNumberManagePage *page = openPage();
        EXPECT_FALSE(page->isLoading());
        EXPECT_TRUE(page->owned().isEmpty()) << shape.dump();
        EXPECT_TRUE(page->emptyLabel()->isVisible());
        EXPECT_EQ(page->emptyLabel()->text(), S::current()->good_number_none_personal());
        // Removes the page so that the next shape is loaded by a new one.
        root->removeRoute(page);
        settle();
    }
}

// Replies may come back in another order than they were asked for. The page has to tell a current
// reply from an outdated one, or the last to arrive would overwrite the kind on screen.
TEST_F(GoodNumberManageTest, SwitchingEmptiesAtOnceAndASlowReplyOfTheOtherKindIsDropped)
{
    numbers().addOwned(kMe, 1, QStringLiteral("888888"));
    numbers().addOwned(kMe, 2, QStringLiteral("55555"));
    GoodNumberManagePage *page = openPage();
    ASSERT_EQ(page->owned().size(), 1);

    // The personal list asked again is held; the group list then answers first.
    dev().holdPath(kMinePath);
    // Both kinds are asked on the same path, so this request is held as well, and the one for kind
    // 1 after it makes two. The old card has to go at once instead of waiting for the reply.
    page->switchType(2);
    EXPECT_TRUE(page->owned().isEmpty());
    EXPECT_TRUE(page->isLoading());
    page->switchType(1);
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 2; }));
    // New requests pass from here on while the two held ones stay waiting, so the third switch is
    // answered first.
    dev().unholdPath(kMinePath);
    page->switchType(2);
    ASSERT_TRUE(test_wait::until([page] { return !page->isLoading(); }));
    ASSERT_EQ(page->owned().size(), 1);
    EXPECT_EQ(page->owned().first().number, QStringLiteral("55555"));
    // Now the outdated group and personal replies arrive. Neither may change the page: it stays on
    // kind 2 with 55555.
    dev().releaseHeld();
    settle();
    EXPECT_EQ(page->kind(), 2);
    ASSERT_EQ(page->owned().size(), 1);
    EXPECT_EQ(page->owned().first().number, QStringLiteral("55555"));
    ASSERT_EQ(page->actionButtons().size(), 1);
    EXPECT_EQ(page->actionButtons().first()->text(), S::current()->good_number_bind_group());
}

TEST_F(GoodNumberManageTest, WithoutAUserNothingIsAsked)
{
    // An empty record stands for nobody signed in. The page then reports the error, ends its
    // loading state and does not ask the service.
    UserInfoVm::instance().updateUserInfo(AuthedInfo());
    dev().clearRequests();
    GoodNumberManagePage *page = openPage();
    EXPECT_EQ(toastText(), S::current()->error_40000());
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(dev().requestsFor(kMinePath).isEmpty());
}

TEST_F(GoodNumberManageTest, ChooserMarksTheGroupsTheUserDoesNotRun)
{
    GroupVm &vm = GroupVm::instance();
    vm.updateGroupInfoByGroupInfoEntity(groupRecord("gOwn", "自己的群", "50001", "0"));
    vm.updateGroupInfoByGroupInfoEntity(groupRecord("gAdmin", "管理的群", "u9", "1"));
    vm.updateGroupInfoByGroupInfoEntity(groupRecord("gOther", "一个名字很长很长的别人的群", "u9", "0"));
    // Keeps the chooser's own query from answering, so that the groups put into the cache above
    // are what the rows show.
    dev().holdPath(QStringLiteral("io-im/api/group/queryGroupList"));
    auto *picker = new SelectGroupForGoodNumber;
    root->pushPage(picker, Navigator::Transition::none);
    test_wait::drain();

    // Asks the delegate for a row's layout instead of painting it. The first part says whether the
    // owner mark takes up any room; the second joins the "no right" text and the name, so "|管理的群"
    // means a row without that text.
    const auto regionsOf = [picker](int row) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, MyGroup::kRowHeight);
        option.font = picker->font();
        const RowLayout layout =
            picker->rowDelegate()->layoutRow(option, picker->list()->model()->index(row, 0));
        return std::make_pair(
            layout.rect(QStringLiteral("owner")).isEmpty() ? QString() : QStringLiteral("owner"),
            layout.text(QStringLiteral("noRight")) + QLatin1Char('|') + layout.text(QStringLiteral("name")));
    };
    // The first tab lists the two groups the user runs, as owner or as admin; gOther belongs to
    // the second tab. An admin's row has neither the owner mark nor the "no right" text.
    ASSERT_EQ(vm.groupList().size(), 2);
    // A group that reaches the cache while the chooser is open shows in the tab on screen at once.
    vm.updateGroupInfoByGroupInfoEntity(groupRecord("gNew", "新群", "50001", "0"));
    ASSERT_EQ(vm.groupList().size(), 3);
    EXPECT_EQ(regionsOf(0), std::make_pair(QStringLiteral("owner"), QStringLiteral("|自己的群")));
    EXPECT_EQ(regionsOf(1), std::make_pair(QString(), QStringLiteral("|管理的群")));

    picker->setCurrentTab(1);
    ASSERT_EQ(vm.groupList().size(), 1);
    // The name is cut to its first eight characters and three dots, and the row carries the mark
    // for a group the user does not run.
    EXPECT_EQ(regionsOf(0), std::make_pair(QString(), QStringLiteral("无权限|一个名字很长很长...")));
    EXPECT_FALSE(MyGroupRowDelegate::runsGroup(vm.groupList().at(0)));
    // Such a row can still be opened, but the answer is a message in the snack bar; the chooser is
    // not closed with a result.
    picker->openRow(0);
    test_wait::drain();
    EXPECT_EQ(SnackBar::currentText(), S::current()->good_number_no_right());
    EXPECT_EQ(root->topPage(), picker) << "the chooser stays";
    dev().unholdPath(QStringLiteral("io-im/api/group/queryGroupList"));
    // Lets the held query finish while the chooser and the service still exist.
    dev().releaseHeld();
    settle();
}

TEST_F(GoodNumberManageTest, ChooserFillsTheShownTabWhenTheGroupsArrive)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "读书会"}, {"g_owner_user_uid", kMe.toStdString()}});
    groups.addMember(QStringLiteral("g1"), kMe, QStringLiteral("我"));

    const QString listPath = QStringLiteral("io-im/api/group/queryGroupList");
    dev().holdPath(listPath);
    auto *picker = new SelectGroupForGoodNumber;
    auto result = std::make_shared<foundations_test::TaskOutcome<std::optional<QVariant>>>();
    // Pushed through a captured task, because the test needs the result the chooser closes with
    // and not just the page.
    auto running = foundations_test::captureTask(root->push(picker, Navigator::Transition::none), result);
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    test_wait::drain();
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    EXPECT_FALSE(picker->list()->isVisible());
    // Going to the other tab and back while the query is held shows that the empty state belongs
    // to both tabs and that the reply fills the tab then on screen.
    picker->setCurrentTab(1);
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    picker->setCurrentTab(0);
    dev().unholdPath(listPath);
    dev().releaseHeld();
    settle();
    ASSERT_EQ(GroupVm::instance().groupList().size(), 1);
    EXPECT_FALSE(picker->emptyLabel()->isVisible());
    EXPECT_TRUE(picker->list()->isVisible());

    // Back closes the chooser without a result.
    QWidget *back = picker->navBar()->leading();
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(test_wait::until([&] { return result->done; }));
    // Two layers of optional: the outer one says the push has ended with an outcome, the inner one
    // would hold the chosen group. After the back button the first is set and the second is empty.
    ASSERT_TRUE(result->value.has_value());
    EXPECT_FALSE(result->value->has_value());
}

} // namespace good_number_manage_test
