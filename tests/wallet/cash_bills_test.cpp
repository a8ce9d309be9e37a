// The cash bills: the row texts, the reading of a reply, the filters and the month, and the paged list
// against the devservice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/app_init_config.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/year_month_picker.h"
#include "app/generated/toolkit_locale.h"
#include "app/utils/aes_util.h"
#include "app/utils/app_clock.h"
#include "app/utils/image_cdn_url.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/bill_filter_sheet.h"
#include "app/views/my/bill_rows.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace cash_bills_test {

namespace {

// Tests the cash bills at two levels. The plain tests pass hand-built BillItem and BaseResponse
// values to the functions that make row texts, avatars, filter labels and parsed replies. The
// fixture tests push a BillDetails page against the dev service, then read its model, its labels
// and the queries the service recorded. Order matters there: the clock, the user and the seeded
// rows must be in place before the page is pushed, because opening it sends the first query, and
// the model must be idle before anything is read.
BillItem item(const char *type, const char *amount, const char *fee = "", const char *priceType = "",
              const char *balance = "", const char *incomeBalance = "")
{
    BillItem r;
    r.type = QString::fromUtf8(type);
    r.amount = QString::fromUtf8(amount);
    r.fee = QString::fromUtf8(fee);
    r.priceType = QString::fromUtf8(priceType);
    r.balance = QString::fromUtf8(balance);
    r.incomeBalance = QString::fromUtf8(incomeBalance);
    return r;
}

// Every value is a string, the id and the balance included. Only status and priceType are
// parameters, because the service narrows rows by those two; a test that needs another type, fee
// or amount overwrites the field afterwards.
Json billRow(int id, const char *status = "1", const char *priceType = "1")
{
    return Json{
        {"id", std::to_string(id)}, {"targetUid", "500002"},      {"title", "转账 " + std::to_string(id)},
        {"amount", "1.00"},         {"date", "2025-03-02 10:00"}, {"balance", "8"},
        {"status", status},         {"priceType", priceType},     {"type", "4"}};
}

// Ids count up from firstId, so billRows(2, 10) gives "10" and "11". Batches with different starts
// can then be told apart by id after a filter has run.
QList<Json> billRows(int count, int firstId = 0, const char *status = "1", const char *priceType = "1")
{
    QList<Json> rows;
    for (int i = 0; i < count; ++i)
        rows.append(billRow(firstId + i, status, priceType));
    return rows;
}

// Code and message are the same in each case, so the outcome of readReply in these tests depends
// on the data alone.
BaseResponse reply(const Json &data)
{
    BaseResponse r(10000, QString());
    r.data = data;
    return r;
}

// Fixes the clock around the base fixture, so that the month a page opens on doesn't depend on the
// day the tests run.
class CashBillsTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        // A page opened under this clock starts on March 2025, the month the tests seed. A test
        // that needs another day calls fix again before it creates its page.
        app_clock::fix(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The clock is set through free functions and not held by the fixture, so it has to be put
        // back here or the fixed date would reach later tests in the same process.
        app_clock::useSystemClock();
        RedWalletFixture::TearDown();
    }

    // Rows, failures and clearRequests() belong before this call when the opening query is part of
    // what is checked, and clearRequests() after it when only later queries count.
    BillDetails *openBills()
    {
        auto *page = new BillDetails;
        root->pushPage(page, Navigator::Transition::none);
        waitIdle(page);
        return page;
    }

    // Uses EXPECT, so a load that never ends is recorded as a failure while the caller goes on to
    // its own checks.
    void waitIdle(BillDetails *page)
    {
        settle();
        EXPECT_TRUE(test_wait::until([page] { return !page->model()->isLoading(); }));
        test_wait::drain();
    }

    // Keeps the order of the model, so comparing the result checks the sorting of the rows as well
    // as which ones are there.
    static QStringList ids(const BillDetails *page)
    {
        QStringList out;
        for (const BillItem &r : page->model()->records())
            out << r.id;
        return out;
    }

