// The cash bills with every kind of row and the filter sheet, light and dark. With TELVI_SHOT_DIR set the
// windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/bill_filter_sheet.h"
#include "app/views/my/bill_rows.h"
#include "app/views/my/recharge.h"
#include "app/views/my/reset_pay_psw.h"
#include "app/views/my/wallet.h"
#include "app/views/my/withdrawal_page.h"
#include "devservice/wallet_endpoints.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace cash_shots_test {

namespace {

// Opens the wallet pages in the light and then the dark theme, grabs the window and checks the
// brightness of one corner pixel against the theme. Each pass sets the theme first, builds new
// pages, waits for their data, shoots, and pops what it pushed, because both passes share one
// window and one ThemeManager. The service data is seeded once before the loop, apart from the
// real-name flag, which changes within each pass.
class CashShotsTest : public RedWalletFixture {
protected:
    // `overBarrier`: a dialog's dimming barrier covers the corner, so the page's colour is not read there.
    void shoot(const QString &name, bool dark, bool overBarrier = false)
    {
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
        // Lightness runs from 0 to 255, so below 128 counts as dark. A mismatch is only recorded,
        // and the picture is still saved below for a look at what went wrong.
        if (!overBarrier)
            EXPECT_EQ(corner.lightness() < 128, dark)
                << name.toStdString() << " " << corner.name().toStdString();
        // With the variable unset or empty only the corner is checked. The folder must already
        // exist, as QImage::save creates none. "wallet" in the dark pass becomes
        // "wallet-dark.png".
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }

    // The manager's mode and the window's palette are set separately, so both have to change
    // together. Call it before a page is built, so that the page starts out in the right theme.
    void useTheme(ThemeManager &themes, bool dark)
    {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
    }
};

} // namespace

TEST_F(CashShotsTest, BillsAndTheirFilterSheetFollowTheTheme)
{
    // The rows are seeded for March 2025, and the page opens on the month of this clock.
    app_clock::fix(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // Chosen to cover the forms a row can take: types "1" and "2" are red packets without an
    // avatar address, a six-digit and an eight-digit targetUid lead to the two kinds of picture,
    // and the last row has a fee line. Amounts come with and without a sign, and balances from
    // either wallet.
    const QList<Json> rows = {
        Json::parse(R"({"id":"1","type":"1","title":"发出红包","amount":"-6.66","date":"2025-03-19 21:04",
                        "balance":"93.34","priceType":"1"})"),
        Json::parse(R"({"id":"2","type":"2","title":"红包退回","amount":"6.66","date":"2025-03-18 08:00",
                        "balance":"100","incomeBalance":"20","priceType":"1"})"),
        Json::parse(R"({"id":"3","type":"4","targetUid":"500002","title":"转账给 小明","amount":"-12",
                        "date":"2025-03-12 12:30","balance":"93.34","priceType":"1"})"),
        Json::parse(R"({"id":"4","type":"5","targetUid":"20250311","title":"群收益结算","amount":"30.50",
                        "date":"2025-03-11 09:00","balance":"105.34","incomeBalance":"30.5","priceType":"2"})"),
        Json::parse(R"({"id":"5","type":"6","targetUid":"500003","title":"提现到支付宝","amount":"-10.00",
                        "fee":"0.06","date":"2025-03-10 18:45","balance":"75.34","incomeBalance":"20.44",
                        "priceType":"2"})"),
    };
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, rows);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useTheme(themes, dark);
        auto *bills = new BillDetails;
        root->pushPage(bills, Navigator::Transition::none);
        settle();
        ASSERT_TRUE(test_wait::until([bills] { return !bills->model()->isLoading(); }));
        // Makes sure the picture shows the full set of rows and not an empty page.
        EXPECT_EQ(bills->model()->size(), 5);
        shoot(QStringLiteral("cash-bills"), dark);
        QTest::mouseClick(bills->filterButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test_wait::until([this] { return qobject_cast<BillFilterSheet *>(topDialog()) != nullptr; }));
        auto *sheet = qobject_cast<BillFilterSheet *>(topDialog());
        // A tap without confirming, so the picture shows a changed choice while the bills behind
        // stay unfiltered.
        QTest::mouseClick(sheet->directionTiles().at(2), Qt::LeftButton);
        shoot(QStringLiteral("cash-bills-filters"), dark);
        // The first pop closes the sheet, the second the bills page. Both must go before the next
        // pass changes the theme.
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

