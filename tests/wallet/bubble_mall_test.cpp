// The chat-bubble shop: the catalogue and its marks, who may dress the own messages, what is stored per
// user, the VIP tip and its payment gate.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "app/components/confirm_dialog.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/sp_util.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/vip_view.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace bubble_mall_test {

namespace {

// The notifier is one object for the whole process, so its state is reset before and after each
// test; otherwise a bubble dressed in one test would show up in the next.
class BubbleMallTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        BubbleNotifier::instance().resetState();
    }

    void TearDown() override
    {
        // Reset while the fixture's surroundings still stand, before the base takes them down.
        BubbleNotifier::instance().resetState();
        RedWalletFixture::TearDown();
    }

    // nullopt stands for a profile that carries no VIP level, which is not the same as the text
    // "0".
    static void setVip(const std::optional<QString> &level)
    {
        UserInfoVm::instance().patchCurrentUser([level](AuthedInfo &user) { user.userVip = level; });
    }

    // Without a navigator the page goes on the root one. It is pushed without a transition and the
    // event loop is drained, so the page is ready when this returns. A test that opens several
    // pages removes each with removeRoute.
    BubbleMallPage *openMall(Navigator *navigator = nullptr)
    {
        auto *page = new BubbleMallPage;
        (navigator ? navigator : root)->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    // Ids are not positions: the default has id -1 and stands at 0. An unknown id gives -1, which
    // tap() would pass on as a button index, so tap only ids of the catalogue.
    static int indexOf(int id)
    {
        const QList<BubbleCatalogueEntry> &entries = BubbleMallPage::catalogue();
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).id == id)
                return i;
        return -1;
    }

    // The names of the entries whose button reads "已装扮".
    static QStringList dressedNames(BubbleMallPage *page)
    {
        // Buttons and catalogue share their order, so an index found in one names the entry in the
        // other. A button without the mark must read "use now", which catches any third text as a
        // side effect.
        QStringList names;
        const QList<QPushButton *> buttons = page->applyButtons();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i)->text() == S::current()->bubble_in_use())
                names << BubbleMallPage::catalogue().at(i).name;
            else
                EXPECT_EQ(buttons.at(i)->text(), S::current()->bubble_use_now());
        return names;
    }

    void tap(BubbleMallPage *page, int id)
    {
        QTest::mouseClick(page->applyButtons().at(indexOf(id)), Qt::LeftButton);
        test_wait::drain();
    }

    // Reads the value of the account that is current at this moment, so it changes when a test
    // patches the user.
    static int stored() { return run(SpUtil::getAirBubbles()); }
};

} // namespace

TEST_F(BubbleMallTest, CatalogueInGridOrderWithThePreviewsOfTheResources)
{
    const QList<BubbleCatalogueEntry> &entries = BubbleMallPage::catalogue();
    ASSERT_EQ(entries.size(), 15);
    // The default leads the grid with id -1. The entry at position 11 also has id 11, and 15
    // entries are expected in all.
    EXPECT_EQ(entries.first().id, -1);
    EXPECT_EQ(entries.first().name, S::current()->bubble_default());
    EXPECT_EQ(entries.at(11).id, 11);
    EXPECT_EQ(entries.at(11).name, S::current()->bubble_panda());
    EXPECT_EQ(entries.last().name, S::current()->bubble_sleepy_puppy());
    BubbleMallPage *page = openMall();
    const QList<QWidget *> previews = page->findChildren<QWidget *>(QStringLiteral("bubblePreview"));
    ASSERT_EQ(previews.size(), 15);
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries.at(i).name.toStdString());
        const QPixmap picture(BubbleStyleHelper::resourceFor(BubbleMallPage::previewPath(entries.at(i))));
        // The default has no picture and shows the outline instead.
        EXPECT_EQ(picture.isNull(), entries.at(i).id == -1);
        // Cells are found by id and not by position, so the default's name is "bubbleCell_-1".
        const QWidget *cell =
            page->findChild<QWidget *>(QStringLiteral("bubbleCell_%1").arg(entries.at(i).id));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(
            cell->findChild<QWidget *>(QStringLiteral("bubblePreview"))->property("hasPicture").toBool(),
            entries.at(i).id != -1);
        EXPECT_EQ(cell->findChild<QLabel *>(QStringLiteral("bubbleName"))->text(), entries.at(i).name);
    }
    // Three columns, 15 apart, each cell 0.6 as wide as high.
    const QWidget *first = page->findChild<QWidget *>(QStringLiteral("bubbleCell_-1"));
    // Ids 1 and 3 stand second and fourth in the grid: the neighbour to the right, and the first
    // cell of the next row when there are three columns.
    const QWidget *second = page->findChild<QWidget *>(QStringLiteral("bubbleCell_1"));
    const QWidget *fourth = page->findChild<QWidget *>(QStringLiteral("bubbleCell_3"));
    EXPECT_EQ(second->x() - first->x() - first->width(), BubbleMallPage::kGap);
    EXPECT_EQ(fourth->x(), first->x());
    // Widths and heights are whole pixels, so the ratio can only be met approximately.
    EXPECT_NEAR(first->width() / double(first->height()), 0.6, 0.01);
}