    // The bill queries sent since the last clearRequests(), as "name=value" lists without the fixed ones.
    QList<QStringList> billQueries()
    {
        QList<QStringList> out;
        for (const DevService::Request &r : dev().requests()) {
            // The service records the requests of the whole app, so other paths are skipped to
            // keep the count of bill queries exact.
            if (r.path != QLatin1String("io-user/api/custAccountRecord/queryRecord"))
                continue;
            QStringList items;
            for (const auto &[name, value] : r.query.queryItems()) {
                // Items stay in the order they have in the URL, and a parameter sent with no value
                // would still appear, as "status=". An exact match therefore also proves that an
                // unset filter is left out. Changes to the three skipped names go unnoticed here.
                if (name != QLatin1String("loginUid") && name != QLatin1String("type") &&
                    name != QLatin1String("pageSize"))
                    items << name + QLatin1Char('=') + value;
            }
            out << items;
        }
        return out;
    }

    // Returns null when the sheet doesn't open in time. ASSERT can't be used in a function that
    // returns a value, so callers check the pointer themselves before touching the tiles.
    BillFilterSheet *openFilterSheet(BillDetails *page)
    {
        QTest::mouseClick(page->filterButton(), Qt::LeftButton);
        EXPECT_TRUE(
            test_wait::until([this] { return qobject_cast<BillFilterSheet *>(topDialog()) != nullptr; }));
        return qobject_cast<BillFilterSheet *>(topDialog());
    }
};

} // namespace

TEST(CashBillRows, AmountFeeAndBalanceTexts)
{
    // The expected texts are Chinese and come from the loaded strings, so the locale must be set
    // before any row function runs.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    struct AmountCase {
        const char *type;
        const char *amount;
        const char *text;
        bill_row::AmountTone tone;
    };
    using Tone = bill_row::AmountTone;
    // Type "2" is an expense whatever its sign and keeps its text, so "5.00" gets no plus. For
    // types "4" and "5" a positive number is income and gains a plus unless it has one: "0.01"
    // becomes "+0.01". Zero, negative, unreadable and empty amounts stay as they are in the plain
    // tone.
    const AmountCase amounts[] = {
        {"2", "5.00", "5.00", Tone::expense}, {"2", "-5.00", "-5.00", Tone::expense},
        {"4", "5.00", "+5.00", Tone::income}, {"4", "+5.00", "+5.00", Tone::income},
        {"4", "-5.00", "-5.00", Tone::plain}, {"4", "0", "0", Tone::plain},
        {"4", "abc", "abc", Tone::plain},     {"1", "", "", Tone::plain},
        {"5", "0.01", "+0.01", Tone::income},
    };
    for (const AmountCase &c : amounts) {
        SCOPED_TRACE(std::string(c.type) + " " + c.amount);
        const bill_row::Amount a = bill_row::amount(item(c.type, c.amount));
        EXPECT_EQ(a.text, QString::fromUtf8(c.text));
        EXPECT_EQ(a.tone, c.tone);
    }

    struct FeeCase {
        const char *fee;
        const char *line;
    };
    // The line is dropped for an empty fee, the word "null" and anything that equals zero, "-0"
    // and "0.00" included. Otherwise the text is shown as received: "1e-2" isn't rewritten as
    // 0.01, and "n/a" still gets a line.
    const FeeCase fees[] = {{"", ""},     {"null", ""},           {"0", ""},
                            {"0.00", ""}, {"0.5", "网络费 0.5"},  {"n/a", "网络费 n/a"},
                            {"-0", ""},   {"1e-2", "网络费 1e-2"}};
    for (const FeeCase &c : fees) {
        SCOPED_TRACE(c.fee);
        EXPECT_EQ(bill_row::feeLine(item("4", "1", c.fee)), QString::fromUtf8(c.line));
    }

    struct BalanceCase {
        const char *name;
        BillItem row;
        const char *line;
    };
    // After type and amount, the arguments are fee, priceType, balance and incomeBalance. The
    // income label is used for priceType "2", and for types "2" and "5" when an income balance is
    // given, even "0". With priceType "2" and no income balance the label stays but the figure
    // falls back to the balance, 8.00. Numbers get two decimals, so 12.345 reads 12.35, while "--"
    // is kept as it is.
    const BalanceCase balances[] = {
        {"cash wallet", item("4", "1", "", "1", "8", "3"), "零钱余额  8.00"},
        {"income by price type", item("4", "1", "", "2", "8", "3.5"), "收益余额  3.50"},
        {"income by price type, no income balance", item("4", "1", "", "2", "8", ""), "收益余额  8.00"},
        {"type 2 with income balance", item("2", "1", "", "1", "8", "12.345"), "收益余额  12.35"},
        {"type 5 with income balance", item("5", "1", "", "", "8", "0"), "收益余额  0.00"},
        {"type 5 without income balance", item("5", "1", "", "", "8", ""), "零钱余额  8.00"},
        {"not a number", item("4", "1", "", "1", "--", ""), "零钱余额  --"},
        {"empty", item("4", "1"), "零钱余额  "},
    };
    for (const BalanceCase &c : balances) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bill_row::balanceLine(c.row), QString::fromUtf8(c.line));
    }
}

