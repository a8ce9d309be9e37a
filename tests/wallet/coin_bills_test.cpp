// The coin bills: the tolerant reading of both lists, the row texts, the kind and month filters and the page
// against the devservice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/api/api_my_info.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/year_month_picker.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/http_request.h"
#include "app/utils/aes_util.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/views/my/coin_bill_details.h"
#include "app/views/my/coin_bill_rows.h"
#include "app/views/my/coin_kind_sheet.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace coin_bills_test {

namespace {

using Coin = WalletEndpoints::Coin;

// Wraps data as a BaseResponse with an empty message. The status defaults to 10000; the table
// below passes 500 once to show that the record reader takes the records whatever the status.
BaseResponse reply(const Json &data, std::int64_t status = 10000)
{
    BaseResponse r(status, QString());
    r.data = data;
    return r;
}

// The three May records spell their keys and dates differently on purpose, so every test that uses
// them also runs the key fallbacks. This one has snake_case keys, a date with slashes and a
// numeric amount: 60.0 must come out as "+60".
const Json kMayRecharge =
    Json::parse(R"({"create_time":"2024/05/03 12:00:00","coin_amount":60.0,"price_yuan":6,"order_no":"r1"})");
// Here the keys are camelCase and the amount is text. afterBalance supplies the tip "余额 40" and
// bizName the subtitle.
const Json kVipConsume = Json::parse(
    R"({"createTime":"2024-05-10 09:00:00","coinAmount":"20","bizType":"vip","bizName":"月度会员","afterBalance":40})");
// biz_type is in snake_case with mixed capitals and a suffix, and must still be recognised as a
// good number purchase. The date uses the T separator.
const Json kNumberConsume = Json::parse(
    R"({"createTime":"2024-05-12T08:00:00","coinAmount":"100","biz_type":"Good_Number_buy","orderNo":"c2"})");
// One hour before May begins, so this record is loaded but stays out of the May view. Its type
// "gift" matches neither special kind and gets the general title "支付金币".
const Json kAprilConsume =
    Json::parse(R"({"createTime":"2024-04-30 23:00:00","coinAmount":"5","bizType":"gift"})");

// Pages are opened against the devservice with the clock held at 20 May 2024, so that "this month"
// is the month of the three May records above.
class CoinBillsTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        // The page takes its opening month from the clock, so the time has to be fixed before
        // openBills creates the page.
        app_clock::fix(QDateTime(QDate(2024, 5, 20), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The fixed time is global to the process. Left in place it would reach the tests that run
        // after this one.
        app_clock::useSystemClock();
        RedWalletFixture::TearDown();
    }

    // Replaces both lists of the signed-in user. The values may have any shape the endpoint could
    // answer with, including JSON text; enciphered makes the devservice send both as ciphertext.
    void seed(const Json &recharges, const Json &consumes, bool enciphered = false)
    {
        WalletEndpoints::of(dev()).setCoin(Coin::recharges, kMe, recharges, enciphered);
        WalletEndpoints::of(dev()).setCoin(Coin::consumes, kMe, consumes, enciphered);
    }

    // Pushes the page without a transition and waits for its requests, so a test can read the rows
    // straight away. After root->pop() the tests take a new pointer from a new call.
    CoinBillDetails *openBills()
    {
        auto *page = new CoinBillDetails;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        return page;
    }

    // One text per visible row, such as "金币购买会员 -20", in the order of the page. A single list
    // comparison thus covers filter, sorting, title and signed amount.
    static QStringList titles(const CoinBillDetails *page)
    {
        QStringList out;
        for (const CoinBillItem &row : page->shownRows())
            out << row.title + QLatin1Char(' ') + row.amountText();
        return out;
    }
};

} // namespace

