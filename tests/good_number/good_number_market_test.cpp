// The good-number market and the all-numbers screen against the devservice: classes in the reply's shapes,
// the local search, the kinds, the paging of "换一换", the prices and tags, and the payment gate.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/desktop/desktop_payment.h"
#include "app/generated/toolkit_locale.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/select_group_for_good_number.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/group_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace good_number_market_test {

namespace {

// The request that loads the classes of one kind. A test holds this path to keep a reply waiting,
// and another counts its requests to show that the classes were loaded again after a purchase.
const QString kClassesPath = QStringLiteral("io-user/api/goodnumber/selectGoodNumbers");
const QString kPagePath = QStringLiteral("io-user/api/goodnumber/selectGoodNumbersWithPage");

// Builds one class in the shape of the reply. The ids run from 1 in the order of the numbers, and
// `classify` stays unsplit, such as "2.豹子号", so that the code under test has to cut it at the dot.
// The result serves both as endpoint data and as direct input to `GoodNumberTypeItem::fromJson`.
Json classWith(const char *classify, const QStringList &numbers)
{
    Json list = Json::array();
    int id = 1;
    for (const QString &n : numbers)
        list.push_back(Json{{"id", id++}, {"number", n}});
    return Json{{"classify", classify}, {"goodNumberList", list}};
}

class GoodNumberMarketTest : public RedWalletFixture {
protected:
    GoodNumberEndpoints &numbers() { return GoodNumberEndpoints::of(dev()); }

    // The page loads its classes once it is pushed, so a test has to give the endpoints their data
    // before calling this. After `settle` the cards can be read.
    GoodNumberPage *openMarket()
    {
        auto *page = new GoodNumberPage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        return page;
    }

    // Per class card: its name, then its numbers (or "暂无可用靓号").
    static QStringList shown(GoodNumberPage *page)
    {
        QStringList out;
        for (QWidget *card : page->classCards()) {
            QString line =
                card->findChild<QLabel *>(QStringLiteral("goodNumberClassName"))->text() + QLatin1Char(':');
            // This label is looked up without an assertion because a class that has numbers to
            // show lacks it. A class without matches therefore reads "1:暂无可用靓号", and one with
            // matches reads "2: 888 1888".
            if (auto *none = card->findChild<QLabel *>(QStringLiteral("goodNumberNone")))
                line += none->text();
            for (QWidget *number : card->findChildren<QWidget *>(QStringLiteral("goodNumberCard")))
                line += QLatin1Char(' ') + qobject_cast<GoodNumberCard *>(number)->number();
            out << line;
        }
        return out;
    }

    // Goes through the field and the button as a user would. No reply is waited for, since the
    // filter works on the classes already loaded.
    void search(GoodNumberPage *page, const QString &text)
    {
        page->searchField()->setText(text);
        QTest::mouseClick(page->searchButton(), Qt::LeftButton);
        test_wait::drain();
    }
};

} // namespace

TEST(GoodNumberMarketTexts, PricesAndTags)
{
    // The expected prices below are written out in Chinese, so the locale is fixed before any text
    // is read.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    struct Case {
        const char *name;
        const char *type;
        const char *number;
        const char *market;
        const char *more;
    };
    // The two price functions agree while `ext1` has text, and part ways after it. The market
    // skips empty values: in the second case it passes the empty `ext1` and `iosPrice` and reaches
    // the class price 100. The all-numbers screen takes an empty value as found, which leaves the
    // bare unit. With both absent, as in the third case, that screen uses the number's own price
    // 70 while the market still uses the class price. With nothing at all, both show a dash.
    const Case cases[] = {
        {"ext1 first", R"({"iosPrice":"50","price":"100"})", R"({"ext1":"66","price":"70"})", "66金币",
         "66金币"},
        {"empty ext1 and iosPrice, class price", R"({"iosPrice":"","price":"100"})",
         R"({"ext1":"","price":"70"})", "100金币", "金币"},
        {"iosPrice null: the number's price on the all-numbers screen", R"({"price":"100"})",
         R"({"price":"70"})", "100金币", "70金币"},
        {"all four null", R"({})", R"({})", "-金币", "-金币"},
    };
    for (const Case &c : cases) {
        const GoodNumberTypeItem type = GoodNumberTypeItem::fromJson(Json::parse(c.type));
        const GoodNumberItem number = GoodNumberItem::fromJson(Json::parse(c.number));
        EXPECT_EQ(good_number_market::marketPrice(type, number), QString::fromUtf8(c.market)) << c.name;
        EXPECT_EQ(good_number_market::morePrice(type, number), QString::fromUtf8(c.more)) << c.name;
    }
    // With nothing before the dot, the tag falls back to a text for the kind, where 2 is a group
    // number. Otherwise the part before the dot is the tag, so "豹子号.3A" gives "豹子号".
    EXPECT_EQ(good_number_market::tagOf(QStringLiteral(".x"), 2), S::current()->good_number_group());
    EXPECT_EQ(good_number_market::tagOf(QStringLiteral(".x"), 1), S::current()->good_number());
    EXPECT_EQ(good_number_market::tagOf(QStringLiteral("豹子号.3A"), 1), QStringLiteral("豹子号"));
    EXPECT_EQ(good_number_market::displayName(QStringLiteral("顺子号")), QStringLiteral("顺子号"));
}