TEST_F(BubbleMallTest, StoredBubbleIsMarkedWhenItIsInTheCatalogue)
{
    struct Case {
        std::optional<int> stored;
        QString marked;
    };
    // The row without a stored value has to come first, because the later rows save and nothing
    // clears the store between them. 20 and 0 are not in the catalogue and fall back to the
    // default.
    const Case cases[] = {{std::nullopt, S::current()->bubble_default()},
                          {7, S::current()->bubble_lamb()},
                          {14, S::current()->bubble_sleepy_puppy()},
                          {20, S::current()->bubble_default()},
                          {0, S::current()->bubble_default()}};
    for (const Case &c : cases) {
        // -100 is just a label for "nothing stored" in the failure message, as -1 is a real id.
        SCOPED_TRACE(c.stored.value_or(-100));
        if (c.stored)
            run(SpUtil::saveAirBubbles(*c.stored));
        BubbleMallPage *page = openMall();
        EXPECT_EQ(dressedNames(page), QStringList{c.marked});
        // Taking the page away makes the next round build a new one, which reads the value stored
        // in that round.
        root->removeRoute(page);
        test_wait::drain();
    }
}

TEST_F(BubbleMallTest, WithoutMembershipTheTipShowsAndNothingIsStored)
{
    // An empty level, a missing one and a word are treated like "0": none of them makes a member.
    const std::optional<QString> levels[] = {QStringLiteral("0"), QStringLiteral(""), std::nullopt,
                                             QStringLiteral("vip")};
    for (const std::optional<QString> &level : levels) {
        SCOPED_TRACE(level.value_or(QStringLiteral("<missing>")).toStdString());
        setVip(level);
        BubbleMallPage *page = openMall();
        tap(page, 11);
        ConfirmDialog *tip = page->tipDialog();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(root->topWidget(), tip);
        EXPECT_EQ(tip->titleLabel()->text(), S::current()->dynamics_dialog_prompt());
        EXPECT_EQ(tip->messageLabel()->text(), S::current()->bubble_vip_only());
        EXPECT_EQ(tip->confirmButton()->text(), S::current()->z_vip_tip_5());
        // -1 is also what an untouched store gives, so together with the mark on the default this
        // shows that the tap had no effect.
        EXPECT_EQ(stored(), -1);
        EXPECT_EQ(dressedNames(page), QStringList{S::current()->bubble_default()});
        // Cancelling closes the tip alone; the shop stays on top and can be used further.
        QTest::mouseClick(tip->cancelButton(), Qt::LeftButton);
        test_wait::drain();
        EXPECT_EQ(page->tipDialog(), nullptr);
        EXPECT_EQ(root->topPage(), page);
        root->removeRoute(page);
        test_wait::drain();
    }
}

TEST_F(BubbleMallTest, TheDefaultIsStoredForEveryoneAtOnce)
{
    setVip(QStringLiteral("0"));
    // Saved before the page opens, because the mark is taken from the store. A bubble already
    // stored stays marked without a membership.
    run(SpUtil::saveAirBubbles(5));
    BubbleMallPage *page = openMall();
    ASSERT_EQ(dressedNames(page), QStringList{S::current()->bubble_carrot_bunny()});
    // Going back to the default needs no VIP level, so no tip comes up.
    tap(page, -1);
    EXPECT_EQ(page->tipDialog(), nullptr);
    EXPECT_EQ(stored(), -1);
    EXPECT_EQ(dressedNames(page), QStringList{S::current()->bubble_default()});
}

