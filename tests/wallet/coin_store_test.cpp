// The coin store against the devservice: the configured packages in their many shapes, the balance, the
// selection across a reload, the agreement and the buy button that stops at the payment gate.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/api/api_my_info.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/http_request.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/my/coin_bill_details.h"
#include "app/views/my/coin_store_page.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace coin_store_test {

namespace {

using Coin = WalletEndpoints::Coin;

// The name under which the packages are stored in the devservice's app configuration.
const QString kPackagesKey = QStringLiteral("coin_purchase_packages");

// Wraps data in a reply with the success status 10000. The package reader looks at the status, so
// without it every case would end in the default packages.
BaseResponse okReply(const Json &data)
{
    BaseResponse reply(10000, QString());
    reply.data = data;
    return reply;
}

// Writes each package as price/coins/productId, so whole lists can be compared as text. A missing
// product id leaves the last slash in place: "8/80/".
QStringList describe(const QList<CoinPackageItem> &items)
{
    QStringList out;
    for (const CoinPackageItem &item : items)
        out << item.price + QLatin1Char('/') + item.coins + QLatin1Char('/') + item.productId;
    return out;
}

// The packages the page offers when the configuration yields none, in the order of its cells.
const QStringList kDefaults = {QStringLiteral("6/60/jb6"), QStringLiteral("10/100/jb10"),
                               QStringLiteral("30/300/jb30"), QStringLiteral("100/1000/jb100")};

class CoinStoreTest : public RedWalletFixture {
protected:
    // Returns once the packages and the balance have been loaded. The check is an EXPECT because
    // the fatal ASSERT macros cannot be used in a function that returns a value.
    CoinStorePage *openStore()
    {
        auto *page = new CoinStorePage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        EXPECT_TRUE(test_wait::until([page] { return !page->isLoading(); }));
        return page;
    }
};

} // namespace