TEST(CoinBillRecords, ShapesOfAReply)
{
    // The ciphertext is made at run time with the app's own cipher, so the case below holds no
    // fixed ciphertext that would have to follow the key.
    const QString cipherArray =
        AesUtil::encrypt(QStringLiteral(R"([{"coinAmount":"1"},{"coinAmount":"2"}])"));
    // An empty result would quietly turn the ciphertext case into an empty text, so the test stops
    // here instead.
    ASSERT_FALSE(cipherArray.isEmpty());
    // count is the number of records the reader must find; name only labels a failure.
    struct Case {
        const char *name;
        BaseResponse reply;
        int count;
    };
    // Only objects count as records: of {"a":1}, 2, "x" and {"b":2} two remain. A wrapping object
    // is searched under data, list and records, and a data value that is not an array does not end
    // the search. Text is first read as JSON, then as ciphertext; what yields neither gives no
    // records rather than an error.
    const Case cases[] = {
        {"array, objects only", reply(Json::parse(R"([{"a":1},2,"x",{"b":2}])")), 2},
        {"object with data", reply(Json::parse(R"({"data":[{"a":1}]})")), 1},
        {"object with list", reply(Json::parse(R"({"list":[{"a":1},{"a":2},{"a":3}]})")), 3},
        {"object with records", reply(Json::parse(R"({"records":[{"a":1}]})")), 1},
        {"data not an array, list taken", reply(Json::parse(R"({"data":{"x":1},"list":[{"a":1}]})")), 1},
        {"another key", reply(Json::parse(R"({"rows":[{"a":1}]})")), 0},
        {"JSON text of an object", reply(Json(R"(  {"list":[{"a":1},{"a":2}]} )")), 2},
        {"ciphertext of an array", reply(Json(cipherArray)), 2},
        {"broken JSON text", reply(Json("[{\"a\":")), 0},
        {"plain text", reply(Json("nothing")), 0},
        {"null", reply(Json()), 0},
        {"number", reply(Json(3)), 0},
        {"status not read", reply(Json::parse(R"([{"a":1}])"), 500), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoinBillDetails::_parseRecordList(c.reply).size(), c.count);
    }
    // A reply of a failed call: no status, the error flag set and no data. It has to give an empty
    // list, so that the other list can still be displayed.
    BaseResponse failed(std::nullopt, QStringLiteral("network"));
    failed.error = true;
    EXPECT_TRUE(CoinBillDetails::_parseRecordList(failed).isEmpty());
}

TEST(CoinBillRecords, RowTexts)
{
    // These tests run without the wallet fixture, and the expected texts are Simplified Chinese
    // literals, so the locale is loaded before any row is built.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    const CoinBillItem may = CoinBillItem::recharge(kMayRecharge);
    EXPECT_EQ(may.title, S::current()->coin_buy_coins());
    EXPECT_EQ(may.amountText(), QStringLiteral("+60"));
    EXPECT_EQ(may.rightTip(), QStringLiteral("支付 ¥6"));
    EXPECT_EQ(may.time.date(), QDate(2024, 5, 3));
    // createTime keeps the text as received, slashes included, while time holds the parsed value
    // used for sorting and for the month.
    EXPECT_EQ(may.createTime, QStringLiteral("2024/05/03 12:00:00"));
    // The record has no remark, so the subtitle moves on to the order number.
    EXPECT_EQ(may.subTitle(), QStringLiteral("订单号 r1"));

    const CoinBillItem vip = CoinBillItem::consume(kVipConsume);
    EXPECT_EQ(vip.title, S::current()->coin_buy_vip());
    EXPECT_EQ(vip.amountText(), QStringLiteral("-20"));
    EXPECT_EQ(vip.rightTip(), QStringLiteral("余额 40"));
    EXPECT_EQ(vip.subTitle(), QStringLiteral("月度会员"));
    // A kind is matched against the record's type, so a VIP purchase passes "vip" but neither the
    // other purchase kind nor "recharge".
    EXPECT_TRUE(vip.passes(QStringLiteral("vip")));
    EXPECT_FALSE(vip.passes(QStringLiteral("goodNumber")));
    EXPECT_FALSE(vip.passes(QStringLiteral("recharge")));

    // vip and goodNumber tell which filters the row must pass; they are held apart from the title
    // because one record can pass both.
    struct TitleCase {
        const char *bizType;
        const char *title;
        bool vip;
        bool goodNumber;
    };
    // "vip" must be the whole type, in any case, so "vip_month" is an ordinary payment;
    // "good_number" may carry a suffix, as in GOOD_NUMBER_RENEW. The Chinese words 会员 and 靓号 count
    // inside a longer text. "会员靓号" holds both: the title goes to the VIP purchase, yet the row
    // passes both filters.
    const TitleCase titles[] = {
        {"VIP", "金币购买会员", true, false},
        {"Vip", "金币购买会员", true, false},
        {"vip_month", "支付金币", false, false},
        {"开通会员", "金币购买会员", true, false},
        {"good_number", "金币购买靓号", false, true},
        {"GOOD_NUMBER_RENEW", "金币购买靓号", false, true},
        {"购买靓号", "金币购买靓号", false, true},
        {"会员靓号", "金币购买会员", true, true},
        {"", "支付金币", false, false},
    };
    for (const TitleCase &c : titles) {
        SCOPED_TRACE(c.bizType);
        const CoinBillItem row = CoinBillItem::consume(Json{{"bizType", c.bizType}});
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.passes(QStringLiteral("vip")), c.vip);
        EXPECT_EQ(row.passes(QStringLiteral("goodNumber")), c.goodNumber);
        EXPECT_TRUE(row.passes(QStringLiteral("consume")));
        // The empty kind stands for all bills and lets every row of this table through.
        EXPECT_TRUE(row.passes(QString()));
    }
    // A recharge passes none of the consumption filters, whatever its fields.
    const CoinBillItem recharge = CoinBillItem::recharge(Json{{"bizType", "vip"}});
    EXPECT_FALSE(recharge.passes(QStringLiteral("vip")));
    EXPECT_TRUE(recharge.passes(QStringLiteral("recharge")));
}

