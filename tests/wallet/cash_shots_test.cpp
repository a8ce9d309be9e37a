// The cash bills with every kind of row and the filter sheet, light and dark. With TELVI_SHOT_DIR set the
// windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/bill_filter_sheet.h"
#include "app/views/my/bill_rows.h"
#include "devservice/wallet_endpoints.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace cash_shots_test {

namespace {

class CashShotsTest : public RedWalletFixture {
protected:
    void shoot(const QString &name, bool dark)
    {
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
        EXPECT_EQ(corner.lightness() < 128, dark) << name.toStdString() << " " << corner.name().toStdString();
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }

    void useTheme(ThemeManager &themes, bool dark)
    {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
    }
};

} // namespace

TEST_F(CashShotsTest, BillsAndTheirFilterSheetFollowTheTheme)
{
    app_clock::fix(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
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
        EXPECT_EQ(bills->model()->size(), 5);
        shoot(QStringLiteral("cash-bills"), dark);
        QTest::mouseClick(bills->filterButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test_wait::until([this] { return qobject_cast<BillFilterSheet *>(topDialog()) != nullptr; }));
        auto *sheet = qobject_cast<BillFilterSheet *>(topDialog());
        QTest::mouseClick(sheet->directionTiles().at(2), Qt::LeftButton);
        shoot(QStringLiteral("cash-bills-filters"), dark);
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

} // namespace cash_shots_test