// The configuration's shapes, as the config endpoint's data reaches the page (already unwrapped from
// "content").
TEST(CoinPackages, ShapesOfTheConfiguration)
{
    struct Case {
        const char *name;
        Json data;
        QStringList expected;
    };
    // A list may come bare, under packages or content, or as JSON text of either. priceYuan goes
    // before price and coinAmount before coin, a null counting as absent. Values are kept as
    // written, so " 5 " keeps its spaces and 50.0 its decimal. Elements without a price or without
    // coins are dropped, and if nothing is left the defaults are used, so the page is never
    // without packages.
    const Case cases[] = {
        {"array of numbers",
         Json::parse(R"([{"priceYuan":12,"coinAmount":120,"productId":"jb12"}])"),
         {QStringLiteral("12/120/jb12")}},
        {"JSON text of an object with packages, no productId",
         Json(R"({"packages":[{"price":"8","coin":"80"}]})"),
         {QStringLiteral("8/80/")}},
        {"object with packages",
         Json::parse(R"({"packages":[{"price":"1","coin":"10","productId":"a"}]})"),
         {QStringLiteral("1/10/a")}},
        {"object with a content array",
         Json::parse(R"({"content":[{"price":"2","coin":"20"}]})"),
         {QStringLiteral("2/20/")}},
        {"object with a content text of an array",
         Json::parse(R"({"content":"[{\"price\":\"3\",\"coin\":\"30\"}]"})"),
         {QStringLiteral("3/30/")}},
        {"null priceYuan falls back to price, coinAmount over coin",
         Json::parse(R"([{"priceYuan":null,"price":"4.5","coinAmount":"45","coin":"1"}])"),
         {QStringLiteral("4.5/45/")}},
        {"values kept as written",
         Json::parse(R"([{"price":" 5 ","coin":50.0,"productId":7}])"),
         {QStringLiteral(" 5 /50.0/7")}},
        {"other elements skipped",
         Json::parse(R"([1,"x",null,{"price":"9","coin":"90"}])"),
         {QStringLiteral("9/90/")}},
        {"empty array", Json::array(), kDefaults},
        {"text that is not JSON", Json("six coins"), kDefaults},
        {"broken JSON text", Json("[{\"price\":"), kDefaults},
        {"no prices", Json::parse(R"([{"coin":"60"},{"coinAmount":"100"}])"), kDefaults},
        {"no coins", Json::parse(R"([{"price":"6"}])"), kDefaults},
        {"null", Json(), kDefaults},
        {"number", Json(42), kDefaults},
        {"empty text", Json("  "), kDefaults},
        {"content text of an object without packages", Json::parse(R"({"content":"{\"other\":[]}"})"),
         kDefaults},
        {"content that is a number", Json::parse(R"({"content":5})"), kDefaults},
        {"object without content", Json::parse(R"({"packages":"none"})"), kDefaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(CoinStorePage::_packagesFromReply(okReply(c.data))), c.expected);
    }
    // The data is a valid package, but the status is not a success, so it is ignored. The record
    // reader of the bills, in contrast, does not read the status.
    BaseResponse failed(500, QStringLiteral("err"));
    failed.data = Json::parse(R"([{"price":"1","coin":"2"}])");
    EXPECT_EQ(describe(CoinStorePage::_packagesFromReply(failed)), kDefaults);
}

TEST(CoinPackages, IdComparesPriceAndCoinsOnly)
{
    // a and b differ only in the product id and share the id "6-60"; c has other coins and so
    // another id, although its product id equals that of a.
    const CoinPackageItem a{QStringLiteral("6"), QStringLiteral("60"), QStringLiteral("jb6")};
    const CoinPackageItem b{QStringLiteral("6"), QStringLiteral("60"), QString()};
    const CoinPackageItem c{QStringLiteral("6"), QStringLiteral("600"), QStringLiteral("jb6")};
    EXPECT_EQ(a.id(), QStringLiteral("6-60"));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
}

TEST(CoinBalance, ShapesOfTheBalance)
{
    struct Case {
        const char *name;
        Json data;
        const char *expected;
    };
    // coinBalance goes before balance, and a null moves on to the next key. Missing, null and
    // empty values read "0". Numbers lose only empty decimals: "100.00" gives "100" while "12.50"
    // stays. Anything else is displayed as its own text, such as "[5]" or "{oops".
    const Case cases[] = {
        {"coinBalance text 100.00", Json::parse(R"({"coinBalance":"100.00"})"), "100"},
        {"only balance 12.5", Json::parse(R"({"balance":12.5})"), "12.5"},
        {"null coinBalance uses balance", Json::parse(R"({"coinBalance":null,"balance":"7"})"), "7"},
        {"neither key", Json::parse(R"({"other":1})"), "0"},
        {"null data", Json(), "0"},
        {"text null", Json("null"), "0"},
        {"empty text", Json(""), "0"},
        {"fraction kept as written", Json("12.50"), "12.50"},
        {"exponent", Json("1e2"), "100"},
        {"number", Json(30), "30"},
        {"JSON text of an object", Json(R"( {"coinBalance":"30.0"} )"), "30"},
        {"not a number", Json("abc"), "abc"},
        {"array shows its text", Json::parse("[5]"), "[5]"},
        {"broken JSON text deciphers to itself", Json("{oops"), "{oops"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoinStorePage::_balanceFromData(c.data), QString::fromUtf8(c.expected));
    }
}

TEST(CoinPurchase, OrderAndResultTexts)
{
    // The result texts are compared with Simplified Chinese literals, so the locale has to be set
    // first.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // order is the text extracted from the reply; problem tells whether that text must be refused.
    struct OrderCase {
        Json data;
        const char *order;
        bool problem;
    };
    // Space around the text is cut, and a quoted JSON string is unwrapped and trimmed again, so "
    // quoted=1 " with its quotes gives quoted=1. Text with an opening quote only stays as it is.
    // The word null is kept by the extraction but refused by the check, like an empty text.
    const OrderCase orders[] = {
        {Json(), "", true},
        {Json("   "), "", true},
        {Json("null"), "null", true},
        {Json(" app_id=1&sign=x "), "app_id=1&sign=x", false},
        {Json(R"("  quoted=1 ")"), "quoted=1", false},
        {Json(R"("unterminated)"), "\"unterminated", false},
        {Json("\"\""), "", true},
    };
    for (const OrderCase &c : orders) {
        SCOPED_TRACE(json_util::dump(c.data).toStdString());
        const QString order = CoinStorePage::_extractOrderInfo(c.data);
        EXPECT_EQ(order, QString::fromUtf8(c.order));
        // An empty string from orderTextProblem means that the order text can be used.
        EXPECT_EQ(CoinStorePage::orderTextProblem(order),
                  c.problem ? S::current()->coin_pay_params_empty() : QString());
    }
    EXPECT_EQ(CoinStorePage::_unwrapJsonString(QStringLiteral("\"[1]\"")), QStringLiteral("[1]"));
    // This text begins and ends with a quote but is not one JSON string. Cutting the outer quotes
    // would damage it, so it must come back unchanged.
    EXPECT_EQ(CoinStorePage::_unwrapJsonString(QStringLiteral("\"a\" + \"b\"")),
              QStringLiteral("\"a\" + \"b\""));

    struct ResultCase {
        const char *status;
        const char *memo;
        const char *text;
    };
    // The memo matters only for a status without a text of its own: 6001 ignores "x", while 4000
    // adds the trimmed memo after "支付失败：". A blank memo counts as none and leads to the general
    // advice to try again.
    const ResultCase results[] = {
        {"9000", "", "支付已提交，请稍后查看金币到账"},
        {"6001", "x", "支付已取消"},
        {"8000", "", "支付处理中，请稍后查看金币到账"},
        {"6002", "", "网络异常，请稍后重试"},
        {"4000", "  余额不足 ", "支付失败：余额不足"},
        {"", "", "支付失败，请重试"},
        {"4000", "   ", "支付失败，请重试"},
    };
    for (const ResultCase &c : results) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(CoinStorePage::payResultText(QString::fromUtf8(c.status), QString::fromUtf8(c.memo)),
                  QString::fromUtf8(c.text));
    }
}