TEST(CoinBillRecords, KeysSubTitlesAndNumbers)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // "null" counts as absent: the next key is read.
    const CoinBillItem fallback = CoinBillItem::recharge(
        Json::parse(R"({"createTime":"null","create_time":"2024-05-01","coinAmount":null,"coin_amount":"7",
                        "productId":"null","product_id":"jb6","remark":"null"})"));
    // The text "null" in createTime and the JSON null in coinAmount are both passed over in favour
    // of the snake_case key.
    EXPECT_EQ(fallback.createTime, QStringLiteral("2024-05-01"));
    EXPECT_EQ(fallback.coinAmount, QStringLiteral("7"));
    EXPECT_EQ(fallback.productId, QStringLiteral("jb6"));
    // A remark of "null" is not displayed either, so the product id is what remains.
    EXPECT_EQ(fallback.subTitle(), QStringLiteral("商品ID jb6"));
    EXPECT_EQ(fallback.rightTip(), QString());

    // recharge selects the factory that builds the row, because the two kinds of record follow
    // different subtitle rules.
    struct SubCase {
        const char *name;
        Json record;
        bool recharge;
        const char *subTitle;
    };
    // A recharge takes its remark, unless that only repeats the title. A consumption takes bizName
    // and looks at remark only when there is no name: with the name "支付金币", equal to the title, it
    // goes straight to the order number "o9" and ignores the remark "备注". The product id serves
    // recharges alone.
    const SubCase subs[] = {
        {"recharge remark", Json{{"remark", "活动赠送"}, {"orderNo", "o1"}}, true, "活动赠送"},
        {"recharge remark equal to the title", Json{{"remark", "购买金币"}, {"productId", "jb6"}}, true,
         "商品ID jb6"},
        {"consume name over remark", Json{{"bizName", "礼物"}, {"remark", "备注"}}, false, "礼物"},
        {"consume remark without name", Json{{"remark", "备注"}}, false, "备注"},
        {"consume name equal to the title, order",
         Json{{"bizName", "支付金币"}, {"remark", "备注"}, {"orderNo", "o9"}}, false, "订单号 o9"},
        {"consume name equal to the title, nothing", Json{{"bizName", "支付金币"}, {"remark", "备注"}}, false,
         ""},
        {"consume product id is not read", Json{{"productId", "jb6"}}, false, ""},
    };
    for (const SubCase &c : subs) {
        SCOPED_TRACE(c.name);
        const CoinBillItem row =
            c.recharge ? CoinBillItem::recharge(c.record) : CoinBillItem::consume(c.record);
        EXPECT_EQ(row.subTitle(), QString::fromUtf8(c.subTitle));
    }

    struct NumberCase {
        const char *in;
        const char *out;
    };
    // Whole values lose their decimals, so "60.0" becomes "60" and "1e2" becomes "100". A real
    // fraction stays as written: "12.50" is not shortened to "12.5". Text that is no number comes
    // back unchanged, and empty text reads "0".
    const NumberCase numbers[] = {{"", "0"},      {"60.0", "60"},   {"1e2", "100"},  {"12.50", "12.50"},
                                  {"abc", "abc"}, {"null", "null"}, {"-3.00", "-3"}, {"0.10", "0.10"}};
    for (const NumberCase &c : numbers) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CoinBillDetails::_normalizeNumber(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // A recharge without a price shows no tip; without coins it reads 0.
    const CoinBillItem bare = CoinBillItem::recharge(Json::object());
    EXPECT_EQ(bare.amountText(), QStringLiteral("+0"));
    EXPECT_EQ(bare.rightTip(), QString());
}