TEST_F(CashShotsTest, WalletWithdrawalTopUpAndPasswordFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    // One decimal on purpose: the page has to pad 356.8 to "356.80", which is checked before the
    // first picture.
    wallet.setBalance(kMe, Json{{"amount", "1280.5"}, {"income", "356.8"}});
    wallet.setPayCards(kMe, Json::parse(R"([{"id":"1","realName":"张三","cardNo":"zhangsan@example.com"},
                                             {"id":"2","realName":"李四","cardNo":"13800000000"}])"));
    dev().setAppConfig(QStringLiteral("withdraw_cash_rate"), "0.6", false);
    dev().setAppConfig(QStringLiteral("withdraw_min_fee"), "0.01", false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useTheme(themes, dark);
        // Set again in each pass, because the second half of the loop leaves it false and the
        // wallet would then open behind its dialog.
        dev().setRealNameFlag(kMe, Json(true));
        auto *page = new Wallet;
        root->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([page] { return page->verified(); }));
        settle();
        EXPECT_EQ(page->incomeText(), QStringLiteral("356.80"));
        shoot(QStringLiteral("wallet"), dark);
        // Same page, with the amounts now hidden, for the second picture.
        page->toggleVisible();
        shoot(QStringLiteral("wallet-masked"), dark);
        root->pop();
        settle();

        // With the flag false a dialog opens over the wallet, so the test waits for that dialog
        // and not for verified().
        dev().setRealNameFlag(kMe, Json(false));
        page = new Wallet;
        root->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([this] { return topDialog() != nullptr; }));
        // The barrier dims the corner in both themes, so its brightness says nothing about the
        // page.
        shoot(QStringLiteral("wallet-gate"), dark, true);
        // The dialog lies on top of the page and takes a pop of its own.
        root->pop();
        root->pop();
        settle();

        auto *withdrawal = new WithdrawalPage(QStringLiteral("356.80"));
        root->pushPage(withdrawal, Navigator::Transition::none);
        settle();
        // Accounts and rate are waited for one by one, so neither is assumed to arrive with the
        // other. A rate of zero means that the configured 0.6 hasn't been applied yet.
        ASSERT_TRUE(test_wait::until([withdrawal] { return !withdrawal->accounts().isEmpty(); }));
        ASSERT_TRUE(test_wait::until([withdrawal] { return !withdrawal->rate().isZero(); }));
        withdrawal->amountField()->setText(QStringLiteral("100"));
        withdrawal->accountBox()->setCurrentIndex(1);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to let the page react as it would to a real pick.
        emit withdrawal->accountBox()->activated(1);
        withdrawal->passwordField()->setText(QStringLiteral("123456"));
        shoot(QStringLiteral("withdrawal"), dark);
        root->pop();
        settle();

        auto *recharge = new Recharge;
        root->pushPage(recharge, Navigator::Transition::none);
        recharge->amountField()->setText(QStringLiteral("50"));
        shoot(QStringLiteral("recharge"), dark);
        root->pop();

        auto *password = new ResetPayPsw;
        root->pushPage(password, Navigator::Transition::none);
        // Code and password are filled in but never submitted; the picture just needs text in both
        // fields.
        password->codeField()->setText(QStringLiteral("1234"));
        password->passwordField()->setText(QStringLiteral("123"));
        shoot(QStringLiteral("reset-pay-password"), dark);
        root->pop();
        test_wait::drain();
    }
}

} // namespace cash_shots_test