TEST_F(CoinStoreTest, ConfiguredPackageIsShownAndSelected)
{
    // A single package that is not among the defaults, so the page cannot pass by falling back to
    // them.
    dev().setAppConfig(kPackagesKey, Json::parse(R"([{"priceYuan":12,"coinAmount":120,"productId":"jb12"}])"),
                       false);
    WalletEndpoints::of(dev()).setCoin(Coin::balance, kMe, Json::parse(R"({"coinBalance":"100.00"})"));
    CoinStorePage *page = openStore();
    // Fatal, because first() below needs a non-empty list.
    ASSERT_EQ(page->packageCells().size(), 1);
    QPushButton *cell = page->packageCells().first();
    // The labels are found by object name, so these names must stay in step with the page.
    EXPECT_EQ(cell->findChild<QLabel *>(QStringLiteral("coinPackagePrice"))->text(), QStringLiteral("¥12"));
    EXPECT_EQ(cell->findChild<QLabel *>(QStringLiteral("coinPackageCoins"))->text(),
              QStringLiteral("120 金币"));
    // Nothing was clicked: the first package is selected by the page itself once the list has
    // arrived.
    ASSERT_TRUE(page->selected().has_value());
    EXPECT_EQ(page->selected()->productId, QStringLiteral("jb12"));
    EXPECT_TRUE(cell->isChecked());
    EXPECT_EQ(page->selectedCoinsLabel()->text(), QStringLiteral("金币120"));
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("100"));
    // The balance was asked for the signed-in user, plainly.
    bool askedBalance = false;
    for (const DevService::Request &r : dev().requests()) {
        // Opening the page sends other requests too, so the balance request is picked out by its
        // exact path.
        if (r.path == QLatin1String("io-user/api/ios/coin/balance"))
            askedBalance = r.query.queryItemValue(QStringLiteral("userId")) == kMe;
    }
    EXPECT_TRUE(askedBalance);
}