TEST(CashBillRows, AvatarsByCounterpart)
{
    // The length of targetUid picks the picture: six digits go through avatarUrl, while seven and
    // five go through groupUrl, which covers both sides of the limit.
    BillItem row = item("4", "1");
    row.targetUid = QStringLiteral("500002");
    EXPECT_EQ(bill_row::avatarAddress(row), ImageCdnUrl::resolve(AppInitConfig::avatarUrl(row.targetUid)));
    row.targetUid = QStringLiteral("1234567");
    EXPECT_EQ(bill_row::avatarAddress(row), ImageCdnUrl::resolve(AppInitConfig::groupUrl(row.targetUid)));
    row.targetUid = QStringLiteral("12345");
    EXPECT_EQ(bill_row::avatarAddress(row), ImageCdnUrl::resolve(AppInitConfig::groupUrl(row.targetUid)));
    // targetUid is still "12345" here, so the empty address comes from the type and not from a
    // missing counterpart.
    for (const char *type : {"1", "2", "3"}) {
        row.type = QString::fromLatin1(type);
        EXPECT_TRUE(bill_row::isRedPacket(row));
        EXPECT_TRUE(bill_row::avatarAddress(row).isEmpty());
    }
    // "13" starts with "1" and ends with "3", so this fails if the type is matched by a part of
    // its text instead of the whole.
    row.type = QStringLiteral("13");
    EXPECT_FALSE(bill_row::isRedPacket(row));
}

TEST(CashBillRows, FilterLabelsAndReplies)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    struct LabelCase {
        const char *direction;
        const char *wallet;
        const char *label;
    };
    // The two parts are joined by "·" only when both are known. An unknown value adds nothing: "1"
    // with "7" reads as the direction alone, and "3" with "9" falls back to the label for all
    // bills.
    const LabelCase labels[] = {{"", "", "全部账单"},  {"1", "", "收入"},      {"2", "2", "支出·收益钱包"},
                                {"", "1", "零钱钱包"}, {"3", "9", "全部账单"}, {"1", "7", "收入"}};
    for (const LabelCase &c : labels) {
        SCOPED_TRACE(std::string(c.direction) + "/" + c.wallet);
        EXPECT_EQ(BillDetails::filterLabel({QString::fromUtf8(c.direction), QString::fromUtf8(c.wallet)}),
                  QString::fromUtf8(c.label));
    }

    const QString cipher = AesUtil::encrypt(QStringLiteral(R"({"list":[{"id":"a"},{"id":"b"}]})"));
    // Without this check a failed encryption would show up below as a wrong row count and hide the
    // real cause.
    ASSERT_FALSE(cipher.isEmpty());
    struct ReplyCase {
        const char *name;
        Json data;
        int rows; // -1: unreadable
    };
    // A reply may be an object, JSON text or ciphertext. Only two cases are unreadable: text that
    // can't be parsed, and a list that is present but neither null nor an array. Other shapes
    // without a list, such as a bare array or a number, count as an empty reply. An entry that is
    // no object, the 3 in the first case, still takes up a row.
    const ReplyCase replies[] = {
        {"object", Json::parse(R"({"in":"1","list":[{"id":"a"},3]})"), 2},
        {"ciphertext of an object", Json(cipher), 2},
        {"JSON text of an object", Json(R"({"list":[{"id":"a"}]})"), 1},
        {"array", Json::parse(R"([{"id":"a"}])"), 0},
        {"JSON text of a number", Json("12"), 0},
        {"null list", Json::parse(R"({"list":null})"), 0},
        {"list not an array", Json::parse(R"({"list":{"id":"a"}})"), -1},
        {"not JSON", Json("garbled"), -1},
        {"null", Json(), 0},
    };
    for (const ReplyCase &c : replies) {
        SCOPED_TRACE(c.name);
        const std::optional<BillBean> bean = BillDetails::readReply(reply(c.data));
        // Maps an unreadable reply to -1, which keeps it apart from a readable one with no rows.
        EXPECT_EQ(bean ? int(bean->list.size()) : -1, c.rows);
    }
}

