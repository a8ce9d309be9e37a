// Good-number management on each tab and the group chooser with a group the user does not run, light and
// dark: the pages take the theme's colours. With TELVI_SHOT_DIR set the windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/my/good_number_manage_page.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/select_group_for_good_number.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace good_number_shots_test {

namespace {

// Borrows the window, the root and the service from RedWalletFixture and adds one step, shoot,
// which the tests call once a page has settled.
class GoodNumberShotsTest : public RedWalletFixture {
protected:
    void TearDown() override
    {
        // GroupVm is a singleton that outlives the test, so groups loaded by the chooser would
        // otherwise still be listed when the next one starts.
        GroupVm::instance().clearAll();
        RedWalletFixture::TearDown();
    }

    // Judges the theme from one background pixel of the whole window. A wrong colour is reported
    // through EXPECT, so the test goes on and the remaining shots are still taken.
    void shoot(const QString &name, bool dark)
    {
        // Lets pending events run first, so that the grab does not show the state before the last
        // change.
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        // The bottom-left corner: the right edge holds the scroll region's bar.
        const QColor corner = shot.pixelColor(2, shot.height() - 3);
        // Lightness runs from 0 to 255 and 128 splits it: a corner of #202020 has 32 and counts as
        // dark, white has 255 and counts as light.
        EXPECT_EQ(corner.lightness() < 128, dark) << name.toStdString() << " " << corner.name().toStdString();
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }
};

} // namespace

TEST_F(GoodNumberShotsTest, ManagementAndChooserFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    GoodNumberEndpoints &numbers = GoodNumberEndpoints::of(dev());
    // Two numbers for each type, one of them flagged true. Type 1 feeds the personal tab and type
    // 2 the group tab that switchType(2) opens.
    numbers.addOwned(kMe, 1, QStringLiteral("666666"), true);
    numbers.addOwned(kMe, 1, QStringLiteral("8888888"));
    numbers.addOwned(kMe, 2, QStringLiteral("55555"), true, QStringLiteral("周末读书会"));
    numbers.addOwned(kMe, 2, QStringLiteral("77777"));
    // The user owns g1 but is a plain member of g2, which u9 owns, so there is one group on either
    // side of the ownership line.
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "周末读书会"}, {"g_owner_user_uid", kMe.toStdString()}});
    groups.addMember(QStringLiteral("g1"), kMe, QStringLiteral("我"));
    groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "羽毛球俱乐部"}, {"g_owner_user_uid", "u9"}});
    groups.addMember(QStringLiteral("g2"), QStringLiteral("u9"), QStringLiteral("群主"));
    groups.addMember(QStringLiteral("g2"), kMe, QStringLiteral("我"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The window gets the palette before the pages of this round are created.
        window->setPalette(themes.currentTheme().palette());

        auto *page = new GoodNumberManagePage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        ASSERT_EQ(page->actionButtons().size(), 2);
        shoot(QStringLiteral("good-number-manage-personal"), dark);
        page->switchType(2);
        settle();
        // Moves the tab animation to kSwitchMs instead of waiting for it, so the picture does not
        // catch the tabs halfway.
        page->switchAnimation()->setCurrentTime(GoodNumberManagePage::kSwitchMs);
        ASSERT_EQ(page->actionButtons().size(), 2);
        shoot(QStringLiteral("good-number-manage-group"), dark);

        auto *picker = new SelectGroupForGoodNumber;
        root->pushPage(picker, Navigator::Transition::none);
        settle();
        picker->setCurrentTab(1);
        // One of the two seeded groups is expected here, which also keeps the shot from being
        // taken of an empty chooser.
        ASSERT_EQ(GroupVm::instance().groupList().size(), 1);
        shoot(QStringLiteral("good-number-group-chooser"), dark);
        // Two pops for two pushes, the chooser and then the management page; the dark round then
        // starts from the same root as the light one.
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

TEST_F(GoodNumberShotsTest, MarketAllNumbersAndSheetFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    GoodNumberEndpoints &numbers = GoodNumberEndpoints::of(dev());
    Json classes = Json::array();
    const char *names[] = {"1.豹子号", "2.顺子号", "3.AABB"};
    for (int c = 0; c < 3; ++c) {
        Json list = Json::array();
        // Class c holds ids 100c to 100c + 11 and numbers from 886000 + 1000c to 886407 + 1000c.
        // They all begin with 88, so the later search text occurs in all three classes.
        for (int n = 0; n < 12; ++n)
            list.push_back(
                Json{{"id", c * 100 + n}, {"number", QString::number(886000 + c * 1000 + n * 37)}});
        classes.push_back(Json{{"classify", names[c]}, {"goodNumberList", list}});
    }
    numbers.setClasses(1, classes);
    QList<Json> page;
    for (int n = 0; n < 12; ++n)
        page << Json{{"id", n + 1}, {"number", QString::number(1111000 + n * 111)}};
    numbers.setNumbers(1, QStringLiteral("1"), page);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());

        auto *market = new GoodNumberPage;
        root->pushPage(market, Navigator::Transition::none);
        settle();
        market->searchField()->setText(QStringLiteral("88"));
        // The search is started directly, so the test does not depend on what typing into the
        // field sets off.
        market->doSearch();
        ASSERT_EQ(market->classCards().size(), 3);
        shoot(QStringLiteral("good-number-market-search"), dark);

        market->openClass(market->classes().first());
        settle();
        auto *more = topPageAs<GoodNumberMorePage>();
        ASSERT_TRUE(more);
        ASSERT_EQ(more->numberCards().size(), 12);
        shoot(QStringLiteral("good-number-all-numbers"), dark);
        // Leaves the page with all numbers, so the sheet opens over the market page.
        root->pop();
        test_wait::drain();

        auto *sheet = new GoodNumberPaySheet(QStringLiteral("886000"), QStringLiteral("66金币"));
        root->showBottomSheetEntry(sheet);
        test_wait::drain(4);
        shoot(QStringLiteral("good-number-pay-sheet"), dark);
        // The sheet was added as a route and is removed as one; the pop after it takes the market
        // page away.
        root->removeRoute(sheet);
        root->pop();
        test_wait::drain();
    }
}

} // namespace good_number_shots_test