TEST_F(CoinStoreTest, BalanceShapesOnThePage)
{
    // failure holds the status the balance endpoint fails with; when it is empty, data is answered
    // instead.
    struct Case {
        const char *name;
        Json data;
        std::optional<std::int64_t> failure;
        const char *shown;
    };
    // The shapes are those of the reader's own test, now sent through the endpoint. A failed
    // request must leave the label at "0", not blank.
    const Case cases[] = {
        {"object balance only", Json::parse(R"({"balance":12.5})"), std::nullopt, "12.5"},
        {"JSON text", Json(R"({"coinBalance":"100.00"})"), std::nullopt, "100"},
        {"null", Json(), std::nullopt, "0"},
        {"text null", Json("null"), std::nullopt, "0"},
        {"failure keeps 0", Json(), 10001, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round sets the endpoint before the page opens, since the balance is asked on
        // opening.
        if (c.failure)
            WalletEndpoints::of(dev()).setCoinFailure(Coin::balance, kMe, *c.failure);
        else
            WalletEndpoints::of(dev()).setCoin(Coin::balance, kMe, c.data);
        CoinStorePage *page = openStore();
        EXPECT_EQ(page->balanceLabel()->text(), QString::fromUtf8(c.shown));
        // No packages are configured in this test, so the defaults appear; a failing balance does
        // not keep them away.
        EXPECT_EQ(describe(page->packages()), kDefaults);
        // The page is removed before the next case so that each one is read from a new page.
        root->pop();
        settle();
    }
}

TEST_F(CoinStoreTest, ReloadKeepsTheSelectionAndTheBoxFlipsTheAgreement)
{
    CoinStorePage *page = openStore();
    ASSERT_EQ(page->packageCells().size(), 4);
    // The first package is the starting selection.
    EXPECT_EQ(page->selected()->id(), QStringLiteral("6-60"));
    QTest::mouseClick(page->packageCells().at(2), Qt::LeftButton);
    EXPECT_EQ(page->selected()->id(), QStringLiteral("30-300"));
    EXPECT_EQ(page->selectedCoinsLabel()->text(), QStringLiteral("金币300"));
    EXPECT_TRUE(page->packageCells().at(2)->isChecked());
    // Selecting one cell must clear the other; only one package is chosen at a time.
    EXPECT_FALSE(page->packageCells().at(0)->isChecked());

    // Runs the page's own loading once more. The packages arrive again, and the choice of 30-300
    // must survive instead of going back to the first one.
    startDetached(page->_loadData(), "test: reload");
    settle();
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->selected()->id(), QStringLiteral("30-300"));
    EXPECT_TRUE(page->packageCells().at(2)->isChecked());

    EXPECT_FALSE(page->agreed());
    // Box and text act on the same state: each click on either one flips it, so four clicks in
    // turn end where they began.
    QTest::mouseClick(page->agreeBox(), Qt::LeftButton);
    EXPECT_TRUE(page->agreed());
    QTest::mouseClick(page->agreeText(), Qt::LeftButton);
    EXPECT_FALSE(page->agreed());
    QTest::mouseClick(page->agreeText(), Qt::LeftButton);
    EXPECT_TRUE(page->agreed());
    QTest::mouseClick(page->agreeBox(), Qt::LeftButton);
    EXPECT_FALSE(page->agreed());
}