TEST(GoodNumberMarketTexts, CardHeightFollowsTheTextScale)
{
    // The first argument counts 1.6 times and the second 1.5 times, while the 25 between them does
    // not scale. The sums 63.5 and 82.75 have to come out as the whole pixels 64 and 83, as
    // rounding down would cut into the text.
    const int normal = good_number_market::cardHeight(10, 15);
    const int large = good_number_market::cardHeight(15, 22.5);
    EXPECT_EQ(normal, 64); // 16 + 25 + 22.5
    EXPECT_EQ(large, 83);  // 24 + 25 + 33.75
}

TEST(GoodNumberMarketTexts, VisibleNumbersAreTheFirstNineMatches)
{
    // The numbers are 100880 to 100899. "1008" matches all twenty and "10089" the last ten, and
    // both are cut to nine. "0899" sits inside 100899 alone, the twentieth number, which shows
    // that a match may start anywhere and that the filter runs before the cut to nine.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("%1").arg(100880 + i);
    const GoodNumberTypeItem type = GoodNumberTypeItem::fromJson(classWith("1.x", many));
    EXPECT_EQ(good_number_market::visibleNumbers(type, QString()).size(), 9);
    const QList<GoodNumberItem> matches = good_number_market::visibleNumbers(type, QStringLiteral("1008"));
    ASSERT_EQ(matches.size(), 9);
    EXPECT_EQ(matches.first().number, QStringLiteral("100880"));
    EXPECT_EQ(good_number_market::visibleNumbers(type, QStringLiteral("10089")).size(), 9);
    ASSERT_EQ(good_number_market::visibleNumbers(type, QStringLiteral("0899")).size(), 1);
    EXPECT_EQ(good_number_market::visibleNumbers(type, QStringLiteral("0899")).first().number,
              QStringLiteral("100899"));
    EXPECT_TRUE(good_number_market::visibleNumbers(type, QStringLiteral("77")).isEmpty());
}

TEST_F(GoodNumberMarketTest, ClassFromJsonTextOpensItsFirstPage)
{
    // `Json(R"(...)")` makes a JSON string, not a parsed array, so the classes arrive as text that
    // has to be parsed once more. The class has no `goodNumberList`, which must read as an empty
    // list.
    numbers().setClasses(1, Json(R"([{"classify":"7.xx"}])"));
    GoodNumberPage *page = openMarket();
    EXPECT_EQ(shown(page), QStringList{QStringLiteral("7:暂无可用靓号")});
    // Forgets the request that loaded the classes, so that what is recorded from here on comes
    // from the click on the header.
    dev().clearRequests();
    QTest::mouseClick(
        page->classCards().first()->findChild<QPushButton *>(QStringLiteral("goodNumberClassHeader")),
        Qt::LeftButton);
    settle();
    auto *more = topPageAs<GoodNumberMorePage>();
    ASSERT_TRUE(more);
    const auto sent = dev().lastRequest(kPagePath);
    ASSERT_TRUE(sent && sent->json);
    // The class "7.xx" is asked for by its key "7", the part before the dot. Comparing the dumped
    // text also pins the order of the members, not just their values.
    EXPECT_EQ(json_util::dump(*sent->json),
              QStringLiteral(R"({"number":"","type":1,"classify":"7","pageNum":1,"pageSize":12})"));
    EXPECT_EQ(more->emptyLabel()->text(), S::current()->good_number_no_more());
}