TEST_F(CashBillsTest, AFullPageThenAnEmptyOneEndsPaging)
{
    // Exactly one full page: its size alone can't tell whether more rows follow, so hasMore() has
    // to stay true until a second query comes back empty.
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, billRows(20));
    dev().clearRequests();
    BillDetails *page = openBills();
    EXPECT_EQ(page->model()->size(), 20);
    EXPECT_TRUE(page->model()->hasMore());
    EXPECT_FALSE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->filterButton()->text(), QStringLiteral("全部账单 ▾"));
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2025年3月 ▾"));

    ASSERT_TRUE(page->list()->startLoadMore());
    waitIdle(page);
    EXPECT_EQ(page->model()->size(), 20);
    EXPECT_FALSE(page->model()->hasMore());
    // Once paging has ended the list refuses to start, which is why the log below holds two
    // queries and no pageNum=3.
    EXPECT_FALSE(page->list()->startLoadMore());
    EXPECT_EQ(billQueries(),
              (QList<QStringList>{
                  {QStringLiteral("year=2025"), QStringLiteral("month=3"), QStringLiteral("pageNum=1")},
                  {QStringLiteral("year=2025"), QStringLiteral("month=3"), QStringLiteral("pageNum=2")}}));
}

TEST_F(CashBillsTest, FiltersFromTheSheetNarrowTheQueryAndCancelKeepsThem)
{
    // Three rows with ids 0 to 2 carry "1" for both filters and two rows with ids 10 and 11 carry
    // "2", so the unfiltered page shows 5 and the filtered one just the last two.
    QList<Json> rows = billRows(3, 0, "1", "1");
    rows << billRows(2, 10, "2", "2");
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, rows);
    BillDetails *page = openBills();
    EXPECT_EQ(page->model()->size(), 5);
    dev().clearRequests();

    BillFilterSheet *sheet = openFilterSheet(page);
    ASSERT_NE(sheet, nullptr);
    // Tile positions aren't filter values: position 1 in this row gives direction "2", while
    // position 2 among the wallet tiles gives wallet "2".
    QTest::mouseClick(sheet->directionTiles().at(1), Qt::LeftButton); // 支出
    QTest::mouseClick(sheet->walletTiles().at(2), Qt::LeftButton);    // 收益钱包
    // The sheet collects taps in working(); the page's own filters change only on confirm.
    EXPECT_EQ(sheet->working(), (BillFilters{QStringLiteral("2"), QStringLiteral("2")}));
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    waitIdle(page);
    EXPECT_EQ(page->filterButton()->text(), QStringLiteral("支出·收益钱包 ▾"));
    EXPECT_EQ(ids(page), (QStringList{QStringLiteral("10"), QStringLiteral("11")}));
    // Both choices travel in a single query that starts again at page 1, so tapping the tiles sent
    // nothing by itself.
    EXPECT_EQ(billQueries(), (QList<QStringList>{{QStringLiteral("year=2025"), QStringLiteral("month=3"),
                                                  QStringLiteral("pageNum=1"), QStringLiteral("status=2"),
                                                  QStringLiteral("priceType=2")}}));

    // Taps then "取消", and taps then a tap outside: nothing changes and nothing is asked.
    dev().clearRequests();
    sheet = openFilterSheet(page);
    ASSERT_NE(sheet, nullptr);
    // A reopened sheet starts from the filters in force, not from an empty choice.
    EXPECT_EQ(sheet->working(), page->filters());
    QTest::mouseClick(sheet->directionTiles().at(0), Qt::LeftButton);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    sheet = openFilterSheet(page);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->walletTiles().at(0), Qt::LeftButton);
    // The click goes to the widget that hosts the sheet, near its top left corner and so outside
    // the sheet.
    QTest::mouseClick(root->hostOf(sheet), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    // Gives a query sent by mistake the time to reach the log before the log is expected to be
    // empty.
    test_wait::drain();
    EXPECT_EQ(page->filters(), (BillFilters{QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_TRUE(billQueries().isEmpty());

    // Back to "全部" for both: neither parameter is sent.
    sheet = openFilterSheet(page);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->directionTiles().at(0), Qt::LeftButton);
    QTest::mouseClick(sheet->walletTiles().at(0), Qt::LeftButton);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    waitIdle(page);
    EXPECT_EQ(page->filterButton()->text(), QStringLiteral("全部账单 ▾"));
    EXPECT_EQ(page->model()->size(), 5);
    EXPECT_EQ(billQueries(), (QList<QStringList>{{QStringLiteral("year=2025"), QStringLiteral("month=3"),
                                                  QStringLiteral("pageNum=1")}}));
}

TEST_F(CashBillsTest, TheMonthPickerSpansFromJanuary2023AndStartsOver)
{
    // Replaces the date set in SetUp, and has to come before the page is created, which takes its
    // opening month from the clock.
    app_clock::fix(QDateTime(QDate(2026, 2, 5), QTime(9, 0)));
    // Rows exist for March 2025 only, so the page opens empty on February 2026 and fills once the
    // month is picked.
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, billRows(2));
    BillDetails *page = openBills();
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2026年2月 ▾"));
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->emptyLabel()->text(), S::current()->wallet_no_records());
    dev().clearRequests();

    QTest::mouseClick(page->monthButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return qobject_cast<YearMonthPicker *>(topDialog()) != nullptr; }));
    auto *picker = qobject_cast<YearMonthPicker *>(topDialog());
    // The last year offered is that of the fixed clock, so the list grows with the date.
    EXPECT_EQ(picker->years(), (QList<int>{2023, 2024, 2025, 2026}));
    EXPECT_EQ(picker->selected(), (YearMonth{2026, 2}));
    picker->select(YearMonth{2026, 2});
    EXPECT_EQ(picker->monthColumn()->count(), 2); // January and February of this year only
    picker->select(YearMonth{2025, 3});
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    waitIdle(page);
    EXPECT_EQ(page->year(), 2025);
    EXPECT_EQ(page->month(), 3);
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2025年3月 ▾"));
    EXPECT_EQ(ids(page), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_FALSE(page->emptyLabel()->isVisible());
    // One query, for the confirmed month: the selection of February 2026 made on the way sent
    // nothing.
    EXPECT_EQ(billQueries(), (QList<QStringList>{{QStringLiteral("year=2025"), QStringLiteral("month=3"),
                                                  QStringLiteral("pageNum=1")}}));
}