TEST(CoinBillRecords, ParseTime)
{
    // The epoch is the answer for every time that cannot be read. It is older than any real bill,
    // so such a row sorts to the end instead of being dropped.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    EXPECT_EQ(CoinBillDetails::_parseTime(QString()), epoch);
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("yesterday")), epoch);
    // Month 13 here and hour 25 below are refused, not rolled over into the next year or day.
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024-13-01")), epoch);
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024-05-03 25:00:00")), epoch);

    const QDateTime withOffset = CoinBillDetails::_parseTime(QStringLiteral("2024-05-03T12:00:00+08:00"));
    // 12:00 at +08:00 is 04:00 UTC. QDateTime compares instants and would accept the same moment
    // in another zone, hence the separate check of timeSpec.
    EXPECT_EQ(withOffset, QDateTime(QDate(2024, 5, 3), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(withOffset.timeSpec(), Qt::UTC);
    const QDateTime zulu = CoinBillDetails::_parseTime(QStringLiteral("2024-05-31T23:30:00Z"));
    // The value stays in UTC, and so does its date. Converted to local time at +08:00 it would
    // read 07:30 on 1 June and the bill would move to another month.
    EXPECT_EQ(zulu.date(), QDate(2024, 5, 31));
    EXPECT_EQ(zulu.timeSpec(), Qt::UTC);

    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024-05-03")),
              QDateTime(QDate(2024, 5, 3), QTime(0, 0)));
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024/05/03 12:00:00")),
              QDateTime(QDate(2024, 5, 3), QTime(12, 0)));
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024-05-03T12:00")),
              QDateTime(QDate(2024, 5, 3), QTime(12, 0)));
    // A time without a zone is taken as local, unlike the two forms with an offset or Z above.
    EXPECT_EQ(CoinBillDetails::_parseTime(QStringLiteral("2024-05-03 12:00:00")).timeSpec(), Qt::LocalTime);
}

TEST(CoinBillRecords, MergedNewestFirstTiesKeepRechargesFirst)
{
    // Both inputs run from old to new, so the order expected below can only come from the merge
    // itself.
    const QList<Json> recharges = {Json{{"createTime", "2024-05-01 10:00:00"}, {"orderNo", "r-old"}},
                                   Json{{"createTime", "2024-05-05 10:00:00"}, {"orderNo", "r-tie"}}};
    const QList<Json> consumes = {Json{{"createTime", "2024-05-05 10:00:00"}, {"orderNo", "c-tie"}},
                                  Json{{"createTime", "2024-05-09 10:00:00"}, {"orderNo", "c-new"}},
                                  Json{{"createTime", "bad"}, {"orderNo", "c-bad"}}};
    QStringList order;
    // 9 May comes first, then the two records of 5 May 10:00 with the recharge ahead, then 1 May.
    // "bad" reads as the epoch and ends up last.
    for (const CoinBillItem &row : CoinBillDetails::mergeRows(recharges, consumes))
        order << row.orderNo;
    EXPECT_EQ(order, (QStringList{QStringLiteral("c-new"), QStringLiteral("r-tie"), QStringLiteral("c-tie"),
                                  QStringLiteral("r-old"), QStringLiteral("c-bad")}));
}