TEST_F(GoodNumberMarketTest, SearchFiltersHereAndTheKeywordStaysAcrossKinds)
{
    // The numbers are 500 to 519. None contains "88", so the search below empties this class while
    // the one after it keeps two matches.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("5%1").arg(i, 2, 10, QLatin1Char('0'));
    // Kind 1 gets its classes inside a `data` member and kind 2 gets a bare array, so the page is
    // exercised with both shapes.
    numbers().setClasses(
        1, Json{{"data", Json::array({classWith("1.顺子号", many),
                                      classWith("2.豹子号", {QStringLiteral("888"), QStringLiteral("1888"),
                                                             QStringLiteral("777")})})}});
    numbers().setClasses(2,
                         Json::array({classWith("3.群号", {QStringLiteral("88123"), QStringLiteral("99")})}));
    GoodNumberPage *page = openMarket();
    ASSERT_EQ(page->classCards().size(), 2);
    EXPECT_EQ(page->classCards().first()->findChildren<QWidget *>(QStringLiteral("goodNumberCard")).size(),
              9);

    dev().clearRequests();
    // The spaces around the keyword have to be trimmed, or no number would match.
    search(page, QStringLiteral(" 88 "));
    EXPECT_EQ(page->keyword(), QStringLiteral("88"));
    EXPECT_TRUE(dev().requests().isEmpty()) << "the search asks nothing";
    EXPECT_EQ(shown(page), (QStringList{QStringLiteral("1:暂无可用靓号"), QStringLiteral("2: 888 1888")}));

    // The keyword is not typed again: 99 is missing from the new kind's card because "88" still
    // filters it.
    QTest::mouseClick(page->tab(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->kind(), 2);
    EXPECT_EQ(shown(page), QStringList{QStringLiteral("3: 88123")});

    // An empty keyword lifts the filter, and 99 comes back without another load being needed.
    search(page, QString());
    EXPECT_EQ(shown(page), QStringList{QStringLiteral("3: 88123 99")});
}

TEST_F(GoodNumberMarketTest, FailuresAndNoClasses)
{
    struct Case {
        const char *name;
        std::int64_t status;
        const char *msg;
        const char *shown;
    };
    // The service's own message wins when there is one, and the general failure text stands in
    // when it is empty. Status 0 goes through `setFailure` too, but the page treats it as a reply
    // without classes and shows a different text.
    const Case cases[] = {{"service message", 500, "维护中", "维护中"},
                          {"no message", 500, "", "加载失败"},
                          {"no classes", 0, "", "暂无靓号分类"}};
    for (const Case &c : cases) {
        numbers().setFailure(GoodNumberEndpoints::Endpoint::classes, c.status, QString::fromUtf8(c.msg));
        GoodNumberPage *page = openMarket();
        EXPECT_TRUE(page->classes().isEmpty()) << c.name;
        EXPECT_TRUE(page->emptyLabel()->isVisible()) << c.name;
        EXPECT_EQ(page->emptyLabel()->text(), QString::fromUtf8(c.shown)) << c.name;
        // The page is removed so that the next case starts from a freshly pushed one, with its own
        // request and its own label.
        root->removeRoute(page);
        settle();
    }
}

TEST_F(GoodNumberMarketTest, ASlowReplyOfTheKindLeftIsDropped)
{
    numbers().setClasses(1, Json::array({classWith("1.个人", {QStringLiteral("111")})}));
    numbers().setClasses(2, Json::array({classWith("2.群", {QStringLiteral("222")})}));
    // Holding has to begin before the page is pushed, because the request for kind 1 goes out as
    // it opens. The page is pushed by hand here, since the test must go on while that reply is
    // still outstanding.
    dev().holdPath(kClassesPath);
    auto *page = new GoodNumberPage;
    root->pushPage(page, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    // Lifting the hold applies to later requests; the one already held stays back until
    // `releaseHeld`. Without this step the request for kind 2 would be held as well, and the wait
    // for loading to end would time out.
    dev().unholdPath(kClassesPath);
    page->switchKind(2);
    ASSERT_TRUE(test_wait::until([page] { return !page->isLoading(); }));
    test_wait::drain();
    EXPECT_EQ(shown(page), QStringList{QStringLiteral("2: 222")});
    // The reply for kind 1 now arrives last. If the page took it without checking which kind it
    // belongs to, the card would change to 111 under the tab of kind 2.
    dev().releaseHeld();
    settle();
    EXPECT_EQ(page->kind(), 2);
    EXPECT_EQ(shown(page), QStringList{QStringLiteral("2: 222")});
}

TEST_F(GoodNumberMarketTest, NumberCardsStopAtThePaymentGate)
{
    // A classify with nothing before its dot: the tag names the kind.
    numbers().setClasses(2, Json::array({classWith(".x", {QStringLiteral("66666")})}));
    // The numbers are filed under the whole ".x", because a class with nothing before its dot is
    // asked for by its full text. A class such as "7.七" is asked for by "7" instead.
    numbers().setNumbers(2, QStringLiteral(".x"), {Json{{"id", 5}, {"number", "66666"}}});
    GoodNumberPage *page = openMarket();
    page->switchKind(2);
    settle();
    auto *card = page->classCards().first()->findChild<QPushButton *>(QStringLiteral("goodNumberCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(qobject_cast<GoodNumberCard *>(card)->tag(), S::current()->good_number_group());
    // Clears the loads made so far, so that the empty list below shows that the click itself sent
    // nothing.
    dev().clearRequests();
    QTest::mouseClick(card, Qt::LeftButton);
    test_wait::drain();
    // A toast on the page, no dialog and no request together show that the click ended at the
    // gate, before the pay sheet could open.
    EXPECT_EQ(toastOver(page), DesktopPayment::prompt());
    EXPECT_FALSE(topDialog());
    EXPECT_TRUE(dev().requests().isEmpty());

    // The all-numbers screen builds its own cards, so the tag and the gate are checked there a
    // second time.
    page->openClass(page->classes().first());
    settle();
    auto *more = topPageAs<GoodNumberMorePage>();
    ASSERT_TRUE(more);
    ASSERT_EQ(more->numberCards().size(), 1);
    EXPECT_EQ(qobject_cast<GoodNumberCard *>(more->numberCards().first())->tag(),
              S::current()->good_number_group());
    dev().clearRequests();
    QTest::mouseClick(more->numberCards().first(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(toastOver(more), DesktopPayment::prompt());
    EXPECT_FALSE(topDialog());
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(GoodNumberMarketTest, RefreshPagesOnAndIsIgnoredWhileLoading)
{
    // Fourteen numbers with a page size of 12 make one full page and a second page of two.
    QList<Json> all;
    for (int i = 0; i < 14; ++i)
        all << Json{{"id", i + 1}, {"number", QStringLiteral("70%1").arg(i, 2, 10, QLatin1Char('0'))}};
    numbers().setNumbers(1, QStringLiteral("7"), all);
    // The type is built by hand with the same key "7" that the numbers are filed under, so this
    // test needs no market page or class list.
    GoodNumberTypeItem type = GoodNumberTypeItem::fromJson(Json{{"classify", "7.七"}});
    dev().holdPath(kPagePath);
    auto *more = new GoodNumberMorePage(1, type);
    root->pushPage(more, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    // The first page is still held here. A click that counted would move the page to 2 and leave
    // two requests in flight.
    QTest::mouseClick(more->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(more->page(), 1) << "nothing while loading";
    dev().unholdPath(kPagePath);
    dev().releaseHeld();
    settle();
    EXPECT_EQ(more->numberCards().size(), 12);

    // The page number goes up by one per click and does not return to 1 at the end of the numbers,
    // so pages 3 and 4 are requested although they are empty.
    for (int expectedPage : {2, 3, 4}) {
        QTest::mouseClick(more->refreshButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(more->page(), expectedPage);
        EXPECT_EQ(json_util::integer(*dev().lastRequest(kPagePath)->json, "pageNum"), expectedPage);
    }
    // Page 2 held the last two; pages 3 and 4 are past the end.
    EXPECT_TRUE(more->numbers().isEmpty());
    EXPECT_EQ(more->emptyLabel()->text(), S::current()->good_number_no_more());
}

namespace good_number_purchase_test {

namespace {

class GoodNumberPurchaseTest : public RedWalletFixture {
protected:
    // `GroupVm` is one instance shared by the tests in this process. Groups left in it would reach
    // the next test, where the wait for exactly one group could then pass or fail wrongly.
    void TearDown() override
    {
        GroupVm::instance().clearAll();
        RedWalletFixture::TearDown();
    }

    // Starts a coroutine without waiting for it, so the test can act on the sheet or the picker
    // while the task is suspended. The caller polls `done` and then reads `value`, which stays
    // empty if the task gave no result. The outcome is shared with the wrapping task, so either
    // side may outlive the other.
    template <class T> std::shared_ptr<foundations_test::TaskOutcome<T>> start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<T>>();
        m_running.push_back(
            std::make_shared<QCoro::Task<void>>(foundations_test::captureTask(std::move(task), out)));
        return out;
    }

    // Opens the market on the wanted kind and then replaces the buying operation with a stub.
    GoodNumberPage *openMarket(int kind)
    {
        auto *page = new GoodNumberPage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        page->switchKind(kind);
        settle();
        // The arguments are taken by value so that they live in the coroutine's own frame.
        // `answer` and `answerMsg` are read at the time of the call, which lets a test change the
        // outcome between two purchases on the same page.
        page->setPurchase([this](QString gId, QString id, QString uid) -> QCoro::Task<BaseResponse> {
            orders << gId + QLatin1Char('/') + id + QLatin1Char('/') + uid;
            BaseResponse reply(answer, answerMsg);
            co_return reply;
        });
        return page;
    }

    // One entry per purchase, as group id, number id and user id. A personal number has an empty
    // group part, as in "/5/50001".
    QStringList orders;
    std::int64_t answer = 200;
    QString answerMsg;
    // Keeps the started tasks for as long as the fixture lives. The element type is `void` because
    // the tests start tasks with different result types.
    std::vector<std::shared_ptr<void>> m_running;
};

// The id is passed as text so that a test can also give one that is not an integer, such as "x".
GoodNumberItem numberWith(const char *id, const char *number)
{
    return GoodNumberItem::fromJson(Json{{"id", id}, {"number", number}});
}

} // namespace

TEST_F(GoodNumberPurchaseTest, TheSheetAnswersConfirmOnly)
{
    struct Case {
        const char *name;
        int action; // 0 cancel, 1 confirm, 2 closed otherwise
        bool confirmed;
    };
    const Case cases[] = {{"取消", 0, false}, {"确认支付", 1, true}, {"closed", 2, false}};
    for (const Case &c : cases) {
        // `ask` does not finish until the sheet is answered or closed, so it is started here and
        // the sheet is then found as the top dialog.
        auto out = start(
            GoodNumberPaySheet::ask(root->topPage(), QStringLiteral("888888"), QStringLiteral("66金币")));
        ASSERT_TRUE(
            test_wait::until([this] { return qobject_cast<GoodNumberPaySheet *>(topDialog()) != nullptr; }));
        auto *sheet = qobject_cast<GoodNumberPaySheet *>(topDialog());
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("goodNumberPayNumber"))->text(),
                  QStringLiteral("888888"));
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("goodNumberPayPrice"))->text(),
                  QStringLiteral("66金币"));
        if (c.action == 0)
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        else if (c.action == 1)
            QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        else
            root->removeRoute(sheet);
        ASSERT_TRUE(test_wait::until([&] { return out->done; })) << c.name;
        // The fallback is the opposite of the expected answer, so a task that ended without a
        // value fails in each of the cases.
        EXPECT_EQ(out->value.value_or(!c.confirmed), c.confirmed) << c.name;
    }
}

TEST_F(GoodNumberPurchaseTest, TheProductStopsAtTheGate)
{
    GoodNumberPage *page = openMarket(1);
    // `buy` includes the gate, whereas `buyPastGate` in the tests below starts behind it. The stub
    // must stay uncalled here, and the `true` fallback turns a missing result into a failure.
    auto out = start(page->buy(GoodNumberTypeItem(), numberWith("5", "888888")));
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    EXPECT_FALSE(out->value.value_or(true));
    EXPECT_TRUE(orders.isEmpty());
    EXPECT_EQ(toastOver(page), DesktopPayment::prompt());
}

TEST_F(GoodNumberPurchaseTest, StopsSilentlyWithoutAGroupOrAnIntegerId)
{
    GoodNumberPage *group = openMarket(2);
    // A group number needs a group first, so the picker opens. Removing it without a choice has to
    // finish the purchase with false; otherwise the task would stay suspended.
    auto noGroup = start(group->buyPastGate(GoodNumberTypeItem(), numberWith("5", "55555")));
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<SelectGroupForGoodNumber>() != nullptr; }));
    root->removeRoute(topPageAs<SelectGroupForGoodNumber>());
    ASSERT_TRUE(test_wait::until([&] { return noGroup->done; }));
    EXPECT_FALSE(noGroup->value.value_or(true));
    root->removeRoute(group);
    settle();

    GoodNumberPage *personal = openMarket(1);
    // A personal number skips the picker, so the id is what stops this one: "x" is not an integer,
    // and the stub must not be called with it.
    auto badId = start(personal->buyPastGate(GoodNumberTypeItem(), numberWith("x", "888888")));
    ASSERT_TRUE(test_wait::until([&] { return badId->done; }));
    EXPECT_FALSE(badId->value.value_or(true));
    // The busy flag has to be down again after an early stop as well, and no toast may appear in
    // either case.
    EXPECT_FALSE(personal->isBuying());
    EXPECT_TRUE(orders.isEmpty());
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(GoodNumberPurchaseTest, OnlyStatus200IsABoughtNumber)
{
    GoodNumberPage *page = openMarket(1);
    // The reply arrives normally but with a status other than 200, so it must count as a failure
    // and leave the user's account number alone.
    answer = 10000;
    auto failed = start(page->buyPastGate(GoodNumberTypeItem(), numberWith("5", "888888")));
    ASSERT_TRUE(test_wait::until([&] { return failed->done; }));
    EXPECT_FALSE(failed->value.value_or(true));
    EXPECT_EQ(toastText(), S::current()->good_number_buy_failed());
    EXPECT_FALSE(page->isBuying());
    EXPECT_NE(UserInfoVm::instance().currentUser().accountNumber, QStringLiteral("888888"));

    answer = 200;
    // Drops the load made when the page opened, so that the count at the end covers just the
    // reload after the purchase.
    dev().clearRequests();
    // The same page is used again, which works because the failed attempt has cleared its busy
    // flag.
    auto bought = start(page->buyPastGate(GoodNumberTypeItem(), numberWith("5", "888888")));
    ASSERT_TRUE(test_wait::until([&] { return bought->done; }));
    settle();
    EXPECT_TRUE(bought->value.value_or(false));
    // The failed attempt was recorded too, so the last entry is the one to look at.
    EXPECT_EQ(orders.last(), QStringLiteral("/5/50001"));
    // A successful purchase also updates the user held in memory: the bought number becomes the
    // account number and the good-number mark becomes "1".
    EXPECT_EQ(UserInfoVm::instance().currentUser().accountNumber, QStringLiteral("888888"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().userGoodNumber, QStringLiteral("1"));
    EXPECT_EQ(toastText(), S::current()->good_number_bought());
    EXPECT_EQ(dev().requestsFor(kClassesPath).size(), 1) << "the classes are loaded again";
}

TEST_F(GoodNumberPurchaseTest, AGroupNumberBoughtBecomesTheCachedGroupsNumber)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The group has the current user both as owner and as member, and it exists before the market
    // opens.
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "读书会"}, {"g_owner_user_uid", kMe.toStdString()}});
    groups.addMember(QStringLiteral("g1"), kMe, QStringLiteral("我"));
    GoodNumberPage *page = openMarket(2);
    auto bought = start(page->buyPastGate(GoodNumberTypeItem(), numberWith("9", "55555")));
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<SelectGroupForGoodNumber>() != nullptr; }));
    auto *picker = topPageAs<SelectGroupForGoodNumber>();
    // The picker can be on top before the groups have arrived. Opening row 0 has to wait until
    // there is a group behind it.
    ASSERT_TRUE(test_wait::until([] { return GroupVm::instance().groupList().size() == 1; }));
    picker->openRow(0);
    ASSERT_TRUE(test_wait::until([&] { return bought->done; }));
    settle();
    EXPECT_TRUE(bought->value.value_or(false));
    EXPECT_EQ(orders, QStringList{QStringLiteral("g1/9/50001")});
    // The lookup gives a null pointer for an unknown group, hence the assertion before the number
    // is read. The new number has to be in the cached entry itself, not just in the order.
    const GroupInfoEntity *cached = GroupVm::instance().groupMap().find(QStringLiteral("g1"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->groupNumber, QStringLiteral("55555"));
}

} // namespace good_number_purchase_test

} // namespace good_number_market_test