TEST_F(CashBillsTest, AStartOverDropsTheAnswerOfTheQueryItSupersedes)
{
    // The status differs between the batches, so the two answers differ as well: all five rows for
    // the opening query, ids 10 and 11 for the filtered one.
    QList<Json> rows = billRows(3, 0, "1", "1");
    rows << billRows(2, 10, "2", "1");
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, rows);
    // openBills() can't be used here, as it waits until the opening query has been answered.
    auto *page = new BillDetails;
    root->pushPage(page, Navigator::Transition::none);
    // The opening query is on its way when the filter changes.
    ASSERT_TRUE(page->model()->isRefreshing());
    // Must run while the first query is still open. If its late answer were taken, ids 0 to 2
    // would show up in the list.
    page->applyFilters({QStringLiteral("2"), QString()});
    waitIdle(page);
    EXPECT_EQ(ids(page), (QStringList{QStringLiteral("10"), QStringLiteral("11")}));
    EXPECT_EQ(page->filterButton()->text(), QStringLiteral("支出 ▾"));
}

TEST_F(CashBillsTest, FailuresKeepTheRowsAndCiphertextReads)
{
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    wallet.setBillRows(kMe, 2025, 3, billRows(4));
    // Four rows after opening prove that an enciphered reply is read on the whole path through the
    // page, not just by readReply.
    wallet.setBillsEnciphered(true);
    BillDetails *page = openBills();
    EXPECT_EQ(page->model()->size(), 4);

    // Set after the page has loaded, so there are rows to keep. It holds for both the refresh and
    // the change of month below.
    wallet.setBillsFailure(kMe, 500);
    ASSERT_TRUE(page->list()->startRefresh());
    waitIdle(page);
    EXPECT_EQ(page->model()->size(), 4);
    // A failed refresh must still end the list's refreshing state.
    EXPECT_FALSE(page->list()->isRefreshing());
    // No rows are seeded for February, so a successful reply would empty the list. Four rows mean
    // that the query failed and the old ones stayed, while the month button already shows the new
    // choice.
    page->applyMonth(2025, 2);
    waitIdle(page);
    EXPECT_EQ(page->model()->size(), 4);
    EXPECT_EQ(page->monthButton()->text(), QStringLiteral("2025年2月 ▾"));
}