TEST_F(CoinBillsTest, OpensOnThisMonthNewestFirstAndShowsRows)
{
    // The recharges go out as the JSON text of an object with a list, the consumptions as a plain
    // array, so two reply shapes pass through the page in one run.
    seed(Json{{"list", Json::array({kMayRecharge})}}.dump(),
         Json::array({kVipConsume, kNumberConsume, kAprilConsume}));
    CoinBillDetails *page = openBills();
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2024年5月 ▾"));
    EXPECT_EQ(page->kindButton()->text(), QStringLiteral("全部账单 ▾"));
    // The April record is kept among all rows although May hides it; that is what lets the month
    // change later without a request.
    EXPECT_EQ(page->allRows().size(), 4);
    EXPECT_EQ(titles(page),
              (QStringList{QStringLiteral("金币购买靓号 -100"), QStringLiteral("金币购买会员 -20"),
                           QStringLiteral("购买金币 +60")}));
    // The rows as painted: the recharge's amount and tip.
    const QModelIndex last = page->list()->model()->index(2, 0);
    const RowLayout layout = page->rowDelegate()->layoutInView(page->list(), last);
    // The delegate adds the unit to the amount text of the row.
    EXPECT_EQ(layout.text(QStringLiteral("amount")), QStringLiteral("+60 金币"));
    EXPECT_EQ(layout.text(QStringLiteral("tip")), QStringLiteral("支付 ¥6"));
    // The painted time is the received text, not a reformatted date.
    EXPECT_EQ(layout.text(QStringLiteral("time")), QStringLiteral("2024/05/03 12:00:00"));
    const RowLayout vipLayout =
        page->rowDelegate()->layoutInView(page->list(), page->list()->model()->index(1, 0));
    EXPECT_EQ(vipLayout.text(QStringLiteral("tip")), QStringLiteral("余额 40"));
    EXPECT_EQ(vipLayout.text(QStringLiteral("subTitle")), QStringLiteral("月度会员"));
    // Each list was asked once, for the signed-in user.
    int asked = 0;
    // The requests were not cleared before, so only paths under the coin prefix are counted.
    for (const DevService::Request &r : dev().requests()) {
        if (r.path.startsWith(QLatin1String("io-user/api/ios/coin/"))) {
            ++asked;
            EXPECT_EQ(r.query.queryItemValue(QStringLiteral("userId")), kMe);
        }
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(CoinBillsTest, CiphertextAndFailuresContributeWhatTheyCan)
{
    // Both lists are sent enciphered and must give the same rows as plain ones.
    seed(Json::array({kMayRecharge}), Json::array({kVipConsume}), true);
    CoinBillDetails *page = openBills();
    EXPECT_EQ(page->shownRows().size(), 2);
    root->pop();
    settle();

    // Only the recharges fail now; the consumptions stay seeded from above and must still appear.
    WalletEndpoints::of(dev()).setCoinFailure(Coin::recharges, kMe, 10001);
    page = openBills();
    EXPECT_EQ(titles(page), QStringList{QStringLiteral("金币购买会员 -20")});
    root->pop();
    settle();

    // The recharge failure is still set, so with this one both lists fail and the page falls back
    // to its empty label.
    WalletEndpoints::of(dev()).setCoinFailure(Coin::consumes, kMe, 500);
    page = openBills();
    EXPECT_TRUE(page->shownRows().isEmpty());
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->emptyLabel()->text(), S::current()->wallet_no_records());
}

TEST_F(CoinBillsTest, KindAndMonthFilterWithoutAskingAndSurviveAPull)
{
    seed(Json::array({kMayRecharge}), Json::array({kVipConsume, kNumberConsume, kAprilConsume}));
    CoinBillDetails *page = openBills();
    // Cleared after the page has loaded, so the check for no requests further down covers just the
    // filter changes.
    dev().clearRequests();

    // The kind sheet: five rows, the tick on the current one; a tap sets it.
    QTest::mouseClick(page->kindButton(), Qt::LeftButton);
    // The sheet does not have to be up when the click returns, so the test polls for it.
    ASSERT_TRUE(test_wait::until([this] { return qobject_cast<CoinKindSheet *>(topDialog()) != nullptr; }));
    auto *sheet = qobject_cast<CoinKindSheet *>(topDialog());
    ASSERT_EQ(sheet->rows().size(), 5);
    EXPECT_TRUE(sheet->rows().at(0)->text().endsWith(QStringLiteral("✓")));
    // Row 3 is the VIP purchase, as the kind read back below confirms.
    QTest::mouseClick(sheet->rows().at(3), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    // The sheet is gone at this point, but the page may still have queued work to take over the
    // choice.
    test_wait::drain();
    EXPECT_EQ(page->kindValue(), QStringLiteral("vip"));
    EXPECT_EQ(page->kindButton()->text(), QStringLiteral("金币购买会员 ▾"));
    EXPECT_EQ(titles(page), QStringList{QStringLiteral("金币购买会员 -20")});

    // The month picker: January 2023 to this month, preset on the shown month.
    QTest::mouseClick(page->monthButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return qobject_cast<YearMonthPicker *>(topDialog()) != nullptr; }));
    auto *picker = qobject_cast<YearMonthPicker *>(topDialog());
    EXPECT_EQ(picker->years(), (QList<int>{2023, 2024}));
    EXPECT_EQ(picker->selected(), (YearMonth{2024, 5}));
    picker->select(YearMonth{2024, 4});
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    test_wait::drain();
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2024年4月 ▾"));
    // The kind is still "vip", and April has no such bill: changing the month does not reset the
    // kind.
    EXPECT_TRUE(page->shownRows().isEmpty());
    // "gift" belongs to neither special kind, but every consumption passes "consume", so the April
    // row appears.
    page->setKind(QStringLiteral("consume"));
    EXPECT_EQ(titles(page), QStringList{QStringLiteral("支付金币 -5")});
    EXPECT_TRUE(dev().requests().isEmpty());

    // A pull asks both lists again and keeps the month and the kind.
    seed(Json::array(), Json::array({kAprilConsume, kAprilConsume}));
    ASSERT_TRUE(page->list()->startRefresh());
    settle();
    EXPECT_TRUE(test_wait::until([page] { return !page->list()->isRefreshing(); }));
    // Nothing was asked since the requests were cleared, so these two are the pull's own, one for
    // each list.
    EXPECT_EQ(dev().requests().size(), 2);
    EXPECT_EQ(page->year(), 2024);
    EXPECT_EQ(page->month(), 4);
    EXPECT_EQ(page->kindValue(), QStringLiteral("consume"));
    EXPECT_EQ(titles(page), (QStringList{QStringLiteral("支付金币 -5"), QStringLiteral("支付金币 -5")}));
}