TEST_F(BubbleMallTest, MemberDressesTheOwnMessagesAndTheChatsFollow)
{
    setVip(QStringLiteral("1"));
    BubbleMallPage *page = openMall();
    int changes = 0;
    // The page is the context object, so the connection ends with it. The count is checked after
    // the first tap and once more at the end.
    QObject::connect(&BubbleNotifier::instance(), &BubbleNotifier::changed, page, [&changes] { ++changes; });
    tap(page, 11);
    EXPECT_EQ(page->tipDialog(), nullptr);
    EXPECT_EQ(stored(), 11);
    EXPECT_EQ(page->selected(), 11);
    EXPECT_EQ(dressedNames(page), QStringList{S::current()->bubble_panda()});
    // The notifier has followed the tap, and this is where the chats take the bubble from.
    EXPECT_EQ(BubbleNotifier::instance().bubble(), 11);
    EXPECT_EQ(changes, 1);
    // Asks for the decoration with the notifier's value, so the check runs from the tap to the
    // picture on the right-hand side.
    const BubbleStyleHelper::Decoration own = BubbleStyleHelper::getBubbleDecoration(
        BubbleNotifier::instance().bubble(), true, Qt::white, Qt::black);
    EXPECT_EQ(own.picture, QStringLiteral(":/assets/images/bubble/11.png"));
    EXPECT_TRUE(own.alignRight);

    // "已装扮" applies the same bubble again, over whatever the store holds meanwhile.
    run(SpUtil::saveAirBubbles(3));
    tap(page, 11);
    EXPECT_EQ(stored(), 11);
    EXPECT_EQ(dressedNames(page), QStringList{S::current()->bubble_panda()});

    // The store is per user: another account on this device has its own.
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &user) { user.user_uid = QStringLiteral("50002"); });
    // The new account has stored nothing and reads the default, although 11 was saved a moment
    // ago.
    EXPECT_EQ(stored(), -1);
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid = kMe; });
    // Back on the first account the 11 is still there: switching neither moved nor cleared it.
    EXPECT_EQ(stored(), 11);

    tap(page, -1);
    EXPECT_EQ(stored(), -1);
    EXPECT_EQ(BubbleNotifier::instance().bubble(), -1);
    // Two signals in the whole test, for dressing 11 and for returning to the default. Tapping 11
    // a second time wrote the store but did not change the notifier's value, so it raised none.
    EXPECT_EQ(changes, 2);
}

TEST_F(BubbleMallTest, TipOpenVipStopsAtThePaymentGateAndStaysOpen)
{
    setVip(QStringLiteral("0"));
    BubbleMallPage *page = openMall();
    tap(page, 2);
    ConfirmDialog *tip = page->tipDialog();
    ASSERT_NE(tip, nullptr);
    expectGated(tip, tip->confirmButton());
    // The same dialog object as before, so it was neither closed nor opened anew.
    EXPECT_EQ(page->tipDialog(), tip);
    EXPECT_EQ(root->topWidget(), tip);
    // The button has to stay usable, so that the user can try again from the open tip.
    EXPECT_TRUE(tip->confirmButton()->isEnabled());

    // Behind the gate: the tip closes and the VIP centre opens on the shop's navigator.
    page->_openVipBehindGate();
    test_wait::drain();
    EXPECT_EQ(page->tipDialog(), nullptr);
    EXPECT_NE(topPageAs<VipView>(), nullptr);
}

TEST_F(BubbleMallTest, TipInsideTheDetailPaneCoversThePaneOnly)
{
    setVip(std::nullopt);
    Navigator *pane = pushDetailPane();
    // Taken before the shop opens, to compare with afterwards: nothing may be laid over the root
    // navigator.
    QWidget *rootTop = root->topWidget();
    BubbleMallPage *page = openMall(pane);
    tap(page, 4);
    ASSERT_NE(page->tipDialog(), nullptr);
    // The tip lies on the navigator that holds the shop, so in a split view the rest of the window
    // stays free.
    EXPECT_EQ(pane->topWidget(), page->tipDialog());
    EXPECT_EQ(root->topWidget(), rootTop);
    page->_openVipBehindGate();
    test_wait::drain();
    // The VIP centre follows the same rule and opens in the pane, not on the root.
    EXPECT_NE(qobject_cast<VipView *>(pane->topPage()), nullptr);
}

} // namespace bubble_mall_test
