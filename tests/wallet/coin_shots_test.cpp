// The coin store and the coin bills with the kind sheet, light and dark: the pages take the theme's colours.
// With TELVI_SHOT_DIR set the windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/generated/toolkit_locale.h"
#include "app/http/http_request.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/views/my/coin_bill_details.h"
#include "app/views/my/coin_kind_sheet.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/pay_card_edit_page.h"
#include "app/views/my/pay_cards_page.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace coin_shots_test {

namespace {

// Each test opens its pages once per theme and passes the window to shoot, which checks the
// colours and may keep the picture.
class CoinShotsTest : public RedWalletFixture {
protected:
    // Checks that the window has the brightness of the theme and saves it on request under names
    // such as coin-store-dark.png.
    void shoot(const QString &name, bool dark)
    {
        // Lets queued layout and paint work finish, otherwise the grab could still hold the
        // previous state.
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        // A pixel just inside the bottom right corner stands for the page background. Lightness
        // runs from 0 to 255, so below 128 counts as dark.
        const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
        EXPECT_EQ(corner.lightness() < 128, dark) << name.toStdString() << " " << corner.name().toStdString();
        // An unset variable reads as empty and nothing is written. QImage::save creates no
        // folders, so the directory must exist.
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }
};

} // namespace

TEST_F(CoinShotsTest, StoreAndBillsFollowTheTheme)
{
    // The bills page opens on the month of the clock; in May 2024 all three seeded bills are
    // visible.
    app_clock::fix(QDateTime(QDate(2024, 5, 20), QTime(10, 0)));
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    wallet.setCoin(WalletEndpoints::Coin::balance, kMe, Json{{"coinBalance", "1280.00"}});
    wallet.setCoin(WalletEndpoints::Coin::recharges, kMe,
                   Json::parse(R"({"list":[{"create_time":"2024/05/03 12:00:00","coin_amount":60.0,
                                   "price_yuan":6,"remark":"活动赠送"}]})"));
    // These are sent enciphered and the recharges plain, so the page has to read both forms side
    // by side.
    wallet.setCoin(WalletEndpoints::Coin::consumes, kMe,
                   Json::parse(R"([{"createTime":"2024-05-10 09:00:00","coinAmount":"20","bizType":"vip",
                                    "bizName":"月度会员","afterBalance":40},
                                   {"createTime":"2024-05-12 08:00:00","coinAmount":"100","bizType":"good_number",
                                    "orderNo":"C20240512"}])"),
                   true);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The palette is set before the pages are created; child widgets inherit it from the
        // window.
        window->setPalette(themes.currentTheme().palette());

        auto *store = new CoinStorePage;
        root->pushPage(store, Navigator::Transition::none);
        settle();
        ASSERT_TRUE(test_wait::until([store] { return !store->isLoading(); }));
        // A package other than the first and a ticked agreement make the picture show both marked
        // states.
        store->selectPackage(1);
        store->flipAgreement();
        // The balance "1280.00" loses its empty decimals.
        EXPECT_EQ(store->balanceLabel()->text(), QStringLiteral("1280"));
        shoot(QStringLiteral("coin-store"), dark);

        // The bills are opened through the store's own button, so the way between the two pages is
        // covered as well.
        QTest::mouseClick(store->billsButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([this] { return topPageAs<CoinBillDetails>() != nullptr; }));
        CoinBillDetails *bills = topPageAs<CoinBillDetails>();
        settle();
        ASSERT_TRUE(test_wait::until([bills] { return !bills->isLoading(); }));
        // One recharge and two consumptions.
        EXPECT_EQ(bills->shownRows().size(), 3);
        shoot(QStringLiteral("coin-bills"), dark);
        QTest::mouseClick(bills->kindButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test_wait::until([this] { return qobject_cast<CoinKindSheet *>(topDialog()) != nullptr; }));
        shoot(QStringLiteral("coin-bills-kinds"), dark);
        // Three pops for the kind sheet, the bills and the store, so the next theme starts from
        // the same stack.
        root->pop();
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

TEST_F(CoinShotsTest, PayoutPagesFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // The second card has no realName and must still get its tile.
    WalletEndpoints::of(dev()).setPayCards(
        kMe,
        Json::parse(R"([{"id":"1","realName":"张三","cardNo":"138****0051"},{"id":"2","cardNo":"a@b.c"}])"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
        auto *cards = new PayCardsPage;
        root->pushPage(cards, Navigator::Transition::none);
        settle();
        ASSERT_TRUE(test_wait::until([cards] { return !cards->isLoading(); }));
        EXPECT_EQ(cards->tiles().size(), 2);
        shoot(QStringLiteral("pay-cards"), dark);
        auto *edit = new PayCardEditPage;
        root->pushPage(edit, Navigator::Transition::none);
        // The form needs no wait for loading here; shoot drains the events itself.
        shoot(QStringLiteral("pay-card-edit"), dark);
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

// The payout account page under 繁體中文: its own texts in traditional characters, its pictures drawn.
TEST_F(CoinShotsTest, ThePayoutPageInTraditionalChinese)
{
    // Loaded before any page exists, because the pages take their texts from the current locale.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
        auto *edit = new PayCardEditPage;
        root->pushPage(edit, Navigator::Transition::none);
        shoot(QStringLiteral("pay-card-edit-zh_TW"), dark);
        QStringList texts;
        // findChildren searches all levels, so labels inside nested widgets are collected too.
        for (const QLabel *label : edit->findChildren<QLabel *>())
            texts << label->text();
        // The joined texts go into the failure message, which then tells what the page displayed
        // instead.
        EXPECT_TRUE(texts.contains(QStringLiteral("支付寶賬號"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("真實姓名")));
        // A button is no QLabel, so its text is missing from the collected list and is checked on
        // its own.
        EXPECT_EQ(edit->saveButton()->text(), QStringLiteral("保存收款賬戶"));
        root->pop();
        test_wait::drain();
    }
}

} // namespace coin_shots_test