TEST_F(CashBillsTest, WithoutAUserNothingIsAsked)
{
    // Takes the uid away before the page opens, so the page has to settle into its empty state
    // without a reply.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid.reset(); });
    dev().clearRequests();
    BillDetails *page = openBills();
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_FALSE(page->list()->isRefreshing());
    EXPECT_FALSE(page->model()->hasMore());
    EXPECT_TRUE(billQueries().isEmpty());
}

TEST_F(CashBillsTest, RowsShowTheirTexts)
{
    // priceType is "1", yet the income balance is expected, 20.00 and not 8.00, because type "2"
    // comes with an income balance.
    Json red = billRow(1);
    red["type"] = "2";
    red["amount"] = "-6.66";
    red["priceType"] = "1";
    red["incomeBalance"] = "20";
    Json income = billRow(2);
    income["fee"] = "0.06";
    income["amount"] = "9.94";
    income["priceType"] = "2";
    income["incomeBalance"] = "30.5";
    // Long enough to run into the amount if the title weren't cut off to fit.
    income["title"] = std::string(60, 'x');
    WalletEndpoints::of(dev()).setBillRows(kMe, 2025, 3, {red, income});
    BillDetails *page = openBills();
    // Stops the test here on a wrong count, since the layouts below need valid indexes 0 and 1.
    ASSERT_EQ(page->model()->size(), 2);
    // Reads the texts and rectangles the delegate works out for a row by name, so no painted
    // pixels have to be compared.
    const RowLayout first = page->rowDelegate()->layoutInView(page->list(), page->model()->index(0));
    EXPECT_EQ(first.text(QStringLiteral("amount")), QStringLiteral("-6.66"));
    // billRow() sets no fee, and then the cell is missing altogether instead of being empty.
    EXPECT_FALSE(first.contains(QStringLiteral("fee")));
    EXPECT_EQ(first.text(QStringLiteral("balance")), QStringLiteral("收益余额  20.00"));
    EXPECT_TRUE(first.text(QStringLiteral("avatar")).isEmpty());
    const RowLayout second = page->rowDelegate()->layoutInView(page->list(), page->model()->index(1));
    EXPECT_EQ(second.text(QStringLiteral("amount")), QStringLiteral("+9.94"));
    EXPECT_EQ(second.text(QStringLiteral("fee")), QStringLiteral("网络费 0.06"));
    EXPECT_EQ(second.text(QStringLiteral("balance")), QStringLiteral("收益余额  30.50"));
    EXPECT_EQ(second.text(QStringLiteral("date")), QStringLiteral("2025-03-02 10:00"));
    // A long title keeps the right column whole.
    EXPECT_LT(second.rect(QStringLiteral("title")).right(), second.rect(QStringLiteral("amount")).left());
}

} // namespace cash_bills_test