TEST_F(CoinStoreTest, BuyStopsAtTheGateWhateverIsChosen)
{
    CoinStorePage *page = openStore();
    // Goes through four states: agreement off and on, each with the first and the second package.
    // The outcome must be the same in all of them.
    for (int agreedState = 0; agreedState < 2; ++agreedState) {
        for (int cell = 0; cell < 2; ++cell) {
            // The trace reads as two digits: 10 is agreement on with the first package, 1 is
            // agreement off with the second.
            SCOPED_TRACE(agreedState * 10 + cell);
            // flipAgreement only toggles, so it is called just when the page is not yet in the
            // wanted state.
            if (page->agreed() != (agreedState == 1))
                page->flipAgreement();
            page->selectPackage(cell);
            // Cleared in each round, so that any request found below was caused by this click.
            dev().clearRequests();
            QTest::mouseClick(page->buyButton(), Qt::LeftButton);
            test_wait::drain();
            EXPECT_EQ(toastOver(page), QStringLiteral("请在App端支付购买"));
            // The page stays open over all rounds, so this also shows that toasts do not pile up:
            // a new click leaves a single bubble.
            EXPECT_EQ(root->hostOf(page)->findChildren<ToastBubble *>().size(), 1);
            EXPECT_TRUE(dev().requests().isEmpty());
            // The gate ends the purchase before it starts, so the button must not stay in a busy
            // state.
            EXPECT_FALSE(page->buying());
            EXPECT_EQ(page->buyButton()->text(), S::current()->coin_buy_now());
        }
    }
}

TEST_F(CoinStoreTest, BehindTheGateChecksInOrderThenNoPlugin)
{
    // The first package has no product id. As it is selected on opening, the product check can be
    // reached without a click.
    dev().setAppConfig(kPackagesKey, Json::parse(R"([{"price":"8","coin":"80"},{"price":"6","coin":"60",
                       "productId":"jb6"}])"),
                       false);
    CoinStorePage *page = openStore();
    dev().clearRequests();
    // Each step below removes one obstacle and the next message appears: first the agreement, then
    // the product id, and last the missing payment plugin.
    EXPECT_EQ(page->_buyBehindGate(), S::current()->coin_agree_first());
    page->flipAgreement();
    EXPECT_EQ(page->_buyBehindGate(), S::current()->coin_package_no_product());
    // The second package carries the product id jb6, which leaves only the plugin to complain
    // about.
    page->selectPackage(1);
    EXPECT_EQ(page->_buyBehindGate(), S::current()->wallet_pay_plugin_missing());
    EXPECT_FALSE(page->buying());
    EXPECT_TRUE(dev().requests().isEmpty());

    // Agreement and product are in order by now, so the login message replaces the one about the
    // plugin: the user is checked before it.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid.reset(); });
    EXPECT_EQ(page->_buyBehindGate(), S::current()->good_number_login_first());
}

TEST_F(CoinStoreTest, NoPackageSelectedIsRefusedBehindTheGate)
{
    // openStore is not used here because it waits for the packages, and the first of them would
    // then be selected.
    auto *page = new CoinStorePage;
    root->pushPage(page, Navigator::Transition::none);
    // Before the packages arrive nothing is selected.
    page->flipAgreement();
    // The agreement is already given, so the missing package is the reason that gets reported.
    EXPECT_EQ(page->_buyBehindGate(), S::current()->coin_pick_package());
    EXPECT_EQ(page->selectedCoinsLabel()->text(), QStringLiteral("金币0"));
    // Lets the pending load finish while the page and the fixture still exist.
    settle();
}

TEST_F(CoinStoreTest, CoinOrderIsAnsweredLocally)
{
    dev().clearRequests();
    // The coroutine writes to reply through a reference and uses the captures of order; both stay
    // in scope until the events are drained.
    BaseResponse reply;
    auto order = [&]() -> QCoro::Task<void> {
        reply = co_await ApiMyInfo::instance().alipayCoinRecharge(QStringLiteral("jb6"), kMe);
    };
    startDetached(order(), "test: order");
    test_wait::drain();
    // The call answers by itself with 403 and the same text as the toast of the buy button. No
    // request reaches the devservice, so draining the events is enough.
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.msg, QStringLiteral("请在App端支付购买"));
    EXPECT_TRUE(dev().requests().isEmpty());
}

} // namespace coin_store_test