TEST_F(CoinBillsTest, WithoutAUserNothingIsAskedAndTheListIsEmpty)
{
    // The id is removed before the page is created, since the page asks for its lists as it opens.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid.reset(); });
    dev().clearRequests();
    CoinBillDetails *page = openBills();
    // Loading has to end even though no reply will ever arrive.
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(CoinBillsTest, OnlyTheCallersOwnCoinsAreAnswered)
{
    // The other user really has a recharge, so an empty answer below cannot come from missing
    // data.
    WalletEndpoints::of(dev()).setCoin(Coin::recharges, QStringLiteral("50002"), Json::array({kMayRecharge}));
    // The coroutine writes to r and uses the captures held by ask, so settle() must let it finish
    // while both are still in scope; only then is r returned.
    const BaseResponse other = [&] {
        BaseResponse r;
        auto ask = [&]() -> QCoro::Task<void> {
            r = co_await ApiMyInfo::instance().getIosCoinRechargeRecords(QStringLiteral("50002"));
        };
        startDetached(ask(), "test: ask another user's coins");
        settle();
        return r;
    }();
    // The refusal carries a status and no records, so the reader finds nothing although it does
    // not look at the status.
    EXPECT_EQ(other.status, 10001);
    EXPECT_TRUE(CoinBillDetails::_parseRecordList(other).isEmpty());
}

} // namespace coin_bills_test
